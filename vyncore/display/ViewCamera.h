// The camera of one viewport: eye, view direction, projection and window size, and every matrix and plane
// derived from them. Every conversion between model coordinates and window pixels goes through it.
//
// Conventions: row vectors multiplied on the left of matrices, a left-handed view space with +z along the
// view direction, normalised device x and y in [-1, 1] with y up, pixels with the origin at the window's
// top-left corner and y down.
//
// The view size v is, in parallel views, the model extent across the smaller window dimension; in
// perspective views it is the extent across the smaller dimension at unit distance from the eye, so the
// half-size there is v / 2 and the field of view 2 atan(v / 2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/BaseLine3D.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/PlaneEquation.h"

struct Point2d {
    double x = 0, y = 0;
};

// The frustum planes, inside positive.
enum FrustumPlane_Type : int {
    FrustumPlane_Near = 0,
    FrustumPlane_Far = 1,
    FrustumPlane_Left = 2,
    FrustumPlane_Right = 3,
    FrustumPlane_Top = 4,
    FrustumPlane_Bottom = 5,
};

// The standard views of SetStandardView; 6 is the 3D view.
enum StandardView_Type : int {
    StandardView_Top = 0,
    StandardView_Bottom = 1,
    StandardView_Left = 2,
    StandardView_Right = 3,
    StandardView_Front = 4,
    StandardView_Back = 5,
    StandardView_3D = 6,
};

inline constexpr double kDefaultParallelViewSize = 30;
inline constexpr double kDefaultPerspectiveViewSize = 0.48;

// The next value of a change counter: one more, skipping 0.
constexpr std::uint64_t NextChangeCounter(std::uint64_t counter) {
    return counter + 1 == 0 ? 1 : counter + 1;
}

// The direction and up of a standard view in the construction plane's axes (kinds other than 1 to 5 give
// the top view).
void GetStandardViewAxes(const ParamPlane& cplane, int kind, Point3d* direction, Point3d* up);

struct ViewCamera {
public:
    // Box-corner indices (corner order of BoundingBox3d) for one plane: the corner least far along the
    // plane's normal (first to leave the inside) and the one farthest along it (last to leave).
    struct CornerPair {
        int against = 0;
        int along = 7;
    };

    ViewCamera();

    // Set-up. Non-finite input changes nothing.
    void SetSize(int width, int height);
    // Ignored unless v is finite and above 0 (0 would make every projection infinite).
    void SetViewSize(double v);
    void SetNearFar(double nearDistance, double farDistance);
    void SetPerspective();
    void SetParallel();
    void SetCameraLocation(const Point3d& point, bool quiet = false);
    // The direction is stored as given; callers pass a unit vector.
    void SetCameraFrame(const Point3d& point, const Point3d& direction, const Point3d& upHint);
    void SetStandardView(const ParamPlane& cplane, int kind, bool resetSize, bool resetProjection);
    // True, with the index of the standard view, when a parallel camera shows one exactly.
    bool GetStandardView(int* index = nullptr) const;
    void SetDepthBias(double bias);
    // V Proj(near, far + 5 bias), without the pixel scaling; changes nothing.
    void GetDepthBiasedMatrix(double bias, Matrix4d* out) const;

    // Projection: model to window pixels. Points behind the eye are not tested.
    void ProjectPoints(std::size_t count, const Point3d* points, Point2d* out) const;
    // False without projecting when a perspective camera has the point on or behind its camera plane.
    bool ProjectPointInFront(const Point3d& point, Point2d* out) const;
    void ProjectPointToPixel(const Point3d& point, int* x, int* y) const;
    static void RoundToPixel(const Point2d& point, int* x, int* y);
    // Centred pixels (origin at the window centre, y up) with the biased depth as z.
    void ProjectPointsBiased(const Point3d* points, std::size_t count, Point3d* out) const;
    void TransformPointsBiased(const Point4d* points, std::size_t count, Point4d* out) const;
    void PixelsToCentered(std::size_t count, const Point2d* points, Point3d* out) const;
    void CenteredToPixels(std::size_t count, const Point3d* points, Point2d* out) const;
    void CenteredToPixels(std::size_t count, const Point2d* points, Point2d* out) const;
    // Normalised device coordinates, z 0 (three floats a point).
    void PixelsToNormalized(std::size_t count, const Point2d* points, float* out) const;
    // The pixel position of p and the unit screen direction in which the direction runs at p.
    bool ProjectDirection(const Point3d& p, const Point3d& direction, Point2d* screenPoint,
                          Point2d* screenDirection) const;
    // The start of the segment on screen (moved to the near plane when an end is behind the eye) and that
    // point plus the unit screen direction of the segment.
    bool ProjectSegmentEnd(const Line3d& segment, Point2d* first, Point2d* second) const;
    // The model length that a number of pixels covers at p; 0 when it cannot be told.
    double WorldSizeOfPixels(const Point3d& p, double pixels) const;

