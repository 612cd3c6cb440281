/*
 * Turns the paths of an Illustrator, EPS or PDF file into planar curve objects and, for a full
 * import, adds them to a document. ImportAiFile passes the document's units to ReadAiFile, which
 * reads path records at the scale AiPointScale gives and hands them to CreateAiCurveObjects to be
 * built. The document is touched only after reading and building have succeeded.
 */
#include "document/ImportAiFile.h"

#include "core/KernelContext.h"
#include "core/StdioFile.h"
#include "core/UnitSystems.h"
#include "document/AiChildReader.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/GeomObjectBase.h"
#include "kernel/geom/IwBSplineCurve.h"

double AiPointScale(std::int32_t unitSystem) {
    // The range test relies on the unit codes running without a break from millimetres to miles. A
    // millimetre document gets 25.4 / 72, about 0.3528 units per point.
    if (unitSystem < UnitSystem_Millimeters || unitSystem > UnitSystem_Miles)
        return 0.05;
    return UnitConversionFactor(UnitSystem_Inches, unitSystem) / 72.0;
}

void CreateAiCurveObjects(const std::vector<AiCurveRecord>& records,
                          std::vector<CComClassPtr<GeomObjectBase>>& out, int* failed) {
    int lost = 0;
    for (const AiCurveRecord& record : records) {
        std::vector<IwBSplineCurve*> curves;
        for (const AiSegment& s : record) {
            IwBSplineCurve* curve = nullptr;
            // A cubic segment uses all four of its points; a straight one uses only the first two.
            if (s.cubic) {
                Point3d points[4];
                for (int k = 0; k < 4; ++k)
                    points[k] = Point3d(s.points[k].x, s.points[k].y, 0);
                curve = CurveFromControlPoints(points, 4, 3);
            } else {
                curve = CreateLineSegmentCurve(Point3d(s.points[0].x, s.points[0].y, 0),
                                               Point3d(s.points[1].x, s.points[1].y, 0), 3);
            }
            if (curve)
                curves.push_back(curve);
        }
        // A record is lost when it has no segments or none gave a curve. If only some segments
        // fail, the rest are still joined.
        if (curves.empty()) {
            ++lost;
            continue;
        }
        Curve* object = JoinCurvesToObject(std::move(curves));
        if (object)
            out.emplace_back(object);
        else
            ++lost;
    }
    if (failed)
        *failed = lost;
}

bool ReadAiFile(platform::WStringView path, std::int32_t unitSystem,
                std::vector<CComClassPtr<GeomObjectBase>>& objects, std::string* error, std::string* notice) {
    // Cleared before reading, so a failed read never leaves objects from an earlier call.
    objects.clear();
    std::vector<AiCurveRecord> records;
    bool pdf = false;
    if (!ReadAiRecordsGuarded(path, AiPointScale(unitSystem), records, pdf, error, notice))
        return false;
    CreateAiCurveObjects(records, objects);
    if (objects.empty()) {
        // Success with nothing would open an empty document as if the file were empty.
        if (error)
            *error = pdf ? "no paths were imported: none of the file's page contents draws paths with the "
                           "path operators this importer reads"
                         : "no paths were imported: the file draws no paths with the path operators this "
                           "importer reads (PostScript procedures a file defines for itself are not run)";
        return false;
    }
    return true;
}

bool ImportAiFile(GeometryDatabase& database, platform::WStringView path, bool import,
                  std::vector<CComClassPtr<GeomObjectBase>>* result, std::string* error,
                  std::string* notice) {
    // A local list keeps the caller's result untouched on failure; on success the new objects are
    // appended to what it already holds.
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    if (!ReadAiFile(path, database.GetUnits(), objects, error, notice))
        return false;
    AddImportedObjects(database, objects, import);
    if (result)
        result->insert(result->end(), objects.begin(), objects.end());
    return true;
}
