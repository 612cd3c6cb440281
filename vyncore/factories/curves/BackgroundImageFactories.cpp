/*
 * Places, aligns and turns background images as live edits. While a factory is live, update
 * computes a placement from the inputs and writes it straight into the shared image; commit then
 * adds an undo record and cancel puts back the earlier state. The align and wheel factories take
 * their image through SetImage and work out each update from the placement stored there, so
 * repeated updates don't add up. Once commit or cancel has ended the live state, further calls
 * return S_OK without effect.
 */
#include "factories/curves/BackgroundImageFactories.h"

#include <cmath>

#include "display/ObjectFrame.h"
#include "document/BackgroundImageList.h"
#include "document/BackgroundImageUndoRecord.h"
#include "document/GeometryDatabase.h"
#include "factories/curves/RectangleFactories.h"
#include "factory/ActiveFactories.h"
#include "input/PointPickerObject.h"
#include "ui/ImageFileDialogs.h"

namespace {

constexpr double kZero = 1e-12;

// Clears rounding noise, because update later reads the sign: a corner at -1e-15 would otherwise
// count as lying on the negative side.
double Zeroed(double v) {
    return std::fabs(v) < kZero ? 0.0 : v;
}

HRESULT GetOpenFileNameMethod(GeometryFactoryBase*, Variant*, std::uint32_t, Variant* result) {
    platform::WString path;
    if (!GetOpenImageFileName(path))
        path.clear();
    if (result)
        *result = Variant::String(path);
    return S_OK;
}

HRESULT AddSnapsMethod(GeometryFactoryBase*, Variant* args, std::uint32_t count, Variant*) {
    // punkVal can be read for both variant types because IDispatch derives from IUnknown.
    if (count != 1 || !args || (args[0].vt != VT_DISPATCH && args[0].vt != VT_UNKNOWN) || !args[0].punkVal)
        return E_INVALIDARG;
    auto* picker = dynamic_cast<PointPickerObject*>(args[0].punkVal);
    if (!picker)
        picker = dynamic_cast<PointPickerObject*>(GetWaitableObject(args[0].punkVal));
    if (!picker)
        return E_FAIL;
    AddBackgroundImageSnapPoints(picker->Picker());
    return S_OK;
}

// A wrong argument count is an error, but an argument that is no background image is ignored with
// S_OK and the factory keeps the image it had. The static_cast holds because this entry stands in
// the align factory's table alone.
HRESULT SetImageMethod(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    if (count != 1 || !args)
        return E_INVALIDARG;
    if ((args[0].vt == VT_DISPATCH || args[0].vt == VT_UNKNOWN) && args[0].punkVal)
        if (auto* image = dynamic_cast<BackgroundImage*>(args[0].punkVal))
            static_cast<AlignBackgroundImageFactory*>(factory)->SetImage(image);
    return S_OK;
}

constexpr InputDescriptor kBackgroundimageInputs[] = {
    {FactoryInput_String, u"FileName"},
    {FactoryInput_CoordinateFrame, u"Base"},
    {FactoryInput_Point, u"Corner"},
};

const FactoryPropertyEntry kBackgroundimageMembersEntries[] = {
    {u"getOpenFileName", nullptr, &GetOpenFileNameMethod},
    {u"addSnaps", nullptr, &AddSnapsMethod},
};
const FactoryPropertyTable kBackgroundimageMembers = MakePropertyTable(kBackgroundimageMembersEntries);

constexpr InputDescriptor kAlignbackgroundimageInputs[] = {
    {FactoryInput_Point, u"P1"},
    {FactoryInput_Point, u"P2"},
    {FactoryInput_Point, u"P3"},
    {FactoryInput_Point, u"P4"},
};

const FactoryPropertyEntry kAlignbackgroundimageMembersEntries[] = {
    {u"setImage", nullptr, &SetImageMethod},
};
const FactoryPropertyTable kAlignbackgroundimageMembers =
    MakePropertyTable(kAlignbackgroundimageMembersEntries);

constexpr InputDescriptor kRotateWheelInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Frame"},
};

} // namespace

// ---- "backgroundimage" ----------------------------------------------------------------------------------

void BackgroundImageFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kBackgroundimageInputs, table, count);
}

const FactoryPropertyTable* BackgroundImageFactory::GetPropertyTable() const {
    return &kBackgroundimageMembers;
}

