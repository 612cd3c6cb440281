// Copying geometry objects to the clipboard and pasting them back. The private format of this run holds
// an object stream (the objects with the styles they use, then a construction plane whose origin is the
// copy's base point), every byte combined with this run's clipboard byte, so that only this run reads it
// back. Paste falls back to the 3DM exchange formats of other programs.
#pragma once

#include <string>
#include <vector>

#include "com/Dispatch.h"
#include "document/DocumentServices.h"
#include "document/StyleList.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"

class GeomObjectBase;
struct IVynObjectList;

// Puts the listed objects on the clipboard (faces as B-reps of their own); nothing is copied when the
// stream fails. The origin, when it is an IVynPoint, is the base point. False when nothing was copied.
bool CopyObjectsToClipboard(IVynObjectList* objects, IDispatch* origin);
// The selected objects of the list; when none is selected, the selected control points of the list's
// objects as point objects. False when nothing was copied.
bool CopySelectionToClipboard(IVynObjectList* objects, IDispatch* origin);
// Adds the clipboard's objects to the document, selected; with orientation the user then places them.
// False when nothing was pasted.
bool PasteFromClipboard(bool doOrientation);
// Reads a private block (from the clipboard when none is given). False, with nothing read, for a missing
// or damaged block.
bool ReadPrivateClipboardBlock(std::vector<CComClassPtr<GeomObjectBase>>& objects, StyleVector& styles,
                               ParamPlane& plane, const std::string* block = nullptr);
