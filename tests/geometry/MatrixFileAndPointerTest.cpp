/*
 * Checks the matrix product and its helpers, opening and closing of files, and reference counting
 * through the class pointer. The matrix tests compare results with values worked out by hand or
 * with a product written to a separate matrix. The file test writes, closes and reads back one
 * temporary file, and the pointer test follows one object's count through copies, assignments and
 * releases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "StandInObjects.h"
#include "core/MatrixOperations.h"
#include "core/StdioFile.h"

namespace {

Matrix4d Sample(double seed) {
    Matrix4d m;
    // With seed 1 the entries begin 1, 0.5, 0, 2.5. All are multiples of 0.5, so the products are
    // exact in a double and can be compared with EXPECT_EQ.
    for (int i = 0; i < 16; ++i)
        m[i] = seed + i * 0.5 - (i % 3);
    return m;
}

void ExpectNear(const Point3d& a, const Point3d& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(MatrixOperations, ProductIntoEitherOperandMatchesAFreshOutput) {
    const Matrix4d a = Sample(1), b = Sample(-2);
    Matrix4d fresh;
    Matrix4d::Multiply(a, b, fresh);

    // The output is also an input here, so a product that wrote entries before it had read all it
    // needs would differ from fresh.
    Matrix4d intoFirst = a;
    Matrix4d::Multiply(intoFirst, b, intoFirst);
    EXPECT_EQ(intoFirst, fresh);

    Matrix4d intoSecond = b;
    Matrix4d::Multiply(a, intoSecond, intoSecond);
    EXPECT_EQ(intoSecond, fresh);

    Matrix4d square = a, squareFresh;
    Matrix4d::Multiply(a, a, squareFresh);
    Matrix4d::Multiply(square, square, square);
    EXPECT_EQ(square, squareFresh);

    Matrix4d assigned = a;
    assigned *= b;
    EXPECT_EQ(assigned, fresh);
}

TEST(MatrixOperations, ProductAppliesTheLeftMatrixFirst) {
    Matrix4d m;
    Matrix4d::Multiply(Matrix4d::Translation({1, 0, 0}), Matrix4d::UniformScale(2), m);
    // The origin moves to (1, 0, 0) and is then doubled to (2, 0, 0); the other order would give
    // (1, 0, 0).
    ExpectNear(m.TransformPoint({0, 0, 0}), {2, 0, 0});
}

TEST(MatrixOperations, ScaleAboutPointKeepsTheCentre) {
    const Point3d centre(3, -4, 7);
    Matrix4d m = Matrix4d::ScaleAboutPoint(centre, 2, 3, 0.5);
    ExpectNear(m.TransformPoint(centre), centre);
    ExpectNear(m.TransformPoint(centre + Point3d(1, 1, 1)), centre + Point3d(2, 3, 0.5));
}

TEST(MatrixOperations, MirrorKeepsThePlaneAndReversesItsNormal) {
    const Point3d onPlane(1, 2, 3);
    Point3d normal(1, 1, 0);
    normal.Normalize();
    Matrix4d mirror = MakeMirrorMatrix(onPlane, normal);
    ExpectNear(mirror.TransformPoint(onPlane), onPlane);
    // The offset (0, 0, 5) is at right angles to the normal, so this point lies in the mirror
    // plane and must stay put.
    ExpectNear(mirror.TransformPoint(onPlane + Point3d(0, 0, 5)), onPlane + Point3d(0, 0, 5));
    ExpectNear(mirror.TransformPoint(onPlane + normal * 2), onPlane - normal * 2);
}

TEST(MatrixOperations, VectorHelpers) {
    // The result is the second argument minus the first: 4 - 1, 4 - 2, 4 - 3.
    ExpectNear(VectorDifference({1, 2, 3}, {4, 4, 4}), {3, 2, 1});
    ExpectNear(VectorNegate({1, -2, 0}), {-1, 2, 0});
    // The heights 9 and -9 are ignored, which leaves the 3-4-5 triangle.
    EXPECT_DOUBLE_EQ(PointDistance2D({0, 0, 9}, {3, 4, -9}), 5);
}

TEST(StdioFileTest, EmptyPathFailsAndClosingAClosedFileDoesNothing) {
    StdioFile file;
    EXPECT_FALSE(file.Open(u"", "w"));
    EXPECT_FALSE(file.IsOpen());
    file.Close();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST(StdioFileTest, WritesAreOnDiskAfterClose) {
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("geobase_stdio_" + std::to_string(::getpid()));
    {
        StdioFile file;
        ASSERT_TRUE(file.Open(platform::FromUtf8(path.string()), "wb"));
        EXPECT_TRUE(file.IsWriteMode());
        std::fputs("vyn", file.Get());
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    StdioFile reader;
    ASSERT_TRUE(reader.Open(platform::FromUtf8(path.string()), "rb"));
    EXPECT_FALSE(reader.IsWriteMode());
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, reader.Get()), 3u);
    EXPECT_STREQ(text, "vyn");
    reader.Close();
    std::filesystem::remove(path);
    EXPECT_FALSE(reader.Open(platform::FromUtf8(path.string()), "rb")) << "missing file";
}

TEST(CComClassPtrTest, CountsReferencesThroughTheObject) {
    auto* object = new StandIn(GeomObject_Curve);
    CComClassPtr<StandIn> first(object);
    EXPECT_EQ(object->RefCount(), 1);
    first.Assign(object);
    EXPECT_EQ(object->RefCount(), 1) << "assigning the held pointer keeps the count";
    {
        CComClassPtr<GeomObjectBase> second(first);
        EXPECT_EQ(object->RefCount(), 2);
        // Release returns the count that remains and empties the pointer, so the next call returns
        // 0 although first still holds the object.
        EXPECT_EQ(second.Release(), 1u);
        EXPECT_FALSE(second);
        EXPECT_EQ(second.Release(), 0u) << "nothing held";
    }
    CComClassPtr<StandIn> other(new StandIn(GeomObject_Curve));
    StandIn* otherObject = other.Get();
    other.Assign(object);
    EXPECT_EQ(object->RefCount(), 2);
    // The old address is used only as a number to look up; the object behind it is gone.
    EXPECT_EQ(GeomObjectBase::FromHandle(
                  reinterpret_cast<std::uintptr_t>(static_cast<GeomObjectBase*>(otherObject))),
              nullptr)
        << "the old object was released and destroyed";
    EXPECT_EQ(first.Release(), 1u);
}

} // namespace
