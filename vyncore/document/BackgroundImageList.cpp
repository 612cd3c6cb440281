/*
 * Keeps one process-wide ordered list of background images and feeds it to the rest of the
 * program. Painting, bounding boxes, picking and frame drawing reach the list through callbacks
 * installed at start-up, which read the global pointer at call time and do nothing while no list
 * exists. GetBackgroundImageList creates the list on first use. ApplyBackgroundImageTable and
 * CollectBackgroundImageTable carry the images and the view options from and to the table stored
 * with a model, and must agree on its layout.
 */
#include "document/BackgroundImageList.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/Log.h"
#include "core/Singletons.h"
#include "display/ObjectFrameDrawing.h"
#include "display/ViewCamera.h"
#include "display/ViewDisplaySettings.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportPaint.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/UserData3dm.h"
#include "factory/CommandManager.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/ObjectSnapInfo.h"
#include "input/PointPicker.h"

namespace {

// Null until GetBackgroundImageList is first called and again after destruction, so readers test
// it instead of creating an empty list.
BackgroundImageList* g_backgroundImageList = nullptr;

// Resetting the pointer matters because the installed callbacks outlive the list: a later call
// then finds null and not a dangling pointer.
void DestroyBackgroundImageList() {
    delete g_backgroundImageList;
    g_backgroundImageList = nullptr;
}

constexpr double kSinOneDegree = 0.01745240643728351;

// Not drawn in a parallel view when its plane is seen within a degree of edge-on.
bool IsSeenEdgeOn(const ViewCamera& camera, const BackgroundImage& image) {
    // With unit vectors the dot product is the cosine of the angle between plane normal and view
    // direction. At 89.5 degrees it is about 0.0087, below the limit, so the image is skipped; at
    // 88 degrees it is about 0.0349 and the image is drawn.
    return !camera.IsPerspective() &&
           std::fabs(image.GetFrame().zAxis.Dot(camera.GetDirection())) < kSinOneDegree;
}

void FillPaintImages(PaintBackgroundImages& out) {
    if (!g_backgroundImageList)
        return;
    // The "image" command shows the images' outlines.
    const CommandManager* commands = FindCommandManager();
    out.imageCommandRunning = commands && commands->runningCommand &&
                              platform::EqualsNoCase(commands->runningCommand->name, u"image");
    for (const ComPtr<BackgroundImage>& image : g_backgroundImageList->images) {
        PaintBackgroundImage paint;
        paint.frame = image->GetFrame();
        paint.width = image->GetWidth();
        paint.height = image->GetHeight();
        // An image whose picture is not loaded still gets an entry, marked hidden, so the entries
        // stay in step with the list order.
        paint.hidden = image->IsHidden() || !image->IsPictureLoaded();
        paint.textureKey = image->GetTextureKey();
        paint.pixels = image->GetPixels();
        out.images.push_back(std::move(paint));
    }
}

// The viewport is ignored: each viewport gets the same frames. Only visible images with their
// handles shown contribute one.
void FillEditedImageFrames(const Viewport&, std::vector<FrameRect>& rects) {
    if (!g_backgroundImageList)
        return;
    for (const ComPtr<BackgroundImage>& image : g_backgroundImageList->images) {
        if (image->IsHidden() || !image->handlesShown)
            continue;
        FrameRect rect;
        rect.plane = image->GetFrame();
        rect.width = image->GetWidth();
        rect.height = image->GetHeight();
        for (int i = 0; i < kFrameGripCount; ++i)
            rect.highlight[i] = image->handleHovered[i];
        rect.fromCorner = g_backgroundImageList->resizeFromOppositeCorner ? 1 : 0;
        rects.push_back(rect);
    }
}

} // namespace

// The lambdas capture nothing and look the list up when called, so installing them before any list
// exists is fine.
void InstallBackgroundImageServices() {
    DocumentServices& services = GetDocumentServices();
    services.hasBackgroundImages = [] {
        return g_backgroundImageList && !g_backgroundImageList->images.empty();
    };
    services.addBackgroundImageBoxes = [](BoundingBox3d& box) {
        if (!g_backgroundImageList)
            return;
        for (const ComPtr<BackgroundImage>& image : g_backgroundImageList->images)
            if (!image->IsHidden()) {
                box.AddPoint(image->PointAt(0, 0));
                box.AddPoint(image->PointAt(image->GetWidth(), 0));
                box.AddPoint(image->PointAt(0, image->GetHeight()));
                box.AddPoint(image->PointAt(image->GetWidth(), image->GetHeight()));
            }
    };
    // Returns false as soon as the visitor stops the walk, true otherwise, also without a list. A
    // null view turns the edge-on test off.
    services.visitBackgroundImages = [](const ViewCamera* view, DrawableVisitor& visitor) {
        if (!g_backgroundImageList)
            return true;
        // The visitor may change the list: walk a copy.
        const std::vector<ComPtr<BackgroundImage>> images = g_backgroundImageList->images;
        // The copy holds a reference to each image, so one removed by the visitor stays alive and
        // is still visited.
        for (const ComPtr<BackgroundImage>& image : images)
            if (!image->IsHidden() && !(view && IsSeenEdgeOn(*view, *image)) &&
                !visitor.VisitBackgroundImage(image.Get()))
                return false;
        return true;
    };
    SetPaintBackgroundImageProvider(FillPaintImages);
    SetEditedImageFrameProvider(FillEditedImageFrames);
}

