#include "document/GeometryDatabase.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "geometry/GeomObjectBase.h"

namespace {

std::atomic<std::uint64_t> g_databaseRevision{1};
std::atomic<std::uint64_t> g_snapCacheClears{0};

} // namespace

std::uint64_t GetDatabaseRevision() {
    return g_databaseRevision.load();
}

void IncrementDatabaseRevision() {
    g_databaseRevision.fetch_add(1);
}

void ClearActivePointPickerSnapCache() {
    g_snapCacheClears.fetch_add(1);
}

std::uint64_t GetPointPickerSnapCacheClears() {
    return g_snapCacheClears.load();
}

GUID CreateObjectId() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t a = engine(), b = engine();
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(a);
    g.Data2 = static_cast<std::uint16_t>(a >> 32);
    g.Data3 = static_cast<std::uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

GeometryDatabase::~GeometryDatabase() {
    Clear();
}

bool GeometryDatabase::Contains(const GeomObjectBase* object) const {
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [&](const CComClassPtr<GeomObjectBase>& o) { return o.Get() == object; });
}

bool GeometryDatabase::IdInUse(const GUID& id, const GeomObjectBase* except) const {
    GeomObjectBase* found = FindObjectById(id);
    return found && found != except;
}

void GeometryDatabase::GiveId(GeomObjectBase* object) {
    GUID id = object->GetId();
    while (id == GUID_NULL || IdInUse(id, object))
        id = CreateObjectId();
    object->SetId(id);
}

bool GeometryDatabase::AddObject(GeomObjectBase* object) {
    if (!object || Contains(object))
        return false;
    GiveId(object);
    m_objects.emplace_back(object);
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
        GiveId(sub);
    object->SetDatabaseState(ObjectDatabaseState_InDatabase);
    IncrementDatabaseRevision();
    object->SetDatabaseRevision(GetDatabaseRevision());
    return true;
}

bool GeometryDatabase::RemoveObject(GeomObjectBase* object) {
    auto it = std::find_if(m_objects.begin(), m_objects.end(),
                           [&](const CComClassPtr<GeomObjectBase>& o) { return o.Get() == object; });
    if (it == m_objects.end())
        return false;
    CComClassPtr<GeomObjectBase> keep = *it;
    m_objects.erase(it);
    object->SetDatabaseState(ObjectDatabaseState_Deleted);
    IncrementDatabaseRevision();
    return true;
}

void GeometryDatabase::SetUnits(std::int32_t units, std::int32_t distanceDisplay) {
    if (units == m_units && distanceDisplay == m_distanceDisplay)
        return;
    m_units = units;
    m_distanceDisplay = distanceDisplay;
    IncrementDatabaseRevision();
}

void GeometryDatabase::Clear() {
    while (!m_objects.empty())
        RemoveObject(m_objects.back().Get());
}

GeomObjectBase* GeometryDatabase::FindObjectById(const GUID& id) const {
    if (id == GUID_NULL)
        return nullptr;
    for (const CComClassPtr<GeomObjectBase>& o : m_objects) {
        if (o->GetId() == id)
            return o.Get();
        for (GeomObjectBase* sub = o->GetFirstSubObject(); sub; sub = o->GetNextSubObject(sub))
            if (sub->GetId() == id)
                return sub;
    }
    return nullptr;
}

GeometryDatabase* GetGeometryDatabase() {
    static GeometryDatabase* database = new GeometryDatabase();
    return database;
}
