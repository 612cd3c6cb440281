/*
 * Manages the user data owned by an object and the process-wide table that maps class ids to
 * creators. Copying an object duplicates the user data that allows it, while attach and detach
 * move ownership in and out. The table is filled with the built-in classes on first use, and later
 * registrations and lookups share its mutex. Records of unknown classes are carried as raw bytes
 * with their checksum.
 */
#include "file3dm/ON_Object.h"

#include <map>
#include <mutex>

#include "file3dm/ON_BinaryArchive.h"
#include "file3dm/ON_UserData.h"

ON_Object::ON_Object(const ON_Object& other) {
    *this = other;
}

ON_Object& ON_Object::operator=(const ON_Object& other) {
    // Without this test, self-assignment would clear the very list it is about to copy.
    if (this == &other)
        return *this;
    m_userdata.clear();
    // Only data with a copy count follows a copy of its owner.
    for (const auto& data : other.m_userdata) {
        if (!data || data->m_userdata_copycount <= 0)
            continue;
        std::unique_ptr<ON_Object> copy = data->Duplicate();
        // If the duplicate is not user data, copy still owns it and frees it; release happens only
        // once the cast has succeeded.
        if (auto* ud = dynamic_cast<ON_UserData*>(copy.get())) {
            copy.release();
            ud->m_userdata_copycount++;
            m_userdata.emplace_back(ud);
        }
    }
    return *this;
}

ON_Object::ON_Object() = default;
ON_Object::~ON_Object() = default;

void ON_Object::PurgeUserData() {
    m_userdata.clear();
}

// The object keeps ownership, so the pointer is good only until that entry is detached, purged or
// replaced by an assignment.
ON_UserData* ON_Object::GetUserData(const ON_UUID& userdata_uuid) const {
    for (const auto& data : m_userdata)
        if (data->m_userdata_uuid == userdata_uuid)
            return data.get();
    return nullptr;
}

bool ON_Object::AttachUserData(std::unique_ptr<ON_UserData> data) {
    // Ids stay unique because GetUserData returns the first match and would hide a second one.
    // Refused data is destroyed, since the parameter owns it.
    if (!data || data->m_userdata_uuid.IsNil() || GetUserData(data->m_userdata_uuid))
        return false;
    m_userdata.push_back(std::move(data));
    return true;
}

std::unique_ptr<ON_UserData> ON_Object::DetachUserData(const ON_UUID& userdata_uuid) {
    for (auto it = m_userdata.begin(); it != m_userdata.end(); ++it) {
        if ((*it)->m_userdata_uuid == userdata_uuid) {
            std::unique_ptr<ON_UserData> data = std::move(*it);
            m_userdata.erase(it);
            return data;
        }
    }
    return nullptr;
}

namespace {

struct Registry {
    std::mutex mutex;
    std::map<ON_UUID, ON_ClassId> classes;
};

void RegisterBuiltInClasses(Registry& registry);

Registry& GetRegistry() {
    // Initialised once even when threads race, and never deleted, so it remains usable while other
    // statics are destroyed at exit.
    static Registry* registry = [] {
        auto* r = new Registry;
        RegisterBuiltInClasses(*r);
        return r;
    }();
    return *registry;
}

} // namespace

bool ON_RegisterClassId(const char* class_name, const char* base_class_name, ON_Object* (*create)(),
                        const ON_UUID& uuid) {
    if (uuid.IsNil() || !create || !class_name)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // emplace leaves an existing entry untouched and reports false. The names are stored as
    // pointers, so the strings must outlive the registry.
    return registry.classes.emplace(uuid, ON_ClassId{class_name, base_class_name, create, uuid}).second;
}

const ON_ClassId* ON_FindClassId(const ON_UUID& uuid) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.classes.find(uuid);
    // The pointer can be used after the lock is gone: map nodes do not move and no entry is ever
    // removed.
    return it == registry.classes.end() ? nullptr : &it->second;
}

bool ON_UnknownObject::Read(ON_BinaryArchive& archive) {
    // Noted along with the bytes because chunks nested in them use this archive's length size.
    m_source_chunk_length_size = archive.SizeofChunkLength();
    m_source_archive_version = archive.Archive3dmVersion();
    return archive.ReadRawChunkContent(m_data, &m_data_crc);
}

bool ON_UnknownObject::Write(ON_BinaryArchive& archive) const {
    return archive.WriteRawChunkContent(m_data, m_data_crc);
}

// The built-in classes live in ON_ClassRegistry.cpp.
void ON_RegisterBuiltInClasses(void (*add)(void* registry, const char*, const char*, ON_Object* (*)(),
                                           const char*),
                               void* registry);

namespace {
void RegisterBuiltInClasses(Registry& registry) {
    ON_RegisterBuiltInClasses(
        [](void* r, const char* name, const char* base, ON_Object* (*create)(), const char* uuid) {
            // Goes straight into the map, because ON_RegisterClassId would call GetRegistry again
            // while its static is still being initialised.
            const ON_UUID id = ON_UUID::Parse(uuid);
            static_cast<Registry*>(r)->classes.emplace(id, ON_ClassId{name, base, create, id});
        },
        &registry);
}
} // namespace
