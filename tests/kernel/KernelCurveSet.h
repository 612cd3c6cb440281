// A set of kernel curves a test owns, with their total length and a sampling walk.
#pragma once

#include <gtest/gtest.h>

#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"

struct KernelCurveSet {
    IwTArray<IwCurve*> items;
    KernelCurveSet() = default;
    KernelCurveSet(const KernelCurveSet&) = delete;
    KernelCurveSet& operator=(const KernelCurveSet&) = delete;
    ~KernelCurveSet() {
        for (IwCurve* p : items)
            IwDeleteCurve(p);
    }
    double Length() const {
        double total = 0;
        for (const IwCurve* p : items) {
            IwExtent1d d = p->GetNaturalInterval();
            total +=
                GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(p->GetGeomCurve(), d.GetMin(), d.GetMax()));
        }
        return total;
    }
    // Calls check at samples + 1 evenly spread parameters of every curve.
    template <class F> void Sample(F check, int samples = 40) const {
        for (const IwCurve* p : items) {
            IwExtent1d d = p->GetNaturalInterval();
            for (int i = 0; i <= samples; ++i) {
                IwPoint3d q;
                ASSERT_EQ(p->EvaluatePoint(d.Evaluate(double(i) / samples), q), IW_SUCCESS);
                check(q);
            }
        }
    }
};
