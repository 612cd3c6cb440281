/*
 * Brings 3DM data from a file, an archive or a memory block into a geometry database. The entry
 * points parse the data into an ONX_Model and hand it to Read3dmModel, which converts objects and
 * styles into local lists first and changes the document only afterwards. On open the file
 * replaces the document, and the model is kept as the retained model so that a save can write back
 * what was not converted; on import the objects and styles join the existing document. A separate
 * path reads only the layers of a template as styles and is installed as a service for the style
 * table.
 */
#include "document/Reader3dm.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/UnitSystems.h"
#include "document/Convert3dm.h"
#include "document/BackgroundImageList.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectStyle.h"
#include "document/Retained3dmModel.h"
#include "document/StyleList.h"
#include "document/UserData3dm.h"
#include "file3dm/ONX_Model.h"
#include "file3dm/ON_BinaryFile.h"
#include "file3dm/ON_MemoryArchive.h"
#include "geometry/GeomObjectBase.h"

namespace {

// Matched as a prefix of the start section comment, so whatever follows it does not matter. A
// match makes the file count as the program's own in the conversion and in the placeholder style
// check.
constexpr char16_t kOwnFileComment[] = u"Archive created by Vyn version";

// Returns false so that a caller can report and leave in one statement. The report is optional,
// but the log line is written in any case.
bool Fail(const Read3dmResults& results, const std::string& message) {
    if (results.report)
        results.report->error = message;
    core::WriteLog("3DM read failed: " + message);
    return false;
}

// Packs the colour with red in the high byte, the reverse of ON_Color's own order: red 255, green
// 128, blue 0 gives 0xFF8000.
std::uint32_t SwapRedBlue(const ON_Color& color) {
    return std::uint32_t(color.Red()) << 16 | std::uint32_t(color.Green()) << 8 | std::uint32_t(color.Blue());
}

BaseParamPlane<double> PlaneOf(const ON_Plane& p) {
    BaseParamPlane<double> frame;
    frame.origin = Point3d(p.origin.x, p.origin.y, p.origin.z);
    frame.xAxis = Point3d(p.xaxis.x, p.xaxis.y, p.xaxis.z);
    frame.yAxis = Point3d(p.yaxis.x, p.yaxis.y, p.yaxis.z);
    frame.zAxis = Point3d(p.zaxis.x, p.zaxis.y, p.zaxis.z);
    return frame;
}

// True for directions within one degree of each other or of opposite, so (0,0,-5) and (0,0,1) are
// parallel with a cosine of -1. A zero-length vector is parallel to nothing.
bool Parallel(const ON_3dVector& a, const ON_3dVector& b) {
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    // Written as a negated comparison so that a NaN length is rejected together with zero, before
    // the division.
    if (!(la > 0.0) || !(lb > 0.0))
        return false;
    const double c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    return std::fabs(c) >= std::cos(g_onPi / 180.0);
}

// The construction plane of the model's 3D view: the first perspective view, else the first view looking
// along no axis and not along its own plane's normal. The world frame when there is none.
BaseParamPlane<double> ModelConstructionPlane(const ON_3dmSettings& settings) {
    // Points into the settings passed in, so the plane is copied out before returning.
    const ON_3dmView* chosen = nullptr;
    for (const ON_3dmView& view : settings.m_views)
        if (view.m_vp.IsPerspectiveProjection()) {
            chosen = &view;
            break;
        }
    if (!chosen)
        for (const ON_3dmView& view : settings.m_views) {
            const ON_3dVector& d = view.m_vp.m_CamDir;
            // Skips the standard top, front and side views, and views that look straight at their
            // own construction plane.
            if (Parallel(d, view.m_cplane.m_plane.zaxis) || Parallel(d, {1, 0, 0}) ||
                Parallel(d, {0, 1, 0}) || Parallel(d, {0, 0, 1}))
                continue;
            chosen = &view;
            break;
        }
    return chosen ? PlaneOf(chosen->m_cplane.m_plane) : BaseParamPlane<double>();
}

Point3d PointOf(const ON_3dPoint& p) {
    return Point3d(p.x, p.y, p.z);
}
Point3d VectorOf(const ON_3dVector& v) {
    return Point3d(v.x, v.y, v.z);
}

// The file's views as the viewports take them: the size of a perspective view is the width of its smaller
// dimension at unit distance, of a parallel one the extent of its frustum.
std::vector<FileView> FileViewsOf(const ON_3dmSettings& settings) {
    std::vector<FileView> views;
    for (const ON_3dmView& view : settings.m_views) {
        const ON_Viewport& vp = view.m_vp;
        FileView out;
        out.cplane = PlaneOf(view.m_cplane.m_plane);
        out.location = PointOf(vp.m_CamLoc);
        out.direction = VectorOf(vp.m_CamDir);
        out.up = VectorOf(vp.m_CamUp);
        out.target = PointOf(view.m_target);
        out.hasTarget = view.m_bTargetSet;
        out.perspective = vp.IsPerspectiveProjection();
        // A camera angle of 45 degrees gives a size of 2. A parallel frustum is measured from the
        // view axis, not edge to edge: left -2 and right 10 give 20, so an off-centre frustum
        // still fits around the axis.
        out.size = out.perspective ? 2 * std::tan(vp.CameraAngle())
                                   : 2 * std::max({std::fabs(vp.m_frus_left), std::fabs(vp.m_frus_right),
                                                   std::fabs(vp.m_frus_bottom), std::fabs(vp.m_frus_top)});
        out.maximized = view.m_bMaximized;
        views.push_back(out);
    }
    return views;
}

// What a user calls an object of the record's kind.
std::string KindName(const ON_Object& object) {
    // The names serve as keys of the count of left-out objects, so types that fall to the default
    // are counted together.
    switch (object.ObjectType()) {
    case ON_ObjectType_Type::Point:
        return "point";
    case ON_ObjectType_Type::PointSet:
        return "point cloud";
    case ON_ObjectType_Type::Curve:
        return "curve";
    case ON_ObjectType_Type::Surface:
        return "surface";
    case ON_ObjectType_Type::Brep:
        return "polysurface";
    case ON_ObjectType_Type::Mesh:
        return "mesh";
    case ON_ObjectType_Type::Light:
        return "light";
    case ON_ObjectType_Type::Annotation:
        return "annotation";
    case ON_ObjectType_Type::InstanceReference:
        return "block instance";
    case ON_ObjectType_Type::TextDot:
        return "text dot";
    case ON_ObjectType_Type::Hatch:
        return "hatch";
    case ON_ObjectType_Type::SubD:
        return "SubD";
    case ON_ObjectType_Type::Extrusion:
        return "extrusion";
    default:
        return "other object";
    }
}

// "mesh: 3, SubD: 1".
std::string CountText(const std::map<std::string, int>& kinds) {
    // Entries follow the map's key order, in which capitals sort before small letters.
    std::string text;
    for (const auto& [kind, n] : kinds)
        text += (text.empty() ? "" : ", ") + kind + ": " + std::to_string(n);
    return text;
}

// Tells the user (log and the notice hook) what the read did not bring into the document.
// Objects of a version 1 file that were not read cannot be kept either: a save writes a later version.
void NoticeLeftOut(Read3dmReport& report, bool open, bool versionOne, platform::WStringView path) {
    if (report.leftOutKinds.empty())
        return;
    int total = 0;
    for (const auto& [kind, n] : report.leftOutKinds)
        total += n;
    const std::string name = path.empty() ? std::string("the 3DM data") : platform::ToUtf8(path);
    // Version 1 is tested first and wins over open, because the promise that objects are saved
    // back does not hold for such a file. An import makes no promise at all.
    report.notice = versionOne ? std::to_string(total) + (total == 1 ? " object" : " objects") + " of " +
                                     name + " cannot be read from a version 1 file (" +
                                     CountText(report.leftOutKinds) + "); a save leaves them out."
                    : open ? std::to_string(total) + (total == 1 ? " object" : " objects") + " of " + name +
                                 " cannot be shown here (" + CountText(report.leftOutKinds) +
                                 "); they are kept and saved back with the file."
                           : std::to_string(total) + (total == 1 ? " object" : " objects") + " of " + name +
                                 " cannot be imported (" + CountText(report.leftOutKinds) + ").";
    core::WriteLog("3DM read: " + report.notice);
    const DocumentServices& services = GetDocumentServices();
    if (services.showFileNotice)
        services.showFileNotice(u"Open 3DM file", platform::FromUtf8(report.notice));
}

// The object's layer (null when its index names none).
const ON_Layer* LayerOf(const ONX_Model& model, int index) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. A table entry can itself be null, so callers test the result either way.
    return index >= 0 && size_t(index) < model.m_layer_table.size() ? model.m_layer_table[size_t(index)].get()
                                                                    : nullptr;
}

} // namespace

