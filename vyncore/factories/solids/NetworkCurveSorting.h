// The sorting of a curve network: one list of curves split into two crossing directions, each ordered
// along the other, and every curve's direction decided, written back into the network factory's inputs.
#pragma once

class GeometryFactoryBase;

// Reads "U curves" (0) and "V curves" (1) and writes both lists in their new order with "U orientations"
// (2) and "V orientations" (3). An orientation stays unwritten when the network cannot be oriented.
void SortNetworkCurves(GeometryFactoryBase* factory);
