// Archives of version 1 keep no tables: after the start section every object is a chunk of its own at the
// top level, in the older layout of the first writers (points, curves of spline segments, faces and shells
// of trimmed surfaces), with its layer and colour as short chunks inside.
#pragma once

#include <string>

class ON_BinaryArchive;
class ONX_Model;

// Reads the objects of a version 1 archive that follow its start section into the model's object table:
// points, curves (a line, a NURBS curve, or a poly-curve of several segments) and text dots. Faces and
// shells are not decoded: each is entered as an object of unknown class of its kind that cannot be written
// back, so that readers of the model can say what was left out. False with a message when the archive is
// damaged; what was read before stays in the model.
bool Read3dmV1Objects(ON_BinaryArchive& archive, ONX_Model& model, std::string* error);