// Runs in two phases: convert everything into local lists, then apply. Failures return false
// before the apply phase. On open the model is moved into the retained model, so the caller must
// not rely on its contents afterwards.
bool Read3dmModel(GeometryDatabase& database, ONX_Model& model, platform::WStringView path, bool import,
                  bool open, const Read3dmResults& results) {
    (void)path; // background images are resolved against it once the document shows them
    // The readers below call this before they parse; it is repeated here for a caller that hands
    // in a finished model.
    Register3dmUserDataClasses();
    const bool ownFile = model.m_sStartSectionComment.rfind(kOwnFileComment, 0) == 0;

    // Units.
    double scale = 1.0;
    const int fileUnits = model.m_settings.m_ModelUnitsAndTolerances.m_unit_system;
    // Only an import that asks for it, into a document with units, is scaled. An inch file
    // imported into a millimetre document gets 25.4; an opened file keeps its numbers and brings
    // its units along.
    if (import && results.scaleToDocumentUnits && database.GetUnits() != UnitSystem_None) {
        scale = ON_UnitScale(fileUnits, ToOpenNurbsUnitSystem(database.GetUnits()));
        // A zero, negative, NaN or infinite factor would ruin the geometry, so the objects come in
        // unscaled.
        if (!(scale > 0.0) || !std::isfinite(scale))
            scale = 1.0;
    }

    // Styles from the layers.
    std::vector<Read3dmStyle> styles;
    styles.reserve(model.m_layer_table.size());
    // A null layer still yields an empty style, which keeps style i in step with layer i; the
    // current layer index is used as a style index further down.
    for (const auto& layer : model.m_layer_table) {
        Read3dmStyle style;
        if (layer) {
            style.name = layer->m_name;
            style.color = SwapRedBlue(layer->m_color);
            style.hidden = !layer->IsVisible();
            style.locked = layer->IsLocked();
        }
        styles.push_back(std::move(style));
    }

    // Objects, converted into a list first: the document is not touched until everything is read.
    std::vector<CComClassPtr<GeomObjectBase>> made;
    // Collects the shells of solids stored as several records until their solid can be joined.
    PendingSolidMap pending;
    std::vector<ONX_ModelObject> unconverted;
    struct Converted {
        // Range in made that the record produced. The record pointer refers into the model's
        // object table, so it is valid only until that table is replaced in the open branch.
        size_t firstMade = 0, countMade = 0;
        const ONX_ModelObject* record = nullptr;
        // The object is this record alone (not a solid joined from several shells).
        bool whole = true;
    };
    std::vector<Converted> converted;
    Read3dmReport local;
    Read3dmReport& report = results.report ? *results.report : local;
    report.damagedRecords = model.m_damaged_record_count;
    if (report.damagedRecords > 0)
        report.messages.push_back(std::to_string(report.damagedRecords) +
                                  " damaged records of the file were skipped: the file was read in part");
    // Conversion allocates for every record; an exception here ends the read with the document
    // still unchanged.
    try {
        for (size_t i = 0; i < model.m_object_table.size(); ++i) {
            const ONX_ModelObject& record = model.m_object_table[i];
            if (!record.m_object)
                continue;
            const ON_3dmObjectAttributes& a = record.m_attributes;
            if (a.Mode() == ON_ObjectMode_Type::IdefObject) {
                // Part of a block definition: kept with the definitions, never an object of its own.
                unconverted.push_back(record);
                continue;
            }
            const ON_Layer* layer = LayerOf(model, a.m_layer_index);
            // The layer's state is folded into the object: an object on a hidden or locked layer
            // becomes hidden or locked itself, even if its own attributes say otherwise.
            const bool hidden =
                a.Mode() == ON_ObjectMode_Type::Hidden || !a.IsVisible() || (layer && layer->Mode() == 1);
            const bool locked = a.Mode() == ON_ObjectMode_Type::Locked || (layer && layer->Mode() == 2);
            // Imported objects all arrive selected, while an opened file gets back the selection
            // stored in its user data.
            const bool selected =
                import ? true : TestFlagsUserData(*record.m_object, kFlagsUserData_Selected);
            ModelObjectTarget target;
            target.objects = &made;
            target.attributes = &a;
            target.foreignFile = !ownFile;
            // The conversion appends to made, so the growth is this record's share: 4 before and 5
            // after gives firstMade 4 and countMade 1. A shell that only waits for its solid can
            // add none.
            const size_t before = made.size();
            ModelObjectConversion c = ModelObjectToGeomObject(*record.m_object, a, hidden, locked, selected,
                                                              scale, pending, target);
            if (c.result == ModelObjectConversion_Converted || c.result == ModelObjectConversion_Pending) {
                int32_t cavities = 0;
                ON_UUID outer;
                // Either kind of user data marks the record as one shell of a larger solid. The
                // values read out are not needed, only whether they exist.
                const bool shellOfSolid = GetOuterShellUserData(*record.m_object, cavities) ||
                                          GetCavityUserData(*record.m_object, outer);
                converted.push_back({before, made.size() - before, &record, !shellOfSolid});
                // A converted record can carry a remark as well, which is reported without
                // counting the object as left out.
                if (!c.why.empty())
                    report.messages.push_back("object " + std::to_string(i) + ": " + c.why);
                continue;
            }
            ++report.unconvertedObjects;
            ++report.leftOutKinds[KindName(*record.m_object)];
            report.messages.push_back("object " + std::to_string(i) + " (" + record.m_object->ClassName() +
                                      "): " + (c.why.empty() ? "not converted" : c.why));
            // On open these records go into the retained model, which is how they survive a save;
            // an import drops the list.
            unconverted.push_back(record);
        }
        ModelObjectTarget target;
        target.objects = &made;
        target.foreignFile = !ownFile;
        // Must follow the last record, because any later one could still have completed a solid.
        // The target has no attributes, since the leftovers do not belong to one current record.
        AddIncompleteSolids(pending, target);
    } catch (...) {
        // The shells still waiting are released here, as AddIncompleteSolids may not have run.
        ClearPendingSolids(pending);
        return Fail(results, "the model's objects cannot be converted (out of memory)");
    }
    for (const std::string& line : report.messages)
        core::WriteLog("3DM read: " + line);
    if (report.unconvertedObjects > 0)
        core::WriteLog("3DM read: " + std::to_string(report.unconvertedObjects) +
                       " objects were not converted");

    // The program's user table (open only).
    OwnUserTable ownTable;
    bool hasOwnTable = false;
    if (open)
        for (const ON_3dmUserTable& table : model.m_userdata_table)
            if (table.plugin_id == g_ownUserTablePluginId) {
                std::string why;
                // The table is decoded with the version it was written in; when that is 0 the
                // version of the file is used. A damaged table adds a message but does not stop
                // the read.
                if (ReadOwnUserTable(table.data,
                                     table.archive_3dm_version ? table.archive_3dm_version
                                                               : model.m_3dm_file_version,
                                     ownTable, &why))
                    hasOwnTable = true;
                else
                    report.messages.push_back("the program's user table is damaged: " + why);
                // Only the first table with the program's id is considered, whether it could be
                // read or not.
                break;
            }

    // The styles the file brings, made before anything changes.
    StyleVector table;
    // The style objects are created before the old document is given up, so running out of memory
    // here leaves it as it was.
    table.reserve(styles.size());
    for (const Read3dmStyle& style : styles) {
        ComPtr<ObjectStyle> made = NewObjectStyle();
        if (!made)
            return Fail(results, "out of memory for the model's styles");
        // Only colour and name go into the style object. The hidden and locked states already went
        // into the objects and remain in styles for a caller that asks for them.
        made->SetColor(style.color);
        made->SetName(style.name);
        table.push_back(std::move(made));
    }
    // An own file whose only style is an unmarked "Default" of colour 0 held the placeholder style.
    const bool placeholderStyles =
        ownFile && table.size() == 1 && styles[0].name == u"Default" && styles[0].color == 0 &&
        !(model.m_layer_table[0] &&
          TestFlagsUserData(*model.m_layer_table[0], kFlagsUserData_KeepDefaultStyle));

    // Apply: from here on nothing can fail.
    if (open) {
        // The opened file is a new document: the old one goes without undo.
        database.BeginNewDocument();
        // The retained data belongs to the document just replaced; left in place, its records
        // could be written into a save of the new one.
        ClearRetained3dmModel();
        const int units = FromOpenNurbsUnitSystem(fileUnits);
        database.SetUnits(units,
                          model.m_settings.m_ModelUnitsAndTolerances.m_distance_display_mode == 2 ? 1 : 0);
        GetStyleList().GetStyles() = std::move(table);
        const int current = model.m_settings.m_current_layer_index;
        // An index outside the styles falls back to the first one. The check uses styles because
        // table has just been moved away.
        SetCurrentStyleIndex(current >= 0 && size_t(current) < styles.size() ? std::uint32_t(current) : 0u);
        if (placeholderStyles)
            ResetDefaultStyles();
    }
    for (auto& object : made)
        database.AddObject(object.Get());
    // Import: the file's styles join the table (equal ones are shared) and the objects follow them.
    if (import && !table.empty())
        MergePastedStyles(table, made);
    // Every record that became one object is kept with it, so that a save of the unchanged object writes
    // the record as it was read (opened, imported and pasted alike). Objects keep their file ids unless
    // those clashed, so the entries go under the ids they have now.
    {
        // Runs after the objects were added, since their ids can change then, and before the open
        // branch replaces the object table that the record pointers refer to.
        Retained3dmModel& retained = GetRetained3dmModel();
        for (const Converted& c : converted) {
            // Shells that added nothing, records that made several objects and solids joined from
            // several shells have no one-to-one record, so a save has to write them anew.
            if (c.countMade != 1 || !c.whole)
                continue;
            GeomObjectBase* object = made[c.firstMade].Get();
            if (!object || object->GetId() == GUID_NULL)
                continue;
            Retained3dmObject entry;
            entry.source = c.record->m_object;
            entry.attributes = c.record->m_attributes;
            entry.object = object;
            // The revision is the mark of the unchanged object: a later edit moves the object's
            // revision away from this value, and the kept record no longer applies.
            entry.revision = object->GetDatabaseRevision();
            retained.m_converted[OnUuidFromGuid(object->GetId())] = std::move(entry);
        }
    }
    if (open) {
        // From here on the settings and the user table must be read from the retained model,
        // because model and ownTable are moved into it.
        Retained3dmModel& retained = GetRetained3dmModel();
        // Everything but the converted objects stays in the retained model.
        model.m_object_table = std::move(unconverted);
        retained.m_model = std::move(model);
        retained.m_hasModel = true;
        retained.m_hasOwnUserTable = hasOwnTable;
        retained.m_ownUserTable = std::move(ownTable);
        if (hasOwnTable)
            ApplyBackgroundImageTable(retained.m_ownUserTable, path);
        // The styles, units and retained data changed along with the objects, so the database
        // revision moves even for a file without any object.
        IncrementDatabaseRevision();
        if (const auto& apply = GetDocumentServices().applyFileViews)
            apply(FileViewsOf(retained.m_model.m_settings));
    }
    NoticeLeftOut(report, open, model.m_3dm_file_version < 2, path);
    // The plane is taken from wherever the settings live now: the retained model after an open,
    // the caller's model after an import.
    if (results.constructionPlane && (open || import))
        *results.constructionPlane =
            ModelConstructionPlane(open ? GetRetained3dmModel().m_model.m_settings : model.m_settings);
    // The objects are appended to what the caller's list already holds, whereas the styles below
    // replace it.
    if (results.objects)
        results.objects->insert(results.objects->end(), made.begin(), made.end());
    if (results.styles)
        *results.styles = std::move(styles);
    return true;
}