HRESULT BackgroundImageFactory::update() {
    if (updateDisabled)
        return S_OK;
    // Set before the inputs are checked, so commit knows that an update was asked for even if it
    // placed nothing.
    m_updated = true;
    if (state != FactoryState_Live)
        return S_OK;
    platform::WString fileName;
    ParamPlane frame;
    Point3d corner;
    if (!GetStringInput(0, fileName) || !GetCoordinateFrameInput(1, frame) || !GetPointInput(2, corner))
        return S_OK;
    double x = frame.LocalX(corner), y = frame.LocalY(corner);
    // A corner off the base plane that lies straight over an axis or the origin spans no rectangle
    // in that plane. The frame is reoriented for it, and the corner is measured again because the
    // old x and y belong to the old frame.
    if ((std::fabs(x) < kZero || std::fabs(y) < kZero) && std::fabs(frame.LocalZ(corner)) >= kZero) {
        ReorientFrameForVerticalRectangle(frame, corner);
        x = frame.LocalX(corner), y = frame.LocalY(corner);
    }
    x = Zeroed(x), y = Zeroed(y);
    if (x == 0 && y == 0)
        return S_OK;
    // Once an image exists, later updates just move it; a changed FileName isn't loaded into it.
    if (!m_image) {
        const GeometryDatabase* document = GetGeometryDatabase();
        ComPtr<BackgroundImage> image;
        const HRESULT hr = CreateBackgroundImageFromFile(
            fileName, document ? document->GetCurrentFileName() : platform::WString(), &image);
        if (FAILED(hr))
            return hr;
        m_image = image;
        GetBackgroundImageList().Insert(m_image.Get(), 0);
    }
    if (!m_image->IsPictureLoaded())
        return S_OK;
    // The fit gets magnitudes, so the signs of x and y are taken off here and put back afterwards
    // to keep the side on which the corner lies.
    double w = std::fabs(x), h = std::fabs(y);
    FitBackgroundImageSize(w, h, m_image->GetPixelWidth(), m_image->GetPixelHeight());
    w = std::copysign(w, x), h = std::copysign(h, y);
    // A negative size becomes a moved origin, so SetPlacement gets positive ones: w = -4 shifts
    // the origin 4 back along x and leaves w = 4, the same rectangle.
    if (w < 0) {
        frame.origin = frame.origin + frame.xAxis * w;
        w = -w;
    }
    if (h < 0) {
        frame.origin = frame.origin + frame.yAxis * h;
        h = -h;
    }
    m_image->SetPlacement(frame, w, h);
    IncrementDatabaseRevision();
    return S_OK;
}

HRESULT BackgroundImageFactory::commit() {
    if (state != FactoryState_Live)
        return S_OK;
    // Holds a reference until the return, because RemoveActiveFactory may release the last other
    // one while members are still in use.
    ComPtr<GeometryFactoryBase> keep(this);
    // A script may commit without a single update; one is run then. An update that already ran
    // without making an image isn't tried again.
    if (!m_image && !m_updated)
        update();
    if (m_image)
        AddBackgroundImageUndoRecord(BackgroundImageUndoRecord::MakeAdded(m_image.Get()));
    state = FactoryState_Committed;
    m_image = ComPtr<BackgroundImage>();
    RemoveActiveFactory(this);
    return S_OK;
}

HRESULT BackgroundImageFactory::cancel() {
    if (state != FactoryState_Live)
        return S_OK;
    ComPtr<GeometryFactoryBase> keep(this);
    if (m_image && GetBackgroundImageList().Remove(m_image.Get()))
        IncrementDatabaseRevision();
    state = FactoryState_Cancelled;
    m_image = ComPtr<BackgroundImage>();
    RemoveActiveFactory(this);
    return S_OK;
}

// ---- "alignbackgroundimage" -----------------------------------------------------------------------------

void AlignBackgroundImageFactory::GetInputDescriptions(const InputDescriptor** table,
                                                       std::uint32_t* count) const {
    ReturnInputDescriptors(kAlignbackgroundimageInputs, table, count);
}

const FactoryPropertyTable* AlignBackgroundImageFactory::GetPropertyTable() const {
    return &kAlignbackgroundimageMembers;
}

void AlignBackgroundImageFactory::SetImage(BackgroundImage* image) {
    if (!image)
        return;
    // The placement taken here is the base for each update, the state cancel restores and the old
    // state in the undo record, so it must be read before the image is changed.
    m_image = ComPtr<BackgroundImage>(image);
    m_frame = image->GetFrame();
    m_width = image->GetWidth();
    m_height = image->GetHeight();
}

