/*
 * Defines what each program attribute hands on when its kernel object is duplicated. Most classes
 * only implement MakeCopy, which carries the value over or starts the copy with a null pointer.
 * Edge tracking also uses the Copy, Split, Merge and Destruction hooks that IwObject calls, so
 * that one shared instance keeps its list of edges current. Raw pointers held here are not owned,
 * and no class frees them.
 */
#include "kernel/IwProgramAttributes.h"

#include <algorithm>

GeometryObjectAttribute::GeometryObjectAttribute(void* geometryObject)
    : IwAttribute(IW_ATTR_GEOMETRY_OBJECT, IW_ATTR_BEHAVIOUR_COPY), m_object(geometryObject) {}

IwAttribute* GeometryObjectAttribute::MakeCopy(IwContext&) const {
    return new GeometryObjectAttribute(nullptr);
}

SourceObjectAttribute::SourceObjectAttribute(IwObject* source)
    : IwAttribute(IW_ATTR_SOURCE_OBJECT, IW_ATTR_BEHAVIOUR_COPY), m_source(source) {}

// Passes on the stored pointer, not the address of the object being copied, so a copy of a copy
// still names the same source.
IwAttribute* SourceObjectAttribute::MakeCopy(IwContext&) const {
    return new SourceObjectAttribute(m_source);
}

EdgeCurveAttribute::EdgeCurveAttribute(void* curveObject)
    : IwAttribute(IW_ATTR_EDGE_CURVE, IW_ATTR_BEHAVIOUR_COPY), m_curve(curveObject) {}

IwAttribute* EdgeCurveAttribute::MakeCopy(IwContext&) const {
    return new EdgeCurveAttribute(nullptr);
}

EdgeTrackingAttribute::EdgeTrackingAttribute()
    : IwAttribute(IW_ATTR_EDGE_TRACKING, IW_ATTR_BEHAVIOUR_SHARED) {}

// Can be repeated for the same edge: the search avoids a second entry and AddAttribute ignores an
// attribute already present. Other objects are neither listed nor given the attribute.
void EdgeTrackingAttribute::Track(IwObject& edge) {
    if (!edge.IsKindOf(IW_EDGE))
        return;
    if (std::find(m_edges.begin(), m_edges.end(), &edge) == m_edges.end())
        m_edges.push_back(&edge);
    edge.AddAttribute(this);
}

void EdgeTrackingAttribute::Copy(const IwObject&, IwObject& copy) {
    Track(copy);
}

void EdgeTrackingAttribute::Split(const IwObject&, IwObject& piece) {
    Track(piece);
}

void EdgeTrackingAttribute::Merge(IwObject& survivor, const IwObject& absorbed) {
    // The absorbed edge stops existing as itself; the survivor carries the tracking on.
    auto it = std::find(m_edges.begin(), m_edges.end(), &absorbed);
    if (it != m_edges.end())
        m_edges.erase(it);
    // A survivor that already carries tracking keeps it and is not added to this list.
    if (!survivor.FindAttribute(IW_ATTR_EDGE_TRACKING))
        Track(survivor);
}

// ~IwObject calls this when the derived part of the edge is already gone, so only the address is
// compared.
void EdgeTrackingAttribute::Destruction(IwObject& carrier) {
    auto it = std::find(m_edges.begin(), m_edges.end(), &carrier);
    if (it != m_edges.end())
        m_edges.erase(it);
}

IwAttribute* EdgeTrackingAttribute::MakeCopy(IwContext&) const {
    return new EdgeTrackingAttribute();
}

StoredIdAttribute::StoredIdAttribute(const std::array<uint32_t, 4>& words)
    : IwAttribute(IW_ATTR_STORED_ID, IW_ATTR_BEHAVIOUR_COPY), m_words(words) {}

IwAttribute* StoredIdAttribute::MakeCopy(IwContext&) const {
    return new StoredIdAttribute(m_words);
}

FlagsAttribute::FlagsAttribute(uint32_t flags)
    : IwAttribute(IW_ATTR_FLAGS, IW_ATTR_BEHAVIOUR_COPY), m_flags(flags) {}

IwAttribute* FlagsAttribute::MakeCopy(IwContext&) const {
    return new FlagsAttribute(m_flags);
}

CutterAttribute::CutterAttribute(int32_t marker)
    : IwAttribute(IW_ATTR_CUTTER, IW_ATTR_BEHAVIOUR_COPY), m_marker(marker) {}

IwAttribute* CutterAttribute::MakeCopy(IwContext&) const {
    return new CutterAttribute(m_marker);
}

PropertyRecordAttribute::PropertyRecordAttribute(std::shared_ptr<PropertyRecord> record)
    : IwAttribute(IW_ATTR_PROPERTY_RECORD, IW_ATTR_BEHAVIOUR_COPY), m_record(std::move(record)) {}

// Builds a new record instead of editing the current one, which copies may share: if A and its
// copy B hold one record, A.Replace leaves B with the old items.
void PropertyRecordAttribute::Replace(std::vector<uint32_t>&& items, uint8_t flag) {
    auto record = std::make_shared<PropertyRecord>();
    record->items = std::move(items);
    record->flag = flag;
    m_record = std::move(record);
}

IwAttribute* PropertyRecordAttribute::MakeCopy(IwContext&) const {
    return new PropertyRecordAttribute(m_record);
}

ReversedAttribute::ReversedAttribute(bool value)
    : IwAttribute(IW_ATTR_REVERSED, IW_ATTR_BEHAVIOUR_COPY), m_value(value) {}

IwAttribute* ReversedAttribute::MakeCopy(IwContext&) const {
    return new ReversedAttribute(m_value);
}

InsetSideAttribute::InsetSideAttribute(double side, bool marked)
    : IwAttribute(IW_ATTR_INSET_SIDE, IW_ATTR_BEHAVIOUR_COPY), m_side(side), m_marked(marked) {}

// A marked original with side 0 gives a marked copy with side 1; an unmarked one with side 0 gives
// side 0.
IwAttribute* InsetSideAttribute::MakeCopy(IwContext&) const {
    return new InsetSideAttribute(m_marked ? 1.0 : m_side, m_marked);
}
