// The copy rules every array factory shares: the objects of "Objects" are copied (or, while previewing,
// B-reps drawn through transform proxies) at each array position; the originals are not touched, related
// or erased, and the copies keep no history.
//
// An array is refused (nothing made, a log line says why) when one update would make more than
// kMaxArrayCopiesPerUpdate copies or when its step is below the model tolerance: both would otherwise
// keep the program copying until memory runs out.
#pragma once

#include <cstddef>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class ObjectList;

inline constexpr double kMaxArrayCopiesPerUpdate = 100000;

class ArrayCopies {
public:
    // Normals of proxies are carried by the point matrix, or (for rotations built with a separate
    // companion) by the transposed companion.
    ArrayCopies(GeometryFactoryBase& factory, bool normalsByTransposedCompanion);
    // Reads the list's objects; false without a list.
    bool Prepare(ObjectList* list);
    // What one position adds: copies plus proxies.
    std::size_t ItemsPerPosition() const { return m_copied.size() + m_proxied.size(); }
    // Copies and proxies at one position.
    void AddPosition(const Matrix4d& matrix, const Matrix4d& companion, GeomObjectVector& created);

private:
    GeometryFactoryBase& m_factory;
    const bool m_normalsByTransposedCompanion;
    GeomObjectVector m_copied;
    // The B-reps drawn through proxies (the list's objects keep them alive).
    std::vector<GeomObjectBase*> m_proxied;
    // B-reps made from picked faces, kept alive through the pass.
    GeomObjectVector m_faceCopies;
};

// True when positions x items per position stays within kMaxArrayCopiesPerUpdate and the step is at least
// the model tolerance; otherwise logs why the named array makes nothing.
bool ArrayWithinBounds(const char* name, double positions, std::size_t itemsPerPosition, double step);