HRESULT AlignBackgroundImageFactory::update() {
    if (updateDisabled)
        return S_OK;
    m_updated = true;
    if (state != FactoryState_Live || !m_image)
        return S_OK;
    Point3d p1, p2, p3, p4;
    if (!GetPointInput(0, p1) || !GetPointInput(1, p2) || !GetPointInput(2, p3))
        return S_OK;
    // Projected onto the image's own plane, so that the edit can't lift or tilt the image out of
    // it.
    p1 = m_frame.ProjectPoint(p1), p2 = m_frame.ProjectPoint(p2), p3 = m_frame.ProjectPoint(p3);
    const Point3d normal = m_frame.zAxis;
    ParamPlane frame = m_frame;
    double width = m_width, height = m_height;
    Point3d a, b;
    // Both segments need a length: the first is a divisor and both give a direction. Otherwise, or
    // without P4, the image just moves by P3 - P1.
    if (GetPointInput(3, p4) && ((a = p2 - p1).Length() > 0) &&
        ((b = m_frame.ProjectPoint(p4) - p3).Length() > 0)) {
        // Taken before the vectors are normalised. P1 (0,0), P2 (2,0), P3 (5,5) and P4 (5,9) give
        // m = 4 / 2 = 2 and a quarter turn; an image origin at (1,0) is 1 along the first segment
        // and lands 2 along the second, at (5,7).
        const double m = b.Length() / a.Length();
        a.Normalize();
        b.Normalize();
        auto makeFrame = [&](const Point3d& origin, const Point3d& x) {
            Point3d y = CrossProduct(normal, x);
            y.Normalize();
            return ParamPlane(origin, x, y);
        };
        const ParamPlane from = makeFrame(p1, a), to = makeFrame(p3, b);
        // Points are turned and then scaled about P3, while directions are only turned, so the
        // axes keep their length and the scale goes into width and height.
        auto movePoint = [&](const Point3d& p) { return p3 + (to.PointAtVector(from.ToLocal(p)) - p3) * m; };
        auto moveDirection = [&](const Point3d& v) {
            return to.LocalToWorldDirection(from.ToLocalDirection(v));
        };
        frame.Set(movePoint(m_frame.origin), moveDirection(m_frame.xAxis), moveDirection(m_frame.yAxis),
                  moveDirection(m_frame.zAxis));
        width = m_width * m, height = m_height * m;
    } else {
        frame.origin = m_frame.origin + (p3 - p1);
    }
    m_image->SetPlacement(frame, width, height);
    IncrementDatabaseRevision();
    return S_OK;
}

HRESULT AlignBackgroundImageFactory::commit() {
    if (state != FactoryState_Live)
        return S_OK;
    ComPtr<GeometryFactoryBase> keep(this);
    if (!m_updated)
        update();
    if (m_image)
        AddBackgroundImageUndoRecord(
            BackgroundImageUndoRecord::MakePlacement(m_image.Get(), m_frame, m_width, m_height));
    state = FactoryState_Committed;
    m_image = ComPtr<BackgroundImage>();
    RemoveActiveFactory(this);
    return S_OK;
}

HRESULT AlignBackgroundImageFactory::cancel() {
    if (state != FactoryState_Live)
        return S_OK;
    ComPtr<GeometryFactoryBase> keep(this);
    if (m_image) {
        m_image->SetPlacement(m_frame, m_width, m_height);
        IncrementDatabaseRevision();
    }
    state = FactoryState_Cancelled;
    m_image = ComPtr<BackgroundImage>();
    RemoveActiveFactory(this);
    return S_OK;
}

// ---- "backgroundimagerotatewheel" -----------------------------------------------------------------------

void BackgroundImageRotateWheelFactory::GetInputDescriptions(const InputDescriptor** table,
                                                             std::uint32_t* count) const {
    ReturnInputDescriptors(kRotateWheelInputs, table, count);
}

void BackgroundImageRotateWheelFactory::SetImage(BackgroundImage* image) {
    m_image = ComPtr<BackgroundImage>(image);
    if (image)
        m_frame = image->GetFrame();
}

HRESULT BackgroundImageRotateWheelFactory::update() {
    if (updateDisabled || state != FactoryState_Live || !m_image)
        return S_OK;
    ParamPlane turn;
    if (!GetCoordinateFrameInput(1, turn))
        return S_OK;
    // The wheel's frame acts as a matrix on the stored frame, not the current one, so it has to
    // hold the whole turn since SetImage.
    m_image->SetFrame(TransformParamPlane(m_frame, turn.ToMatrix()));
    IncrementDatabaseRevision();
    return S_OK;
}

HRESULT BackgroundImageRotateWheelFactory::commit() {
    if (state != FactoryState_Live)
        return S_OK;
    ComPtr<GeometryFactoryBase> keep(this);
    // A wheel that ends where it began leaves no undo record. The current width and height serve
    // as the old ones because this factory changes the frame alone.
    if (m_image && !(m_image->GetFrame() == m_frame))
        AddBackgroundImageUndoRecord(BackgroundImageUndoRecord::MakePlacement(
            m_image.Get(), m_frame, m_image->GetWidth(), m_image->GetHeight()));
    state = FactoryState_Committed;
    m_image = ComPtr<BackgroundImage>();
    RemoveActiveFactory(this);
    return S_OK;
}

HRESULT BackgroundImageRotateWheelFactory::cancel() {
    if (state != FactoryState_Live)
        return S_OK;
    ComPtr<GeometryFactoryBase> keep(this);
    if (m_image) {
        m_image->SetFrame(m_frame);
        IncrementDatabaseRevision();
    }
    state = FactoryState_Cancelled;
    m_image = ComPtr<BackgroundImage>();
    RemoveActiveFactory(this);
    return S_OK;
}

ComPtr<BackgroundImageRotateWheelFactory> NewBackgroundImageRotateWheelFactory(BackgroundImage* image) {
    ComPtr<BackgroundImageRotateWheelFactory> factory = MakeCom<BackgroundImageRotateWheelFactory>();
    // A failed creation is handed back as null, so callers must test the result.
    if (!factory)
        return factory;
    factory->Initialize(nullptr);
    factory->SetImage(image);
    return factory;
}