// Parses the archive and passes the model on. The import and open flags are independent here,
// unlike in Read3dmFile, where one is the opposite of the other.
bool Read3dmArchive(GeometryDatabase& database, ON_BinaryArchive& archive, platform::WStringView path,
                    bool import, bool open, const Read3dmResults& results) {
    Register3dmUserDataClasses();
    ONX_Model model;
    std::string error;
    // A model read to its end with some damaged records skipped still gives the rest; the report counts them.
    if (!model.Read(archive, &error) && !model.m_read_to_end)
        return Fail(results, "not a readable 3DM file: " + error);
    return Read3dmModel(database, model, path, import, open, results);
}

// Owns the file handle: it is opened here and closed on the single way out, whether the read
// succeeded or not. A read that is not an import is an open, which replaces the document.
bool Read3dmFile(GeometryDatabase& database, platform::WStringView path, bool import,
                 const Read3dmResults& results) {
    Register3dmUserDataClasses();
    const std::string utf8 = platform::ToUtf8(path);
    std::FILE* file = ON_BinaryFile::Open(utf8, ON_ArchiveMode_Type::Read3dm);
    if (!file)
        return Fail(results, "cannot open " + utf8);
    bool ok = false;
    {
        // The inner block destroys the archive and the model before the file they were read from
        // is closed.
        ON_BinaryFile archive(ON_ArchiveMode_Type::Read3dm, file);
        ONX_Model model;
        std::string error;
        // A failed Read is accepted if the model was read to its end, so damaged records cost only
        // themselves; a file that breaks off earlier is refused.
        if (!model.Read(archive, &error) && !model.m_read_to_end)
            ok = Fail(results, utf8 + " is not a readable 3DM file: " + error);
        else
            ok = Read3dmModel(database, model, path, import, !import, results);
    }
    std::fclose(file);
    return ok;
}

