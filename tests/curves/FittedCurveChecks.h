// Shared by the curve fitting tests: kernel curves owned by a test, and how far a fit strays from its
// source.
#pragma once

#include <algorithm>
#include <vector>

#include "kernel/geom/IwBSplineCurve.h"

struct OwnedCurves {
    std::vector<IwBSplineCurve*> curves;
    ~OwnedCurves() {
        for (IwBSplineCurve* c : curves)
            delete c;
    }
};

// Largest distance from sample points along the original to their closest points on the fit.
inline double Deviation(const IwCurve& original, const IwCurve& fit, int samples = 200) {
    double worst = 0;
    const IwExtent1d iv = original.GetNaturalInterval();
    for (int i = 0; i <= samples; ++i) {
        IwPoint3d p;
        original.EvaluatePoint(iv.Evaluate(double(i) / samples), p);
        IwSolutionArray s;
        fit.GlobalPointSolve(fit.GetNaturalInterval(), IW_SO_MINIMIZE, p, 1e-12, nullptr, nullptr, s);
        worst = std::max(worst, s.GetSize() ? s[0].m_dDistance : 1e300);
    }
    return worst;
}
