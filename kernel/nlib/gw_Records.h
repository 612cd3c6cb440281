// Plain NURBS records ("gw_" records) and the scoped bracket that owns the records made inside it.
//
// Control points are homogeneous, four doubles each: (x·w, y·w, z·w, w). A non-rational record stores
// w = -DBL_MAX (no weight) and a 2D record stores z = DBL_MAX (no z). Counts are kept as last indices
// (count - 1), as the readers of the records expect.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr double GW_NO_WEIGHT = -DBL_MAX;
constexpr double GW_NO_Z = DBL_MAX;

// A knot vector: values[0 .. last].
struct gw_knots {
    int32_t last = -1;
    double* values = nullptr;

    int32_t Count() const { return last + 1; }
};

// A block of homogeneous control points: points[4 i .. 4 i + 3] for i in [0, last].
struct gw_cpoints {
    int32_t last = -1;
    double* points = nullptr;

    int32_t Count() const { return last + 1; }
    double* Point(int32_t i) const { return points + 4 * static_cast<ptrdiff_t>(i); }
};

struct gw_curve {
    int16_t order = 0;  // degree + 1
    int16_t degree = 0; //
    int16_t dim = 3;    // 2 or 3
    int16_t rational = 0;
    int16_t periodic = 0; // the knots and points are the unclamped, wrapped form of a closed curve
    gw_cpoints cpts;      // count = number of control points
    gw_knots knots;       // count = control points + degree + 1

    // The dehomogenised point i (w = 1 and z = 0 where the record stores none) and its weight.
    void GetPoint(int32_t i, double xyz[3], double* weight = nullptr) const;
};

// A surface record. The net holds one array per u index (a "column"), each holding the v points of that
// column: the point (i, j) is net[4 (i · nv + j) .. + 3].
struct gw_surface {
    int16_t udegree = 0;
    int16_t vdegree = 0;
    int16_t rational = 0;
    int16_t uperiodic = 0;
    int16_t vperiodic = 0;
    int32_t nu = 0; // control points along u (number of columns)
    int32_t nv = 0; // control points along v (points per column)
    double* net = nullptr;
    gw_knots uknots; // count = nu + udegree + 1
    gw_knots vknots; // count = nv + vdegree + 1

    double* Column(int32_t i) const { return net + 4 * static_cast<ptrdiff_t>(i) * nv; }
    double* Point(int32_t i, int32_t j) const { return Column(i) + 4 * static_cast<ptrdiff_t>(j); }
    void GetPoint(int32_t i, int32_t j, double xyz[3], double* weight = nullptr) const;
};

// A real matrix of rows × cols values, row by row.
struct gw_rmatrix {
    int32_t rows = 0;
    int32_t cols = 0;
    double* values = nullptr;

    double& At(int32_t row, int32_t col) const { return values[static_cast<ptrdiff_t>(row) * cols + col]; }
};

// Working bracket: records and arrays allocated through it live in the calling thread's NLib pool and
// are freed together when the bracket ends.
class gw_Bracket {
public:
    gw_Bracket() = default;
    ~gw_Bracket();

    gw_Bracket(const gw_Bracket&) = delete;
    gw_Bracket& operator=(const gw_Bracket&) = delete;

    // Raw doubles (uninitialised) owned by the bracket; null when the pool refuses.
    double* AllocDoubles(size_t count);
    // An empty curve record with room for the points and knots (points zeroed, weights and z marked
    // absent as the flags say); null on failure or bad sizes.
    gw_curve* AllocCurve(int32_t pointCount, int16_t degree, int16_t dim, bool rational);
    gw_surface* AllocSurface(int32_t nu, int32_t nv, int16_t udegree, int16_t vdegree, bool rational);
    // A rows × cols matrix, zero-filled; null on failure.
    gw_rmatrix* AllocMatrix(int32_t rows, int32_t cols);
    // Copies into the bracket; null for null.
    gw_curve* CopyCurve(const gw_curve* source);
    gw_surface* CopySurface(const gw_surface* source);

    size_t GetBlockCount() const { return m_blocks.size(); }

private:
    void* Alloc(size_t bytes);
    std::vector<void*> m_blocks;
};

// Copies a record's contents into another of the same sizes; false when the sizes differ.
bool gw_CopyCurveInto(const gw_curve& source, gw_curve& target);
bool gw_CopySurfaceInto(const gw_surface& source, gw_surface& target);

// Number of non-empty knot spans within the knots' natural domain [k[degree], k[count - degree - 1]].
int32_t gw_N_kntnsp(const gw_knots& knots, int16_t degree);

// Structural check: degree ≥ 1, enough points, knot count matching, knots non-decreasing, a non-empty
// domain, and weights positive when rational.
bool gw_IsValidCurve(const gw_curve& curve);
bool gw_IsValidSurface(const gw_surface& surface);

// Status of the record routines: 1 is failure, anything else success.
constexpr int16_t GW_FAILURE = 1;
constexpr int16_t GW_SUCCESS = 0;

// Transforms the control points by a 4 × 4 matrix in column-vector convention (p' = M p on homogeneous
// points; translation in column 3). A matrix with a projective bottom row needs a rational record; a result
// weight that is not positive fails. On failure the record is left unchanged.
int16_t gw_N_curtra(gw_curve& curve, const gw_rmatrix& matrix);
int16_t gw_N_surtra(gw_surface& surface, const gw_rmatrix& matrix);
