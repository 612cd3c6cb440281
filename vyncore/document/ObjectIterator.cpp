/*
 * Walks the document with two pieces of state: a position in the top-level list and a sub-object
 * pointer, where null means the top-level object itself. The end is the list's end with no
 * sub-object.
 */
#include "document/ObjectIterator.h"

#include "document/GeometryDatabase.h"
#include "geometry/GeomObjectBase.h"

ObjectIterator::ObjectIterator(const DocumentObjectList& objects, bool atEnd) : m_objects(&objects) {
    Reset(atEnd);
}

void ObjectIterator::Reset(bool atEnd) {
    m_end = m_objects->end();
    m_position = atEnd ? m_end : m_objects->begin();
    m_subObject = nullptr;
}

GeomObjectBase* ObjectIterator::operator*() const {
    if (!m_objects || m_position == m_end)
        return nullptr;
    return m_subObject ? m_subObject : m_position->Get();
}

ObjectIterator& ObjectIterator::operator++() {
    if (!m_objects || m_position == m_end)
        return *this;
    GeomObjectBase* top = m_position->Get();
    // For an object A with sub-objects a1 and a2, followed by B, the walk gives A, a1, a2, B: the
    // list position moves only once the sub-objects run out.
    m_subObject = m_subObject ? top->GetNextSubObject(m_subObject) : top->GetFirstSubObject();
    if (!m_subObject)
        ++m_position;
    return *this;
}

bool ObjectIterator::operator==(const ObjectIterator& other) const {
    return m_position == other.m_position && m_subObject == other.m_subObject;
}

ObjectIterator ObjectIteratorBegin() {
    return ObjectIterator(GetGeometryDatabase()->GetObjectList(), false);
}

ObjectIterator ObjectIteratorEnd() {
    return ObjectIterator(GetGeometryDatabase()->GetObjectList(), true);
}
