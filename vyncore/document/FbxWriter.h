// Binary FBX (version 7400) export of the objects' display meshes: one Geometry "Mesh" and one Model per
// object that has a surface, the model named as the object, in centimetre-based units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeomObjectBase;

// False with a message when no object has a surface or the file cannot be made; the target is then
// untouched.
bool WriteFbxFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                  platform::WStringView path, std::string* error);
