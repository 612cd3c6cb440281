// A walk over every object of the document: each top-level object in list order, followed by its
// sub-objects in sub-object order. Adding or removing objects while walking is not allowed.
#pragma once

#include <iterator>
#include <list>

#include "geometry/CComClassPtr.h"

class GeomObjectBase;

using DocumentObjectList = std::list<CComClassPtr<GeomObjectBase>>;

class ObjectIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GeomObjectBase*;
    using difference_type = std::ptrdiff_t;
    using pointer = GeomObjectBase**;
    using reference = GeomObjectBase*;

    ObjectIterator() = default;
    ObjectIterator(const DocumentObjectList& objects, bool atEnd);

    // Places the walk on the first top-level object, or at the end.
    void Reset(bool atEnd);
    // The current object: the top-level object itself or one of its sub-objects; null at the end.
    GeomObjectBase* operator*() const;
    GeomObjectBase* operator->() const { return **this; }
    ObjectIterator& operator++();
    bool operator==(const ObjectIterator& other) const;
    bool AtEnd() const { return m_position == m_end; }

private:
    const DocumentObjectList* m_objects = nullptr;
    DocumentObjectList::const_iterator m_position;
    DocumentObjectList::const_iterator m_end;
    GeomObjectBase* m_subObject = nullptr;
};

// The two ends of a walk over the document.
ObjectIterator ObjectIteratorBegin();
ObjectIterator ObjectIteratorEnd();

// A range over the document for range-for loops.
struct DocumentObjects {
    ObjectIterator begin() const { return ObjectIteratorBegin(); }
    ObjectIterator end() const { return ObjectIteratorEnd(); }
};
inline DocumentObjects AllDocumentObjects() {
    return {};
}
