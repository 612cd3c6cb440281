/*
 * Sorts the picked objects once and then repeats them at each array position. Prepare must run
 * before AddPosition and before the items are counted, because it fills the lists both depend on.
 * Real copies go to the created objects, while B-reps under preview are only drawn through the
 * factory's transform proxies. The bounds check stands apart and needs no prepared object.
 */
#include "factories/curves/ArrayCopies.h"

#include <set>

#include "core/Log.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/FrameRoutines.h"
#include "geometry/ObjectKinds.h"

ArrayCopies::ArrayCopies(GeometryFactoryBase& factory, bool normalsByTransposedCompanion)
    : m_factory(factory), m_normalsByTransposedCompanion(normalsByTransposedCompanion) {}

bool ArrayCopies::Prepare(ObjectList* list) {
    m_copied.clear();
    m_proxied.clear();
    m_faceCopies.clear();
    if (!list)
        return false;
    // Keeps a B-rep from being drawn twice when it is picked more than once or through several of
    // its faces. A face picked under preview stands for its whole B-rep.
    std::set<GeomObjectBase*> breps;
    std::vector<Face*> faces;
    for (const ComPtr<IVynGeomObject>& item : list->Items()) {
        GeomObjectBase* base = GetGeomObjectBaseOf(item.Get());
        if (!base)
            continue;
        if (m_factory.previewing && IsBRepObject(base)) {
            if (breps.insert(base).second)
                m_proxied.push_back(base);
        } else if (m_factory.previewing && IsFaceObject(base) && GetFaceOwnerBRep(base)) {
            if (breps.insert(GetFaceOwnerBRep(base)).second)
                m_proxied.push_back(GetFaceOwnerBRep(base));
        } else if (Face* face = AsFace(base)) {
            faces.push_back(face);
        } else {
            m_copied.push_back(item);
        }
    }
    // Faces are collected first and copied in one call; each piece that becomes a B-rep is then
    // treated like any other object to copy.
    if (!faces.empty()) {
        std::vector<IwBrep*> pieces;
        CopyFacesToSeparateBReps(faces, pieces);
        for (IwBrep* piece : pieces)
            if (BRep* copy = CreateBRepObject(piece, nullptr, nullptr, false)) {
                m_faceCopies.emplace_back(ToIVynGeomObject(copy));
                m_copied.push_back(m_faceCopies.back());
            }
    }
    return true;
}

void ArrayCopies::AddPosition(const Matrix4d& matrix, const Matrix4d& companion, GeomObjectVector& created) {
    for (const ComPtr<IVynGeomObject>& object : m_copied) {
        CComClassPtr<GeomObjectBase> copy;
        // The base needs no null check: Prepare skips items without one.
        GetGeomObjectBaseOf(object.Get())->CreateTransformedCopy(matrix, companion, &copy);
        if (copy)
            created.emplace_back(ToIVynGeomObject(copy.Get()));
    }
    if (m_proxied.empty())
        return;
    // Proxies need a matrix for normals besides the one for points; the constructor's flag decides
    // whether it is the point matrix or the transposed companion.
    Matrix4d normals = matrix;
    if (m_normalsByTransposedCompanion) {
        normals = companion;
        TransposeMatrix(normals);
    }
    for (GeomObjectBase* brep : m_proxied)
        m_factory.AddTransformProxy(brep, matrix, normals, false);
}

bool ArrayWithinBounds(const char* name, double positions, std::size_t itemsPerPosition, double step) {
    // Multiplied as doubles, so a huge count cannot wrap round to a small one. 50000 positions of
    // 3 items are 150000 copies and are refused; exactly 100000 pass.
    const double copies = positions * static_cast<double>(itemsPerPosition);
    if (copies > kMaxArrayCopiesPerUpdate) {
        VYN_LOG(name << ": " << copies << " copies in one update are more than " << kMaxArrayCopiesPerUpdate
                     << "; nothing is made");
        return false;
    }
    // With no positions the step does not matter. The step is compared with its sign, so a
    // negative one is refused as well.
    if (positions > 0 && step < GetGeometryTolerance()) {
        VYN_LOG(name << ": a step of " << step << " is below the model tolerance " << GetGeometryTolerance()
                     << "; nothing is made");
        return false;
    }
    return true;
}