namespace {

// Exists for its initializer, which installs the services during static initialization without an
// explicit call.
const bool g_backgroundImageServicesInstalled = [] {
    InstallBackgroundImageServices();
    return true;
}();

} // namespace

// Compares by pointer identity, not by file name or placement; -1 means not in the list.
int BackgroundImageList::IndexOf(const BackgroundImage* image) const {
    for (std::size_t i = 0; i < images.size(); ++i)
        if (images[i].Get() == image)
            return int(i);
    return -1;
}

// Null and images already listed are ignored, and a listed image is not moved. A position past the
// end appends: position 10 in a list of three gives index 3.
void BackgroundImageList::Insert(BackgroundImage* image, std::size_t position) {
    if (!image || Contains(image))
        return;
    images.insert(images.begin() + std::ptrdiff_t(std::min(position, images.size())),
                  ComPtr<BackgroundImage>(image));
}

// Drops the list's reference, so the caller needs its own to go on using the image. Like Insert,
// this leaves the database revision alone.
bool BackgroundImageList::Remove(const BackgroundImage* image) {
    const int index = IndexOf(image);
    if (index < 0)
        return false;
    images.erase(images.begin() + index);
    return true;
}

BackgroundImageList& GetBackgroundImageList() {
    if (!g_backgroundImageList) {
        g_backgroundImageList = new BackgroundImageList;
        core::SingletonObjectRegistry::RegisterObject(DestroyBackgroundImageList);
    }
    return *g_backgroundImageList;
}

void ClearBackgroundImages() {
    if (!g_backgroundImageList || g_backgroundImageList->images.empty())
        return;
    // Images released here drop their textures; the list is empty before the first goes.
    std::vector<ComPtr<BackgroundImage>> released;
    released.swap(g_backgroundImageList->images);
    IncrementDatabaseRevision();
}

// Indices 0 to 3 are corners, 4 to 7 edge midpoints, 8 the centre. For a 4 by 2 image, point 4 is
// (2, 0) and point 8 is (2, 1) in the image's frame. AddBackgroundImageSnapPoints picks its labels
// by the same ranges, so change both together.
void GetBackgroundImageSnapPoints(const BackgroundImage& image, Point3d points[9], int kinds[9]) {
    const double w = image.GetWidth(), h = image.GetHeight();
    const double local[9][2] = {{0, 0},     {w, 0},     {0, h},     {w, h},        {w / 2, 0},
                                {w / 2, h}, {0, h / 2}, {w, h / 2}, {w / 2, h / 2}};
    for (int i = 0; i < 9; ++i) {
        points[i] = image.PointAt(local[i][0], local[i][1]);
        kinds[i] = i < 4 ? ObjectSnap_End : i < 8 ? ObjectSnap_Mid : ObjectSnap_Cen;
    }
}

void AddBackgroundImageSnapPoints(PointPicker& picker) {
    if (!g_backgroundImageList)
        return;
    const platform::WString labels[3] = {SnapKindName(ObjectSnap_End), SnapKindName(ObjectSnap_Mid),
                                         SnapKindName(ObjectSnap_Cen)};
    for (const ComPtr<BackgroundImage>& image : g_backgroundImageList->images) {
        // An image being edited offers no points, so a pick cannot snap to the image it is
        // changing.
        if (image->IsHidden() || image->beingEdited)
            continue;
        Point3d points[9];
        int kinds[9];
        GetBackgroundImageSnapPoints(*image, points, kinds);
        for (int i = 0; i < 9; ++i)
            picker.AddCustomSnapPoint(points[i], labels[i < 4 ? 0 : i < 8 ? 1 : 2]);
    }
}

namespace {

// A function-local static is constructed on first use, so a handler may be set even during another
// file's static initialization.
BackgroundImageViewOptionsHandler& ViewOptionsHandler() {
    static BackgroundImageViewOptionsHandler handler;
    return handler;
}

} // namespace

// Setting an empty handler brings back the direct write to the display settings in
// ApplyBackgroundImageTable.
void SetBackgroundImageViewOptionsHandler(BackgroundImageViewOptionsHandler handler) {
    ViewOptionsHandler() = std::move(handler);
}

