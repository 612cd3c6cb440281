/*
 * Translates an IGES, SAT or STEP file into kernel geometry, turns that into document objects, and
 * puts them into a document with styles, names and units. ImportKitFile does the first half
 * without changing the document: it picks the translator by file type (2, 3 or 4), scales and
 * turns the geometry, filters B-reps and fills a KitImportData. ApplyKitImportData does the second
 * half from that data, so it must run after a successful ImportKitFile. The two meet in parallel
 * lists, where one index means the same object in objects, levels, colors and names.
 * ImportKitFileWithLevels runs both in order.
 */
#include "document/ImportKitFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

#include "core/KernelContext.h"
#include "core/Log.h"
#include "core/UnitSystems.h"
#include "document/DocumentServices.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectStyle.h"
#include "document/StyleList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/PointObject.h"
#include "kernel/IwAttribute.h"
#include "kernel/IwContext.h"
#include "kernel/exchange/HwTSLibIgesRead.h"
#include "kernel/exchange/HwTSLibLongsAttribute.h"
#include "kernel/exchange/HwTSLibPresenceAttribute.h"
#include "kernel/exchange/HwTSLibSatRead.h"
#include "kernel/exchange/HwTSLibStepRead.h"
#include "kernel/exchange/HwTSLibStringAttribute.h"
#include "kernel/exchange/HwTSLibVectorAttribute.h"
#include "kernel/exchange/HwUnits.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"

