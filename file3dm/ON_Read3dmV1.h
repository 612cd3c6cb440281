// Archives of version 1 keep no tables: after the start section every object is a chunk of its own at the
// top level, in the older layout of the first writers (points, curves of spline segments, faces and shells
// of trimmed surfaces), with its layer and colour as short chunks inside.
#pragma once

#include <string>

class ON_BinaryArchive;
class ONX_Model;

// Reads the objects of a version 1 archive that follow its start section into the model's object table:
// points, curves (a line, a NURBS curve, or a poly-curve of several segments), and faces and shells as
// B-reps (trimmed NURBS surfaces whose trims share the edges their mates name). Text dots, and faces or
// shells whose topology cannot be assembled, are entered as objects of unknown class of their kind that
// cannot be written back, so that readers of the model can say what was left out. False with a message
// when the archive is damaged; what was read before stays in the model.
bool Read3dmV1Objects(ON_BinaryArchive& archive, ONX_Model& model, std::string* error);
