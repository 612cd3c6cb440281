// Ids and states stored on kernel objects come back on the sub-objects, and the stored attributes go.
#include <gtest/gtest.h>

#include <cstring>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"

namespace {

// Writes ids, state flags, names and reversed flags onto kernel objects, wraps the kernel B-rep
// with CreateBRepObject, and checks that the new object's faces and edge curves show them.
// Attributes must be stored before wrapping, because that step reads them and takes them off the
// kernel objects. The tests keep using raw kernel pointers afterwards, while the BRep object is
// still alive.
IwBrep* KernelBox() {
    IwBrep* brep = new IwBrep(GetKernelContext(), 0.001);
    IwAxis2Placement frame(IwPoint3d(0, 0, 0), IwVector3d(1, 0, 0), IwVector3d(0, 1, 0));
    EXPECT_EQ(IwPrimitiveCreation(brep).CreateBox(frame, 1, 1, 1), IW_SUCCESS);
    return brep;
}

// Copies the 16 bytes as they lie in memory, so the id matches the stored words without any
// reordering of the GUID's fields.
GUID IdOf(const std::array<uint32_t, 4>& words) {
    GUID id;
    std::memcpy(static_cast<void*>(&id), words.data(), sizeof(id));
    return id;
}

TEST(StoredAttributes, FaceIdsComeBackAndAreRemoved) {
    IwBrep* kernel = KernelBox();
    const std::array<uint32_t, 4> words[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    IwFace* first = kernel->GetFace(0);
    IwFace* second = kernel->GetFace(1);
    SetVectorAttribute(first, words[0]);
    SetVectorAttribute(second, words[1]);
    CComClassPtr<BRep> brep(CreateBRepObject(kernel, nullptr, nullptr, true));
    ASSERT_TRUE(brep);
    EXPECT_EQ(brep->GetFaces()[0]->GetId(), IdOf(words[0]));
    EXPECT_EQ(brep->GetFaces()[1]->GetId(), IdOf(words[1]));
    // A face without a stored id keeps the null id, which shows that ids aren't spread to other
    // faces.
    EXPECT_EQ(brep->GetFaces()[2]->GetId(), GUID_NULL);
    std::array<uint32_t, 4> left{};
    EXPECT_FALSE(GetVectorAttribute(first, left));
    EXPECT_FALSE(GetVectorAttribute(second, left));
    // The kernel face also leads back to its wrapper object.
    EXPECT_EQ(GetGeomObjectOfKernelObject(first), brep->GetFaces()[0]);
}

// The stored bits and the three states expected from them.
struct StateCase {
    uint32_t stored;
    bool selected, hidden, locked;
};

TEST(StoredAttributes, StateFlagsOnSurfacesAndEdgeCurves) {
    // Selected only counts when neither hidden nor locked is stored.
    const StateCase cases[] = {
        {1, true, false, false},     {2, false, true, false},     {8, false, false, true},
        {1 | 2, false, true, false}, {1 | 8, false, false, true},
    };
    // Each row gets a fresh box, since wrapping removes the stored flags. For 1 | 2 the object
    // must come back hidden and not selected.
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.stored);
        IwBrep* kernel = KernelBox();
        IwSurface* surface = kernel->GetFace(0)->GetSurface();
        IwCurve* curve = kernel->GetEdge(0)->GetCurve();
        // A face takes its state from its surface and an edge curve from its kernel curve, so the
        // flags go there, not on the face or edge.
        SetAttributeFlags(surface, c.stored, true);
        SetAttributeFlags(curve, c.stored, true);
        CComClassPtr<BRep> brep(CreateBRepObject(kernel, nullptr, nullptr, true));
        ASSERT_TRUE(brep);
        const GeomObjectBase* objects[2] = {brep->GetFaces()[0], brep->GetEdgeCurves()[0]};
        for (const GeomObjectBase* object : objects) {
            EXPECT_EQ(object->IsSelected(), c.selected);
            EXPECT_EQ(object->IsHidden(), c.hidden);
            EXPECT_EQ(object->IsLocked(), c.locked);
        }
        EXPECT_FALSE(TestAttributeFlags(surface, c.stored));
        EXPECT_FALSE(TestAttributeFlags(curve, c.stored));
        EXPECT_EQ(brep->HasSelectedSubObjects(), c.selected);
        // Returns whether anything was selected, so the check on HasSelectedSubObjects has to come
        // before it; afterwards nothing may be selected in any row.
        EXPECT_EQ(brep->DeselectSubObjects(), c.selected);
        EXPECT_FALSE(brep->HasSelectedSubObjects());
    }
}

} // namespace

