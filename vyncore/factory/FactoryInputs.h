// The typed inputs of a geometry factory: points, coordinate frames, flags, numbers, texts, objects,
// object lists and generic lists. Each is a small script object with a type, a name, a value and a
// revision counter that tells the engine which inputs were changed since its last update.
#pragma once

#include <cstdint>

#include "com/Unknown.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/CurveInterfaces.h"
#include "objectmodel/FactoryInterfaces.h"
#include "objectmodel/GeomObjectInterfaces.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "platform/Text.h"

// One row of a factory's table of fixed inputs.
struct InputDescriptor {
    FactoryInput_Type type;
    const char16_t* name;
};

class FactoryInputBase : public VynIDispatchImpl<IVynGeometryFactoryInput> {
public:
    HRESULT get_Type(std::int32_t* type) override;
    HRESULT get_name(BSTR* name) override;
    HRESULT put_name(BSTR name) override;
    HRESULT getValue(Variant* value) override;

    FactoryInput_Type GetType() const { return m_type; }
    const platform::WString& GetName() const { return m_name; }
    void SetName(platform::WStringView name) { m_name.assign(name); }
    bool HasValue() const { return m_hasValue; }
    std::uint32_t GetRevision() const { return m_revision; }
    std::uint32_t GetUpdateRevision() const { return m_updateRevision; }
    void MarkUpdated() { m_updateRevision = m_revision; }

protected:
    explicit FactoryInputBase(FactoryInput_Type type) : m_type(type) {}
    // Counts a successful change of the value.
    void ValueChanged() {
        m_hasValue = true;
        ++m_revision;
    }
    // The value as the class holds it (only called when a value was set).
    virtual HRESULT GetHeldValue(Variant* value) = 0;

private:
    bool m_hasValue = false;
    const FactoryInput_Type m_type;
    platform::WString m_name;
    std::uint32_t m_revision = 1;
    std::uint32_t m_updateRevision = 0;
};

// The inputs holding a plain value, converted on the way in with VariantChangeType to VT.
template <class T, VARTYPE VT, FactoryInput_Type Type> class ValueFactoryInput : public FactoryInputBase {
public:
    ValueFactoryInput() : FactoryInputBase(Type) {}
    HRESULT setValue(const Variant& value) override;
    const T& GetValue() const { return m_value; }

protected:
    HRESULT GetHeldValue(Variant* value) override;

private:
    T m_value{};
};

using BoolInput = ValueFactoryInput<bool, VT_BOOL, FactoryInput_Bool>;
using DoubleInput = ValueFactoryInput<double, VT_R8, FactoryInput_Double>;
using IntInput = ValueFactoryInput<std::int32_t, VT_I4, FactoryInput_Int>;
using StringInput = ValueFactoryInput<platform::WString, VT_BSTR, FactoryInput_String>;

// The inputs holding a script object that answers interface I; empty, null and null-object values clear
// it.
template <class I, FactoryInput_Type Type> class ObjectFactoryInput : public FactoryInputBase {
public:
    ObjectFactoryInput() : FactoryInputBase(Type) {}
    HRESULT setValue(const Variant& value) override;
    I* GetObject() const { return m_value.Get(); }

protected:
    HRESULT GetHeldValue(Variant* value) override;

private:
    ComPtr<I> m_value;
};

using PointInput = ObjectFactoryInput<IVynPoint, FactoryInput_Point>;
using CoordinateFrameInput = ObjectFactoryInput<IVynCoordinateFrame, FactoryInput_CoordinateFrame>;
using ObjectInput = ObjectFactoryInput<IVynGeomObject, FactoryInput_Object>;
using ObjectListInput = ObjectFactoryInput<IVynObjectList, FactoryInput_ObjectList>;
using ListInput = ObjectFactoryInput<IVynList, FactoryInput_List>;

// A new unnamed input of the type without value, revision 1, with one reference for the caller. E_POINTER
// for a null out; E_FAIL for a type outside 1..9.
HRESULT CreateInput(std::int32_t type, IVynGeometryFactoryInput** out);
// The type of a type name ("point", "coordinateframe", "bool", "double", "int", "string", "object",
// "objectlist", "list"; without regard to case); FactoryInput_Unknown for any other.
FactoryInput_Type FactoryInputTypeFromName(platform::WStringView name);
// The name of a type; empty for none.
platform::WStringView FactoryInputTypeName(std::int32_t type);
// Our own input class behind a script input (null for a foreign one).
FactoryInputBase* GetFactoryInputBase(IVynGeometryFactoryInput* input);