// The same read into the current document's database.
bool Read3dmFile(platform::WStringView path, bool import, const Read3dmResults& results) {
    return Read3dmFile(*GetGeometryDatabase(), path, import, results);
}

// Never opens a document, so the units, the styles' current index and the retained model's file
// data stay those of the existing one. The empty path makes a notice speak of the 3DM data instead
// of a file name.
bool Read3dmMemory(GeometryDatabase& database, const void* block, std::size_t size, bool import,
                   const Read3dmResults& results) {
    // Refused here with its own message, before an archive is built on a missing or empty block.
    if (!block || size == 0)
        return Fail(results, "the 3DM block is empty");
    ON_MemoryArchive archive(block, size);
    return Read3dmArchive(database, archive, platform::WStringView(), import, false, results);
}

// Appends one style per layer and adds nothing if the read fails. Unlike the document readers it
// does not accept a partly damaged file, even one read to its end.
bool ReadStylesFromTemplate(platform::WStringView path, std::vector<Read3dmStyle>& styles,
                            std::string* error) {
    Register3dmUserDataClasses();
    ONX_Model model;
    std::string why;
    if (!model.Read(platform::ToUtf8(path), &why)) {
        if (error)
            *error = why;
        return false;
    }
    for (const auto& layer : model.m_layer_table) {
        Read3dmStyle style;
        // A null layer gives an empty style, so positions still match the layer table.
        if (layer) {
            style.name = layer->m_name;
            style.color = SwapRedBlue(layer->m_color);
            style.hidden = !layer->IsVisible();
            style.locked = layer->IsLocked();
        }
        styles.push_back(std::move(style));
    }
    return true;
}

// Turns the plain records into style objects. Hidden and locked have no place in them here and are
// dropped; a style that cannot be created is skipped, so the result can be shorter than the layer
// table.
bool ReadStylesFromTemplate(platform::WStringView path, StyleVector& styles, std::string* error) {
    std::vector<Read3dmStyle> read;
    if (!ReadStylesFromTemplate(path, read, error))
        return false;
    for (const Read3dmStyle& style : read)
        if (ComPtr<ObjectStyle> made = NewObjectStyle()) {
            made->SetColor(style.color);
            made->SetName(style.name);
            styles.push_back(std::move(made));
        }
    return true;
}

namespace {

// The style table reads the startup template's layers through this reader.
const bool g_templateReaderInstalled = [] {
    // Runs during static initialisation, before main, so the reader is in place without an
    // explicit call.
    StyleServices& services = GetStyleServices();
    // A reader installed earlier is kept.
    if (!services.readStylesFromTemplate)
        services.readStylesFromTemplate = [](platform::WStringView path, StyleVector& styles) {
            // The service returns nothing, so a failure shows only in that no styles were added.
            ReadStylesFromTemplate(path, styles);
        };
    return true;
}();

} // namespace