namespace {

// Properties written onto the kernel geometry travel with a kernel copy and come back on the new object.
TEST(StoredAttributes, HistoryAttributesComeBackThroughAKernelCopy) {
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    ASSERT_TRUE(box);
    box->SetName(u"block");
    box->GetFaces()[2]->SetName(u"front");
    box->GetFaces()[4]->SetFlag(GeomObjectFlag_Locked, true);
    box->GetEdgeCurves()[5]->SetName(u"ridge");
    // Must follow the property changes and precede the copy, because CopyBrep sees the kernel
    // B-rep and not the names and flags held by the wrapper objects.
    box->StoreHistoryAttributes();
    for (const Face* face : box->GetFaces())
        EXPECT_TRUE(face->GetIwFace()->FindAttribute(10008));

    CComClassPtr<BRep> copy(CreateBRepObject(CopyBrep(box->GetIwBrep()), nullptr, nullptr, true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), u"block");
    EXPECT_EQ(copy->GetFaces()[2]->GetName(), u"front");
    EXPECT_TRUE(copy->GetFaces()[4]->IsLocked());
    // Neighbours of the changed face and edge stay plain, so each record has returned to its own
    // sub-object and no other.
    EXPECT_FALSE(copy->GetFaces()[3]->IsLocked());
    EXPECT_EQ(copy->GetEdgeCurves()[5]->GetName(), u"ridge");
    EXPECT_TRUE(copy->GetEdgeCurves()[4]->GetName().empty());
    // The records and the reversed flags were taken off the kernel objects.
    EXPECT_FALSE(copy->GetIwBrep()->FindAttribute(10007));
    for (const Face* face : copy->GetFaces()) {
        EXPECT_FALSE(face->GetIwFace()->FindAttribute(10008));
        EXPECT_FALSE(face->GetIwFace()->GetSurface()->FindAttribute(10007));
    }
    // The copy is not in an editing state.
    EXPECT_EQ(copy->GetIwBrep()->GetEditingState(), IW_BREP_NOT_EDITING);
}

TEST(StoredAttributes, EditingStateIsClearedForNewObjects) {
    IwBrep* kernel = KernelBox();
    kernel->SetEditingState(IW_BREP_EDITING);
    // Any nonzero value would do; it makes the reset to 0 visible.
    kernel->m_lEditingAux = 7;
    CComClassPtr<BRep> brep(CreateBRepObject(kernel, nullptr, nullptr, true));
    ASSERT_TRUE(brep);
    EXPECT_EQ(kernel->GetEditingState(), IW_BREP_NOT_EDITING);
    EXPECT_EQ(kernel->m_lEditingAux, 0);
}

} // namespace

namespace {

// A stored reversed flag that the sheet's shell no longer gives turns the shell round.
TEST(StoredAttributes, StoredReversedFlagsTurnSheetShells) {
    // Running both values means that, whichever way round a new sheet's shell lies, one of the two
    // cases disagrees with it and needs the turn.
    for (bool stored : {false, true}) {
        IwBrep* kernel =
            IwPrimitiveCreation::CreateRectangle(GetKernelContext(), 0.001, 2, 1, IwAxis2Placement());
        ASSERT_TRUE(kernel);
        SetBoolAttribute(kernel->GetFace(0), stored);
        CComClassPtr<BRep> brep(CreateBRepObject(kernel, nullptr, nullptr, true));
        ASSERT_TRUE(brep);
        // The face must agree with the stored flag in both runs, and the flag itself must then be
        // gone from the kernel face.
        EXPECT_EQ(brep->GetFaces()[0]->IsReversed(), stored) << stored;
        EXPECT_FALSE(kernel->GetFace(0)->FindAttribute(10008)) << stored;
    }
}

} // namespace
