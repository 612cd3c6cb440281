/*
 * Maps unit codes to names, labels, 3DM codes and lengths through one table, and switches the
 * document from one unit system to another. ChangeUnitSystem decides whether objects must be
 * scaled; if so, it leaves the target in a file-level variable and has RunPendingUnitChange call
 * ScaleDocumentForUnitChange, through the installed command runner or directly. The scaling step
 * swaps objects for scaled copies, records each swap and the old unit system for undo, and sets
 * the new unit system last.
 */
#include "core/UnitSystems.h"

#include <memory>
#include <vector>

#include "core/StringsTable.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "document/UndoRecord.h"
#include "geometry/GeomObjectBase.h"

namespace {

struct UnitEntry {
    const char16_t* name;
    std::int32_t openNurbs;
    const char16_t* labelId;
    // Length of one unit in micrometres: exact for every unit, so that the factors between units of one
    // family come out exact.
    double micrometres;
};

// Indexed by unit code, so the order of the rows must follow UnitSystem_Type. Row 0 also supplies
// the name for codes out of range.
constexpr UnitEntry kUnits[8] = {
    {u"No unit system", 0, u"", 1.0},
    {u"Millimeters", 2, u"Millimeters label", 1e3},
    {u"Centimeters", 3, u"Centimeters label", 1e4},
    {u"Meters", 4, u"Meters label", 1e6},
    {u"Kilometers", 5, u"Kilometers label", 1e9},
    {u"Inches", 8, u"Inches label", 25400.0},
    {u"Feet", 9, u"Feet label", 304800.0},
    {u"Miles", 10, u"Miles label", 1609344000.0},
};

bool IsUnitCode(std::int32_t code) {
    return code >= 1 && code <= 7;
}

UnitChangeCommandRunner g_unitChangeRunner = nullptr;
// The runner takes a step without arguments, so the target goes in and the outcome comes back
// through these two variables.
std::int32_t g_pendingUnits = UnitSystem_None;

bool g_pendingScaled = true;

// Puts a unit system back when a rescaling is undone (pushing the one it replaces, for redo).
class UnitSystemUndoRecord final : public UndoRecord {
public:
    explicit UnitSystemUndoRecord(std::int32_t units) : m_units(units) {}
    // Reads the current units before replacing them, so that the pushed record leads back. Undo
    // and redo thus alternate through the same class.
    void Apply(UndoStack& stack) override {
        GeometryDatabase* database = GetGeometryDatabase();
        stack.AddRecord(std::make_unique<UnitSystemUndoRecord>(database->GetUnits()));
        database->SetUnits(m_units, database->GetDistanceDisplay());
    }
    platform::WString GetName() const override { return u"Change unit system"; }
    std::uint64_t GetMemorySize() const override { return sizeof(*this); }

private:
    std::int32_t m_units;
};

void RunPendingUnitChange() {
    g_pendingScaled = ScaleDocumentForUnitChange(*GetGeometryDatabase(), g_pendingUnits);
}

} // namespace

platform::WString GetUnitSystemName(std::int32_t code) {
    return kUnits[IsUnitCode(code) ? code : 0].name;
}

std::int32_t ParseUnitSystemName(platform::WStringView text) {
    // Includes row 0, so its name and unknown text both give 0.
    for (std::int32_t code = 0; code <= 7; ++code)
        if (platform::EqualsNoCase(text, kUnits[code].name))
            return code;
    return UnitSystem_None;
}

platform::WString GetDistanceDisplayName(std::int32_t code) {
    return code == DistanceDisplay_FeetInches ? u"Feet & Inches" : u"Decimal";
}

std::int32_t ParseDistanceDisplayName(platform::WStringView text) {
    return platform::EqualsNoCase(text, u"Feet & Inches") ? DistanceDisplay_FeetInches
                                                          : DistanceDisplay_Decimal;
}

std::int32_t ToOpenNurbsUnitSystem(std::int32_t code) {
    return IsUnitCode(code) ? kUnits[code].openNurbs : 0;
}

std::int32_t FromOpenNurbsUnitSystem(std::int32_t openNurbsCode) {
    for (std::int32_t code = 1; code <= 7; ++code)
        if (kUnits[code].openNurbs == openNurbsCode)
            return code;
    return UnitSystem_None;
}

double UnitConversionFactor(std::int32_t from, std::int32_t to) {
    if (!IsUnitCode(from) || !IsUnitCode(to))
        return 1.0;
    // Inches to millimetres is 25400 / 1000 = 25.4, and feet to inches is 304800 / 25400 = 12.
    return kUnits[from].micrometres / kUnits[to].micrometres;
}

void GetUnitLabel(std::int32_t code, platform::WString& text) {
    if (code == UnitSystem_None)
        text.clear();
    else if (IsUnitCode(code))
        text = core::GetStringsTable().GetText(kUnits[code].labelId);
}

platform::WString GetCurrentUnitLabel() {
    platform::WString label;
    GetUnitLabel(GetGeometryDatabase()->GetUnits(), label);
    return label;
}

