// The hit-test map of a viewport: an off-screen picture of the model in which every pickable item (face,
// construction line, edge or curve segment) is drawn in a colour that is its ID, and the table that turns
// IDs back into objects. It is drawn with the viewport's camera and depth rules into a target of its own,
// so surfaces hide what lies behind them, selected lines are found through surfaces and, when hidden lines
// are shown, the hidden parts of lines land in a second image. Picking reads the pixels near the cursor.
//
// Selection mode serves click selection and selecting what a viewport shows; snapping mode serves object
// snaps and also records which cached snap points are visible. A map is rebuilt only when the camera, the
// document or the mode changed since its last build.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "com/HResult.h"
#include "geometry/BaseLine3D.h"
#include "geometry/CComClassPtr.h"
#include "geometry/GeomObjectBase.h"

class Viewport;
class Curve;
class DeviceSurface;

enum HitTestMode : std::int32_t {
    HitTestMode_None = 0,
    HitTestMode_Selection = 1,
    HitTestMode_Snapping = 2,
};

// The pixel value of no item, and the most IDs a map tells apart (0 to 0xFFFFFE).
inline constexpr std::uint32_t kNoHitTestId = 0xFFFFFFu;
inline constexpr std::uint32_t kMaxHitTestIds = 0xFFFFFFu;

// One item a query found: the object (held by the map's table), its squared pixel distance and whether it
// was seen only in the hidden image.
struct HitTestHit {
    GeomObjectBase* object = nullptr;
    std::int32_t squaredDistance = 0;
    bool hidden = false;
};

class HitTestMap {
public:
    HitTestMap();
    ~HitTestMap();
    HitTestMap(const HitTestMap&) = delete;
    HitTestMap& operator=(const HitTestMap&) = delete;

    // Brings the map up to date for the mode: S_OK when it already was, after a build and for an empty
    // document; the device layer's failure code when no device could be had (the map stays invalid).
    HRESULT Build(Viewport& viewport, std::int32_t mode);
    bool IsValid(const Viewport& viewport) const;
    bool IsValidFor(const Viewport& viewport, std::int32_t mode) const;
    // The items within radius pixels of (x, y) (client coordinates), nearest first. A map never built
    // answers nothing.
    void Query(int x, int y, int radius, std::vector<HitTestHit>& out) const;
    // Adds every object the visible image shows.
    void CollectVisibleObjects(std::set<GeomObjectBase*>& objects) const;

    // Zeroes the stamp and the mode (the images and the table stay until the next build).
    void Invalidate();
    // A map whose document revision is not older than the key takes the current revision.
    void Restamp(std::uint64_t key);

    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    std::int32_t GetMode() const { return m_mode; }
    std::uint32_t GetIdCount() const { return m_idCount; }
    // Row-major, row 0 at the top; the low 24 bits of the item's colour, kNoHitTestId for none.
    const std::vector<std::uint32_t>& GetVisibleImage() const { return m_visible; }
    const std::vector<std::uint32_t>& GetHiddenImage() const { return m_hidden; }
    // The object of an ID (null when none was drawn with it or the ID is out of range).
    GeomObjectBase* GetObjectForId(std::uint32_t id) const;
    // One byte per cached snap point (1 visible): filled by a snapping build without hidden lines.
    const std::vector<std::uint8_t>& GetSnapPointVisibility() const { return m_snapVisibility; }
    // How many builds drew since the program started (for tests and the bench).
    static std::uint64_t GetBuildCount();

    // The number of IDs a build may hand out; items beyond it are left out of the map (lowered by tests).
    static void SetIdLimit(std::uint32_t limit);

private:
    struct Pass;
    HRESULT ReadImage(void* record, std::vector<std::uint32_t>& image);

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint32_t> m_visible;
    std::vector<std::uint32_t> m_hidden;
    std::vector<CComClassPtr<GeomObjectBase>> m_table;
    std::vector<std::uint8_t> m_snapVisibility;
    std::uint32_t m_idCount = 0;
    std::int32_t m_mode = HitTestMode_None;
    std::uint64_t m_stampCamera = 0;
    std::uint64_t m_stampRevision = 0;
    // The map's own colour and depth targets, remade when the size changes.
    std::shared_ptr<DeviceSurface> m_target;
    std::shared_ptr<DeviceSurface> m_depth;
    void* m_targetDevice = nullptr; // the device the targets belong to (compared only)
};

// The database state a script reads of the object (a face or segment reports its owner's); 0 for null.
std::int32_t GetDatabaseState(const GeomObjectBase* object);

// The point object within the pick size of the screen point, nearest first; else the nearest curve within
// it, with its parameter. Null when neither.
GeomObjectBase* PickPointOrCurveAt(Viewport& viewport, double x, double y, const std::vector<Curve*>& curves,
                                   const std::vector<GeomObjectBase*>& points, double* parameter);

// Keeps the start and moves the end to unit distance from it along the line; a line of zero length stays.
void NormalizeLineDirection(Line3d& line);

// The selection's pick size in pixels (12 until set).
int GetSelectionPickSize();
void SetSelectionPickSize(int pixels);
