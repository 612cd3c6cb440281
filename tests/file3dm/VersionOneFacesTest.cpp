// Faces and shells of version 1 archives built here chunk by chunk, so that the way trims, their mates and
// their edges become a B-rep is checked without the shared sample files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_MemoryArchive.h"

namespace {

constexpr uint32_t kShell = 0x00010003u, kFace = 0x00010004u, kLoop = 0x00010005u, kTrim = 0x00010006u,
                   kSurface = 0x00010007u, kCurve = 0x00010008u, kSpline = 0x00010009u, kStuff = 0x0100u;
constexpr uint8_t kHasEdge = 1, kMated = 4;

using Point = std::array<double, 3>;

// One side of a unit square face: its ends in the surface's parameters and in space; without kHasEdge the
// trim holds no 3D curve and takes its mate's.
struct Side {
    Point uv0, uv1, p0, p1;
    uint8_t flags = kHasEdge;
    bool reversed = false;
};

// A flat face over [x0, x0 + 1] x [0, 1] (u along x, v along y) with one loop of four sides.
struct SquareFace {
    double x0 = 0.0;
    std::vector<Side> sides;
};

// The sides of the square at x0, running counter-clockwise from its lower left corner.
std::vector<Side> SquareSides(double x0) {
    const Point uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Side> sides;
    for (int i = 0; i < 4; ++i) {
        const Point& a = uv[i];
        const Point& b = uv[(i + 1) % 4];
        sides.push_back({a, b, {x0 + a[0], a[1], 0}, {x0 + b[0], b[1], 0}});
    }
    return sides;
}

class Version1Writer {
public:
    Version1Writer() { archive_.Write3dmStartSection(2, u"made by the version 1 face test"); }

    // The archive's bytes with the version of the header set to 1 (the chunk framing is that of version 2).
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes = archive_.Buffer();
        bytes[31] = '1';
        return bytes;
    }

    void Face(const SquareFace& face) {
        Chunk(kFace, [&] { Chunk(kFace | kStuff, [&] { FaceStuff(face, {}); }); });
    }

    void Shell(const std::vector<SquareFace>& faces, const std::vector<int16_t>& mates) {
        Chunk(kShell, [&] {
            Chunk(kShell | kStuff, [&] {
                archive_.WriteInt(int32_t(0));
                archive_.WriteInt(int32_t(faces.size()));
                Box();
                Mates(mates);
                for (const SquareFace& face : faces)
                    Chunk(kFace, [&] { Chunk(kFace | kStuff, [&] { FaceStuff(face, {}); }); });
            });
        });
    }

private:
    void Chunk(uint32_t typecode, const std::function<void()>& body) {
        ASSERT_TRUE(archive_.BeginWrite3dmChunk(typecode, 0));
        body();
        ASSERT_TRUE(archive_.EndWrite3dmChunk());
    }

    void Box(int dim = 3) {
        const double box[6] = {};
        archive_.WriteDouble(size_t(2 * dim), box);
    }

    void Mates(const std::vector<int16_t>& mates) {
        archive_.WriteInt(int32_t(mates.size()));
        for (int16_t mate : mates)
            archive_.WriteShort(mate);
    }

    // A curve of one straight segment of degree 1 from a to b, of dimension `dim`.
    void Line(int dim, const Point& a, const Point& b) {
        Chunk(kCurve, [&] {
            Chunk(kCurve | kStuff, [&] {
                archive_.WriteChar(uint8_t(dim));
                archive_.WriteChar(uint8_t(0));
                archive_.WriteShort(int16_t(1));
                Box(dim);
                Chunk(kSpline, [&] {
                    Chunk(kSpline | kStuff, [&] {
                        for (uint8_t b : {uint8_t(dim), uint8_t(0), uint8_t(2)})
                            archive_.WriteChar(b);
                        archive_.WriteShort(int16_t(2));
                        archive_.WriteChar(uint8_t(0));
                        archive_.WriteChar(uint8_t(0));
                        Box(dim);
                        const double knots[2] = {0.0, 1.0};
                        archive_.WriteDouble(2, knots);
                        archive_.WriteDouble(size_t(dim), a.data());
                        archive_.WriteDouble(size_t(dim), b.data());
                    });
                });
            });
        });
    }

