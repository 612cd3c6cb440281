/*
 * Checks how a script bounding box grows by objects and by other boxes, and how it is read back as
 * a plain box. One box is carried through the whole test, so each expected value builds on the
 * calls before it.
 */
#include <gtest/gtest.h>

#include "geometry/CComClassPtr.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"

namespace {

TEST(BoundingBoxGrowthTest, ObjectsAndBoxesGrowTheBoxAndOthersChangeNothing) {
    CComClassPtr<PointObject> object(CreatePointObject({4, -1, 2}));
    IVynGeomObject* geom = ToIVynGeomObject(object.Get());
    ComPtr<ScriptBoundingBox> box = MakeCom<ScriptBoundingBox>();
    ComPtr<ScriptPoint> notAnObject = NewScriptPoint({100, 100, 100});

    // Null and an object without geometry are accepted with S_OK but leave the box invalid. The
    // point at 100 would show in the corners if it counted.
    EXPECT_EQ(box->addObject(nullptr, VARIANT_FALSE), S_OK);
    EXPECT_EQ(box->addObject(notAnObject.Get(), VARIANT_FALSE), S_OK);
    EXPECT_FALSE(box->Box().valid);

    EXPECT_EQ(box->addObject(geom, VARIANT_FALSE), S_OK);
    ASSERT_TRUE(box->Box().valid);
    EXPECT_EQ(box->Box().min, Point3d(4, -1, 2));
    EXPECT_EQ(box->Box().max, Point3d(4, -1, 2));

    // Growing by an empty box changes nothing; by a valid one extends both corners, corners kept current.
    ComPtr<IVynBoundingBox> empty, other;
    ASSERT_EQ(CreateScriptBoundingBox(BoundingBox3d(), &empty), S_OK);
    ASSERT_EQ(CreateScriptBoundingBox(BoundingBox3d({0, 0, 0}, {1, 1, 5}), &other), S_OK);
    EXPECT_EQ(box->addBoundingBox(empty.Get()), S_OK);
    EXPECT_EQ(box->addBoundingBox(nullptr), S_OK);
    EXPECT_EQ(box->Box().min, Point3d(4, -1, 2));
    EXPECT_EQ(box->addBoundingBox(other.Get()), S_OK);
    EXPECT_EQ(box->addObject(geom, VARIANT_TRUE), S_OK);
    // Each axis is extended on its own: x runs from 0 (other box) to 4 (object), y from -1 to 1, z
    // from 0 to 5.
    EXPECT_EQ(box->Box().min, Point3d(0, -1, 0));
    EXPECT_EQ(box->Box().max, Point3d(4, 1, 5));
    EXPECT_EQ(box->Box().corners[0], Point3d(0, -1, 0));
    EXPECT_EQ(box->Box().corners[7], Point3d(4, 1, 5));
    // The corners checked here fit an index whose bits 2, 1 and 0 pick the maximum of x, y and z:
    // 5 is binary 101, so x = 4, y = -1, z = 5.
    EXPECT_EQ(box->Box().corners[5], Point3d(4, -1, 5));

    // Read back through get: a valid box with its corners, the stored corners not sorted.
    box->set(5, 5, 5, 0, 0, 0);
    BoundingBox3d read;
    ASSERT_EQ(ScriptBoxToBoundingBox(box.Get(), &read), S_OK);
    EXPECT_TRUE(read.valid);
    EXPECT_EQ(read.min, Point3d(5, 5, 5));
    EXPECT_EQ(read.corners[4], Point3d(0, 5, 5));
    EXPECT_EQ(ScriptBoxToBoundingBox(empty.Get(), &read), E_FAIL);
}

} // namespace