// Appends to the current list without clearing it; a caller wanting only the table's images calls
// ClearBackgroundImages first. Records whose picture cannot be created are skipped.
void ApplyBackgroundImageTable(const OwnUserTable& table, platform::WStringView modelPath) {
    if (table.hasViewOptions && ViewOptionsHandler()) {
        ViewOptionsHandler()(table.drawOrder, table.showIn, table.transparency);
    } else if (table.hasViewOptions) {
        ViewDisplaySettings& view = GetViewDisplaySettings();
        // Out-of-range choices fall back to 0, not to the nearest value: a draw order of 3 becomes
        // 0. Transparency is capped instead, so 150 becomes 100.
        view.backgroundImageDrawOrder = table.drawOrder <= 2 ? table.drawOrder : 0;
        view.backgroundImageShowIn = table.showIn <= 1 ? table.showIn : 0;
        view.backgroundImageTransparency = std::min<int>(table.transparency, 100);
    }
    BackgroundImageList& list = GetBackgroundImageList();
    for (const OwnUserTableImage& record : table.images) {
        ComPtr<BackgroundImage> image;
        if (!record.embedded.empty()) {
            CreateBackgroundImageFromBytes(record.embedded, &image);
            if (image)
                image->SetFileNameQuietly(record.fileName);
        }
        // A picture that does not decode from its bytes is looked for as a file.
        if (!image && FAILED(CreateBackgroundImageFromFile(record.fileName, modelPath, &image)))
            continue;
        // Also covers a creation call that reports success but leaves no image.
        if (!image)
            continue;
        const double* f = record.frame;
        ParamPlane frame;
        // Twelve numbers in the order origin, x axis, y axis, z axis, as
        // CollectBackgroundImageTable writes them.
        frame.Set({f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}, {f[9], f[10], f[11]});
        image->SetPlacement(frame, record.width, record.height);
        image->SetHiddenQuietly(record.hidden);
        // Follows the record, not the source used: an image that fell back to its file stays
        // embedded, and the next save tries to store its bytes again.
        image->SetEmbeddedQuietly(!record.embedded.empty());
        list.images.push_back(image);
    }
    IncrementDatabaseRevision();
    InvalidateViewports();
}

namespace {

// A file that cannot be opened gives the same empty result as an empty file. Binary mode keeps
// newline translation from altering the picture bytes.
std::vector<std::uint8_t> ReadWholeFile(const platform::WString& path) {
    std::ifstream in(platform::ToUtf8(path), std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

void CollectBackgroundImageTable(OwnUserTable& table, platform::WStringView modelPath) {
    const ViewDisplaySettings& view = GetViewDisplaySettings();
    table.hasViewOptions = true;
    table.drawOrder = std::uint8_t(std::clamp(view.backgroundImageDrawOrder, 0, 2));
    table.showIn = std::uint8_t(std::clamp(view.backgroundImageShowIn, 0, 1));
    table.transparency = std::uint8_t(std::clamp(view.backgroundImageTransparency, 0, 100));
    // Cleared before the list test, so a reused table keeps no old images even when no list
    // exists.
    table.images.clear();
    if (!g_backgroundImageList)
        return;
    for (const ComPtr<BackgroundImage>& image : g_backgroundImageList->images) {
        OwnUserTableImage record;
        record.fileName = image->GetFileName();
        const ParamPlane& f = image->GetFrame();
        const Point3d parts[4] = {f.origin, f.xAxis, f.yAxis, f.zAxis};
        for (int i = 0; i < 4; ++i) {
            // Part i fills slots 3i to 3i + 2; the y axis, i = 2, goes to slots 6, 7 and 8.
            record.frame[3 * i] = parts[i].x;
            record.frame[3 * i + 1] = parts[i].y;
            record.frame[3 * i + 2] = parts[i].z;
        }
        record.width = image->GetWidth();
        record.height = image->GetHeight();
        record.hidden = image->IsHidden();
        if (image->IsEmbedded()) {
            record.embedded = image->GetPictureBytes();
            // Bytes held by the image come first; the file is read only when there are none. If
            // that fails too, the record is still saved with its name, and loading then looks for
            // the file.
            if (record.embedded.empty()) {
                const platform::WString path = ResolveBackgroundImagePath(image->GetFileName(), modelPath);
                if (!path.empty())
                    record.embedded = ReadWholeFile(path);
                if (record.embedded.empty())
                    core::WriteLog("Background image: the picture " + platform::ToUtf8(image->GetFileName()) +
                                   " cannot be embedded: it is not found; its name is saved");
            }
        }
        table.images.push_back(std::move(record));
    }
}
