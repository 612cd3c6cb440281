// Bezier pieces of B-spline curves and surfaces, with homogeneous control points (w*x, w*y, w*z, w),
// and the de Casteljau operations on them.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/BasePoint3D.h"

class IwBSplineCurve;
class IwBSplineSurface;

constexpr uint32_t kMaxBezierOrder = 33;

// One Bezier piece of a curve. When ownsPoints is 0 the points lie in the calling thread's conversion
// cache and stay valid only until the next conversion of a curve of the same order on that thread.
struct BezierSegment {
    double* points = nullptr;
    uint32_t order = 0;
    uint8_t ownsPoints = 0;

    BezierSegment() = default;
    BezierSegment(double* p, uint32_t o, uint8_t owns) : points(p), order(o), ownsPoints(owns) {}
    BezierSegment(const BezierSegment&) = delete;
    BezierSegment& operator=(const BezierSegment&) = delete;
    BezierSegment(BezierSegment&& other) noexcept;
    BezierSegment& operator=(BezierSegment&& other) noexcept;
    ~BezierSegment();
};

// One Bezier piece of a surface: nv rows of nu points; point (i along u, j along v) is element j*nu + i.
struct BezierPatch {
    double* points = nullptr;
    uint32_t nu = 0;
    uint32_t nv = 0;

    BezierPatch() = default;
    BezierPatch(uint32_t u, uint32_t v);
    BezierPatch(const BezierPatch&) = delete;
    BezierPatch& operator=(const BezierPatch&) = delete;
    BezierPatch(BezierPatch&& other) noexcept;
    BezierPatch& operator=(BezierPatch&& other) noexcept;
    ~BezierPatch();

    void SplitU(double t, BezierPatch& left, BezierPatch& right) const;
    void SplitV(double t, BezierPatch& left, BezierPatch& right) const;
    bool EvaluatePoint(double u, double v, BasePoint3D<double>& point) const;
    bool EvaluatePointAndNormal(double u, double v, BasePoint3D<double>& point,
                                BasePoint3D<double>& normal) const;
    void EvaluateWithChords(double* scratch, double u, double v, BasePoint3D<double>& point,
                            BasePoint3D<double>* uChord, BasePoint3D<double>* vChord) const;
};

// Appends one segment per non-empty knot span. breaks, when given, receives the address of this thread's
// break-parameter list: one more parameter than segments appended.
void ConvertCurveToBezierSegments(const IwBSplineCurve* curve, std::vector<BezierSegment>& segments,
                                  bool copyPoints, std::vector<double>** breaks);
// Appends one patch per pair of non-empty knot spans, u span fastest. uBreaks and vBreaks, when given,
// receive the span boundaries.
void ConvertSurfaceToBezierPatches(const IwBSplineSurface* surface, std::vector<BezierPatch>& patches,
                                   std::vector<double>* uBreaks = nullptr,
                                   std::vector<double>* vBreaks = nullptr);

// De Casteljau split of n points at t; source is overwritten; outputs are written at stride s (in points).
void SubdivideBezier4d(double* source, uint32_t n, double t, double* left, double* right, uint32_t s);
void SubdivideCubicBezier4d(const double* source, double t, double* left, double* right, uint32_t s);
void SubdivideQuadraticBezier4d(const double* source, double t, double* left, double* right, uint32_t s);

void EvaluateBezierSegment(const BezierSegment& segment, double t, BasePoint3D<double>& point);

// Frees the calling thread's conversion cache (run by the per-thread cleanup).
void ReleaseBezierConversionCache();
