// Opening and importing IGES, SAT and STEP files: the translators' kernel points, curves, surfaces and
// B-reps become document objects with the file's units (or scaled to the document's), names, hidden
// flags and, for IGES, levels as styles; IGES faces may be joined into solids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/DocumentServices.h"
#include "geometry/CComClassPtr.h"
#include "kernel/exchange/HwAbstractMessageLogger.h"
#include "kernel/exchange/HwTypes.h"
#include "platform/Text.h"

class GeometryDatabase;
class GeomObjectBase;
class IwBrep;
class IwObject;

// A logger that shows nothing to the user: the messages go to the program's log, and the last one is kept
// so that a failed read can say why.
class NullMessageLogger final : public HwAbstractMessageLogger {
public:
    IwStatus LogMessage(HwMessageSeverity_Type eSeverity, const char* pszMessage) override;
    // The last error message, else the last warning.
    const std::string& GetLastMessage() const { return m_last; }

private:
    std::string m_last;
    HwMessageSeverity_Type m_lastSeverity = HW_MSG_INFO;
};

// The import settings (sections "NURBS Import" and "IGES"); the settings object sets them.
struct KitImportSettings {
    bool rotateYUpToZUp = false;   // "RotateYUpToZUp"
    bool igesJoinOnImport = false; // "JoinOnImport"
};
KitImportSettings& GetKitImportSettings();

// The document unit system (UnitSystem_Type) of a translator unit and back (none: HW_UNITS_NONE / 0).
HwUnits HwUnitsFromUnitSystem(std::int32_t unitSystem);
std::int32_t UnitSystemFromHwUnits(HwUnits units);

// The colour attribute of a kernel object as 0xRRGGBB (each part clamped to 0..1, times 255, rounded);
// false when it has none.
bool GetKernelColorAttribute(const IwObject* object, std::uint32_t& color);
// The IGES level (the first value of attribute 9503); false when it has none.
bool GetKernelLevelAttribute(const IwObject* object, long& level);

// Keeps a B-rep whose faces all lie on B-spline surfaces, planes, cylinders, cones or spheres. Otherwise
// implicit offsets are made explicit and the faces on other surfaces are removed; false (the B-rep
// deleted) when that removed every face.
bool ValidateImportedBRep(IwBrep* brep);

// What the translation of one file gave, before the document sees it.
struct KitImportData {
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    // Per object: its IGES level (-1 none), colour (-1 none) and name from the file.
    std::vector<long> levels;
    std::vector<std::int64_t> colors;
    std::vector<platform::WString> names;
    HwUnits fileUnits = HW_UNITS_NONE;
    IwStatus status = 0;
    // Empty, or how a file that ended early was read (what it held up to there was imported).
    std::string notice;
    // After ApplyKitImportData: the level styles in ascending level order ("Level 7" and its colour).
    std::vector<DocumentStyle> levelStyles;
};

// The translation proper. Open (import off): the objects keep the file's units. Import: they are scaled
// by 1 / ConversionFactor(file units, document units) when scaleToDocumentUnits is on and the document
// has a unit system. False with a message when the translator failed (missing, unreadable or damaged
// file) or the file gave nothing that could become an object.
bool ImportKitFile(platform::WStringView path, int fileType, bool import, std::int32_t documentUnits,
                   bool scaleToDocumentUnits, KitImportData& data, std::string* error);

// Puts translated objects into the document as ImportKitFileWithLevels describes; the objects must not be
// in a document yet.
void ApplyKitImportData(GeometryDatabase& database, KitImportData& data, bool import,
                        std::vector<CComClassPtr<GeomObjectBase>>* result);

// The name of the style that carries a file's colour for objects without a level: "Color #RRGGBB".
platform::WString ColourStyleName(std::uint32_t color);

// Open or import into the document: levels become styles ("Level 7", the colour of its first coloured
// entity), objects coloured without a level take a style of their colour (added to the document's),
// names go on the objects, imported objects that are not hidden are selected. Open sets the
// document's unit system to the file's and replaces its styles by the level styles (when there are any);
// the caller has emptied the document. On failure nothing changes and the answer is false.
bool ImportKitFileWithLevels(GeometryDatabase& database, platform::WStringView path, int fileType,
                             bool import, std::vector<CComClassPtr<GeomObjectBase>>* result,
                             std::string* error = nullptr, std::string* notice = nullptr);
