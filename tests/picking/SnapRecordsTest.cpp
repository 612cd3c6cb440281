// Choosing one snap location among competing candidates, and the label drawn beside the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/CComClassPtr.h"
#include "geometry/ConstructionLine.h"
#include "geometry/ScriptOsnap.h"
#include "input/SnapLocation.h"

namespace {

// The distance is stored as a square, so the values 4, 9 and 16 used below stand for 2, 3 and 4
// pixels.
ObjectSnapInfo Snap(ObjectSnap_Type kind, const Point3d& at, double screenDist) {
    ObjectSnapInfo info(kind, at);
    info.screenDist = screenDist;
    return info;
}

// Depth grows with z in these tables.
double DepthZ(const Point3d& p) {
    // A smaller value is nearer the viewer, so z = 1 beats z = 1 + 1e-9.
    return p.z;
}

struct LocationCase {
    const char* name;
    std::vector<ObjectSnapInfo> candidates;
    Point3d expected;
};

TEST(SnapLocationTest, NearestViewerThenNearestCursorWins) {
    // Depth decides first, and differences up to 1e-12 count as equal. In the first row the depths
    // differ by 1e-13, so the distance decides and 4 beats 9; in the third they differ by 1e-9, so
    // the distance of 100 does no harm.
    const std::vector<LocationCase> cases = {
        {"equal depth: nearer the cursor",
         {Snap(ObjectSnap_End, {0, 0, 1}, 9), Snap(ObjectSnap_End, {5, 0, 1 + 1e-13}, 4)},
         {5, 0, 1 + 1e-13}},
        {"equal depth, equal distance: the group formed first (the list's last)",
         {Snap(ObjectSnap_End, {0, 0, 1}, 4), Snap(ObjectSnap_Mid, {5, 0, 1}, 4)},
         {5, 0, 1}},
        {"nearer the viewer by more than 1e-12 wins though farther from the cursor",
         {Snap(ObjectSnap_End, {0, 0, 1}, 100), Snap(ObjectSnap_End, {5, 0, 1 + 1e-9}, 1)},
         {0, 0, 1}},
        {"one location", {Snap(ObjectSnap_End, {3, 3, 3}, 2)}, {3, 3, 3}},
    };
    for (const LocationCase& c : cases) {
        // The choice removes losing entries from the list it is given, so it works on a copy of
        // the constant table row.
        std::vector<ObjectSnapInfo> snaps = c.candidates;
        ChooseSnapLocation(DepthZ, snaps);
        ASSERT_FALSE(snaps.empty()) << c.name;
        EXPECT_EQ(snaps.front().point, c.expected) << c.name;
        for (const ObjectSnapInfo& s : snaps)
            EXPECT_EQ(s.point, c.expected) << c.name << ": only the winning location stays";
    }
}

TEST(SnapLocationTest, OneLocationKeepsEveryKindInKindOrder) {
    // End lies 1e-12 from Int and joins its location, while Quad at equal depth loses with 16
    // against 4. Int is listed first on purpose, so that the result shows a sort by kind and not
    // the input order.
    std::vector<ObjectSnapInfo> snaps = {Snap(ObjectSnap_Int, {1, 1, 0}, 4),
                                         Snap(ObjectSnap_Quad, {9, 9, 0}, 16),
                                         Snap(ObjectSnap_End, {1, 1, 1e-12}, 4)};
    ChooseSnapLocation(DepthZ, snaps);
    ASSERT_EQ(snaps.size(), 2u) << "points within 1e-11 of each other share the location";
    EXPECT_EQ(snaps[0].type, ObjectSnap_End);
    EXPECT_EQ(snaps[1].type, ObjectSnap_Int);
    EXPECT_EQ(ComposeSnapLabel(snaps), u"End, Int");
}

TEST(SnapLabelTest, KindsFoldAndOnSurfaceGivesWay) {
    struct LabelCase {
        std::vector<ObjectSnapInfo> snaps;
        const char16_t* label;
    };
    // The rows put the kinds in an order other than the label's where order matters. Kinds that
    // share a text appear once, and the surface text stays only when nothing else is there. Origin
    // reads plainly at (0, 0, 0) and gets the suffix at (1, 0, 0).
    const LabelCase cases[] = {
        {{Snap(ObjectSnap_OnSrf, {}, 0), Snap(ObjectSnap_End, {}, 0)}, u"End"},
        {{Snap(ObjectSnap_OnSrf, {}, 0)}, u"On srf"},
        {{Snap(ObjectSnap_SelfInt, {}, 0), Snap(ObjectSnap_StraightSnapInt, {}, 0)}, u"Int"},
        {{Snap(ObjectSnap_PtOnObject, {}, 0), Snap(ObjectSnap_Pt, {}, 0)}, u"Pt"},
        {{Snap(ObjectSnap_Axis, {}, 0), Snap(ObjectSnap_Origin, {0, 0, 0}, 0)}, u"Origin, On axis"},
        {{Snap(ObjectSnap_Origin, {1, 0, 0}, 0)}, u"Origin (cplane)"},
        {{Snap(ObjectSnap_TanTan, {}, 0), Snap(ObjectSnap_Perp, {}, 0)}, u"Perp, Tan/Tan"},
        {{}, u""},
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(ComposeSnapLabel(c.snaps), c.label);
}

TEST(SnapLabelTest, DivisionSnapNamesItsFraction) {
    CComClassPtr<ConstructionLine> line(CreateConstructionLine(Line3d({0, 0, 0}, {4, 0, 0}), true));
    line->SetDivisionSnap(true, 4);
    // The record refers to the line and holds the parameter 0.75; with 4 divisions that is 0.75 *
    // 4 = 3, hence 3/4. The label is worked out from the line's current state, so switching
    // divisions off changes it for the same record.
    ObjectSnapInfo div(0, line->GetScriptInterface(), 0.75, ObjectSnap_Div, {3, 0, 0});
    EXPECT_EQ(ComposeSnapLabel({div}), u"Div(3/4)");
    line->SetDivisionSnap(false, 4);
    EXPECT_EQ(ComposeSnapLabel({div}), u"Div") << "a line without divisions adds no fraction";
}

TEST(SnapLabelTest, ScreenDistanceReadsInPixels) {
    ObjectSnapInfo info = Snap(ObjectSnap_End, {}, 25);
    // The script object hands out the square root of the stored value, here 5 for 25.
    auto osnap = NewScriptOsnap(info);
    double d = 0;
    ASSERT_EQ(osnap->get_screenDist(&d), S_OK);
    EXPECT_EQ(d, 5);
}

} // namespace
