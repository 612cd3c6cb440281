// Curves on a face's surface cut to the face: samples along each curve are classified against the face,
// every change between inside and outside is found by bisection, and the inside runs become new curves.
#include <vector>

#include <BRepClass_FaceClassifier.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

constexpr int kSamples = 256;

} // namespace

IwStatus IwFace::CreateCurvesByTrimming(IwContext& crContext, double dTolerance,
                                        const IwTArray<IwCurve*>& crCurves,
                                        IwTArray<IwCurve*>& rCurves) const {
    IwBrep* pBrep = GetBrep();
    if (!pBrep)
        return IW_ERR_BAD_ARGUMENT;
    size_t index = 0;
    while (index < pBrep->GetFaceCount() && pBrep->GetFace(index) != this)
        ++index;
    IwTArray<IwCurve*> made;
    try {
        const IwOcctImage& image = ToTopoDS(*pBrep);
        if (index >= image.m_faces.size())
            return IW_ERR_OPERATION_FAILED;
        const TopoDS_Face face = image.m_faces[index];
        // The curves lie within dTolerance of the surface, which the classifier's projection absorbs; the
        // boundary itself is found to a tight tolerance, so that pieces end on it.
        const double tol = std::min(std::max(dTolerance, 1e-9), 1e-7);
        for (const IwCurve* pCurve : crCurves) {
            if (!pCurve)
                continue;
            const IwExtent1d d = pCurve->GetNaturalInterval();
            auto inside = [&](double t) {
                IwPoint3d p;
                if (pCurve->EvaluatePoint(t, p) != IW_SUCCESS)
                    return false;
                BRepClass_FaceClassifier classifier(face, p.ToPnt(), tol);
                return classifier.State() == TopAbs_IN || classifier.State() == TopAbs_ON;
            };
            // The change between a (state sa) and b.
            auto boundary = [&](double a, double b, bool sa) {
                for (int i = 0; i < 40 && b - a > 1e-12 * (1 + std::abs(b)); ++i) {
                    const double m = (a + b) / 2;
                    (inside(m) == sa ? a : b) = m;
                }
                return (a + b) / 2;
            };
            std::vector<std::pair<double, double>> runs;
            double previous = d.GetMin();
            bool was = inside(previous);
            double start = previous;
            for (int k = 1; k <= kSamples; ++k) {
                const double t = d.Evaluate(double(k) / kSamples);
                const bool is = inside(t);
                if (is != was) {
                    const double at = boundary(previous, t, was);
                    if (was)
                        runs.emplace_back(start, at);
                    else
                        start = at;
                }
                was = is, previous = t;
            }
            if (was)
                runs.emplace_back(start, d.GetMax());
            Handle(Geom_Curve) hCurve = IwOcctCurve3d(pCurve);
            for (const auto& run : runs) {
                if (run.second - run.first < 1e-9 * (1 + d.GetLength()))
                    continue;
                IwCurve* pPiece = nullptr;
                if (run.first <= d.GetMin() && run.second >= d.GetMax())
                    pPiece = IwCopyCurve(crContext, pCurve);
                else if (!hCurve.IsNull())
                    pPiece = IwCurve::CreateFromGeom(crContext, hCurve, run.first, run.second);
                if (pPiece)
                    made.Add(pPiece);
            }
        }
    } catch (const Standard_Failure&) {
        for (IwCurve* p : made)
            IwDeleteCurve(p);
        return IW_ERR_OPERATION_FAILED;
    }
    for (IwCurve* p : made)
        rCurves.Add(p);
    return IW_SUCCESS;
}
