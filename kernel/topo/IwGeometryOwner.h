// The link from a curve or surface to the edge or face that owns it (a UV trim curve: the edge of its
// edge-use): a write into the geometry (its notification 4) counts as an edit of the owner's B-rep, so the
// B-rep's cached image is rebuilt. Copies of the geometry are not linked, and the link is not stored.
#pragma once

class IwObject;
class IwTopology;

// Links pGeometry (null allowed; a curve or surface) to pOwner, replacing any earlier link.
void IwLinkGeometryOwner(IwObject* pGeometry, IwTopology* pOwner);
// Drops the link of pGeometry when it names pOwner (any link when pOwner is null).
void IwUnlinkGeometryOwner(IwObject* pGeometry, const IwTopology* pOwner = nullptr);