    // Unprojection: the pick line through a window point, running in the view direction. Perspective: from
    // the eye to the point at unit distance; parallel: from the camera plane one unit along the view.
    Line3d ScreenToWorldLine(double x, double y) const;
    // The start of the pick line and its unit direction (left as is when of zero length).
    void ScreenToWorldRay(double x, double y, Point3d* origin, Point3d* unitDirection) const;
    // Makes the segment the part of its line between the first and last frustum planes it crosses.
    void ExtendLineToFrustum(Line3d* segment) const;

    // State.
    bool IsPerspective() const { return m_perspective; }
    bool IsSized() const { return m_sized; }
    const Point3d& GetCameraPoint() const { return m_cameraPoint; }
    const Point3d& GetDirection() const { return m_direction; }
    const Point3d& GetUpHint() const { return m_upHint; }
    const Point3d& GetRight() const { return m_right; }
    const Point3d& GetUp() const { return m_up; }
    double GetViewSize() const { return m_viewSize; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    double GetCentreX() const { return m_centreX; }
    double GetCentreY() const { return m_centreY; }
    double GetNear() const { return m_near; }
    double GetFar() const { return m_far; }
    double GetPixelSize() const { return m_pixelSize; }
    double GetHalfSizeAtUnitDistance() const { return m_halfSize; }
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }
    std::uint64_t GetChangeCounter() const { return m_changeCounter; }
    // The camera planes through the eye with normals D, -D, -R, R, Y, -Y; the first is the camera plane.
    const PlaneEquation& GetCameraPlane(int index = 0) const { return m_cameraPlanes[index]; }
    const PlaneEquation& GetFrustumPlane(int index) const { return m_frustumPlanes[index]; }
    const CornerPair& GetFrustumCorners(int index) const { return m_frustumCorners[index]; }
    const Matrix4d& GetViewMatrix() const { return m_view; }
    const Matrix4d& GetProjectionMatrix() const { return m_projection; }
    const Matrix4d& GetScreenMatrix() const { return m_screen; }
    const Matrix4d& GetViewProjectionMatrix() const { return m_viewProjection; }
    const Matrix4d& GetWorldToScreenMatrix() const { return m_worldToScreen; }
    const float* GetFloatMatrix(int index) const { return m_floatMatrices[index]; }
    const Matrix4d& GetDepthBiasedMatrix() const { return m_biased; }
    const float* GetDepthBiasedFloatMatrix() const { return m_biasedTransposedFloat; }
    const double* GetDepthCoefficients() const { return m_depthCoefficients; }

private:
    // The camera planes and right and up from the eye, direction and up hint; the near and far planes too.
    void UpdateFrame();
    void UpdateDepthPlanes();
    void UpdateMatrices();
    void MakeProjection(double nearDistance, double farDistance, Matrix4d* out) const;
    void CountChange() { m_changeCounter = NextChangeCounter(m_changeCounter); }

    Point3d m_cameraPoint{0, 0, 0};
    Point3d m_direction{0, 0, -1};
    Point3d m_upHint{0, 1, 0};
    bool m_perspective = false;
    double m_viewSize = kDefaultParallelViewSize;
    double m_width = 0, m_height = 0;
    double m_centreX = 0, m_centreY = 0;
    double m_near = 0, m_far = 0;
    Point3d m_right{1, 0, 0}, m_up{0, 1, 0};
    PlaneEquation m_cameraPlanes[6];
    PlaneEquation m_frustumPlanes[6];
    CornerPair m_frustumCorners[6];
    double m_depthCoefficients[4] = {0, 0, 0, 0};
    double m_scaleX = 1, m_scaleY = 1;
    double m_twoOverWidth = 0, m_twoOverHeight = 0, m_halfWidth = 0, m_halfHeight = 0;
    double m_pixelSize = 1;
    double m_halfSize = kDefaultPerspectiveViewSize / 2;
    Matrix4d m_view, m_projection, m_screen, m_viewProjection, m_worldToScreen;
    float m_floatMatrices[5][16] = {};
    Matrix4d m_biased;
    float m_biasedTransposedFloat[16] = {};
    std::uint64_t m_changeCounter = 1;
    bool m_sized = false;
};

// Homogeneous points times the matrix as row vectors (out may be points).
void TransformHomogeneousPoints(const Matrix4d& matrix, std::size_t count, const Point4d* points,
                                Point4d* out);
