/*
 * Copies document objects to the clipboard as a private block and pastes that block, or a 3DM
 * clip, back into the document. A copy gathers the listed objects, turns loose faces into B-reps,
 * and writes object records, then the styles they use, then a construction plane. Reading undoes
 * the byte scrambling and parses the same records, and pasting merges the styles before the
 * objects join the document. The style numbers in the object records refer to the styles of the
 * block, so both must come from the same block.
 */
#include "document/GeometryClipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "core/Log.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "core/RegisteredNames.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/Reader3dm.h"
#include "document/StyleList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "objectmodel/GeomObjectInterfaces.h"
#include "platform/Clipboard.h"

namespace {

// Passed to both the stream writer and the stream reader, so the two ends of a block are set up
// alike.
constexpr std::size_t kClipboardChunkSize = 200000;

// XOR with one byte is its own inverse, so copy and paste both call this. With the byte 0x5A, 0x41
// becomes 0x1B and then 0x41 again. A block can be read only where the byte has the value it had
// when copying.
void ScrambleBytes(std::string& bytes) {
    for (char& c : bytes)
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ core::g_clipboardRunByte);
}

ParamPlane CurrentConstructionPlane() {
    const DocumentServices& services = GetDocumentServices();
    return services.getConstructionPlane ? services.getConstructionPlane() : MakeWorldFrame();
}

// False for a null origin or an object that is not a point; the copy then keeps the plane's own
// origin.
bool ReadOriginPoint(IDispatch* origin, Point3d& point) {
    if (!origin)
        return false;
    ComPtr<IVynPoint> p;
    if (FAILED(origin->QueryInterface(IVynPoint::kIid, reinterpret_cast<void**>(&p))) || !p)
        return false;
    return SUCCEEDED(GetPointFromIVynPoint(p.Get(), &point));
}

} // namespace

void MergeDocumentStyles(const std::vector<DocumentStyle>& styles,
                         const std::vector<CComClassPtr<GeomObjectBase>>& objects) {
    StyleVector pasted;
    for (const DocumentStyle& style : styles) {
        ComPtr<ObjectStyle> made = NewObjectStyle();
        // Throws instead of skipping the entry, because a gap would shift the position of every
        // later style.
        if (!made)
            throw std::bad_alloc();
        made->SetName(style.name);
        made->SetColor(style.color);
        pasted.push_back(std::move(made));
    }
    MergePastedStyles(pasted, objects);
}

bool CopyObjectsToClipboard(IVynObjectList* list, IDispatch* origin) {
    if (!list)
        return false;
    std::vector<GeomObjectBase*> items = GetListedObjects(list);

    // The styles the copy uses, renumbered in table order; a face also flags its owner's style.
    std::vector<std::uint8_t> flags;
    // Use is flagged first, so that only styles in use travel with the block. The map then gives
    // the writer their new numbers.
    MakeStyleUseFlags(flags);
    for (GeomObjectBase* item : items) {
        FlagStyleUsed(item, flags);
        if (Face* face = AsFace(item); face && face->GetOwner())
            FlagStyleUsed(face->GetOwner(), flags);
    }
    StyleVector used;
    std::vector<std::uint32_t> map;
    BuildUsedStyleList(flags, used, map);
    const std::vector<std::uint32_t>* styleMap = map.empty() ? nullptr : &map;

    // Faces leave their B-reps as new B-reps, one per owner.
    std::map<BRep*, std::vector<Face*>> facesByOwner;
    // The map is ordered by pointer, so this list keeps the owners in the order they were first
    // met. Faces A1, B1, A2 become two B-reps: A with two faces, then B with one.
    std::vector<BRep*> owners;
    for (GeomObjectBase* item : items)
        if (Face* face = AsFace(item); face && face->GetOwner()) {
            auto [it, fresh] = facesByOwner.try_emplace(face->GetOwner());
            if (fresh)
                owners.push_back(face->GetOwner());
            it->second.push_back(face);
        }

    std::string bytes;
    try {
        ObjectStreamWriter writer(kClipboardChunkSize);
        for (BRep* owner : owners) {
            const std::vector<Face*>& faces = facesByOwner[owner];
            std::vector<IwFace*> kernelFaces;
            for (Face* face : faces)
                kernelFaces.push_back(face->GetIwFace());
            IwBrep* copy = CopyFacesToNewBRep(owner->GetIwBrep(), kernelFaces);
            // An owner whose faces cannot be copied is left out, and the rest of the copy goes on.
            if (!copy)
                continue;
            CComClassPtr<BRep> brep(CreateBRepObject(copy, faces.front(), nullptr, true));
            if (brep)
                writer.WriteObject(brep.Get(), false, false, false, styleMap);
        }
        // Faces were already written through their owners. A face without an owner is not copied.
        for (GeomObjectBase* item : items)
            if (!IsFaceObject(item))
                writer.WriteObject(item, false, false, false, styleMap);
        for (const ComPtr<ObjectStyle>& style : used)
            writer.WriteStyleRecord(style->GetName(), style->GetColor());
        ParamPlane plane = CurrentConstructionPlane();
        Point3d point;
        // A given origin replaces only the plane's origin and keeps its axes.
        if (ReadOriginPoint(origin, point))
            plane.origin = point;
        writer.WritePlaneRecord(plane);
        writer.Finish();
        std::vector<std::uint8_t> block;
        writer.TakeVector(block);
        bytes.assign(block.begin(), block.end());
    } catch (const serialize_error&) {
        core::cdbg << __FILE__ << " " << __LINE__ << ": copy to the clipboard failed" << std::endl;
        return false;
    }
    if (bytes.empty())
        return false;
    // The clipboard is emptied only once the block is complete, so a copy that fails earlier
    // leaves the previous contents in place.
    ScrambleBytes(bytes);
    platform::Clipboard& clipboard = platform::GetClipboard();
    clipboard.Empty();
    clipboard.SetData(core::g_cfGeometryClip, std::move(bytes));
    return true;
}

