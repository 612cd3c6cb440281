// The paint of one viewport: Viewport::Render opens a frame (the window's or an off-screen target), runs
// the drawing passes in their fixed order (shaded surfaces, edges, curves, on-top objects, selected and
// highlighted lines, control polygons and points, point objects), draws the overlays (snap markers,
// picked and active points, labels, axis icon, title and paint time, rubber band) and presents it. The
// passes are the members of ViewportPainter, made for one frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "display/BatchWriters.h"
#include "display/CapturedLines.h"
#include "display/DepthOccluder.h"
#include "display/Direct3D.h"
#include "display/PaintPicker.h"
#include "display/ScreenLines.h"
#include "display/ViewDisplaySettings.h"
#include "geometry/BaseParamPlane.h"

class BRep;
class Viewport;
class Sprite;
class TextRenderer;
class GeometryDatabase;
class GeomObjectBase;
struct LineOverlayData;
struct DrawingAidsSettings;
struct GridSettings;
struct UISettings;

// A background image as the paint sees it: its frame (origin at the lower-left corner, x along the
// width, y along the height), size, flags and the key of its picture in the texture cache.
struct PaintBackgroundImage {
    ParamPlane frame;
    double width = 0, height = 0;
    bool hidden = false;
    bool selected = false;
    platform::WString textureKey;
    // The picture itself, cached under the key on first use; without it the key names an image file.
    std::shared_ptr<const TextureBitmap> pixels;
};
struct PaintBackgroundImages {
    std::vector<PaintBackgroundImage> images;
    // The "image" command runs: outlines are drawn.
    bool imageCommandRunning = false;
};
// Installed by the background images' list; without it there are none.
using PaintBackgroundImageProvider = std::function<void(PaintBackgroundImages&)>;
void SetPaintBackgroundImageProvider(PaintBackgroundImageProvider provider);
// Not drawn in a parallel view when its plane is seen within a degree of edge-on.
bool IsBackgroundImageShown(const ViewCamera& camera, const PaintBackgroundImage& image);
// (100 − transparency) % of 255, rounded to the nearest (ties to even).
std::uint8_t BackgroundImageAlpha(std::int32_t transparency);

// A mesh object's wire edges as the mesh-edge pass reads them.
struct PaintMeshEdges {
    const Point3d* positions = nullptr;
    const Point3d* normals = nullptr;
    // First vertex, second vertex, and the two further normal indices.
    std::vector<std::array<std::uint32_t, 4>> edges;
    bool cullBackEdges = false;
    bool showFaces = true;
};
// False for an edge culled because all four of its normals face away from the eye.
bool IsMeshEdgeShown(const ViewCamera& camera, const PaintMeshEdges& mesh,
                     const std::array<std::uint32_t, 4>& edge);

// What a viewport keeps between paints: the grid's world segments (until the grid or the plane changes)
// and their projections (until the camera changes), the edges' quads, the previous paint's time, and an id
// no other viewport of the run gets.
struct ViewportPaintCache {
    ViewportPaintCache();
    ~ViewportPaintCache();
    ViewportPaintCache(const ViewportPaintCache&) = delete;
    ViewportPaintCache& operator=(const ViewportPaintCache&) = delete;

    std::vector<Point3d> gridNormal;   // pairs of points
    std::vector<Point3d> gridAccented; // pairs of points
    ParamPlane gridPlane;
    std::vector<ScreenSegment> projectedNormal;
    std::vector<ScreenSegment> projectedAccented;
    std::uint64_t projectedCounter = 0;
    std::uint64_t gridBuilds = 0;
    std::uint64_t gridProjections = 0;
    std::int64_t lastPaintMs = -1;
    // The B-rep edges' quads: the visible pass and the hidden-line pass.
    CapturedLinePass edges[2];
    // The depth under the visible edges, read back before their pass, and what it hides.
    std::vector<float> edgeDepth;
    std::vector<std::uint32_t> edgePackedDepth;
    DepthOccluder edgeOccluder;
    // The edges' polylines of the last paint that built a pass (memory kept for the next), and the times a
    // pass took them from the worker that made them while the surfaces were drawn.
    CurvePolylineSet edgePolylines;
    std::uint64_t edgePolylinesFromWorker = 0;
    const std::uint64_t id;
    // The key of this viewport's view-controls picture in the texture caches.
    std::u16string ViewControlsKey() const;
    bool viewControlsTextureMade = false;
    std::int32_t viewControlsWidth = 0, viewControlsHeight = 0;
    int viewControlsOpacity = 64;

    void InvalidateGrid();
};

