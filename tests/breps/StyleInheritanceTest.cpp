// Faces and edge curves without a style take one from their neighbours or from the B-rep.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/KernelContext.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "kernel/IwContext.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"

namespace {

// Differs from 2 and 3, the styles the tests give to faces, so a result of 7 can only have come
// from the B-rep.
constexpr std::int32_t kBRepStyle = 7;

IwBrep* KernelBox() {
    IwBrep* brep = new IwBrep(GetKernelContext(), 0.001);
    IwAxis2Placement frame(IwPoint3d(0, 0, 0), IwVector3d(1, 0, 0), IwVector3d(0, 1, 0));
    EXPECT_EQ(IwPrimitiveCreation(brep).CreateBox(frame, 1, 1, 1), IW_SUCCESS);
    return brep;
}

// Goes through a's edges and looks for b among the faces of each one, so two faces that meet only
// at a corner are not adjacent.
bool Adjacent(const IwFace* a, const IwFace* b) {
    IwTArray<IwEdge*> edges;
    a->GetEdges(edges);
    for (size_t i = 0; i < edges.GetSize(); ++i) {
        IwTArray<IwFace*> faces;
        edges[i]->GetFaces(faces);
        for (size_t k = 0; k < faces.GetSize(); ++k)
            if (faces[k] == b)
                return true;
    }
    return false;
}

// Box faces A, B, C in a row: B next to A, C opposite A.
std::vector<IwFace*> StripOfBoxFaces(const IwBrep* box) {
    IwFace* a = box->GetFace(0);
    IwFace* b = nullptr;
    IwFace* c = nullptr;
    for (size_t i = 1; i < box->GetFaceCount() && !b; ++i)
        if (Adjacent(a, box->GetFace(i)))
            b = box->GetFace(i);
    // A box face shares an edge with four others, so the first face that is neither b nor adjacent
    // to a is the one opposite. The search starts at 1 because face 0 is a itself.
    for (size_t i = 1; i < box->GetFaceCount() && !c; ++i) {
        IwFace* f = box->GetFace(i);
        if (f != b && !Adjacent(a, f))
            c = f;
    }
    return {a, b, c};
}

// A B-rep object of the first faces of the strip, or of the whole box.
CComClassPtr<BRep> BRepOf(size_t count, bool wholeBox) {
    // With wholeBox set, count is ignored and the box itself goes into the object, so it must not
    // be deleted here.
    IwBrep* box = KernelBox();
    IwBrep* part = box;
    if (!wholeBox) {
        std::vector<IwFace*> strip = StripOfBoxFaces(box);
        // count must be at most 3; a larger one would append null faces to the strip. The pointers
        // refer to faces of the box, so the copy has to be made before the box is deleted.
        strip.resize(count);
        part = CopyFacesToNewBRep(box, strip);
        delete box;
    }
    return CComClassPtr<BRep>(CreateBRepObject(part, nullptr, nullptr, true));
}

// Clears all edge curve styles and gives every face beyond the end of given the style -1, so
// whatever those hold afterwards was put there by InheritSubObjectStyles. The result is in face
// order.
std::vector<std::int32_t> Inherit(BRep& brep, const std::vector<std::int32_t>& given) {
    brep.SetStyleIndex(kBRepStyle, false);
    for (size_t i = 0; i < brep.GetFaces().size(); ++i)
        brep.GetFaces()[i]->SetStyleIndex(i < given.size() ? given[i] : -1, false);
    for (Curve* curve : brep.GetEdgeCurves())
        curve->SetStyleIndex(-1, false);
    brep.InheritSubObjectStyles();
    std::vector<std::int32_t> styles;
    for (Face* face : brep.GetFaces())
        styles.push_back(face->GetStyleIndex());
    return styles;
}

// The unstyled face has one neighbour, with style 2, and takes it. Both faces then agree, which
// gives the edge curves 2 as well.
TEST(StyleInheritance, TwoFacesShareTheStyle) {
    CComClassPtr<BRep> two = BRepOf(2, false);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->GetFaces().size(), 2u);
    EXPECT_EQ(Inherit(*two, {2, -1}), (std::vector<std::int32_t>{2, 2}));
    for (Curve* curve : two->GetEdgeCurves())
        EXPECT_EQ(curve->GetStyleIndex(), 2) << "edges take their faces' common style";
}

// One styled neighbour is not enough while another is still open: B sees 2 and -1, so it falls
// back to 7, and so does C. The expected positions rely on the copied faces keeping the strip's
// order.
TEST(StyleInheritance, StripWithOneStyledEndTakesTheBRepStyle) {
    CComClassPtr<BRep> strip = BRepOf(3, false);
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->GetFaces().size(), 3u);
    // Face 0 is the end A; the middle has one styled neighbour of two, the far end none.
    EXPECT_EQ(Inherit(*strip, {2, -1, -1}), (std::vector<std::int32_t>{2, kBRepStyle, kBRepStyle}));
}

// The open face has four neighbours, all with style 2, so here it takes 2 and not the B-rep's 7.
TEST(StyleInheritance, ClosedBoxFillsItsSixthFace) {
    CComClassPtr<BRep> box = BRepOf(6, true);
    ASSERT_TRUE(box);
    EXPECT_EQ(Inherit(*box, {2, 2, 2, 2, 2, -1}), (std::vector<std::int32_t>(6, 2)));
}

TEST(StyleInheritance, DisagreeingNeighboursGiveTheBRepStyle) {
    CComClassPtr<BRep> box = BRepOf(6, true);
    ASSERT_TRUE(box);
    const std::vector<Face*>& faces = box->GetFaces();
    // Style two neighbours of face 0 differently, leave the rest open.
    std::vector<std::int32_t> given(6, -1);
    // Used as a queue: the first neighbour found gets 2, the second 3, and the loop stops once it
    // is empty. Face 0 then sees both styles and two open neighbours.
    std::vector<std::int32_t> next = {2, 3};
    for (size_t i = 1; i < 6 && !next.empty(); ++i)
        if (Adjacent(faces[0]->GetIwFace(), faces[i]->GetIwFace())) {
            given[i] = next.front();
            next.erase(next.begin());
        }
    std::vector<std::int32_t> styles = Inherit(*box, given);
    EXPECT_EQ(styles[0], kBRepStyle);
}

TEST(StyleInheritance, UnstyledFacesHideWhenEveryStyledFaceIsHidden) {
    CComClassPtr<BRep> two = BRepOf(2, false);
    ASSERT_TRUE(two);
    // Has to be set before Inherit, which runs the inheritance. Face 0 is the only face given a
    // style, so hiding it hides every styled face, and face 1 must follow.
    two->GetFaces()[0]->SetFlag(GeomObjectFlag_Hidden, true);
    Inherit(*two, {2, -1});
    EXPECT_TRUE(two->GetFaces()[1]->IsHidden());
}

} // namespace
