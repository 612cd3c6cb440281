// Base of every record the archive stores by class id, the class-id registry and the holder of records
// of classes this build does not know.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "file3dm/ON_Base.h"

class ON_BinaryArchive;
class ON_UserData;

// Object kinds as the object table numbers them.
enum class ON_ObjectType_Type : uint32_t {
    Unknown = 0,
    Point = 1,
    PointSet = 2,
    Curve = 4,
    Surface = 8,
    Brep = 0x10,
    Mesh = 0x20,
    Layer = 0x40,
    Material = 0x80,
    Light = 0x100,
    Annotation = 0x200,
    UserData = 0x400,
    InstanceDefinition = 0x800,
    InstanceReference = 0x1000,
    TextDot = 0x2000,
    Hatch = 0x10000,
    SubD = 0x40000,
    Extrusion = 0x40000000,
};

class ON_Object {
public:
    ON_Object();
    ON_Object(const ON_Object& other);
    ON_Object& operator=(const ON_Object& other);
    virtual ~ON_Object();

    virtual ON_UUID ClassUuid() const = 0;
    virtual const char* ClassName() const = 0;
    virtual ON_ObjectType_Type ObjectType() const { return ON_ObjectType_Type::Unknown; }
    // The class data: what lies inside the class-data chunk.
    virtual bool Read(ON_BinaryArchive& archive) = 0;
    virtual bool Write(ON_BinaryArchive& archive) const = 0;
    virtual std::unique_ptr<ON_Object> Duplicate() const = 0;

    // User data attached to this object, found by its user-data id.
    ON_UserData* GetUserData(const ON_UUID& userdata_uuid) const;
    // Takes ownership; refuses data without an id or with an id already attached.
    bool AttachUserData(std::unique_ptr<ON_UserData> data);
    std::unique_ptr<ON_UserData> DetachUserData(const ON_UUID& userdata_uuid);
    const std::vector<std::unique_ptr<ON_UserData>>& UserData() const { return m_userdata; }
    void PurgeUserData();

private:
    std::vector<std::unique_ptr<ON_UserData>> m_userdata;
};

// Helper that gives a concrete class its duplicate operation.
template <class Derived, class Base> class ON_ObjectImpl : public Base {
public:
    using Base::Base;
    std::unique_ptr<ON_Object> Duplicate() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// The class-id registry. The archive creates records from it when it meets their class id.
struct ON_ClassId {
    const char* class_name = nullptr;
    const char* base_class_name = nullptr;
    ON_Object* (*create)() = nullptr;
    ON_UUID uuid;
};

// Registers a class; false (and nothing changes) when the id is nil, the creator is missing or the id is
// already registered.
bool ON_RegisterClassId(const char* class_name, const char* base_class_name, ON_Object* (*create)(),
                        const ON_UUID& uuid);
const ON_ClassId* ON_FindClassId(const ON_UUID& uuid);

// A record whose class this build does not know: the class id and the class-data bytes, kept so that a
// save writes them back unchanged.
class ON_UnknownObject : public ON_ObjectImpl<ON_UnknownObject, ON_Object> {
public:
    ON_UUID ClassUuid() const override { return m_class_uuid; }
    const char* ClassName() const override { return "ON_UnknownObject"; }
    ON_ObjectType_Type ObjectType() const override { return m_object_type; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    ON_UUID m_class_uuid;
    ON_ObjectType_Type m_object_type = ON_ObjectType_Type::Unknown;
    // Chunk-length size (4 or 8) of the archive the bytes came from; they are written back only into an
    // archive of the same size.
    int m_source_chunk_length_size = 8;
    int m_source_archive_version = 0;
    std::vector<uint8_t> m_data;
    uint32_t m_data_crc = 0;
};