    void FaceStuff(const SquareFace& face, const std::vector<int16_t>& seamMates) {
        for (int32_t word : {0, 0, 0})
            archive_.WriteInt(word);
        Box();
        Mates(seamMates);
        Chunk(kSurface, [&] {
            Chunk(kSurface | kStuff, [&] {
                for (uint8_t b : {3, 0, 1, 1})
                    archive_.WriteChar(b);
                archive_.WriteShort(int16_t(1));
                archive_.WriteShort(int16_t(1));
                for (int i = 0; i < 6; ++i)
                    archive_.WriteChar(uint8_t(0));
                Box();
                const double knots[2] = {0.0, 1.0};
                archive_.WriteDouble(2, knots);
                archive_.WriteDouble(2, knots);
                const double x0 = face.x0, x1 = face.x0 + 1.0;
                const double cvs[12] = {x0, 0, 0, x0, 1, 0, x1, 0, 0, x1, 1, 0};
                archive_.WriteDouble(12, cvs);
            });
        });
        Chunk(kLoop, [&] {
            Chunk(kLoop | kStuff, [&] {
                archive_.WriteInt(int32_t(face.sides.size()));
                archive_.WriteInt(int32_t(1));
                Box(2);
                for (const Side& side : face.sides)
                    Chunk(kTrim, [&] {
                        Chunk(kTrim | kStuff, [&] {
                            archive_.WriteChar(side.flags);
                            archive_.WriteInt(int32_t(side.reversed ? 1 : 0));
                            archive_.WriteInt(int32_t(0));
                            archive_.WriteInt(int32_t(0));
                            const double tolerance[2] = {1e-6, 1e-6};
                            archive_.WriteDouble(2, tolerance);
                            Line(2, side.uv0, side.uv1);
                            if (side.flags & kHasEdge)
                                Line(3, side.p0, side.p1);
                        });
                    });
            });
        });
    }

    ON_MemoryArchive archive_;
};