// Selected objects take precedence: selected control points are copied only when no whole object
// is selected. They become separate point objects in the style of their owner, so a curve with
// three selected points gives three points.
bool CopySelectionToClipboard(IVynObjectList* list, IDispatch* origin) {
    std::vector<GeomObjectBase*> selected;
    std::vector<GeomObjectBase*> withPoints;
    for (GeomObjectBase* object : GetListedObjects(list)) {
        if (object->IsSelected()) {
            selected.push_back(object);
            continue;
        }
        if (object->GetShowPoints())
            for (const ControlPointEntry& point : object->GetControlPoints())
                if (point.flags & kControlPointSelected) {
                    withPoints.push_back(object);
                    break;
                }
    }
    if (!selected.empty()) {
        ComPtr<ObjectList> copy = CreateObjectListFromVector(selected);
        return copy && CopyObjectsToClipboard(copy.Get(), origin);
    }
    if (withPoints.empty())
        return false;
    // Holds the new points until the function returns; the raw pointers and the list made from
    // them refer to these objects.
    std::vector<CComClassPtr<GeomObjectBase>> points;
    for (GeomObjectBase* object : withPoints)
        for (const ControlPointEntry& point : object->GetControlPoints())
            if (point.flags & kControlPointSelected) {
                CComClassPtr<GeomObjectBase> made(CreatePointObject(point.point));
                if (!made)
                    continue;
                made->SetStyleIndex(object->GetStyleIndex(), false);
                points.push_back(made);
            }
    std::vector<GeomObjectBase*> raw;
    for (const CComClassPtr<GeomObjectBase>& point : points)
        raw.push_back(point.Get());
    ComPtr<ObjectList> copy = CreateObjectListFromVector(raw);
    return copy && CopyObjectsToClipboard(copy.Get(), origin);
}

// Takes the given block, or the clipboard's when it is null. The outputs are assigned only after
// the whole block was read, so a damaged one leaves them unchanged. True does not mean that there
// were objects.
bool ReadPrivateClipboardBlock(std::vector<CComClassPtr<GeomObjectBase>>& objects, StyleVector& styles,
                               ParamPlane& plane, const std::string* block) {
    std::optional<std::string> data;
    if (block)
        data = *block;
    else
        data = platform::GetClipboard().GetData(core::g_cfGeometryClip);
    if (!data || data->empty())
        return false;
    // Works on a copy, so the caller's block stays as it was.
    ScrambleBytes(*data);
    std::vector<CComClassPtr<GeomObjectBase>> readObjects;
    StyleVector readStyles;
    ParamPlane readPlane = MakeWorldFrame();
    try {
        ObjectStreamReader reader(kClipboardChunkSize, data->data(), data->size());
        while (!reader.AtEnd()) {
            ObjectStreamReader::RecordExtent extent = reader.ReadRecordHeader();
            if (extent.id == ObjectStreamRecord_Style) {
                platform::WString name;
                std::uint32_t color = 0;
                reader.ReadStyleRecord(extent, name, color);
                ComPtr<ObjectStyle> style = NewObjectStyle();
                if (!style)
                    throw std::bad_alloc();
                style->SetName(name);
                style->SetColor(color);
                // The record order is kept, since it is what the objects' style numbers count.
                readStyles.push_back(std::move(style));
                continue;
            }
            if (extent.id == ObjectStreamRecord_ConstructionPlane) {
                reader.ReadPlaneRecord(extent, readPlane);
                continue;
            }
            CComClassPtr<GeomObjectBase> object;
            // A record that is not read as an object is skipped by its extent, so the records
            // after it can still be read.
            if (!reader.ReadObjectRecord(extent, &object, false)) {
                reader.SkipRecord(extent);
                continue;
            }
            if (object)
                readObjects.push_back(object);
        }
    } catch (const serialize_error&) {
        core::cdbg << __FILE__ << " " << __LINE__ << ": damaged clipboard block was not pasted" << std::endl;
        return false;
    }
    objects = std::move(readObjects);
    styles = std::move(readStyles);
    plane = readPlane;
    return true;
}

