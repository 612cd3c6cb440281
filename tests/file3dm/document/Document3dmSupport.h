// Helpers of the document 3DM tests: temporary folders, an empty document, distances to curve objects
// and B-reps, and writing archive models to files.
#pragma once

#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "document/GeometryDatabase.h"
#include "document/Retained3dmModel.h"
#include "document/Styles.h"
#include "file3dm/ONX_Model.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/KernelQueries.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"

// A folder on disk that lives as long as the object: the constructor makes it and the destructor
// deletes it with its contents. Tests read back what they need while the TempFolder is still in
// scope.
class TempFolder {
public:
    TempFolder() {
        // Two random numbers in the name keep test processes running at the same time out of each
        // other's folders.
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("vyn3dm-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // The overload with an error code reports a failed removal through ec instead of throwing;
        // an exception leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Only joins the path. The file need not exist, so the same call serves for names to write and
    // names to read.
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    platform::WString WFile(const std::string& name) const { return platform::FromUtf8(File(name)); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An empty document with one style and no retained model.
inline void ResetDocument() {
    GetGeometryDatabase()->Clear();
    ClearRetained3dmModel();
    SetStyleColors({0});
    GetGeometryDatabase()->SetUnits(1, 0);
}

// Document, style table and retained model are global, so they are reset both before and after a
// test; neither an earlier nor a later test sees this one's objects.
class Document3dmTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDocument(); }
    void TearDown() override { ResetDocument(); }
};

// Returns infinity when the solver fails or finds nothing, so a check of the form distance <=
// tolerance fails instead of passing on a made-up value.
inline double DistanceToCurve(const IwCurve* curve, const Point3d& p) {
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(curve->GetNaturalInterval(), IW_SO_MINIMIZE, IwPoint3d(p.x, p.y, p.z), 1e-12,
                                nullptr, nullptr, solutions) != IW_SUCCESS ||
        solutions.IsEmpty())
        return std::numeric_limits<double>::infinity();
    return solutions[0].m_dDistance;
}

// The nearest segment decides. A curve object without segments gives infinity.
inline double DistanceToCurveObject(const Curve* curve, const Point3d& p) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < curve->GetSegmentCount(); ++i)
        best = std::min(best, DistanceToCurve(curve->GetSegment(i)->GetIwCurve(), p));
    return best;
}

inline double DistanceToBRep(const BRep* brep, const Point3d& p) {
    Point3d closest;
    IwPoint2d uv;
    bool onFace = false;
    IwTopology* topology = nullptr;
    // The call fills all four outputs, but just the closest point is used here; a failure again
    // becomes infinity.
    if (!ClosestPointOnBRep(brep->GetIwBrep(), p, &closest, &uv, &onFace, &topology))
        return std::numeric_limits<double>::infinity();
    return std::sqrt((closest.x - p.x) * (closest.x - p.x) + (closest.y - p.y) * (closest.y - p.y) +
                     (closest.z - p.z) * (closest.z - p.z));
}

// The smallest distance from p to a vertex of the B-rep.
inline double DistanceToVertex(const BRep* brep, const Point3d& p) {
    double best = std::numeric_limits<double>::infinity();
    const IwBrep* b = brep->GetIwBrep();
    for (size_t i = 0; i < b->GetVertexCount(); ++i) {
        const IwPoint3d& v = b->GetVertex(i)->GetPoint();
        best = std::min(best, std::sqrt((v.x - p.x) * (v.x - p.x) + (v.y - p.y) * (v.y - p.y) +
                                        (v.z - p.z) * (v.z - p.z)));
    }
    return best;
}

// Returns the first object with this name, or null. The pointer is borrowed from the database, so
// it must not be used after ResetDocument.
inline GeomObjectBase* FindByName(const std::u16string& name) {
    for (const auto& o : GetGeometryDatabase()->GetObjects())
        if (o->GetName() == name)
            return o.Get();
    return nullptr;
}
