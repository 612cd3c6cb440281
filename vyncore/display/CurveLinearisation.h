// Polylines of curves: whole B-spline curves under chord, deviation and angle limits, and single Bezier
// segments under an angle limit.
#pragma once

#include <cstdint>

#include "geometry/BasePoint3D.h"

class IwBSplineCurve;
struct BezierSegment;

template <class T> class GrowableArray {
public:
    GrowableArray() = default;
    explicit GrowableArray(uint32_t capacity) { Reserve(capacity); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    ~GrowableArray() { delete[] m_buffer; }

    void Append(const T& value) {
        if (m_count == m_capacity)
            Reserve(m_capacity * 2 > 4 ? m_capacity * 2 : 4);
        m_buffer[m_count++] = value;
    }
    void Reserve(uint32_t capacity) {
        if (capacity <= m_capacity)
            return;
        T* grown = new T[capacity];
        for (uint32_t i = 0; i < m_count; ++i)
            grown[i] = m_buffer[i];
        delete[] m_buffer;
        m_buffer = grown;
        m_capacity = capacity;
    }
    void Empty() { m_count = 0; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    const T& operator[](uint32_t i) const { return m_buffer[i]; }
    T& operator[](uint32_t i) { return m_buffer[i]; }
    const T* GetData() const { return m_buffer; }

private:
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    T* m_buffer = nullptr;
};

using Point3dArray = GrowableArray<BasePoint3D<double>>;
using DoubleArray = GrowableArray<double>;

// Fills this thread's arrays (valid until its next call) with the polyline from the curve's start to its
// end and the curve parameter of each point. Tolerances below 1e-12 switch their test off.
void LinearizeCurve(const IwBSplineCurve* curve, double maxChord, double maxDeviation, double maxAngleDegrees,
                    Point3dArray** points, DoubleArray** parameters);
// Appends the polyline of one segment (parameters local to [0, 1]): its start when addStart, the interior
// points, and always its end.
void LinearizeBezierSegment(const BezierSegment& segment, double cosTolerance, Point3dArray* points,
                            DoubleArray* parameters, bool addStart);
double CosineOfAngleSum(double cosA, double cosB);
void ReleaseLinearizeWorkspace();
