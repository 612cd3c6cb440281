/*
 * Carries one factory computation to the factory process and its outcome back. WriteAsyncRequest
 * and ReadAsyncReply are the main program's ends and CalculateAsyncFactory is the worker's; the
 * fields follow each other in a fixed sequence, so each reader must take them in its writer's
 * order. During a job a JobObjectMap stands in for the document, so ids in the state text and face
 * lookups lead to the job's own objects.
 */
#include "factory/AsyncFactoryJob.h"

#include "core/Log.h"
#include "display/Viewport.h"
#include "document/StyleList.h"
#include "factory/FactoryStateText.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "mesher/MeshSettings.h"

#include <new>
#include <sstream>

using platform::WString;

namespace {

// The map of the job being computed (the factory thread's).
const ObjectIdMap* g_jobMap = nullptr;

Face* LookUpJobFace(const GUID& id) {
    if (!g_jobMap)
        return nullptr;
    auto it = g_jobMap->find(id);
    return it == g_jobMap->end() ? nullptr : AsFace(it->second.object);
}

// Objects without an id are left out, since they would all share the GUID_NULL key. For a repeated
// id the later object replaces the earlier one.
void MapObject(ObjectIdMap& map, GeomObjectBase* object) {
    if (object && object->GetId() != GUID_NULL)
        map[object->GetId()] = MappedObjectId{object->GetId(), object};
}

// Null entries and objects without a GeomObjectBase are skipped, so the result can be shorter than
// the input and its positions need not match.
std::vector<GeomObjectBase*> BasesOf(const GeomObjectVector& objects) {
    std::vector<GeomObjectBase*> bases;
    bases.reserve(objects.size());
    for (const ComPtr<IVynGeomObject>& object : objects)
        if (GeomObjectBase* base = object ? GetGeomObjectBaseOf(object.Get()) : nullptr)
            bases.push_back(base);
    return bases;
}

// A transfer without bytes under the transaction id: the main program takes it as the job's failure.
bool SendFailureReply(std::uint32_t mainProcessId, const InterProcessMemorySender::ChunkNotice& notice,
                      std::uint32_t transactionId) {
    // Begin directly followed by End gives the transfer without bytes that ReadAsyncReply takes as
    // a failure.
    InterProcessMemorySender sender;
    if (!sender.Begin(mainProcessId, notice, transactionId)) {
        VYN_LOG("The failure of job " << transactionId << " could not be reported: the section is busy");
        return false;
    }
    return sender.End();
}

// Where the computation of a job stands once it failed.
bool FailJob(const char* why, std::uint32_t mainProcessId,
             const InterProcessMemorySender::ChunkNotice& notice, std::uint32_t transactionId) {
    VYN_LOG("Factory job " << transactionId << " failed: " << why);
    SendFailureReply(mainProcessId, notice, transactionId);
    return false;
}

} // namespace

// The map stores plain pointers, so the objects passed in must outlive it. Top-level objects and
// their sub-objects share the one map.
JobObjectMap::JobObjectMap(const std::vector<CComClassPtr<GeomObjectBase>>& objects) {
    for (const CComClassPtr<GeomObjectBase>& object : objects) {
        MapObject(m_map, object.Get());
        if (!object)
            continue;
        for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
            MapObject(m_map, sub);
    }
    g_jobMap = &m_map;
    SetFaceObjectLookup(LookUpJobFace);
}

// The lookup is withdrawn before the map it reads is forgotten, and face ids stop resolving to
// objects of a finished job.
JobObjectMap::~JobObjectMap() {
    SetFaceObjectLookup(nullptr);
    g_jobMap = nullptr;
}

// The caller must have begun the transfer on the sender; here the fields are added and the
// transfer is ended. CalculateAsyncFactory reads them back in this order: mesh settings, plane,
// style flag, state text, objects.
bool WriteAsyncRequest(InterProcessMemorySender& sender, GeometryFactoryBase* factory, bool historyPass) {
    std::uint8_t block[kMeshSettingsBlockSize];
    GetMeshSettingsBlock(block);
    sender.AddData(block, sizeof block);
    AddPlane(sender, GetActiveConstructionPlane());
    sender.AddU32(GetGeneratedObjectsInheritStyle() ? 1 : 0);
    sender.AddString(FactoryStateText(factory));
    std::vector<GeomObjectBase*> objects;
    CollectFactoryInputObjects(factory, objects);
    sender.AddObjects(objects, false, false, historyPass);
    return sender.End();
}

