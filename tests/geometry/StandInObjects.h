// The smallest geometry kinds the tests need where the real ones live elsewhere: any kind, with owned
// children (a B-rep's edge curves and faces, a curve's segments), an optional box, control points and a
// transformed copy that can be made to fail.
#pragma once

#include <new>
#include <optional>
#include <vector>

#include "geometry/GeomObjectImpl.h"

// A configurable object: a test sets the public fields to give it a box or control points or to
// make an operation fail, and builds its sub-objects with AddChild. Listing and copying go two
// levels deep, children and grandchildren.
class StandIn final : public GeomObjectImpl<IVynGeomObject> {
public:
    explicit StandIn(GeomObject_Type kind) : GeomObjectImpl(kind) {}

    // A new child owned by this object.
    StandIn* AddChild(GeomObject_Type kind) {
        // The list of children keeps the object alive; the pointer returned is borrowed and is
        // good as long as this parent holds the child.
        auto* child = new StandIn(kind);
        child->SetOwnerObject(this);
        m_children.emplace_back(child);
        return child;
    }
    // The owner forgets the child (it stays alive through the test's own reference).
    void Orphan(StandIn* child) { child->SetOwnerObject(nullptr); }

    GeomObjectBase* GetFirstSubObject() const override {
        std::vector<GeomObjectBase*> all = Flatten();
        return all.empty() ? nullptr : all.front();
    }
    // Finds the previous object in a freshly built list and returns the one after it. The last
    // object, or one that is not in the list, gives null, which ends a caller's loop.
    GeomObjectBase* GetNextSubObject(const GeomObjectBase* previous) const override {
        std::vector<GeomObjectBase*> all = Flatten();
        for (std::size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i] == previous)
                return all[i + 1];
        return nullptr;
    }

    // Without a box it returns false and leaves the output as it was.
    bool GetBoundingBox(BoundingBox3d* out) const override {
        if (!box)
            return false;
        *out = *box;
        return true;
    }
    bool CanShowPoints() const override { return !controlPoints.empty(); }
    const std::vector<ControlPointEntry>& GetControlPoints() const override { return controlPoints; }
    // Reports whether the flag changed, not whether the call was valid: selecting a selected point
    // returns false, just as an index past the end does.
    bool SetControlPointSelected(std::size_t index, bool selected) override {
        if (index >= controlPoints.size())
            return false;
        std::uint8_t& flags = controlPoints[index].flags;
        bool was = (flags & kControlPointSelected) != 0;
        flags = static_cast<std::uint8_t>(selected ? flags | kControlPointSelected
                                                   : flags & ~kControlPointSelected);
        return was != selected;
    }
    // Fails by leaving the output untouched, so the caller must check for a missing copy. A
    // successful copy has the box moved and the children and grandchildren recreated by kind;
    // their boxes, and all control points, are not carried over.
    void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d&,
                               CComClassPtr<GeomObjectBase>* out) override {
        if (!copyable)
            return;
        auto* copy = new StandIn(GetKind());
        if (box) {
            BoundingBox3d moved = *box;
            moved.Transform(pointMatrix);
            copy->box = moved;
        }
        for (const CComClassPtr<StandIn>& child : m_children) {
            StandIn* copiedChild = copy->AddChild(child->GetKind());
            for (const CComClassPtr<StandIn>& grandChild : child->m_children)
                copiedChild->AddChild(grandChild->GetKind());
        }
        CopyObjectProperties(this, copy);
        out->Assign(copy);
    }
    void SetSourceId(const GUID& id) override { sourceId = id; }
    HRESULT clone(IVynGeomObject** copy) override {
        if (cloneRunsOutOfMemory)
            throw std::bad_alloc();
        return GeomObjectImpl::clone(copy);
    }
    // With forgedHandle set, hands out that number in place of the object's own handle and still
    // reports success.
    HRESULT GetGeomObjectBase(std::uint64_t* handle) override {
        if (forgedHandle && handle) {
            *handle = *forgedHandle;
            return S_OK;
        }
        return GeomObjectImpl::GetGeomObjectBase(handle);
    }

    std::optional<BoundingBox3d> box;
    std::vector<ControlPointEntry> controlPoints;
    // Cleared by a test that needs CreateTransformedCopy to produce nothing.
    bool copyable = true;
    bool cloneRunsOutOfMemory = false;
    std::optional<std::uint64_t> forgedHandle;
    GUID sourceId = GUID_NULL;

private:
    // Lists each child directly followed by its own children, so an edge comes before its segment
    // and the next edge after that. Both sub-object getters depend on this order.
    std::vector<GeomObjectBase*> Flatten() const {
        std::vector<GeomObjectBase*> all;
        for (const CComClassPtr<StandIn>& child : m_children) {
            all.push_back(child.Get());
            for (const CComClassPtr<StandIn>& grandChild : child->m_children)
                all.push_back(grandChild.Get());
        }
        return all;
    }

    std::vector<CComClassPtr<StandIn>> m_children;
};

// A B-rep with `edges` edge curves of one segment each, then `faces` faces.
struct StandInBRep {
    CComClassPtr<StandIn> brep{new StandIn(GeomObject_BRep)};
    // Borrowed pointers into the tree that brep keeps alive; segments[i] belongs to edges[i].
    std::vector<StandIn*> edges, segments, faces;

    StandInBRep(int edgeCount, int faceCount) {
        // Edges are added before faces, which fixes the listing order: one edge and two faces give
        // edge, segment, face, face.
        for (int i = 0; i < edgeCount; ++i) {
            edges.push_back(brep->AddChild(GeomObject_Curve));
            segments.push_back(edges.back()->AddChild(GeomObject_CurveSegment));
        }
        for (int i = 0; i < faceCount; ++i)
            faces.push_back(brep->AddChild(GeomObject_Face));
    }
};
