// The program's attributes on kernel objects (ids 10000 to 10009) and their copy rules.
#pragma once

#include "kernel/IwAttribute.h"
#include "kernel/IwObject.h"

#include <array>
#include <memory>
#include <vector>

// 10000: the program's geometry object wrapping this kernel object. Copies get a null pointer. Kernel
// curves hold theirs in the curve instead (IwCurve::GetProgramObject).
class GeometryObjectAttribute : public IwAttribute {
public:
    explicit GeometryObjectAttribute(void* geometryObject = nullptr);
    void* GetGeometryObject() const { return m_object; }
    void SetGeometryObject(void* geometryObject) { m_object = geometryObject; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    void* m_object;
};

// 10001: the kernel object this one was copied from. Copies keep the same pointer.
class SourceObjectAttribute : public IwAttribute {
public:
    explicit SourceObjectAttribute(IwObject* source);
    IwObject* GetSource() const { return m_source; }
    void SetSource(IwObject* source) { m_source = source; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    IwObject* m_source;
};

// 10002: the curve object standing for an edge whose curve the edge does not own. Copies get null.
class EdgeCurveAttribute : public IwAttribute {
public:
    explicit EdgeCurveAttribute(void* curveObject = nullptr);
    void* GetCurveObject() const { return m_curve; }
    void SetCurveObject(void* curveObject) { m_curve = curveObject; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    void* m_curve;
};

// 10003: edge tracking. One attribute is shared by an edge and all its copies and pieces: copying or
// splitting an edge appends the new edge to the vector and adds this same attribute to it; destroying an
// edge removes it from the vector. A copy into another context (MakeCopy) is a new empty vector.
class EdgeTrackingAttribute : public IwAttribute {
public:
    EdgeTrackingAttribute();
    const std::vector<IwObject*>& GetEdges() const { return m_edges; }
    std::vector<IwObject*>& GetEdges() { return m_edges; }
    void Copy(const IwObject& source, IwObject& copy) override;
    void Split(const IwObject& source, IwObject& piece) override;
    void Merge(IwObject& survivor, const IwObject& absorbed) override;
    void Destruction(IwObject& carrier) override;
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    void Track(IwObject& edge);
    std::vector<IwObject*> m_edges;
};

// 10004: a stored 16-byte object id (four 32-bit words). Copies keep it.
class StoredIdAttribute : public IwAttribute {
public:
    explicit StoredIdAttribute(const std::array<uint32_t, 4>& words);
    const std::array<uint32_t, 4>& GetWords() const { return m_words; }
    void SetWords(const std::array<uint32_t, 4>& words) { m_words = words; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    std::array<uint32_t, 4> m_words;
};

// 10005: a 32-bit flag word (1 selected, 2 hidden, 8 locked). Copies keep it.
class FlagsAttribute : public IwAttribute {
public:
    explicit FlagsAttribute(uint32_t flags = 0);
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    bool TestFlags(uint32_t mask) const { return (m_flags & mask) != 0; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    uint32_t m_flags;
};

// 10006: cutter marker on a tool curve. Copies keep it.
class CutterAttribute : public IwAttribute {
public:
    explicit CutterAttribute(int32_t marker = 1);
    int32_t GetMarker() const { return m_marker; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    int32_t m_marker;
};

// The record shared by 10007 attributes: a vector of 32-bit items and a flag byte (1 when it belongs to
// a top-level object).
struct PropertyRecord {
    std::vector<uint32_t> items;
    uint8_t flag = 0;
};

// 10007: a shared, reference-counted property record. Copies share the same record.
class PropertyRecordAttribute : public IwAttribute {
public:
    explicit PropertyRecordAttribute(std::shared_ptr<PropertyRecord> record);
    // Replaces the record with a new one holding the moved-in items.
    void Replace(std::vector<uint32_t>&& items, uint8_t flag);
    const std::shared_ptr<PropertyRecord>& GetRecord() const { return m_record; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    std::shared_ptr<PropertyRecord> m_record;
};

// 10008: a per-face bool, true when the face is reversed. Copies keep it.
class ReversedAttribute : public IwAttribute {
public:
    explicit ReversedAttribute(bool value);
    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    bool m_value;
};

// 10009: the inset marker of a face surface: its side value (0 on faces of the source, 1 on faces an
// offset made of marked ones) and a marked flag. A copy keeps the flag and takes side 1 when the flag is
// set, the original's side otherwise (so offsetting marked faces marks the offsets as side 1).
class InsetSideAttribute : public IwAttribute {
public:
    explicit InsetSideAttribute(double side, bool marked = false);
    double GetSide() const { return m_side; }
    void SetSide(double side) { m_side = side; }
    bool IsMarked() const { return m_marked; }
    void SetMarked(bool marked) { m_marked = marked; }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    double m_side;
    bool m_marked;
};

// Typed look-up: the attribute of the id cast to its class, or null (null carrier allowed).
template <class T> T* FindProgramAttribute(const IwObject* carrier, uint32_t attributeId) {
    return carrier ? dynamic_cast<T*>(carrier->FindAttribute(attributeId)) : nullptr;
}
