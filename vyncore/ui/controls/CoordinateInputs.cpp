/*
 * Carries coordinates between the program and the page fields of the point-input bar. Outward,
 * points told by the picker or the viewports go into one pending record, which an idle callback
 * writes to the fields. Inward, typed text is parsed into a point, distance or angle for the
 * picker, and failing that is tried as a command and then as an object name. Both directions reach
 * the fields through three shared slots, and the hook given to the key router flushes the pending
 * fill before it hands out the XYZ field.
 */
#include "ui/controls/CoordinateInputs.h"

#include "core/CoordinateInput.h"
#include "core/ExpressionEvaluator.h"
#include "core/NumberText.h"
#include "core/StringsTable.h"
#include "display/ViewportServices.h"
#include "factory/CommandManager.h"
#include "input/BulkSelection.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "objectmodel/AxisLabels.h"
#include "ui/KeyboardFocusState.h"
#include "ui/UIWindow.h"
#include "ui/controls/ConstructionPlane.h"

#include <gtk/gtk.h>

#include <cwctype>

using platform::WString;
using platform::WStringView;

namespace {

constexpr const char16_t* kPlanePrefixId = u"CPlane coordinate display prefix";

bool IsTrue(const Variant& v) {
    Variant flag;
    return VariantChangeType(&flag, &v, VT_BOOL) == S_OK && flag.boolVal != VARIANT_FALSE;
}

WString PlanePrefix() {
    return core::GetStringsTable().GetText(kPlanePrefixId);
}

WStringView Trimmed(WStringView text) {
    while (!text.empty() && std::iswspace(wint_t(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(wint_t(text.back())))
        text.remove_suffix(1);
    return text;
}

// An expression with the start value 0.
bool EvaluateFromZero(WStringView text, double& value) {
    value = 0;
    return EvaluateExpression(text, value);
}

} // namespace

// --- PageTextInput ---------------------------------------------------------------------------------------

PageTextInput::PageTextInput(IDispatch* behavior, WString pageUrl)
    : m_behavior(behavior), m_pageUrl(std::move(pageUrl)) {}

// A missing behaviour object, a failed call and an answer that does not convert to a boolean all
// come out as false, so to the callers an unreachable page looks like one that says no.
bool PageTextInput::AskFlag(WStringView method, const Variant* args, std::uint32_t count) {
    Variant answer;
    return m_behavior &&
           SUCCEEDED(InvokeByName(m_behavior.Get(), method, DISPATCH_METHOD, args, count, &answer)) &&
           IsTrue(answer);
}

bool PageTextInput::AcceptsTypedChar(std::uint32_t ch) {
    const Variant arg = Variant::UInt(ch);
    return AskFlag(u"AcceptsTypedChar", &arg, 1);
}

bool PageTextInput::IsDisplayControl() {
    return AskFlag(u"IsDisplayControl", nullptr, 0);
}

bool PageTextInput::IsDisplayed() {
    return AskFlag(u"IsDisplayed", nullptr, 0);
}

void PageTextInput::OnTyped(WStringView text) {
    if (!m_behavior)
        return;
    // The page's view takes the keyboard, so that the next keys type into the field.
    if (std::shared_ptr<UIWindow> window = FindUIWindowByUrlName(m_pageUrl))
        if (platform::html::HtmlView* view = window->GetView())
            if (GtkWidget* widget = view->GetWidget(); widget && !gtk_widget_has_focus(widget))
                gtk_widget_grab_focus(widget);
    // A routed character starts an entry: the keys that follow are the field's until the page answers
    // (its word comes through the page engine, maybe after the next key; a key routed meanwhile would
    // start the entry again and replace the first).
    if (!text.empty())
        GetKeyboardFocusState().routedEntryPending = true;
    const Variant arg = Variant::String(text);
    // A failed call brings no answer from the page, so the mark is taken back here; left set, it
    // would hold later keys for an entry that did not begin.
    if (FAILED(InvokeByName(m_behavior.Get(), u"OnTyped", DISPATCH_METHOD, &arg, 1, nullptr)))
        GetKeyboardFocusState().routedEntryPending = false;
}

void PageTextInput::SetText(WStringView text, bool force) {
    if (!m_behavior)
        return;
    const Variant args[2] = {Variant::String(text), Variant::Bool(force)};
    InvokeByName(m_behavior.Get(), u"SetText", DISPATCH_METHOD, args, 2, nullptr);
}

void PageTextInput::SetNumber(double value, bool force) {
    if (!m_behavior)
        return;
    const Variant args[2] = {Variant::Double(value), Variant::Bool(force)};
    InvokeByName(m_behavior.Get(), u"SetNumber", DISPATCH_METHOD, args, 2, nullptr);
}

void PageTextInput::ShowPoint(const BasePoint3D<double>& point, bool force) {
    SetText(FormatPointText(point), force);
}

// --- the slots -------------------------------------------------------------------------------------------

ActiveCoordinateInputs& GetActiveCoordinateInputs() {
    static ActiveCoordinateInputs* inputs = new ActiveCoordinateInputs();
    return *inputs;
}

void SetActiveCoordinateInput(CoordinateInputSlot slot, ComPtr<PageTextInput> input) {
    // A slot outside 0 to 2 would index past the array and is ignored; a null input empties its
    // slot.
    if (slot >= CoordinateInput_XYZ && slot <= CoordinateInput_Angle)
        GetActiveCoordinateInputs().slots[slot] = std::move(input);
}

namespace {

PageTextInput* Slot(CoordinateInputSlot slot) {
    return GetActiveCoordinateInputs().slots[slot].Get();
}

void ShowNumberOrNothing(CoordinateInputSlot slot, const double* value) {
    PageTextInput* input = Slot(slot);
    if (!input)
        return;
    if (value)
        input->SetNumber(*value, false);
    else
        input->SetText(u"", false);
}

} // namespace

namespace {

// What the point fields are to show next. The picker and the viewports tell on every pointer move; the
// fields are filled once the loop is idle, because filling them is a call into their page that runs the
// loop, and run inside the pointer's move it would handle the next moves inside this one.
struct PendingPointFields {
    bool scheduled = false;
    guint source = 0;
    // The last request decides: a clear hides the stored point, and a later point sets this back
    // to false.
    bool clear = false;
    BasePoint3D<double> point;
    bool hasDistance = false, hasAngle = false;
    double distance = 0, angle = 0;
};

PendingPointFields& Pending() {
    static auto* pending = new PendingPointFields();
    return *pending;
}

gboolean FillPointTextFields(gpointer) {
    // Works on a copy, with the record already marked as not scheduled. The page calls below can
    // run the loop, and a point told during them then queues a new fill instead of being lost or
    // changing the values halfway through.
    PendingPointFields now = Pending();
    Pending().scheduled = false;
    Pending().source = 0;
    // References held until the fill returns, so that an input whose slot is replaced during its
    // own page call is not destroyed while its method is still running.
    ComPtr<PageTextInput> keep[3] = {GetActiveCoordinateInputs().slots[0],
                                     GetActiveCoordinateInputs().slots[1],
                                     GetActiveCoordinateInputs().slots[2]};
    if (now.clear) {
        for (CoordinateInputSlot slot :
             {CoordinateInput_Distance, CoordinateInput_Angle, CoordinateInput_XYZ})
            if (PageTextInput* input = Slot(slot))
                input->SetText(u"", false);
        return G_SOURCE_REMOVE;
    }
    ShowNumberOrNothing(CoordinateInput_Distance, now.hasDistance ? &now.distance : nullptr);
    ShowNumberOrNothing(CoordinateInput_Angle, now.hasAngle ? &now.angle : nullptr);
    if (PageTextInput* xyz = Slot(CoordinateInput_XYZ))
        xyz->ShowPoint(now.point, false);
    return G_SOURCE_REMOVE;
}

void SchedulePointTextFields() {
    PendingPointFields& pending = Pending();
    // With a fill already queued the caller's change to the record is enough: ten pointer moves
    // before the loop is idle give one fill, with the last point.
    if (pending.scheduled)
        return;
    pending.scheduled = true;
    pending.source = g_idle_add(&FillPointTextFields, nullptr);
}

// Fills what is pending at once: before a typed key goes to the fields, so that a fill told before it
// cannot overwrite what the user types.
void FlushPointTextFields() {
    PendingPointFields& pending = Pending();
    if (!pending.scheduled)
        return;
    // The queued callback is removed before the direct call, which resets the record but not the
    // loop; it would otherwise still run later and write the old values over the typed ones.
    if (pending.source)
        g_source_remove(pending.source);
    FillPointTextFields(nullptr);
}

} // namespace

void SetPointTextFields(const BasePoint3D<double>& point, const double* distance, const double* angle) {
    PendingPointFields& pending = Pending();
    pending.clear = false;
    pending.point = point;
    pending.hasDistance = distance != nullptr;
    // The numbers are copied because the pointers belong to the caller and may be dead by the time
    // the idle callback runs.
    pending.distance = distance ? *distance : 0;
    pending.hasAngle = angle != nullptr;
    pending.angle = angle ? *angle : 0;
    SchedulePointTextFields();
}

void ClearPointTextFields() {
    Pending().clear = true;
    SchedulePointTextFields();
}

void SetDistanceField(double value) {
    if (ComPtr<PageTextInput> input = GetActiveCoordinateInputs().slots[CoordinateInput_Distance])
        input->SetNumber(value, false);
}

void SetAngleField(double value) {
    if (ComPtr<PageTextInput> input = GetActiveCoordinateInputs().slots[CoordinateInput_Angle])
        input->SetNumber(value, false);
}

void SetTypedDistance(double value) {
    if (PointPicker* picker = PointPicker::GetActive()) {
        picker->SetDistanceConstraint(value);
        return;
    }
    PickedPointHistory& history = GetPickedPointHistory();
    history.hasPendingDistance = true;
    history.pendingDistance = value;
}

void SetTypedAngle(double degrees) {
    if (PointPicker* picker = PointPicker::GetActive()) {
        picker->SetAngleConstraint(degrees);
        return;
    }
    PickedPointHistory& history = GetPickedPointHistory();
    history.hasPendingAngle = true;
    history.pendingAngle = degrees;
}

// --- point text ------------------------------------------------------------------------------------------

WString FormatPointText(const BasePoint3D<double>& world) {
    WString text;
    text.reserve(100);
    BasePoint3D<double> p = world;
    // The plane conversion comes first and the axis labelling second; ReadPointText undoes them in
    // the opposite order, so a change here needs its counterpart there.
    if (IsCustomConstructionPlane()) {
        p = GetConstructionPlane().ToLocal(world);
        text = PlanePrefix() + u" ";
    }
    p = WorldToAxisLabel(p);
    const WString x = FormatDistance(p.x, -1), y = FormatDistance(p.y, -1), z = FormatDistance(p.z, -1);
    // The 4 stands for the two gaps of two blanks. Number texts "3", "4" and "0" without a prefix
    // start at 7: eight blanks bring y to column 11 (count 15), eight more bring z to column 22
    // (count 23). Three texts of seven characters start at 25, so no padding is added and only the
    // gaps separate them.
    std::size_t count = x.size() + y.size() + z.size() + 4;
    text += x + u"  ";
    for (; text.size() < 11 && count < 24; ++count)
        text += u' ';
    text += y + u"  ";
    for (; text.size() < 22 && count < 24; ++count)
        text += u' ';
    text += z;
    return text;
}

bool ReadPointText(WStringView text, BasePoint3D<double>& point) {
    text = Trimmed(text);
    const WString prefix = PlanePrefix();
    bool inPlane = false;
    // Without the test for an empty prefix, a strings table that has no such text would make every
    // input count as plane coordinates.
    if (!prefix.empty() && text.size() >= prefix.size() &&
        platform::EqualsNoCase(text.substr(0, prefix.size()), prefix)) {
        text = Trimmed(text.substr(prefix.size()));
        inPlane = true;
    }
    double x = 0, y = 0, z = 0;
    if (!ParseCoordinates(text, x, y, z))
        return false;
    BasePoint3D<double> p = AxisLabelToWorld({x, y, z});
    // A shown point is in plane coordinates whenever a custom plane is active (with or without the prefix).
    if (inPlane || IsCustomConstructionPlane())
        p = GetConstructionPlane().PointAt(p.x, p.y, p.z);
    point = p;
    return true;
}

// Tries the forms in a fixed order, and the first that reads decides. The leading character picks
// the branch, then a "<" further inside; only text with neither goes through coordinates,
// distance, feet and inches, and expression in turn. Points are turned into world coordinates at
// the end, while distances and angles are applied where they are read.
TypedTextResult ParsePointText(WStringView input) {
    const WString text(Trimmed(input));
    if (text.empty())
        return TypedTextResult::Nothing;
    double x = 0, y = 0, z = 0;
    bool point = false, relative = false, world = false;
    double value = 0;
    TypedTextResult used = TypedTextResult::Nothing;
    const char16_t first = char16_t(std::towupper(wint_t(text[0])));
    const bool hasAngleMark = text.find(u'<') != WString::npos;
    if (first == u'R' || first == u'@' || first == u'W') {
        const WStringView rest = WStringView(text).substr(1);
        double px = 0, py = 0;
        bool read = false;
        if (hasAngleMark) {
            read = ParsePolarInput(rest, px, py);
            if (read)
                x = px, y = py, z = 0;
        } else {
            read = ParseCoordinates(rest, x, y, z);
        }
        if (!read)
            read = ParseFeetInchValues(rest, x, y, z);
        if (read) {
            point = true;
            relative = first != u'W';
            world = first == u'W';
        } else if (EvaluateFromZero(text, value)) {
            // The whole text is evaluated, first letter included, because that letter may begin a
            // function name: "round(2.6)" enters this branch for its R, "ound(2.6)" reads as no
            // point, and the full text gives the distance 3.
            SetTypedDistance(value);
            SetDistanceField(value);
            used = TypedTextResult::Distance;
        }
    } else if (first == u'<') {
        const WStringView rest = WStringView(text).substr(1);
        if (ParseDouble(rest, value) || EvaluateFromZero(rest, value)) {
            SetTypedAngle(value);
            SetAngleField(value);
            used = TypedTextResult::Angle;
        }
    } else if (hasAngleMark) {
        double px = 0, py = 0;
        if (ParsePolarInput(text, px, py)) {
            x = px, y = py, z = 0;
            // A polar text without a leading mark is relative too, so "5<90" means the same as
            // "@5<90".
            point = relative = true;
        }
    } else if (ParseCoordinates(text, x, y, z)) {
        // Neither relative nor world: "1,2,3" is measured from the custom plane's origin, or from
        // the world origin when no custom plane is active.
        point = true;
    } else if (ParseDistance(text, value)) {
        SetTypedDistance(value);
        SetDistanceField(value);
        used = TypedTextResult::Distance;
    } else if (ParseFeetInchValues(text, x, y, z)) {
        point = true;
    } else if (EvaluateFromZero(text, value)) {
        SetTypedDistance(value);
        SetDistanceField(value);
        used = TypedTextResult::Distance;
    }

    if (point) {
        PointPicker* picker = PointPicker::GetActive();
        // A typed point is not kept for a later picker, unlike a distance or an angle, and it is
        // not tried as a command either.
        if (!picker)
            return TypedTextResult::NoPicker;
        const BasePoint3D<double> typed = AxisLabelToWorld({x, y, z});
        BasePoint3D<double> base{0, 0, 0};
        if (relative) {
            const PickedPointHistory& history = GetPickedPointHistory();
            // The picker's own base point goes before the last point in the history. With neither
            // there is nothing to measure from, so the picker is given the bare offset and no
            // point is set yet.
            if (!picker->GetBasePoint(&base)) {
                if (history.points.empty()) {
                    picker->SetTypedOffset(typed);
                    return TypedTextResult::StoredOffset;
                }
                base = history.points.back();
            }
        }
        // Without a custom plane the sum in world axes is the answer: an offset of (5, 0, 0) from
        // the base (10, 0, 0) gives (15, 0, 0).
        if (!IsCustomConstructionPlane())
            world = true;
        BasePoint3D<double> result;
        if (world) {
            result = base + typed;
        } else {
            ParamPlane plane = GetConstructionPlane();
            // Only the local copy of the plane is moved to the base point. The offset then runs
            // along the plane's axes from there, and the shared construction plane stays where it
            // is.
            if (relative)
                plane.origin = base;
            result = plane.PointAt(typed.x, typed.y, typed.z);
        }
        picker->SetTypedPoint(result);
        return TypedTextResult::Point;
    }
    // Text read as a distance or an angle is only that: it never runs as a command or selects objects.
    if (used != TypedTextResult::Nothing)
        return used;
    // Commands are tried before object names, so typing a name that is both runs the command and
    // leaves the selection alone.
    if (CommandManager* manager = FindCommandManager(); manager && manager->ExecCommand(text, false, true))
        return TypedTextResult::Command;
    if (SelectObjectsByName(text))
        return TypedTextResult::Selection;
    return TypedTextResult::Nothing;
}

void InstallCoordinateInputHooks() {
    PointPickerSettings& picker = GetPointPickerSettings();
    picker.setPointTextFields = [](const Point3d& p, const double* d, const double* a) {
        SetPointTextFields(p, d, a);
    };
    picker.clearPointTextFields = [] { ClearPointTextFields(); };
    ViewportServices& viewports = GetViewportServices();
    // The viewports pass no distance or angle, which empties those two fields while the point is
    // shown.
    viewports.setPointTextFields = [](const Point3d& p) { SetPointTextFields(p, nullptr, nullptr); };
    viewports.clearPointTextFields = [] { ClearPointTextFields(); };
    GetKeyRouterServices().firstCoordinateInput = []() -> ComPtr<TypedTextInput> {
        FlushPointTextFields();
        // Null when no input occupies the XYZ slot.
        return ComPtr<TypedTextInput>(GetActiveCoordinateInputs().slots[CoordinateInput_XYZ].Get());
    };
}