// The paint's neighbours. Empty entries: the process's renderer; no native window to present into (the
// frame is drawn but not shown); the failure page only logged.
struct ViewportPaintServices {
    std::function<Direct3D*()> renderer;
    std::function<PresentWindow(Viewport*)> presentWindow;
    // Fills the client area white and writes the text (window layer).
    std::function<void(Viewport*, std::u16string_view text)> showFailurePage;
    // The picture of the viewport's view-controls pane at the rectangle's size, and the pane's opacity
    // (0 to 255; left alone when the pane tells none). Empty: no pane, nothing drawn.
    std::function<bool(Viewport*, TextureBitmap& picture, int& opacity)> captureViewControls;
    // The hit-test map's visibility bytes of the cached snap points (one per point of ForEachSnapPoint's
    // walk, 0 hidden), when it is valid for snapping; null: every point counts as visible.
    std::function<const std::vector<std::uint8_t>*(Viewport*)> snapPointVisibility;
};
ViewportPaintServices& GetViewportPaintServices();

// Makes every viewport's WM_PAINT draw through Viewport::Render (the window layer calls it at start-up),
// renderToClipboard of the viewports' script objects draw through RenderViewportToClipboard, and installs
// the grid invalidator.
void InstallViewportPainter();
// The WM_PAINT body: one paint at a time; a request during a paint repaints that viewport after it.
void PaintViewport(Viewport* viewport);
// The three-line text of the failure page.
std::u16string_view GetPaintFailureText();
// Off-screen at width × height onto the clipboard as a packed DIB; E_INVALIDARG for a zero size or one
// beyond the device's largest render target; the viewport keeps its size.
HRESULT RenderViewportToClipboard(Viewport& viewport, std::int32_t width, std::int32_t height);

// The built-in sprite images, used when the icon folder has none of that name.
bool MakeBuiltinIcon(const std::u16string& name, TextureBitmap& bitmap);
HRESULT GetPaintIconTexture(DeviceRecord& record, const std::u16string& name, TextureSizeRecord& size,
                            std::shared_ptr<DeviceTexture>& texture);

// True when any coordinate of the box exceeds 2500 in magnitude.
bool IsBeyondFloatRange(const double box[6]);
// True when one of the first three rows differs from unit length by more than 1e-12.
bool MatrixHasScale(const Matrix4d& matrix);

// The grid lines of a plane: lines v = i × size then u = i × size for i = −n … n, n × size long on each
// side; every frequency-th (from the axis) accented.
void BuildGridLines(const ParamPlane& plane, std::uint32_t sections, double size, std::uint32_t frequency,
                    std::vector<Point3d>& normal, std::vector<Point3d>& accented);

// The title id of a view: its name, "ViewLabel", and " CPlane" outside the 3D view when a construction
// plane other than the world one is set for all views.
std::u16string GetViewLabelId(const Viewport& viewport);
std::u16string GetViewLabel(const Viewport& viewport);

// Where the axis icon's origin goes (client pixels) for the three screen offsets of the axes.
void AxisIconOrigin(bool standardView, const double offsets[3][2], int pixelSize, int clientBottom, int* x,
                    int* y);

// The scale of a line overlay's segments in this view: the model length its pixels cover at its first
// segment's start over that segment's length; 1 without a length in pixels.
double SetOverlayWorldLength(const ViewCamera& camera, const LineOverlayData& overlay);

// The segments of a control net of nu × nv points (u fastest) of degrees du, dv whose sides (u-min,
// u-max, v-min, v-max) have the kinds 1 pole, 2 closed, 3 periodic, 4 open: pairs of net positions.
void ControlNetSegments(long nu, long nv, long du, long dv, const int kinds[4],
                        std::vector<std::pair<long, long>>& out);

// Colours of the line passes.
std::uint32_t HiddenLineColor(const ViewDisplaySettings& view);
std::uint32_t OnTopLineColor(const ViewDisplaySettings& view);
// The colour of a ghosted object's wires: halfway between its own colour and the background.
std::uint32_t GhostedLineColor(std::uint32_t color, const ViewDisplaySettings& view);
// The alpha of an object's control points: 96 for objects drawn dimmed (on top, or ghosted), else 255.
std::uint32_t ControlPointAlpha(const GeomObjectBase* object);
// A face's colour by its and its B-rep's selection and highlight flags.
std::uint32_t ShadedFaceColor(std::uint32_t surfaceColor, std::uint8_t faceFlags, std::uint8_t brepFlags,
                              const ViewDisplaySettings& view);

// The edges' polylines are made on a worker while the surfaces are drawn unless turned off (off makes them
// on the paint's thread, to compare pictures).
void SetEdgePolylineWorker(bool on);

class ViewportPainter {
public:
    ViewportPainter(Viewport& viewport, DeviceRecord& record, bool toScreen);
    ~ViewportPainter() { FinishEdgePolylines(); }

    void Paint();