std::int32_t ParseUnitLabel(platform::WStringView text) {
    for (std::int32_t code = 1; code <= 7; ++code) {
        platform::WString label;
        GetUnitLabel(code, label);
        // Skipping empty labels keeps empty text from matching a unit whose label text is empty.
        if (!label.empty() && platform::EqualsNoCase(text, label))
            return code;
    }
    return UnitSystem_None;
}

void SetUnitChangeCommandRunner(UnitChangeCommandRunner runner) {
    g_unitChangeRunner = runner;
}

bool ChangeUnitSystem(std::int32_t from, std::int32_t to) {
    if (from == to)
        return true;
    GeometryDatabase* database = GetGeometryDatabase();
    // On this path the objects keep their numbers and only the unit they are read in changes; no
    // undo record is added here.
    if (!database->GetScaleOnUnitChange() || from == UnitSystem_None || to == UnitSystem_None) {
        database->SetUnits(to, database->GetDistanceDisplay());
        return true;
    }
    g_pendingUnits = to;
    // Reset first, because an earlier change may have left false here, and the value is returned
    // even if the runner does not reach the step.
    g_pendingScaled = true;
    if (g_unitChangeRunner) {
        g_unitChangeRunner(u"Change unit system", &RunPendingUnitChange);
        return g_pendingScaled;
    }
    UndoManager& undo = GetUndoManager();
    // A command that is already recording takes the scaling into its own record; a bracket is
    // opened only when none is.
    const bool bracket = !undo.IsRecording();
    if (bracket)
        undo.BeginCommandRecord();
    RunPendingUnitChange();
    if (bracket)
        undo.EndCommandRecord(u"Change unit system");
    return g_pendingScaled;
}

bool ScaleDocumentForUnitChange(GeometryDatabase& database, std::int32_t to) {
    // Taken from the database, not from the `from` given to ChangeUnitSystem, which has no part in
    // the factor.
    std::int32_t from = database.GetUnits();
    if (from == to)
        return true;
    double f = UnitConversionFactor(from, to);
    bool allScaled = true;
    // A factor of 1 also comes from a code outside 1 to 7; the objects are then left alone, but
    // the unit system is still recorded and set.
    if (f != 1.0) {
        Matrix4d scale = Matrix4d::UniformScale(f);
        Matrix4d inverse = Matrix4d::UniformScale(1.0 / f);
        // A separate list of counted pointers, since the loop removes objects from the database
        // while it walks them.
        std::vector<CComClassPtr<GeomObjectBase>> originals = database.GetObjects();
        std::vector<CComClassPtr<GeomObjectBase>> copies;
        for (const CComClassPtr<GeomObjectBase>& old : originals) {
            GeomObjectState state;
            // The state is saved before the flags are cleared: the copy is made from an object
            // with selection and point display off, and afterwards both the original and the copy
            // are given the saved state.
            old->SaveState(state);
            bool showPoints = old->GetShowPoints();
            bool wasSelected = old->IsSelected();
            old->SetFlag(GeomObjectFlag_Selected, false);
            for (GeomObjectBase* sub = old->GetFirstSubObject(); sub; sub = old->GetNextSubObject(sub))
                sub->SetFlag(GeomObjectFlag_Selected, false);
            old->SetFlag2(GeomObjectFlag2_ShowPoints, false);

            CComClassPtr<GeomObjectBase> copy;
            old->CreateTransformedCopy(scale, inverse, &copy);

            old->SetFlag2(GeomObjectFlag2_ShowPoints, showPoints);
            old->RestoreState(state);
            if (!copy) {
                // Keep the original where it is, unscaled, rather than lose it.
                allScaled = false;
                if (wasSelected != old->IsSelected())
                    NotifySelectionChanged();
                continue;
            }
            copy->SetFlag2(GeomObjectFlag2_ShowPoints, showPoints);
            copy->RestoreState(state);
            copy->SetFlag(GeomObjectFlag_Hidden, old->IsHidden());
            GeomObjectBase* copySub = copy->GetFirstSubObject();
            // Pairs sub-objects by position and stops at the end of the shorter list.
            for (GeomObjectBase* sub = old->GetFirstSubObject(); sub && copySub;
                 sub = old->GetNextSubObject(sub), copySub = copy->GetNextSubObject(copySub))
                copySub->SetFlag(GeomObjectFlag_Hidden, sub->IsHidden());
            GetUndoManager().RecordReplacement({old.Get()}, {copy.Get()});
            database.RemoveObject(old.Get());
            copies.push_back(std::move(copy));
        }
        // Added only after the loop, when all the replaced objects have left the database.
        for (const CComClassPtr<GeomObjectBase>& copy : copies)
            database.AddObject(copy.Get());
    }
    // Holds the old unit system, so that undo puts the units back along with the unscaled objects.
    GetUndoManager().AddRecord(std::make_unique<UnitSystemUndoRecord>(from));
    database.SetUnits(to, database.GetDistanceDisplay());
    return allScaled;
}