namespace {

using platform::WString;

// Map key for joined faces that have no level; it is turned back into -1 when the pieces are made.
// As a large positive number it sorts after the lower levels, so unlevelled faces come out behind
// them.
constexpr long kNoLevelKey = 0x7FFFFFFF;

// ImportKitFile refuses other codes before any message needs a name, so the default case stands
// for type 4.
const char* FormatName(int fileType) {
    switch (fileType) {
    case 2:
        return "IGES";
    case 3:
        return "SAT";
    default:
        return "STEP";
    }
}

// What the file says of one kernel object, read before the object is turned into a document object.
struct EntityInfo {
    // The defaults mean visible, no level, no colour and no name. The colour is 64 bits wide so
    // that -1 cannot clash with any 32-bit colour value.
    bool hidden = false;
    long level = -1;
    std::int64_t color = -1;
    std::string name;
};

// Reads the attributes while the kernel object is still at hand. The hidden mark is also taken off
// it, because Append sets that state on the document object instead; level, colour and name
// attributes stay where they are.
EntityInfo TakeEntityInfo(IwObject* object) {
    EntityInfo info;
    info.hidden = object->FindAttribute(HW_ATTR_HIDDEN) != nullptr;
    if (info.hidden)
        object->RemoveAttributeById(HW_ATTR_HIDDEN);
    long level = 0;
    if (GetKernelLevelAttribute(object, level))
        info.level = level;
    std::uint32_t color = 0;
    if (GetKernelColorAttribute(object, color))
        info.color = color;
    if (auto* name = dynamic_cast<HwTSLibStringAttribute*>(object->FindAttribute(HW_ATTR_ENTITY_NAME)))
        info.name = name->GetString();
    return info;
}

// The one place that fills the four parallel lists. A null object adds to none of them, so the
// lists keep equal lengths and matching indices.
void Append(KitImportData& data, GeomObjectBase* object, const EntityInfo& info) {
    if (!object)
        return;
    object->SetHidden(info.hidden);
    data.objects.emplace_back(object);
    data.levels.push_back(info.level);
    data.colors.push_back(info.color);
    data.names.push_back(platform::FromUtf8(info.name));
}

// The turn of a Y-up model onto Z-up: (x, y, z) becomes (x, -z, y); points are row vectors.
Matrix4d YUpToZUpMatrix() {
    // With row vectors the second row sends the Y axis to (0, 0, 1) and the third sends the Z axis
    // to (0, -1, 0). The determinant is 1, so the model is turned and not mirrored.
    return Matrix4d(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
}

// Builds the text shown for a failure. For a reader failure the logged line leads and the path
// follows; for the other cases the logged line, if there is one, is added in brackets at the end.
std::string StatusMessage(IwStatus status, int fileType, const std::string& logged, const std::string& path) {
    std::string text;
    switch (status) {
    case HW_ERR_READER_FAILED:
        // The reading process crashed, met a limit or sent a damaged reply: the logged line says which.
        return (logged.empty() ? std::string("The file could not be read") : logged) + ": " + path;
    case HW_ERR_FILE_NOT_FOUND:
        text = "cannot open the file " + path;
        break;
    case HW_ERR_NOTHING_READ:
        text =
            std::string("the ") + FormatName(fileType) + " file holds no geometry that can be read: " + path;
        break;
    default:
        text = std::string("not a readable ") + FormatName(fileType) + " file: " + path;
        break;
    }
    if (!logged.empty())
        text += " (" + logged + ")";
    return text;
}

// Shells of the outer region that sewing closed become the boundaries of solids.
void CloseSewnShells(IwBrep* brep) {
    if (BRepHasNakedEdges(brep) && brep->GetFaceCount() == 0)
        return;
    // The list is filled before the loop, so shells that a split creates are not visited in turn.
    IwTArray<IwShell*> shells;
    brep->GetShells(shells);
    for (IwShell* shell : shells) {
        // Shells outside the infinite region already bound some other region, and a shell without
        // a face use has nothing to start the closure test from.
        if (shell->GetRegion() != brep->GetInfiniteRegion() || !shell->GetFirstFaceuse())
            continue;
        IwShell* solidShell = nullptr;
        IwRegion* solid = nullptr;
        // The split changes the B-rep in place; the two output pointers are required by the call
        // but not needed here.
        brep->TestClosureSplitRegion(1, shell->GetFirstFaceuse(), solidShell, solid);
    }
}

// The surfaces an imported face may lie on: B-splines, and the planes, cylinders, cones and spheres the
// translators keep exactly.
bool IsImportKind(const IwSurface* surface) {
    return surface &&
           (surface->IsKindOf(IW_BSPLINE_SURFACE) || surface->IsKindOf(IW_PLANE) ||
            surface->IsKindOf(IW_CYLINDER) || surface->IsKindOf(IW_CONE) || surface->IsKindOf(IW_SPHERE));
}

// Faces without a surface are passed over, and a B-rep with no faces at all gives true.
// ValidateImportedBRep relies on the latter to keep B-reps made only of edges.
bool FacesAreAllImportKinds(const IwBrep* brep) {
    for (size_t i = 0; i < brep->GetFaceCount(); ++i)
        if (const IwSurface* surface = brep->GetFace(i)->GetSurface(); surface && !IsImportKind(surface))
            return false;
    return true;
}

} // namespace

platform::WString ColourStyleName(std::uint32_t color) {
    // The mask drops anything above the low 24 bits, so there are always six digits: 0xFF8000
    // gives "Color #FF8000". That is 13 characters and the terminator, which fits the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "Color #%06X", color & 0xFFFFFFu);
    return platform::FromUtf8(text);
}

IwStatus NullMessageLogger::LogMessage(HwMessageSeverity_Type eSeverity, const char* pszMessage) {
    // What the translators and the kernel's readers report goes to the program's log, never to the
    // console.
    if (pszMessage && *pszMessage)
        core::WriteLog(std::string("file import: ") + pszMessage);
    // A message replaces the kept one only if it is at least as severe. After a warning, an error
    // and another warning, the error is still the one kept; a second error would replace it. This
    // needs severity values that rise with gravity.
    if (pszMessage && eSeverity >= m_lastSeverity) {
        m_last = pszMessage;
        m_lastSeverity = eSeverity;
    }
    return IW_SUCCESS;
}

// Each call runs EnsureImportExportSettings and returns the same static object, so a change made
// through the reference is seen by later callers.
KitImportSettings& GetKitImportSettings() {
    static KitImportSettings settings;
    EnsureImportExportSettings();
    return settings;
}

HwUnits HwUnitsFromUnitSystem(std::int32_t unitSystem) {
    switch (unitSystem) {
    case UnitSystem_Millimeters:
        return HW_UNITS_MILLIMETERS;
    case UnitSystem_Centimeters:
        return HW_UNITS_CENTIMETERS;
    case UnitSystem_Meters:
        return HW_UNITS_METERS;
    case UnitSystem_Kilometers:
        return HW_UNITS_KILOMETERS;
    case UnitSystem_Inches:
        return HW_UNITS_INCHES;
    case UnitSystem_Feet:
        return HW_UNITS_FEET;
    case UnitSystem_Miles:
        return HW_UNITS_MILES;
    default:
        return HW_UNITS_NONE;
    }
}

// Searches for the code that HwUnitsFromUnitSystem maps to this unit, so the pairs are written
// down only once. A unit added there is found here too, provided its code lies between millimetres
// and miles.
std::int32_t UnitSystemFromHwUnits(HwUnits units) {
    for (std::int32_t code = UnitSystem_Millimeters; code <= UnitSystem_Miles; ++code)
        if (HwUnitsFromUnitSystem(code) == units)
            return code;
    return UnitSystem_None;
}

bool GetKernelColorAttribute(const IwObject* object, std::uint32_t& color) {
    // The cast gives null both for a missing attribute and for one of another class, so either
    // counts as no colour. The output is left unchanged in that case.
    auto* attribute =
        object ? dynamic_cast<HwTSLibVectorAttribute*>(object->FindAttribute(HW_ATTR_COLOR)) : nullptr;
    if (!attribute)
        return false;
    // Non-finite parts become 0 before the conversion to an integer, which would have no defined
    // result for them. For example, (1, 0.5, 0) gives 255, 128 and 0, packed as 0xFF8000.
    auto part = [](double v) {
        v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        return static_cast<std::uint32_t>(std::lround(v * 255));
    };
    color = part(attribute->GetX()) << 16 | part(attribute->GetY()) << 8 | part(attribute->GetZ());
    return true;
}

bool GetKernelLevelAttribute(const IwObject* object, long& level) {
    auto* attribute =
        object ? dynamic_cast<HwTSLibLongsAttribute*>(object->FindAttribute(HW_ATTR_IGES_LEVEL)) : nullptr;
    // An attribute with an empty list counts as no level, which also protects the call to front()
    // below.
    if (!attribute || attribute->GetLongs().empty())
        return false;
    level = attribute->GetLongs().front();
    return true;
}

bool ValidateImportedBRep(IwBrep* brep) {
    if (!brep)
        return false;
    // The common case: nothing has to be replaced or removed. A B-rep without faces is still kept
    // if it has edges.
    if (FacesAreAllImportKinds(brep))
        return brep->GetFaceCount() > 0 || brep->GetEdgeCount() > 0;
    // Offsets are replaced before the faces are sorted out, so a face whose new surface is of a
    // kept kind survives the filter below.
    if (BRepHasOffsetSurfaces(brep))
        ReplaceImplicitOffsetSurfaces(brep);
    // The faces left on kinds an import does not keep.
    IwTArray<IwFace*> faces, removed;
    brep->GetFaces(faces);
    // Unwanted faces are collected first and removed in one call, so the B-rep does not change
    // during the walk. A face without a surface is collected as well.
    for (IwFace* face : faces)
        if (!IsImportKind(face->GetSurface()))
            removed.Add(face);
    // B-reps without faces have already returned above, so equal counts here mean that no face
    // would be left. The caller must not use the pointer after this.
    if (removed.GetSize() == faces.GetSize()) {
        delete brep;
        return false;
    }
    if (!removed.IsEmpty())
        brep->RemoveFaces(removed);
    return true;
}

bool ImportKitFile(platform::WStringView path, int fileType, bool import, std::int32_t documentUnits,
                   bool scaleToDocumentUnits, KitImportData& data, std::string* error) {
    // Starts from empty data, so a reused KitImportData carries nothing over from an earlier file.
    data = KitImportData();
    const std::string narrow = platform::ToUtf8(path);
    IwContext& context = GetKernelContext();
    NullMessageLogger logger;
    HwImportOptions options;
    HwHeaderInfo header;
    IwTArray<IwPoint3d> points;
    IwTArray<IwCurve*> curves;
    IwTArray<IwSurface*> surfaces;
    IwTArray<IwBrep*> breps;
    IwStatus status = HW_ERR_BAD_FILE;
    switch (fileType) {
    case 2:
        status = HwTSLibIgesRead(context, narrow.c_str(), &logger, options, header, points, curves, surfaces,
                                 breps);
        break;
    case 3:
        status = HwTSLibSatRead(context, narrow.c_str(), &logger, options, header, points, curves, surfaces,
                                breps);
        break;
    case 4:
        status = HwTSLibStepRead(context, narrow.c_str(), &logger, options, header, points, curves, surfaces,
                                 breps);
        break;
    default:
        if (error)
            *error = "not an IGES, SAT or STEP file: " + narrow;
        return false;
    }
    // Stored before the test, so the caller can look up why a translation failed. A file that
    // translates well but yields no object returns false with this still at IW_SUCCESS.
    data.status = status;
    if (status != IW_SUCCESS) {
        // A failed translation leaves the arrays as they were; whatever it left is not used.
        for (IwCurve* c : curves)
            delete c;
        for (IwSurface* s : surfaces)
            delete s;
        for (IwBrep* b : breps)
            delete b;
        if (error)
            *error = StatusMessage(status, fileType, logger.GetLastMessage(), narrow);
        return false;
    }

    // Without units in the header the file counts as unitless, and an open then gives the document
    // no unit system.
    data.fileUnits = header.HasUnits() ? header.GetUnits() : HW_UNITS_NONE;
    data.notice = header.m_sEndedEarly;
    // On an open the scale stays 1, because ApplyKitImportData gives the document the file's units
    // instead.
    double scale = 1;
    if (import && scaleToDocumentUnits && documentUnits != UnitSystem_None)
        scale = 1 / ConversionFactor(data.fileUnits, HwUnitsFromUnitSystem(documentUnits));
    Matrix4d matrix = Matrix4d::UniformScale(scale);
    const bool rotate = GetKitImportSettings().rotateYUpToZUp;
    // A uniform scale and a turn about the origin give the same result in either order. With a
    // scale of 2, (1, 2, 3) becomes (2, -6, 4).
    if (rotate) {
        Matrix4d turned;
        Matrix4d::Multiply(YUpToZUpMatrix(), matrix, turned);
        matrix = turned;
    }
    // When neither step applies, the geometry is not transformed at all and the file's coordinates
    // are kept as read.
    const bool transform = rotate || scale != 1;

    for (const IwPoint3d& p : points) {
        Point3d q(p.x, p.y, p.z);
        if (transform)
            q = matrix.TransformPoint(q);
        // Points are plain values that carry no attributes, so they get the defaults: visible,
        // with no level, colour or name.
        Append(data, CreatePointObject(q), EntityInfo());
    }
    for (IwCurve* curve : curves) {
        // Only B-spline curves become objects, which is what makes the static_cast below valid.
        // Other kinds are deleted here, and deleting a null pointer does nothing.
        if (!curve || !curve->IsKindOf(IW_BSPLINE_CURVE)) {
            delete curve;
            continue;
        }
        EntityInfo info = TakeEntityInfo(curve);
        if (transform)
            curve->Transform(ToIwTransform(matrix));
        Append(data, CreateCurveObjectFromIwCurve(static_cast<IwBSplineCurve*>(curve), nullptr, false, true),
               info);
    }
    for (IwSurface* surface : surfaces) {
        if (!surface)
            continue;
        EntityInfo info = TakeEntityInfo(surface);
        if (transform)
            surface->Transform(ToIwTransform(matrix));
        // A loose surface becomes a B-rep and passes the same filter as the file's own B-reps,
        // with the attributes read from the surface beforehand.
        IwBrep* brep = MakeBRepFromSurface(surface);
        if (brep && ValidateImportedBRep(brep))
            Append(data, CreateBRepObject(brep, nullptr, nullptr, false), info);
    }

    // Joining is for IGES only. Open single faces are gathered per level here and sewn after the
    // loop, when all faces of a level are together.
    const bool joinMode = fileType == 2 && GetKitImportSettings().igesJoinOnImport;
    std::map<long, IwBrep*> collectors;
    std::map<long, std::int64_t> collectorColors;
    for (IwBrep* brep : breps) {
        if (!brep)
            continue;
        EntityInfo info = TakeEntityInfo(brep);
        if (transform)
            TransformIwBrep(brep, matrix);
        if (!ValidateImportedBRep(brep))
            continue;
        // A B-rep with several faces, or a single face without naked edges, is not gathered and
        // becomes an object of its own.
        if (joinMode && brep->GetFaceCount() == 1 && BRepHasNakedEdges(brep)) {
            // Merging ends the B-rep's separate identity, so its hidden state moves to its face,
            // where it can be read back once the pieces are known.
            if (info.hidden)
                brep->GetFace(0)->AddAttribute(new HwTSLibPresenceAttribute(HW_ATTR_HIDDEN));
            const long key = info.level >= 0 ? info.level : kNoLevelKey;
            // The first B-rep of a level becomes the collector itself and must stay alive; later
            // ones are merged into it and then deleted.
            auto [it, first] = collectors.emplace(key, brep);
            if (first) {
                collectorColors[key] = info.color;
            } else {
                it->second->MergeBrep(brep);
                delete brep;
                // The first colour found on a level stays. With entities of no colour, red and
                // green, in that order, the level's pieces become red.
                if (collectorColors[key] < 0)
                    collectorColors[key] = info.color;
            }
            continue;
        }
        if (brep->GetFaceCount() > 1 && BRepHasNakedEdges(brep))
            SewBRep(brep, true);
        Append(data, CreateBRepObject(brep, nullptr, nullptr, false), info);
    }
    for (auto& [key, collector] : collectors) {
        // The order matters: sewing joins the loose faces, only then can CloseSewnShells find
        // closed shells, and separation comes last so that each connected result becomes its own
        // object.
        SetBRepTolerance(collector, 0, true);
        SewBRep(collector, true);
        CloseSewnShells(collector);
        std::vector<IwBrep*> pieces;
        SeparateBRep(collector, pieces);
        for (IwBrep* piece : pieces) {
            EntityInfo info;
            info.level = key == kNoLevelKey ? -1 : key;
            info.color = collectorColors[key];
            // A piece is hidden only if it has faces and all of them were marked: two hidden faces
            // out of three leave it visible.
            info.hidden = piece->GetFaceCount() > 0;
            for (size_t i = 0; i < piece->GetFaceCount(); ++i)
                info.hidden = info.hidden && piece->GetFace(i)->FindAttribute(HW_ATTR_HIDDEN) != nullptr;
            // The marks are removed whatever the outcome, so that none stays on single faces of a
            // piece that is shown.
            for (size_t i = 0; i < piece->GetFaceCount(); ++i)
                piece->GetFace(i)->RemoveAttributeById(HW_ATTR_HIDDEN);
            Append(data, CreateBRepObject(piece, nullptr, nullptr, false), info);
        }
    }
    // Reached when the file was translated but held nothing, or when the filters above dropped all
    // it held.
    if (data.objects.empty()) {
        if (error)
            *error = StatusMessage(HW_ERR_NOTHING_READ, fileType, logger.GetLastMessage(), narrow);
        return false;
    }
    return true;
}

void ApplyKitImportData(GeometryDatabase& database, KitImportData& data, bool import,
                        std::vector<CComClassPtr<GeomObjectBase>>* result) {
    // An open takes the file's units. Feet-and-inches display survives only if it was the default
    // and the unit is inches or feet; otherwise the display becomes decimal.
    if (!import) {
        const std::int32_t units = UnitSystemFromHwUnits(data.fileUnits);
        const bool feetInches = (units == UnitSystem_Inches || units == UnitSystem_Feet) &&
                                database.GetDefaultDistanceDisplay() == DistanceDisplay_FeetInches;
        database.SetUnits(units, feetInches ? DistanceDisplay_FeetInches : DistanceDisplay_Decimal);
    }
    // Levels as styles, in ascending order; a style takes the colour of the first coloured entity.
    std::map<long, std::int64_t> levelColors;
    for (size_t i = 0; i < data.objects.size(); ++i) {
        if (data.levels[i] < 0)
            continue;
        // Each level starts at -1, meaning no colour seen yet, and the first real colour fills it.
        auto [it, first] = levelColors.emplace(data.levels[i], -1);
        if (it->second < 0 && data.colors[i] >= 0)
            it->second = data.colors[i];
    }
    std::vector<DocumentStyle> styles;
    std::map<long, std::int32_t> levelIndex;
    // The map is sorted, so positions follow the level numbers and not the file's order: levels 7
    // and 2 give level 2 index 0 and level 7 index 1. A level without any colour gets 0, which is
    // black.
    for (const auto& [level, color] : levelColors) {
        levelIndex[level] = static_cast<std::int32_t>(styles.size());
        styles.push_back({u"Level " + platform::FromUtf8(std::to_string(level)),
                          static_cast<std::uint32_t>(color < 0 ? 0 : color)});
    }
    // The indices set here count within the file's own level table. That is right as it stands
    // when the table becomes the document's list; on import the objects go to MergePastedStyles
    // together with the table.
    std::vector<CComClassPtr<GeomObjectBase>> levelled;
    for (size_t i = 0; i < data.objects.size(); ++i) {
        if (data.levels[i] < 0)
            continue;
        data.objects[i]->SetObjectStyleIndex(levelIndex[data.levels[i]]);
        levelled.push_back(data.objects[i]);
    }
    // Objects the file colours without a level (STEP and SAT bodies, unlevelled IGES entities) are drawn
    // in their colour through a style of that colour, added to the document's styles (never replacing
    // them), so that a coloured part opens coloured.
    StyleVector coloured;
    std::vector<CComClassPtr<GeomObjectBase>> colouredObjects;
    std::map<std::uint32_t, std::int32_t> colourIndex;
    for (size_t i = 0; i < data.objects.size(); ++i) {
        // Objects with a level are left out, because their index already refers to the level table
        // and must not be overwritten.
        if (data.levels[i] >= 0 || data.colors[i] < 0)
            continue;
        const auto color = static_cast<std::uint32_t>(data.colors[i]);
        // The next free position is offered as the index, and emplace ignores it if the colour is
        // known. Red, blue, red gives 0, 1, 0 and two styles.
        auto [it, first] = colourIndex.emplace(color, static_cast<std::int32_t>(coloured.size()));
        if (first) {
            ComPtr<ObjectStyle> made;
            if (FAILED(CreateObjectStyle(color, ColourStyleName(color), &made)))
                throw std::bad_alloc();
            coloured.push_back(made);
        }
        data.objects[i]->SetObjectStyleIndex(it->second);
        colouredObjects.push_back(data.objects[i]);
    }
    if (!styles.empty()) {
        // The table is completed in the order of `styles`, which the indices rely on, before the
        // document's style list is touched.
        StyleVector table;
        for (const DocumentStyle& style : styles) {
            ComPtr<ObjectStyle> made = NewObjectStyle();
            if (!made)
                throw std::bad_alloc();
            made->SetColor(style.color);
            made->SetName(style.name);
            table.push_back(made);
        }
        if (import) {
            MergePastedStyles(table, levelled);
        } else {
            GetStyleList().GetStyles() = std::move(table);
            // The earlier current index may lie beyond the end of the new list, while 0 is valid
            // because the table is not empty.
            SetCurrentStyleIndex(0);
            IncrementDatabaseRevision();
        }
    }
    // This has to follow the level styles: on an open they replace the whole list, and colour
    // styles added earlier would be lost.
    if (!coloured.empty()) {
        // An open that made no level styles has an empty table here: the document's default styles come
        // first, so that objects the file leaves uncoloured keep the default style (index 0).
        if (!import && GetStyleList().GetCount() == 0)
            ResetDefaultStyles();
        MergePastedStyles(coloured, colouredObjects);
    }
    for (size_t i = 0; i < data.objects.size(); ++i)
        if (!data.names[i].empty())
            data.objects[i]->SetObjectName(data.names[i]);
    // Styles and names are set by now, so the objects enter the document complete.
    AddImportedObjects(database, data.objects, import);
    if (result)
        result->insert(result->end(), data.objects.begin(), data.objects.end());
    // Moved out last, since the style table above is built from it.
    data.levelStyles = std::move(styles);
}

bool ImportKitFileWithLevels(GeometryDatabase& database, platform::WStringView path, int fileType,
                             bool import, std::vector<CComClassPtr<GeomObjectBase>>* result,
                             std::string* error, std::string* notice) {
    KitImportData data;
    if (!ImportKitFile(path, fileType, import, database.GetUnits(), database.GetScaleOnImportDifferentUnits(),
                       data, error))
        return false;
    // The notice is written only on success; after a failure the caller's string is unchanged.
    if (notice)
        *notice = data.notice;
    ApplyKitImportData(database, data, import, result);
    return true;
}
