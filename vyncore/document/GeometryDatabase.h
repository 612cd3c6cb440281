// The document's geometry database, as far as the geometry objects need it so far: the revision counter,
// the list of top-level objects with their ids, and the point picker's snap cache notice.
#pragma once

#include <cstdint>
#include <vector>

#include "com/Guid.h"
#include "geometry/CComClassPtr.h"

class GeomObjectBase;

// The document's 64-bit revision counter: it only increases over the program's life.
std::uint64_t GetDatabaseRevision();
// The one way to record a change of the document.
void IncrementDatabaseRevision();

// Tells the active point picker that its cached snap candidates are out of date.
void ClearActivePointPickerSnapCache();
// Number of ClearActivePointPickerSnapCache calls so far (for code that watches the notice).
std::uint64_t GetPointPickerSnapCacheClears();

class GeometryDatabase {
public:
    GeometryDatabase() = default;
    GeometryDatabase(const GeometryDatabase&) = delete;
    GeometryDatabase& operator=(const GeometryDatabase&) = delete;
    ~GeometryDatabase();

    // Adds a top-level object: a fresh id when its id is GUID_NULL or already used (the same for each
    // sub-object), state in-database, then the revision stamp; the revision moves. False for null or an
    // object already in the document.
    bool AddObject(GeomObjectBase* object);
    // Takes the object out and marks it deleted; the revision moves. False when it is not in the document.
    bool RemoveObject(GeomObjectBase* object);
    // Removes every object.
    void Clear();

    // A top-level object or sub-object with this id; null for GUID_NULL or when none.
    GeomObjectBase* FindObjectById(const GUID& id) const;
    const std::vector<CComClassPtr<GeomObjectBase>>& GetObjects() const { return m_objects; }
    bool Contains(const GeomObjectBase* object) const;

    // The unit system (UnitSystem_Type) and distance display (0 decimal, 1 feet and inches) of the
    // document, and whether changing the unit system scales the objects (ini key "ScaleOnUnitChange").
    std::int32_t GetUnits() const { return m_units; }
    std::int32_t GetDistanceDisplay() const { return m_distanceDisplay; }
    void SetUnits(std::int32_t units, std::int32_t distanceDisplay);
    bool GetScaleOnUnitChange() const { return m_scaleOnUnitChange; }
    void SetScaleOnUnitChange(bool scale) { m_scaleOnUnitChange = scale; }

private:
    bool IdInUse(const GUID& id, const GeomObjectBase* except) const;
    void GiveId(GeomObjectBase* object);

    std::vector<CComClassPtr<GeomObjectBase>> m_objects;
    std::int32_t m_units = 1;
    std::int32_t m_distanceDisplay = 0;
    bool m_scaleOnUnitChange = true;
};

// The document of this process (made on first use).
GeometryDatabase* GetGeometryDatabase();
// A new random id.
GUID CreateObjectId();