ONX_Model Read(const Version1Writer& writer) {
    const std::vector<uint8_t> bytes = writer.Bytes();
    ONX_Model model;
    std::string error;
    EXPECT_TRUE(model.Read(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(model.m_3dm_file_version, 1);
    EXPECT_EQ(model.m_damaged_record_count, 0);
    return model;
}

double Distance(const ON_3dPoint& a, const Point& b) {
    return std::hypot(a.x - b[0], a.y - b[1], a.z - b[2]);
}

// Two squares side by side whose shared side is held by the left one and named by the right one, which
// runs against it.
std::vector<SquareFace> TwoSquares() {
    SquareFace left{0.0, SquareSides(0.0)}, right{1.0, SquareSides(1.0)};
    left.sides[1].flags = kHasEdge | kMated;
    right.sides[3].flags = kMated;
    right.sides[3].reversed = true;
    return {left, right};
}

TEST(VersionOneFacesTest, AFaceBecomesABrepOfItsLoop) {
    Version1Writer writer;
    writer.Face({0.0, SquareSides(0.0)});
    ONX_Model model = Read(writer);
    ASSERT_EQ(model.m_object_table.size(), 1u);
    const auto* brep = dynamic_cast<const ON_Brep*>(model.m_object_table[0].m_object.get());
    ASSERT_NE(brep, nullptr);
    std::string message;
    EXPECT_TRUE(brep->IsValidTopology(&message)) << message;
    EXPECT_EQ(brep->m_F.size(), 1u);
    EXPECT_EQ(brep->m_E.size(), 4u);
    ASSERT_EQ(brep->m_V.size(), 4u);
    const ON_SurfaceIso_Type sides[4] = {ON_SurfaceIso_Type::SIso, ON_SurfaceIso_Type::EIso,
                                         ON_SurfaceIso_Type::NIso, ON_SurfaceIso_Type::WIso};
    const std::vector<Side> want = SquareSides(0.0);
    for (size_t i = 0; i < 4; ++i) {
        const ON_BrepTrim& trim = brep->m_T[i];
        EXPECT_EQ(trim.m_type, ON_BrepTrimType_Type::Boundary) << i;
        EXPECT_EQ(trim.m_iso, sides[i]) << i;
        EXPECT_LE(Distance(brep->m_V[size_t(trim.m_vi[0])].point, want[i].p0), 1e-12) << i;
        EXPECT_LE(Distance(brep->m_V[size_t(trim.m_vi[1])].point, want[i].p1), 1e-12) << i;
    }
}

// A shell's trims that meet another face take the edge of the mate the shell's table names, and the
// vertices at the ends of the shared edge are shared too, the reversed trim's ends swapped.
TEST(VersionOneFacesTest, ShellMatesShareTheirEdgeAndVertices) {
    Version1Writer writer;
    writer.Shell(TwoSquares(), {1, 0});
    ONX_Model model = Read(writer);
    ASSERT_EQ(model.m_object_table.size(), 1u);
    const auto* brep = dynamic_cast<const ON_Brep*>(model.m_object_table[0].m_object.get());
    ASSERT_NE(brep, nullptr);
    std::string message;
    EXPECT_TRUE(brep->IsValidTopology(&message)) << message;
    EXPECT_EQ(brep->m_F.size(), 2u);
    EXPECT_EQ(brep->m_E.size(), 7u);
    EXPECT_EQ(brep->m_V.size(), 6u);
    const ON_BrepTrim& held = brep->m_T[1];
    const ON_BrepTrim& named = brep->m_T[7];
    EXPECT_EQ(held.m_ei, named.m_ei);
    EXPECT_EQ(held.m_type, ON_BrepTrimType_Type::Mated);
    EXPECT_EQ(named.m_type, ON_BrepTrimType_Type::Mated);
    EXPECT_TRUE(named.m_bRev3d);
    EXPECT_EQ(held.m_vi[0], named.m_vi[1]);
    EXPECT_EQ(held.m_vi[1], named.m_vi[0]);
    EXPECT_LE(Distance(brep->m_V[size_t(named.m_vi[0])].point, {1, 1, 0}), 1e-12);
}

// Faces whose topology cannot be assembled are kept under their kind, so that the user is told they were
// not read, and the objects after them are read.
TEST(VersionOneFacesTest, FacesWithoutTheirMatesAreKeptAsUnread) {
    const struct {
        const char* what;
        std::function<void(Version1Writer&)> write;
    } cases[] = {
        {"a lone face with a trim that names a mate", [](Version1Writer& w) { w.Face(TwoSquares()[1]); }},
        {"a shell without its mate table", [](Version1Writer& w) { w.Shell(TwoSquares(), {}); }},
        {"a shell whose mate table points past its trims",
         [](Version1Writer& w) {
             w.Shell(TwoSquares(), {1, 2});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Version1Writer writer;
        c.write(writer);
        writer.Face({0.0, SquareSides(0.0)});
        ONX_Model model = Read(writer);
        ASSERT_EQ(model.m_object_table.size(), 2u);
        const ON_Object* unread = model.m_object_table[0].m_object.get();
        EXPECT_NE(dynamic_cast<const ON_UnknownObject*>(unread), nullptr);
        EXPECT_EQ(unread->ObjectType(), ON_ObjectType_Type::Brep);
        EXPECT_NE(dynamic_cast<const ON_Brep*>(model.m_object_table[1].m_object.get()), nullptr);
    }
}

} // namespace
