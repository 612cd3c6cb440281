// Opening and importing Illustrator, EPS and PDF paths as planar curve objects in the world XY plane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/AiPathImporter.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeometryDatabase;
class GeomObjectBase;

// Document units per point (1/72 inch) for a unit system code (UnitSystem_Type): exact for every unit
// system; 0.05 for "no unit system", which has no length to convert to.
double AiPointScale(std::int32_t unitSystem);

// One curve object per record (not in the document); a record whose kernel curves cannot be made is left
// out and counted in `failed`.
void CreateAiCurveObjects(const std::vector<AiCurveRecord>& records,
                          std::vector<CComClassPtr<GeomObjectBase>>& out, int* failed = nullptr);

// Reads the file's paths into new curve objects scaled for the unit system; the document is not touched.
// False with a message when the file cannot be read, is not an Illustrator, EPS or PDF file, or gives no
// path (a file that draws only through PostScript procedures of its own, for example). The reading runs
// in the reader program ("The file could not be read: ..." when it crashes or passes a limit). The
// notice, when given, says how a file that ended early was read (empty for a whole file).
bool ReadAiFile(platform::WStringView path, std::int32_t unitSystem,
                std::vector<CComClassPtr<GeomObjectBase>>& objects, std::string* error,
                std::string* notice = nullptr);

// Reads the file and adds its curves to the document; on import they are selected. The result list, when
// given, receives them. On failure the document is unchanged and the answer is false with a message.
bool ImportAiFile(GeometryDatabase& database, platform::WStringView path, bool import,
                  std::vector<CComClassPtr<GeomObjectBase>>* result, std::string* error = nullptr,
                  std::string* notice = nullptr);
