/*
 * Checks the link from a kernel curve back to the geometry object that wraps it, and the
 * tolerances worked out from the boxes of kernel curves. A small wrapper attaches itself when it
 * is built and detaches before its curve leaves it or dies, so the lookup names the wrapper only
 * in between. The tolerance checks need no wrapper and run on bare curves.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/GeomObjectImpl.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// The smallest kind wrapping kernel geometry: it links itself to its curve for its whole life.
class KernelCurveObject final : public GeomObjectImpl<IVynGeomObject> {
public:
    explicit KernelCurveObject(std::unique_ptr<IwBSplineCurve> curve)
        : GeomObjectImpl(GeomObject_Curve), m_curve(std::move(curve)) {
        AttachKernelObject(m_curve.get());
    }
    ~KernelCurveObject() override { DetachKernelObject(m_curve.get()); }
    IwBSplineCurve* Curve() const { return m_curve.get(); }
    std::unique_ptr<IwBSplineCurve> TakeCurve() {
        // Detach while m_curve still points at the curve: after the move it is null, and the freed
        // curve would go on naming this object.
        DetachKernelObject(m_curve.get());
        return std::move(m_curve);
    }

private:
    std::unique_ptr<IwBSplineCurve> m_curve;
};

TEST(KernelLink, KernelObjectNamesItsGeometryObjectWhileLinked) {
    auto* object = new KernelCurveObject(
        std::unique_ptr<IwBSplineCurve>(CreateLineSegmentCurve({0, 0, 0}, {1, 0, 0}, 3)));
    CComClassPtr<KernelCurveObject> hold(object);
    ASSERT_NE(object->Curve(), nullptr);
    EXPECT_EQ(GetGeomObjectOfKernelObject(object->Curve()), object);
    std::unique_ptr<IwBSplineCurve> curve = object->TakeCurve();
    EXPECT_EQ(GetGeomObjectOfKernelObject(curve.get()), nullptr);
}

TEST(KernelLink, CurveTolerancesComeFromTheirBoxes) {
    std::unique_ptr<IwBSplineCurve> longLine(CreateLineSegmentCurve({0, 0, 0}, {1000, 0, 0}, 3));
    std::unique_ptr<IwBSplineCurve> shortLine(CreateLineSegmentCurve({0, 0, 0}, {0.05, 0, 0}, 3));
    ASSERT_TRUE(longLine && shortLine);
    EXPECT_NEAR(ToleranceForKernelObject(shortLine.get()), 0.0005, 1e-9);
    // The null entry has no effect. With false the answer is 0.01, far above the short line's
    // 0.0005; with true the smaller value wins.
    std::vector<IwCurve*> curves = {longLine.get(), nullptr, shortLine.get()};
    EXPECT_NEAR(ToleranceForCurves(curves, false), 0.01, 1e-9);
    EXPECT_NEAR(ToleranceForCurves(curves, true), 0.0005, 1e-9);
    EXPECT_EQ(ToleranceForKernelObject(nullptr), 0.001);
    EXPECT_EQ(ToleranceForBrep(nullptr), 0.001);
}

} // namespace