    // Passes, in the order Paint runs them.
    void DrawBackgroundImages();
    void DrawImageOutlines();
    void DrawGrid();
    void DrawShadedSurfaces(bool* brepShowsPoints, bool* onTop);
    // Makes the edges' polylines on a worker while the surfaces are drawn, when the edges pass is to build
    // its quads again; the pass takes them when it is built for the same key.
    void StartEdgePolylines();
    void DrawEdges(bool* selectedOrHighlighted);
    // The depth drawn so far, when the device can read it back for a target of the camera's size.
    bool ReadOccludingDepth(ViewportPaintCache& cache);
    void DrawConstructionLines();
    void DrawStraightSnapLines();
    void DrawSnapReferenceLine();
    void DrawCurves(bool* curveShowsPoints, bool* onTop, bool* selectedOrHighlighted);
    // Objects shown ghosted while a transform previews (ViewportGhostedPass.cpp).
    void DrawGhostedObjects();
    void DrawOnTopObjects();
    void DrawSelectedLines();
    void DrawControlPolygons(bool breps, bool curves);
    void DrawControlPoints(bool selectedPass);
    void DrawPointObjects(bool selectedPass);
    // Overlays.
    void DrawObjectSnapMarkers();
    void DrawPickedPoints();
    // The document's image overlays (ImageOverlay.h).
    void DrawImageOverlays();
    void DrawPointLabels(std::vector<PointLabelRecord>& labels);
    void DrawActivePoint();
    void DrawTags();
    void DrawViewControlsImage();
    // The pane's picture under the viewport's own key, captured again when the rectangle's size changed.
    HRESULT GetViewControlsTexture(TextureSizeRecord& size, std::shared_ptr<DeviceTexture>& texture);
    void DrawAxisIcon();
    void DrawTitle();
    void DrawForegroundFrame();
    void DrawRubberBand();

    // The marker test: in front, strictly inside the radius of the cursor.
    static bool MarkerShown(const ViewCamera& camera, const Point3d& point, int cursorX, int cursorY,
                            int radius, int* x, int* y);
    // Sprite at a point (centred, image size), at z 0 or at the point's depth.
    void DrawImageAt(int x, int y, float depth, std::uint32_t color, const TextureSizeRecord& size,
                     RenderBatch& batch);
    void DrawImageAtPoint(const Point3d& point, std::uint32_t color, const TextureSizeRecord& size,
                          RenderBatch& batch, bool withDepth);
    // Count of warning markers the last control-point pass drew (for tests).
    std::size_t GetWarningCount() const { return m_warnings.size(); }

private:
    bool SelectLines(float width, std::uint32_t style, WideLinePen& pen);
    // The B-reps whose edges are drawn, and the key of an edges pass (visible or hidden) over them; the
    // visible pass's flags a selected or highlighted edge.
    std::vector<const BRep*> EdgeBReps() const;
    CapturedLinePass::Key EdgePassKey(bool hidden, const WideLinePen& pen,
                                      const std::vector<const BRep*>& shown, std::size_t expectedLines,
                                      bool* selectedOrHighlighted) const;
    // Waits for the edges' worker, when one was started.
    void FinishEdgePolylines() {
        if (m_edgeJob.valid())
            m_edgeJob.wait();
    }
    // The icon's texture in render mode 3.
    bool SelectIcon(const char16_t* name, TextureSizeRecord& size, std::shared_ptr<DeviceTexture>& texture);
    // The font and its sprite, begun in render mode 5.
    bool BeginText(TextRenderer*& text, Sprite*& sprite);
    // Draws, then, when asked and hidden lines are shown, draws again behind the surfaces.
    void DrawVisibleThenHidden(bool hiddenWanted, WideLinePen& pen, RenderBatch& batch,
                               const std::function<void(bool hidden)>& draw);
    void SetZFunc(CompareFunc func);
    void SetZEnable(bool on);
    void SetColorOp(StageOp op);
    void SetDeviceTransforms(bool identityView);
    void DrawCurveObject(const Curve& curve, const WideLinePen& pen, RenderBatch& batch,
                         const Matrix4d* m = nullptr);
    void DrawLineOverlays(int pass, const WideLinePen& pen, RenderBatch& batch, bool* flagged);
    // Unbounded lines in the straight-snap width, colour (or the given one) and style, through surfaces.
    void DrawAidLines(const std::vector<Line3d>& lines, const std::uint32_t* color);

    Viewport& m_viewport;
    DeviceRecord& m_record;
    RenderDevice& m_device;
    ViewCamera& m_camera;
    GeometryDatabase& m_document;
    const ViewDisplaySettings& m_view;
    bool m_toScreen;
    PaintPickerState m_picker;
    PaintBackgroundImages m_images;
    bool m_captured = false;
    CurveScratch m_scratch;
    std::vector<Point3d> m_warnings;
    // The edges' polylines being made (the worker returns the depth bias it left its camera at) and the
    // key they are made for (depth 0); the worker reads the key's lines.
    CapturedLinePass::Key m_edgeJobKey;
    std::future<double> m_edgeJob;
    // The surfaces pass read the depth back part way (into the edges' occluder) on this paint.
    bool m_surfacesDepthRead = false;
};