bool ReadAsyncReply(const std::vector<std::uint8_t>& bytes, AsyncReply& reply) {
    if (bytes.empty())
        return false; // the failure reply
    DataReader in(bytes);
    // The chain stops at the first field that cannot be read, so after a false result the reply
    // may be partly filled and must not be used.
    return in.ReadString(reply.stateText) && in.ReadObjects(reply.created, false) &&
           in.ReadObjects(reply.uiObjects, false) && in.ReadIds(reply.removedIds);
}

bool CalculateAsyncFactory(const std::vector<std::uint8_t>& request, std::uint32_t mainProcessId,
                           const InterProcessMemorySender::ChunkNotice& notice, std::uint32_t transactionId) {
    DataReader in(request);
    std::uint8_t block[kMeshSettingsBlockSize];
    ParamPlane plane;
    std::uint32_t inheritStyle = 0;
    WString stateText;
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    if (!in.ReadBytes(block, sizeof block) || !in.ReadPlane(plane) || !in.ReadU32(inheritStyle) ||
        !in.ReadString(stateText) || !in.ReadObjects(objects, true))
        return FailJob("the request is short or damaged", mainProcessId, notice, transactionId);
    // The three settings are put in place before the factory is read and computed, so that the job
    // works under the main program's values and not those left by the previous job.
    SetMeshSettingsFromBlock(block);
    SetWorkerConstructionPlane(plane);
    SetGeneratedObjectsInheritStyleCopy(inheritStyle != 0);

    // Declared after the objects and before the factory: on return the factory goes first, then
    // the map, then the objects that the map points to.
    JobObjectMap map(objects);
    ComPtr<IVynGeometryFactory> made;
    std::wistringstream text(ToStreamText(stateText));
    if (ReadFactoryState(text, &map.GetIdMap(), &made) != kStateTextRead || !made)
        return FailJob("its state text names no factory or cannot be read", mainProcessId, notice,
                       transactionId);
    auto* factory = dynamic_cast<GeometryFactoryBase*>(made.Get());
    if (!factory)
        return FailJob("its factory is not one of ours", mainProcessId, notice, transactionId);

    GeomObjectVector uiObjects;
    GeomObjectVector removed;
    GeomObjectVector created;
    // The sink points to a local list, so it is cleared on both the normal and the out-of-memory
    // path before that list goes away.
    factory->uiObjectSink = &uiObjects;
    factory->computingInBackground = true;
    try {
        factory->PrepareInputObjects();
        factory->ProcessObjects(removed, created);
    } catch (const std::bad_alloc&) {
        factory->uiObjectSink = nullptr;
        return FailJob("the computation ran out of memory", mainProcessId, notice, transactionId);
    }
    factory->uiObjectSink = nullptr;

    std::vector<GUID> removedIds;
    // Replaced objects travel as ids alone, since the main program holds the objects themselves.
    for (GeomObjectBase* object : BasesOf(removed))
        removedIds.push_back(object->GetId());
    InterProcessMemorySender sender;
    if (!sender.Begin(mainProcessId, notice, transactionId)) {
        VYN_LOG("The reply of job " << transactionId << " is dropped: the section is busy");
        return false;
    }
    // The state text is taken after the computation, so it carries what the computation changed in
    // the factory.
    sender.AddString(FactoryStateText(factory));
    sender.AddObjects(BasesOf(created), true, true, false);
    sender.AddObjects(BasesOf(uiObjects), true, false, false);
    sender.AddIds(removedIds);
    if (!sender.End()) {
        // A transfer cut short leaves the main program waiting: tell it the job failed instead.
        return FailJob("its reply could not be sent whole", mainProcessId, notice, transactionId);
    }
    return true;
}