bool PasteFromClipboard(bool doOrientation) {
    const DocumentServices& services = GetDocumentServices();
    // Must be taken before the styles are merged: placement receives it and can tell the styles
    // this paste added from the older ones.
    std::uint32_t styleCount = GetStyleList().GetCount();
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    ParamPlane frame = MakeWorldFrame();
    platform::Clipboard& clipboard = platform::GetClipboard();
    // Runs only once there is data to paste, so an empty or damaged clipboard leaves the selection
    // alone. With orientation the selection is not cleared here.
    auto clearSelection = [&] {
        if (!doOrientation && services.clearSelectionAndHighlights && services.clearSelectionAndHighlights())
            InvalidateViewports();
    };

    StyleVector styles;
    bool pasted = false;
    // A private block that cannot be read also leads to the 3DM formats below.
    if (clipboard.HasFormat(core::g_cfGeometryClip) && ReadPrivateClipboardBlock(objects, styles, frame)) {
        clearSelection();
        MergePastedStyles(styles, objects);
        // Restores the order of the selection stamps, with equal stamps left in block order: 7, 3,
        // 3 becomes 3, 3, 7. The objects are then selected and added in this order.
        std::stable_sort(objects.begin(), objects.end(),
                         [](const CComClassPtr<GeomObjectBase>& a, const CComClassPtr<GeomObjectBase>& b) {
                             return a->GetSelectionBlock().stamp < b->GetSelectionBlock().stamp;
                         });
        GeometryDatabase* database = GetGeometryDatabase();
        for (const CComClassPtr<GeomObjectBase>& object : objects) {
            // The flag may have come along with the record; clearing it lets SetSelected start
            // from an unselected object.
            object->SetFlag(GeomObjectFlag_Selected, false);
            object->SetSelected(true);
            database->AddObject(object.Get());
        }
        pasted = !objects.empty();
    } else {
        // The formats are tried in this order of preference, and the first one present decides:
        // the loop ends there even if its data is empty or cannot be read.
        for (std::uint32_t format :
             {core::g_cf3dmClip3, core::g_cf3dmClip4, core::g_cf3dmClip2, core::g_cf3dmClip1}) {
            if (!clipboard.HasFormat(format))
                continue;
            std::optional<std::string> data = clipboard.GetData(format);
            if (data && !data->empty()) {
                clearSelection();
                const char* archive = data->data();
                std::size_t size = data->size();
                // These two formats begin with a 4-byte length. The smaller of that length and the
                // remaining bytes is used, so a prefix of 5000 in front of 1000 bytes reads 1000,
                // and one of 900 reads 900.
                if ((format == core::g_cf3dmClip1 || format == core::g_cf3dmClip2) && size >= 5) {
                    std::uint32_t length = 0;
                    std::memcpy(&length, archive, 4);
                    archive += 4;
                    size = std::min<std::size_t>(size - 4, length);
                }
                if (services.read3dmClip) {
                    pasted = services.read3dmClip(archive, size, objects, frame);
                } else {
                    Read3dmResults results;
                    results.objects = &objects;
                    results.constructionPlane = &frame;
                    pasted = Read3dmMemory(*GetGeometryDatabase(), archive, size, true, results);
                }
            }
            break;
        }
    }
    // Placement starts after the objects and styles have been read, and its outcome does not
    // change the returned value.
    if (doOrientation && services.placeImportedPart && !objects.empty())
        services.placeImportedPart(styleCount, objects, frame);
    return pasted;
}
