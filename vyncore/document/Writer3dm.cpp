/*
 * Turns the open document into a 3DM archive. Write3dmFile gets the bytes from Write3dmMemory,
 * which has Build3dmModel fill an ONX_Model and then serializes it; the target file is written
 * last. The model starts from the one retained from the opened file: unedited objects are copied
 * from their source records, while new and edited ones are converted through GeometryOf.
 * Selection, history and property records travel as user data on the geometry. One Write3dmReport
 * is handed down through the calls to gather skipped objects, messages and errors, and a local one
 * stands in when the caller gives null.
 */
#include "document/Writer3dm.h"

#include "platform/AtomicFile.h"

#include "document/BackgroundImageList.h"
#include "document/DocumentServices.h"

#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "core/Log.h"
#include "core/ObjectStream.h"
#include "core/UnitSystems.h"
#include "document/Convert3dm.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/Retained3dmModel.h"
#include "document/StyleList.h"
#include "document/UserData3dm.h"
#include "file3dm/ONX_Model.h"
#include "file3dm/ON_BinaryFile.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_Layer.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/topo/IwBrep.h"

namespace {

constexpr char16_t kOwnFileComment[] = u"Archive created by Vyn version 0.1";

// Takes 0xRRGGBB, so 0xFF8000 gives 255, 128, 0. Bits above the low 24 are ignored.
ON_Color ColorFromRgb(std::uint32_t rgb) {
    return ON_Color::FromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// The sub-object state bits kept on edge curves and face surfaces: selected, hidden, locked.
std::int32_t SubObjectFlags(const GeomObjectBase* object) {
    // A selected and locked object gives 0x1 | 0x8 = 9. The value 0 makes SetFlagsUserData remove
    // the data, so a sub-object in its normal state adds nothing to the file.
    std::int32_t flags = 0;
    if (object->IsSelected())
        flags |= kFlagsUserData_Selected;
    if (object->IsHidden())
        flags |= kFlagsUserData_Hidden;
    if (object->IsLocked())
        flags |= kFlagsUserData_Locked;
    return flags;
}

// A sub-object's property record (name, style, hidden, locked), written for sub-objects with a name; the
// B-rep's own record carries them all as well.
std::vector<std::uint8_t> SubObjectRecord(GeomObjectBase* object) {
    std::vector<std::uint8_t> bytes;
    // A failed serialization may leave part of a record in bytes, so they are cleared. The empty
    // result makes SetObjectStateUserData remove the record.
    if (object->GetName().empty() || !SerializeHistory(object, bytes, false, nullptr))
        bytes.clear();
    return bytes;
}

// Edge curves and faces of the archive B-rep carry the ids and states of the document's sub-objects. The
// archive's edges are the kernel's non-degenerate edges in order; faces are in the kernel's order.
void ApplyBRepSubObjectData(const BRep& brep, ON_Brep& on) {
    const IwBrep* kernel = brep.GetIwBrep();
    if (!kernel)
        return;
    // Maps a kernel edge to its index in the archive B-rep. Degenerate edges take no number: if
    // edge 1 of three is degenerate, edge 0 maps to 0 and edge 2 to 1.
    std::unordered_map<const IwEdge*, size_t> onEdgeOf;
    for (size_t i = 0, k = 0; i < kernel->GetEdgeCount(); ++i)
        if (!kernel->GetEdge(i)->IsDegenerate())
            onEdgeOf[kernel->GetEdge(i)] = k++;
    for (Curve* c : brep.GetEdgeCurves()) {
        // A null curve takes the end iterator and is skipped, as is a curve whose edge is
        // degenerate or not in this kernel B-rep.
        auto it = c ? onEdgeOf.find(c->GetEdge()) : onEdgeOf.end();
        if (it == onEdgeOf.end() || it->second >= on.m_E.size())
            continue;
        // The edge names its 3D curve by index, and the user data goes on that curve. The index is
        // checked against both ends of the array before use.
        const int c3 = on.m_E[it->second].m_c3i;
        if (c3 >= 0 && size_t(c3) < on.m_C3.size() && on.m_C3[size_t(c3)]) {
            // This also runs on records duplicated from the opened file, whose curves still have
            // the data they were read with. The setters replace or remove it, so an old state is
            // not saved again.
            SetUUIDUserData(*on.m_C3[size_t(c3)], OnUuidFromGuid(c->GetId()));
            SetFlagsUserData(*on.m_C3[size_t(c3)], SubObjectFlags(c));
            SetObjectStateUserData(*on.m_C3[size_t(c3)], SubObjectRecord(c));
        }
    }
    const std::vector<Face*>& faces = brep.GetFaces();
    // Faces are matched by position. The loop stops at the shorter list, and a null face is
    // skipped without shifting those after it.
    for (size_t i = 0; i < faces.size() && i < on.m_F.size(); ++i)
        if (faces[i]) {
            on.m_F[i].m_face_uuid = OnUuidFromGuid(faces[i]->GetId());
            const int si = on.m_F[i].m_si;
            if (si >= 0 && size_t(si) < on.m_S.size() && on.m_S[size_t(si)])
                SetFlagsUserData(*on.m_S[size_t(si)], SubObjectFlags(faces[i]));
            SetObjectStateUserData(*on.m_S[size_t(si)], SubObjectRecord(faces[i]));
        }
}

// Data already on the target stays, so an entry that Duplicate did carry over is not attached a
// second time.
void CopyUserData(const ON_Object& from, ON_Object& to) {
    for (const auto& data : from.UserData()) {
        if (!data || to.GetUserData(data->m_userdata_uuid))
            continue;
        std::unique_ptr<ON_Object> copy = data->Duplicate();
        // The cast is tried while copy still owns the object, so a failed cast frees it. After the
        // release the same object is wrapped again under its ON_UserData type.
        if (auto* ud = dynamic_cast<ON_UserData*>(copy.get())) {
            copy.release();
            to.AttachUserData(std::unique_ptr<ON_UserData>(ud));
        }
    }
}

// A copy of a record read from a file with all user data, also that of a B-rep's curves and surfaces
// (copies of records do not take user data along by themselves).
std::unique_ptr<ON_Object> DuplicateRecord(const ON_Object& source) {
    std::unique_ptr<ON_Object> copy = source.Duplicate();
    // Build3dmModel answers null by converting the object through GeometryOf.
    if (!copy)
        return nullptr;
    CopyUserData(source, *copy);
    const auto* from = dynamic_cast<const ON_Brep*>(&source);
    auto* to = dynamic_cast<ON_Brep*>(copy.get());
    if (from && to) {
        // The lambda is generic because the arrays may hold different element types. Items are
        // paired by index, which relies on the duplicate keeping the order of its source.
        auto each = [](const auto& a, auto& b) {
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                if (a[i] && b[i])
                    CopyUserData(*a[i], *b[i]);
        };
        each(from->m_C2, to->m_C2);
        each(from->m_C3, to->m_C3);
        each(from->m_S, to->m_S);
    }
    return copy;
}

// Converts points, curves and B-reps. Null means that the object cannot be written; why then goes
// into the report next to the object's id.
std::unique_ptr<ON_Object> GeometryOf(GeomObjectBase* object, std::string& why) {
    if (auto* point = dynamic_cast<PointObject*>(object)) {
        const Point3d& p = point->GetPoint();
        return std::make_unique<ON_Point>(ON_3dPoint{p.x, p.y, p.z});
    }
    if (auto* curve = dynamic_cast<Curve*>(object)) {
        std::vector<std::unique_ptr<ON_NurbsCurve>> segments;
        for (size_t i = 0; i < curve->GetSegmentCount(); ++i) {
            CurveSegment* segment = curve->GetSegment(i);
            std::unique_ptr<ON_NurbsCurve> nurbs =
                segment ? OnNurbsCurveFromKernelCurve(segment->GetIwCurve()) : nullptr;
            // One segment that cannot be converted fails the whole curve, so a curve is never
            // saved with a piece missing.
            if (!nurbs) {
                why = "segment " + std::to_string(i) + " of the curve has no NURBS form";
                return nullptr;
            }
            segments.push_back(std::move(nurbs));
        }
        if (segments.empty()) {
            why = "the curve has no segments";
            return nullptr;
        }
        // A single segment is stored as a plain NURBS curve without a polycurve around it. The
        // move is explicit because a return does not move a vector element by itself.
        if (segments.size() == 1)
            return std::move(segments.front());
        auto poly = std::make_unique<ON_PolyCurve>();
        for (auto& s : segments) {
            // The domain is read before the move, since s is null afterwards. The first segment
            // adds its start and each one its end: domains 0 to 2 and 2 to 5 give 0, 2, 5.
            const ON_Interval d = s->Domain();
            poly->m_segment.push_back(std::move(s));
            if (poly->m_t.empty())
                poly->m_t.push_back(d.m_t[0]);
            poly->m_t.push_back(d.m_t[1]);
        }
        return poly;
    }
    if (auto* brep = dynamic_cast<BRep*>(object)) {
        IwBrep* kernel = brep->GetIwBrep();
        std::unique_ptr<ON_Brep> on = OnBrepFromKernelBrep(kernel, &why);
        if (!on)
            return nullptr;
        ApplyBRepSubObjectData(*brep, *on);
        return on;
    }
    why = "objects of this kind have no 3DM form";
    return nullptr;
}

// Hidden and locked are not among these flags, because Build3dmModel puts them into the attributes
// of the record. The geometry may be a duplicate with old data, so each value is set or removed,
// never just left.
void AttachObjectUserData(GeomObjectBase* object, ON_Object& geometry) {
    std::int32_t flags = 0;
    if (object->IsSelected())
        flags |= kFlagsUserData_Selected;
    if (object->TestFlag2(GeomObjectFlag2_UpdateWithHistory))
        flags |= kFlagsUserData_History;
    SetFlagsUserData(geometry, flags);
    // Without history data an empty view is passed, which removes a text that a duplicated record
    // brought along.
    SetHistoryUserData(geometry, object->HasHistoryData() ? platform::WStringView(object->GetHistoryData())
                                                          : platform::WStringView());
    // The property record of the object and its sub-objects (their names, styles and states).
    std::vector<std::uint8_t> bytes;
    // If the serialization fails, an old record is removed, as it might no longer fit the object.
    if (SerializeHistory(object, bytes, true, nullptr))
        SetObjectStateUserData(geometry, std::move(bytes));
    else
        SetObjectStateUserData(geometry, {});
}

} // namespace

namespace {

ON_3dPoint OnPoint(const Point3d& p) {
    return ON_3dPoint{p.x, p.y, p.z};
}
ON_3dVector OnVector(const Point3d& v) {
    return ON_3dVector{v.x, v.y, v.z};
}

// A viewport's camera as a view of the file: a square frustum whose smaller half-size is half the view
// size (at the near distance for a perspective view), so that reading it back gives the same size.
ON_3dmView OnViewOf(const FileView& view) {
    static const char16_t* const kNames[4] = {u"Top", u"Front", u"Right", u"Perspective"};
    ON_3dmView out;
    // A kind outside 0 to 3 takes the last name, Perspective; without the test, 7 would read past
    // the array.
    out.m_name = kNames[view.kind >= 0 && view.kind < 4 ? view.kind : 3];
    ON_Viewport& vp = out.m_vp;
    vp.m_projection =
        view.perspective ? ON_ViewProjection_Type::Perspective : ON_ViewProjection_Type::Parallel;
    vp.m_CamLoc = OnPoint(view.location);
    vp.m_CamDir = OnVector(view.direction);
    vp.m_CamUp = OnVector(view.up);
    // Nothing is normalized here, so direction and up must be perpendicular unit vectors for the
    // camera axes to be unit length. Direction (0, 0, -1) with up (0, 1, 0) gives (1, 0, 0).
    const Point3d right = CrossProduct(view.direction, view.up);
    vp.m_CamX = OnVector(right);
    vp.m_CamY = OnVector(view.up);
    vp.m_CamZ = OnVector(-view.direction);
    // m_frus_near is not set here, so it is the default of the new viewport. Size 10 gives a half
    // of 5 in a parallel view; in a perspective view a near distance of 0.1 would give 0.5.
    const double half = view.size / 2 * (view.perspective ? vp.m_frus_near : 1.0);
    vp.m_frus_left = -half;
    vp.m_frus_right = half;
    vp.m_frus_bottom = -half;
    vp.m_frus_top = half;
    // Unless both sizes are positive, the port keeps its default, so a view that has not been laid
    // out does not store an empty one.
    if (view.width > 0 && view.height > 0) {
        vp.m_port_right = view.width;
        vp.m_port_top = view.height;
    }
    ON_Plane& plane = out.m_cplane.m_plane;
    plane.origin = OnPoint(view.cplane.origin);
    plane.xaxis = OnVector(view.cplane.xAxis);
    plane.yaxis = OnVector(view.cplane.yAxis);
    plane.zaxis = OnVector(view.cplane.zAxis);
    // The plane equation is derived from the origin and axes, so this must follow the assignments
    // above.
    plane.UpdateEquation();
    out.m_target = OnPoint(view.target);
    out.m_bTargetSet = view.hasTarget;
    out.m_bMaximized = view.maximized;
    return out;
}

} // namespace

// Returns true even when objects could not be converted; those are counted, described in the
// report and left out. Counts and messages add to what the report already holds, so a save should
// start with a fresh one.
bool Build3dmModel(const GeometryDatabase& database, ONX_Model& model, Write3dmReport* report) {
    Register3dmUserDataClasses();
    Write3dmReport local;
    Write3dmReport& out = report ? *report : local;
    const Retained3dmModel& retained = GetRetained3dmModel();
    model.Destroy();
    if (retained.m_hasModel) {
        // The copy brings along settings and tables that the document does not hold. Its object
        // table is emptied because the list is built again below, first from the database and then
        // from the retained records.
        model = retained.m_model;
        model.m_object_table.clear();
    }
    // A model kept from an opened file is written in the archive version it came in: its retained records
    // are framed for that version (4-byte chunk lengths up to version 4) and hold the layouts of its
    // writer, which readers decode only in archives of that version or later.
    model.m_3dm_file_version =
        retained.m_hasModel && ONX_Model::IsWritableVersion(retained.m_model.m_3dm_file_version)
            ? retained.m_model.m_3dm_file_version
            : ONX_Model::g_writeVersion;
    model.m_sStartSectionComment = kOwnFileComment;
    model.m_properties.m_Application.m_application_name = u"Vyn";
    model.m_properties.m_Application.m_application_details = kOwnFileComment;
    ON_3dmUnitsAndTolerances& units = model.m_settings.m_ModelUnitsAndTolerances;
    const int onUnits = ToOpenNurbsUnitSystem(database.GetUnits());
    units.m_unit_system = onUnits;
    units.m_distance_display_mode = database.GetDistanceDisplay() == DistanceDisplay_FeetInches ? 2 : 0;

    // Styles become layers; a layer the file had keeps its other properties.
    const std::uint32_t tableCount = GetStyleList().GetCount();
    // An empty style table still gives one layer, because objects fall back to layer 0 and
    // layers.front() is used below.
    const std::int32_t styleCount = std::int32_t(std::max<std::uint32_t>(1, tableCount));
    std::vector<std::shared_ptr<ON_Layer>> layers;
    for (std::int32_t i = 0; i < styleCount; ++i) {
        // Styles and retained layers are paired by index. The layer is a new object even when it
        // is copied from the file, so the changes below do not reach the retained model, which the
        // next save starts from.
        std::shared_ptr<ON_Layer> layer;
        if (retained.m_hasModel && size_t(i) < retained.m_model.m_layer_table.size() &&
            retained.m_model.m_layer_table[size_t(i)])
            layer = std::make_shared<ON_Layer>(*retained.m_model.m_layer_table[size_t(i)]);
        else
            layer = std::make_shared<ON_Layer>();
        platform::WString name;
        if (std::uint32_t(i) < tableCount)
            GetStyleName(std::uint32_t(i), name);
        // A style without a name gets one from its index: 0 becomes Default and 3 becomes Layer 3.
        if (name.empty())
            name = i == 0 ? platform::WString(u"Default") : u"Layer " + platform::FromUtf8(std::to_string(i));
        layer->m_name = name;
        layer->m_layer_index = i;
        layer->m_color =
            ColorFromRgb(std::uint32_t(i) < tableCount ? GetStyleColor(std::uint32_t(i)) & 0xFFFFFF : 0);
        // A layer from the file keeps its id, so references to it by id still match. Layers
        // without an id get one here.
        if (layer->m_layer_id.IsNil())
            layer->m_layer_id = OnUuidFromGuid(CreateObjectId());
        layers.push_back(std::move(layer));
    }
    // The first layer's own single default style is kept when the file is opened again.
    SetFlagsUserData(*layers.front(), kFlagsUserData_KeepDefaultStyle);
    model.m_layer_table = std::move(layers);
    // A current style outside the layers written falls back to layer 0.
    model.m_settings.m_current_layer_index =
        GetCurrentStyleIndex() < std::uint32_t(styleCount) ? std::int32_t(GetCurrentStyleIndex()) : 0;
    // The four viewports' cameras are the file's views.
    if (const auto& collect = GetDocumentServices().collectFileViews) {
        std::vector<FileView> views = collect();
        // If no views are collected, those of the opened file stay in the settings.
        if (!views.empty()) {
            model.m_settings.m_views.clear();
            for (const FileView& view : views)
                model.m_settings.m_views.push_back(OnViewOf(view));
        }
    }

    for (const auto& handle : database.GetObjects()) {
        GeomObjectBase* object = handle.Get();
        if (!object)
            continue;
        const ON_UUID id = OnUuidFromGuid(object->GetId());
        ONX_ModelObject item;
        // The id leads back to the record the object was read from. Its attributes are the
        // starting point, so properties the document does not know survive, and the ones it does
        // know are overwritten further down.
        auto found = retained.m_converted.find(id);
        const bool known = found != retained.m_converted.end();
        if (known)
            item.m_attributes = found->second.attributes;
        std::unique_ptr<ON_Object> geometry;
        // The source is reused when the same object is still at the revision noted for it. If 4
        // was noted and the object is now at 5, or another object has taken over the id, the
        // geometry is converted anew.
        if (known && found->second.source && found->second.object == object &&
            found->second.revision == object->GetDatabaseRevision()) {
            geometry = DuplicateRecord(*found->second.source);
            // The duplicate carries the sub-object ids and states of the file, so they are written
            // again from the document. GeometryOf does this itself for a converted B-rep.
            auto* brep = dynamic_cast<BRep*>(object);
            auto* on = dynamic_cast<ON_Brep*>(geometry.get());
            if (brep && on)
                ApplyBRepSubObjectData(*brep, *on);
        }
        std::string why;
        // Covers new and edited objects, and also a duplication that returned null.
        if (!geometry)
            geometry = GeometryOf(object, why);
        if (!geometry) {
            ++out.unwrittenObjects;
            out.messages.push_back("object " + FormatGuid(object->GetId()) + ": " + why);
            continue;
        }
        // Done for duplicated and converted geometry alike, so both get the present selection,
        // history text and property record.
        AttachObjectUserData(object, *geometry);
        ON_3dmObjectAttributes& a = item.m_attributes;
        a.m_uuid = id;
        a.m_name = object->GetName();
        const std::int32_t style = object->GetStyleIndex();
        // With three layers, style 7 or -1 goes to layer 0, so the index stays inside the layer
        // table.
        a.m_layer_index = style >= 0 && style < styleCount ? style : 0;
        // The mode holds one value, so an object that is both hidden and locked is written as
        // hidden.
        a.m_mode = object->IsHidden()
                       ? ON_ObjectMode_Type::Hidden
                       : (object->IsLocked() ? ON_ObjectMode_Type::Locked : ON_ObjectMode_Type::Normal);
        a.m_bVisible = !object->IsHidden();
        item.m_object = std::shared_ptr<ON_Object>(geometry.release());
        model.m_object_table.push_back(std::move(item));
    }
    // Objects the document does not represent go back as they were read.
    if (retained.m_hasModel)
        for (const ONX_ModelObject& kept : retained.m_model.m_object_table)
            model.m_object_table.push_back(kept);

    // The program's user table.
    auto& tables = model.m_userdata_table;
    // The table that came with the opened file is removed first, so one table with this id
    // remains. Tables of other plug-ins stay.
    tables.erase(
        std::remove_if(tables.begin(), tables.end(),
                       [](const ON_3dmUserTable& t) { return t.plugin_id == g_ownUserTablePluginId; }),
        tables.end());
    ON_3dmUserTable own;
    own.plugin_id = g_ownUserTablePluginId;
    // Taken after m_3dm_file_version was set above, so the table is marked with the version chosen
    // for this save.
    own.archive_3dm_version = model.WriteVersion();
    own.archive_opennurbs_version = g_file3dmOpenNurbsVersion;
    // The background images and their view options as they are now, in place of the table read.
    OwnUserTable ownTable;
    CollectBackgroundImageTable(ownTable, database.GetCurrentFileName());
    own.data = WriteOwnUserTableBytes(ownTable, model.WriteVersion());
    tables.push_back(std::move(own));
    for (const std::string& line : out.messages)
        core::WriteLog("3DM save: " + line);
    return true;
}

// bytes is assigned after the model has been written, so a failed call leaves the caller's buffer
// as it was.
bool Write3dmMemory(const GeometryDatabase& database, std::vector<std::uint8_t>& bytes,
                    Write3dmReport* report) {
    Write3dmReport local;
    Write3dmReport& out = report ? *report : local;
    ONX_Model model;
    if (!Build3dmModel(database, model, &out))
        return false;
    // What the archive cannot hold is told before it is written.
    const int unwritable = model.UnwritableRecordCount();
    if (out.unwrittenObjects > 0 || unwritable > 0) {
        // Two objects and three records give one notice with both parts joined by a semicolon. The
        // notice informs the user and does not stop the save.
        std::string text;
        if (out.unwrittenObjects > 0)
            text = std::to_string(out.unwrittenObjects) +
                   " objects of the document have no 3DM form and are not saved";
        if (unwritable > 0)
            text += (text.empty() ? "" : "; ") + std::to_string(unwritable) +
                    " records kept from the opened file cannot be written in archive version " +
                    std::to_string(model.WriteVersion()) + " and are left out";
        out.notice = text + ".";
        core::WriteLog("3DM save: " + out.notice);
        const DocumentServices& services = GetDocumentServices();
        // The display function may be unset; the notice is in the log and the report in either
        // case.
        if (services.showFileNotice)
            services.showFileNotice(u"Save 3DM file", platform::FromUtf8(out.notice));
    }
    ON_MemoryArchive archive;
    std::string error;
    if (!model.Write(archive, &error, &out.droppedRecords)) {
        // A failure that comes without a text still gets one, so the caller has something to show.
        out.error = error.empty() ? "the model cannot be written" : error;
        return false;
    }
    bytes = archive.Buffer();
    return true;
}

bool Write3dmFile(const GeometryDatabase& database, platform::WStringView path, Write3dmReport* report) {
    Write3dmReport local;
    Write3dmReport& out = report ? *report : local;
    std::vector<std::uint8_t> bytes;
    // The archive is complete in memory before the target is touched, so a model that cannot be
    // serialized leaves the old file alone.
    if (!Write3dmMemory(database, bytes, &out))
        return false;
    const std::string target = platform::ToUtf8(path);
    // A unique new file beside the target, renamed over it once whole and synced: a failed save leaves
    // the old file as it was, a planted name is never written through, the file keeps its mode.
    std::string error;
    if (!platform::WriteFileAtomically(
            target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error)) {
        out.error = error;
        return false;
    }
    return true;
}

// Saves the current database. There must be one, since the pointer is dereferenced at once.
bool Write3dmFile(platform::WStringView path, Write3dmReport* report) {
    return Write3dmFile(*GetGeometryDatabase(), path, report);
}
