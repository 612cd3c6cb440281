// A factory computed in the factory process: the request the main program sends (the display-mesh
// settings, the construction plane, the style setting, the factory's state text and its input objects),
// the job in the factory process, and the reply (the state text after the computation, the created and
// UI objects and the ids of the objects the result replaces). Each travels as one transfer through the
// shared section (factory/InterProcessMemory.h) under the job's transaction id.
//
// A job that cannot be computed (a short or damaged request, an unknown factory, an unreadable state
// text, a computation out of memory) answers a failure reply: a transfer with no bytes. The main program
// then computes the update itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectStreamText.h"
#include "factory/InterProcessMemory.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeometryFactoryBase;
class GeomObjectBase;

// Writes the request for the factory (its state text and input objects; in a history pass the input
// objects' shown points are left out). False when the transfer failed.
bool WriteAsyncRequest(InterProcessMemorySender& sender, GeometryFactoryBase* factory, bool historyPass);

// A reply as read in the main program.
struct AsyncReply {
    platform::WString stateText;
    std::vector<CComClassPtr<GeomObjectBase>> created;
    std::vector<CComClassPtr<GeomObjectBase>> uiObjects;
    std::vector<GUID> removedIds;

    bool IsEmpty() const { return created.empty() && uiObjects.empty() && removedIds.empty(); }
};
// False for a failure reply and for one that cannot be read whole.
bool ReadAsyncReply(const std::vector<std::uint8_t>& bytes, AsyncReply& reply);

// The factory process: computes one job and sends its reply (or the failure reply) through the section
// named after mainProcessId, telling the main program of each chunk with notice. False when neither
// could be sent: the caller tells the main program of the failure some other way.
bool CalculateAsyncFactory(const std::vector<std::uint8_t>& request, std::uint32_t mainProcessId,
                           const InterProcessMemorySender::ChunkNotice& notice, std::uint32_t transactionId);

// The objects of a job by id, their sub-objects included: while an instance lives, face ids resolve
// through it (FindFaceObjectById) instead of the document. One at a time, on the computing thread.
class JobObjectMap {
public:
    explicit JobObjectMap(const std::vector<CComClassPtr<GeomObjectBase>>& objects);
    ~JobObjectMap();
    JobObjectMap(const JobObjectMap&) = delete;
    JobObjectMap& operator=(const JobObjectMap&) = delete;

    // For the state-text reader: each id maps to itself and its object.
    const ObjectIdMap& GetIdMap() const { return m_map; }

private:
    ObjectIdMap m_map;
};
