#include "file3dm/ON_Read3dmV1.h"

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_Layer.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_NurbsSurface.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/Text.h"

namespace {

constexpr uint32_t TCODE_LEGACY_GEOMETRY = 0x00010000u;
constexpr uint32_t TCODE_LEGACY_SHL = TCODE_LEGACY_GEOMETRY | 0x0003;
constexpr uint32_t TCODE_LEGACY_FAC = TCODE_LEGACY_GEOMETRY | 0x0004;
constexpr uint32_t TCODE_LEGACY_BND = TCODE_LEGACY_GEOMETRY | 0x0005;
constexpr uint32_t TCODE_LEGACY_TRM = TCODE_LEGACY_GEOMETRY | 0x0006;
constexpr uint32_t TCODE_LEGACY_SRF = TCODE_LEGACY_GEOMETRY | 0x0007;
constexpr uint32_t TCODE_LEGACY_CRV = TCODE_LEGACY_GEOMETRY | 0x0008;
constexpr uint32_t TCODE_LEGACY_SPL = TCODE_LEGACY_GEOMETRY | 0x0009;
constexpr uint32_t TCODE_LEGACY_STUFF = 0x0100;
constexpr uint32_t TCODE_LEGACY_SHLSTUFF = TCODE_LEGACY_SHL | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_LEGACY_FACSTUFF = TCODE_LEGACY_FAC | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_LEGACY_BNDSTUFF = TCODE_LEGACY_BND | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_LEGACY_TRMSTUFF = TCODE_LEGACY_TRM | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_LEGACY_SRFSTUFF = TCODE_LEGACY_SRF | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_LEGACY_CRVSTUFF = TCODE_LEGACY_CRV | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_LEGACY_SPLSTUFF = TCODE_LEGACY_SPL | TCODE_LEGACY_STUFF;
constexpr uint32_t TCODE_RH_POINT = 0x00100001u;
constexpr uint32_t TCODE_LAYERREF = TCODE_SHORT | TCODE_TABLEREC | 0x0001;
constexpr uint32_t TCODE_RGB = TCODE_SHORT | 0x00400001u;
constexpr uint32_t TCODE_USER_STRING = TCODE_USER | 0x0001;
constexpr uint32_t TCODE_LAYER = 0x00400010u;
constexpr uint32_t TCODE_LAYERNAME = 0x00400011u;
constexpr uint32_t TCODE_LAYERSTATE = TCODE_SHORT | 0x00400033u;

// Points of the first writers carry a user string naming them a dot, with the dot's text after the name.
constexpr char kDotName[] = "RhAnnotateDot";

// The short attribute chunks of an object (layer, colour); other chunks are left to the caller.
bool ReadAttributeChunk(uint32_t typecode, int64_t value, ON_3dmObjectAttributes& attributes) {
    if (typecode == TCODE_LAYERREF) {
        attributes.m_layer_index = value >= 0 && value < (1 << 20) ? int(value) : 0;
        return true;
    }
    if (typecode == TCODE_RGB) {
        attributes.m_color =
            ON_Color::FromRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
        return true;
    }
    return (typecode & TCODE_SHORT) != 0;
}

// One spline segment: dimension, rational flag and order (a byte each), the control-point count (16 bits),
// two flag bytes, the box (two points of the curve's dimension); from order 3 on a byte whose bits 0 and 1
// tell that the start and the end are clamped, such an end's knot being stored once; then the knots and the
// control points (the coordinates with the weight after them).
std::unique_ptr<ON_NurbsCurve> ReadSplineStuff(ON_BinaryArchive& archive) {
    uint8_t dim = 0, rational = 0, order = 0, flags[2] = {};
    int16_t stored_count = 0;
    if (!archive.ReadChar(&dim) || !archive.ReadChar(&rational) || !archive.ReadChar(&order) ||
        !archive.ReadShort(&stored_count) || !archive.ReadChar(&flags[0]) || !archive.ReadChar(&flags[1]))
        return {};
    const int count = uint16_t(stored_count);
    if (dim < 1 || dim > 3 || order < 2 || order > 32 || count < order) {
        archive.ReportError("version 1 spline with invalid dimension, order or control-point count");
        return {};
    }
    double box[6];
    if (!archive.ReadDouble(size_t(2 * dim), box))
        return {};
    uint8_t clamped = 0;
    if (order > 2 && !archive.ReadChar(&clamped))
        return {};
    auto curve = std::make_unique<ON_NurbsCurve>(dim, rational != 0, order, count);
    const int repeats = order - 2;
    const int atStart = (clamped & 1) ? repeats : 0, atEnd = (clamped & 2) ? repeats : 0;
    const int stored = curve->KnotCount() - atStart - atEnd;
    const int cvSize = curve->CVSize();
    if (uint64_t(stored) * 8 + uint64_t(count) * cvSize * 8 > archive.RemainingInChunk()) {
        archive.ReportError("version 1 spline longer than its chunk");
        return {};
    }
    std::vector<double> knots(static_cast<size_t>(stored));
    if (!archive.ReadDouble(knots.size(), knots.data()))
        return {};
    for (int i = 0; i < atStart; ++i)
        curve->m_knot[size_t(i)] = knots.front();
    std::copy(knots.begin(), knots.end(), curve->m_knot.begin() + atStart);
    for (int i = 0; i < atEnd; ++i)
        curve->m_knot[size_t(atStart + stored + i)] = knots.back();
    for (size_t i = 1; i < curve->m_knot.size(); ++i)
        if (!(curve->m_knot[i] >= curve->m_knot[i - 1])) {
            archive.ReportError("version 1 spline with decreasing knots");
            return {};
        }
    if (!archive.ReadDouble(curve->m_cv.size(), curve->m_cv.data()))
        return {};
    if (curve->IsRational())
        for (int i = 0; i < count; ++i) {
            double* cv = curve->CV(i);
            const double w = cv[dim];
            if (!(w > 0.0)) {
                archive.ReportError("version 1 spline with a weight that is not positive");
                return {};
            }
            for (int k = 0; k < dim; ++k)
                cv[k] *= w;
        }
    return curve;
}

// A segment as the archive's curve records name it: two points of degree 1 are a line.
std::unique_ptr<ON_Curve> SegmentCurve(std::unique_ptr<ON_NurbsCurve> spline) {
    if (spline->Order() != 2 || spline->CVCount() != 2 || spline->IsRational())
        return spline;
    const int dim = spline->Dimension();
    ON_3dPoint a, b;
    double* pa = &a.x;
    double* pb = &b.x;
    for (int k = 0; k < dim; ++k) {
        pa[k] = spline->CV(0)[k];
        pb[k] = spline->CV(1)[k];
    }
    auto line = std::make_unique<ON_LineCurve>(a, b);
    line->m_t = spline->Domain();
    line->m_dim = dim;
    return line;
}

// The curve record: dimension and closed flag (a byte each), the segment count (16 bits), the box (two
// points of the curve's dimension), the segment chunks. Straight segments become lines unless `nurbs`.
std::unique_ptr<ON_Curve> ReadCurveStuff(ON_BinaryArchive& archive, bool nurbs = false) {
    uint8_t dim = 0, closed = 0;
    int16_t segments = 0;
    double box[6];
    if (!archive.ReadChar(&dim) || !archive.ReadChar(&closed) || !archive.ReadShort(&segments))
        return {};
    if (dim < 1 || dim > 3 || segments < 1) {
        archive.ReportError("version 1 curve without segments or with an invalid dimension");
        return {};
    }
    if (!archive.ReadDouble(size_t(2 * dim), box))
        return {};
    std::vector<std::unique_ptr<ON_Curve>> parts;
    for (int i = 0; i < segments; ++i) {
        if (!archive.BeginRead3dmChunk(TCODE_LEGACY_SPL))
            return {};
        std::unique_ptr<ON_NurbsCurve> spline;
        if (archive.BeginRead3dmChunk(TCODE_LEGACY_SPLSTUFF)) {
            spline = ReadSplineStuff(archive);
            if (!archive.EndRead3dmChunk())
                spline.reset();
        }
        if (!archive.EndRead3dmChunk() || !spline)
            return {};
        if (nurbs)
            parts.push_back(std::move(spline));
        else
            parts.push_back(SegmentCurve(std::move(spline)));
    }
    if (parts.size() == 1)
        return std::move(parts.front());
    auto poly = std::make_unique<ON_PolyCurve>();
    for (auto& part : parts)
        poly->Append(std::move(part));
    return poly;
}

// The inside of an object chunk: its attribute chunks and the geometry chunk `stuff`, read by `read`.
template <class Read>
bool ReadObjectChunks(ON_BinaryArchive& archive, uint32_t stuff, ON_3dmObjectAttributes& attributes,
                      const Read& read) {
    while (archive.RemainingInChunk() >= 8) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!archive.BeginRead3dmChunk(&typecode, &value))
            return false;
        ReadAttributeChunk(typecode, value, attributes);
        const bool read_well = typecode != stuff || read();
        if (!archive.EndRead3dmChunk() || !read_well)
            return false;
    }
    return true;
}

// A layer: its name (a length and that many bytes), its colour and its state (0 shown, 1 hidden, 2 locked).
std::shared_ptr<ON_Layer> ReadLayer(ON_BinaryArchive& archive) {
    auto layer = std::make_shared<ON_Layer>();
    while (archive.RemainingInChunk() >= 8) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!archive.BeginRead3dmChunk(&typecode, &value))
            return {};
        bool read = true;
        if (typecode == TCODE_LAYERNAME) {
            int32_t length = 0;
            read = archive.ReadInt(&length);
            if (read && length >= 0 && uint64_t(length) <= archive.RemainingInChunk()) {
                std::string name(size_t(length), '\0');
                read = archive.ReadByte(name.size(), name.data());
                layer->m_name = platform::FromUtf8(name.substr(0, name.find('\0')));
            }
        } else if (typecode == TCODE_RGB) {
            layer->m_color =
                ON_Color::FromRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
        } else if (typecode == TCODE_LAYERSTATE) {
            layer->m_bVisible = value != 1;
            layer->m_bLocked = value == 2;
        }
        if (!archive.EndRead3dmChunk() || !read)
            return {};
    }
    return layer;
}

// A curve chunk of a trim or an edge: the curve record inside it.
std::unique_ptr<ON_Curve> ReadCurveChunk(ON_BinaryArchive& archive) {
    if (!archive.BeginRead3dmChunk(TCODE_LEGACY_CRV))
        return {};
    std::unique_ptr<ON_Curve> curve;
    if (archive.BeginRead3dmChunk(TCODE_LEGACY_CRVSTUFF)) {
        curve = ReadCurveStuff(archive, true);
        if (!archive.EndRead3dmChunk())
            curve.reset();
    }
    if (!archive.EndRead3dmChunk())
        curve.reset();
    return curve;
}

// The surface record: dimension, form, the two degrees (a byte each), the two span counts (16 bits each),
// the rational flags of both directions, the closed flags, two bytes of singular sides, the box; then the
// knots of both directions and the control points, v index fastest, each its coordinates with the weight
// after them when rational.
std::unique_ptr<ON_NurbsSurface> ReadSurfaceStuff(ON_BinaryArchive& archive) {
    uint8_t head[4] = {}, flags[6] = {};
    int16_t spans[2] = {};
    for (uint8_t& b : head)
        if (!archive.ReadChar(&b))
            return {};
    if (!archive.ReadShort(&spans[0]) || !archive.ReadShort(&spans[1]))
        return {};
    for (uint8_t& b : flags)
        if (!archive.ReadChar(&b))
            return {};
    const int dim = head[0], degree[2] = {head[2], head[3]};
    const int count[2] = {uint16_t(spans[0]) + degree[0], uint16_t(spans[1]) + degree[1]};
    if (dim != 3 || degree[0] < 1 || degree[0] > 31 || degree[1] < 1 || degree[1] > 31 || spans[0] == 0 ||
        spans[1] == 0) {
        archive.ReportError("version 1 surface with invalid dimension, degree or span count");
        return {};
    }
    double box[6];
    if (!archive.ReadDouble(6, box))
        return {};
    const bool rational = flags[0] != 0 || flags[1] != 0;
    auto surface =
        std::make_unique<ON_NurbsSurface>(dim, rational, degree[0] + 1, degree[1] + 1, count[0], count[1]);
    const uint64_t bytes =
        (uint64_t(surface->KnotCount(0)) + surface->KnotCount(1) + surface->m_cv.size()) * sizeof(double);
    if (bytes > archive.RemainingInChunk()) {
        archive.ReportError("version 1 surface longer than its chunk");
        return {};
    }
    for (int dir = 0; dir < 2; ++dir) {
        std::vector<double>& knots = surface->m_knot[dir];
        if (!archive.ReadDouble(knots.size(), knots.data()))
            return {};
        for (size_t i = 1; i < knots.size(); ++i)
            if (!(knots[i] >= knots[i - 1])) {
                archive.ReportError("version 1 surface with decreasing knots");
                return {};
            }
    }
    if (!archive.ReadDouble(surface->m_cv.size(), surface->m_cv.data()))
        return {};
    if (rational)
        for (size_t i = 0; i < surface->m_cv.size(); i += 4) {
            const double w = surface->m_cv[i + 3];
            if (!(w > 0.0)) {
                archive.ReportError("version 1 surface with a weight that is not positive");
                return {};
            }
            for (size_t k = 0; k < 3; ++k)
                surface->m_cv[i + k] *= w;
        }
    return surface;
}

// A trim as the first writers kept it: a flag byte (bit 0: the trim holds its edge's 3D curve; bit 1: its
// mate is a trim of the same face, a seam; bit 2: its mate is a trim of another face of the shell; none: a
// point of the surface), whether it runs against its edge, two words of no use here, the 3D and 2D
// tolerances, the 2D curve and, with bit 0, the 3D curve.
struct LegacyTrim {
    uint8_t flags = 0;
    bool reversed = false;
    std::unique_ptr<ON_Curve> c2, c3;
};

// A loop: its trim count, its kind, its 2D box and the trim chunks.
struct LegacyLoop {
    std::vector<LegacyTrim> trims;
};

// A face: whether its normal is opposite its surface's, the mates of its seam trims (by their order among
// them), the surface and the loops.
struct LegacyFace {
    bool flipped = false;
    std::vector<int> seamMates;
    std::unique_ptr<ON_NurbsSurface> surface;
    std::vector<LegacyLoop> loops;
};

constexpr uint8_t kTrimHasEdge = 1, kTrimSeam = 2, kTrimMated = 4;

// A mate table: a count and that many 16-bit indexes.
bool ReadMates(ON_BinaryArchive& archive, std::vector<int>& mates) {
    int32_t count = 0;
    if (!archive.ReadInt(&count))
        return false;
    if (count < 0 || uint64_t(count) * 2 > archive.RemainingInChunk()) {
        archive.ReportError("version 1 mate table longer than its chunk");
        return false;
    }
    mates.resize(size_t(count));
    for (int& mate : mates) {
        int16_t index = 0;
        if (!archive.ReadShort(&index))
            return false;
        mate = uint16_t(index);
    }
    return true;
}

bool ReadTrimStuff(ON_BinaryArchive& archive, LegacyTrim& trim) {
    int32_t reversed = 0, unused[2] = {};
    double tolerance[2] = {};
    if (!archive.ReadChar(&trim.flags) || !archive.ReadInt(&reversed) || !archive.ReadInt(&unused[0]) ||
        !archive.ReadInt(&unused[1]) || !archive.ReadDouble(2, tolerance))
        return false;
    trim.reversed = reversed != 0;
    trim.c2 = ReadCurveChunk(archive);
    if (!trim.c2 || trim.c2->Dimension() != 2) {
        archive.ReportError("version 1 trim without a 2D curve");
        return false;
    }
    if (trim.flags & kTrimHasEdge) {
        trim.c3 = ReadCurveChunk(archive);
        if (!trim.c3 || trim.c3->Dimension() != 3) {
            archive.ReportError("version 1 trim without its edge's 3D curve");
            return false;
        }
    }
    return true;
}

bool ReadLoopStuff(ON_BinaryArchive& archive, LegacyLoop& loop) {
    int32_t count = 0, kind = 0;
    double box[4];
    if (!archive.ReadInt(&count) || !archive.ReadInt(&kind) || !archive.ReadDouble(4, box))
        return false;
    if (count < 1 || uint64_t(count) * 16 > archive.RemainingInChunk()) {
        archive.ReportError("version 1 loop with an invalid trim count");
        return false;
    }
    loop.trims.resize(size_t(count));
    for (LegacyTrim& trim : loop.trims) {
        if (!archive.BeginRead3dmChunk(TCODE_LEGACY_TRM))
            return false;
        bool read = archive.BeginRead3dmChunk(TCODE_LEGACY_TRMSTUFF);
        if (read)
            read = ReadTrimStuff(archive, trim) && archive.EndRead3dmChunk();
        if (!archive.EndRead3dmChunk() || !read)
            return false;
    }
    return true;
}

// The face record: the flipped flag, two words of no use here, the box, the seam mates, the surface chunk
// and the loop chunks.
bool ReadFaceStuff(ON_BinaryArchive& archive, LegacyFace& face) {
    int32_t flipped = 0, unused[2] = {};
    double box[6];
    if (!archive.ReadInt(&flipped) || !archive.ReadInt(&unused[0]) || !archive.ReadInt(&unused[1]) ||
        !archive.ReadDouble(6, box) || !ReadMates(archive, face.seamMates))
        return false;
    face.flipped = flipped != 0;
    if (!archive.BeginRead3dmChunk(TCODE_LEGACY_SRF))
        return false;
    if (archive.BeginRead3dmChunk(TCODE_LEGACY_SRFSTUFF)) {
        face.surface = ReadSurfaceStuff(archive);
        if (!archive.EndRead3dmChunk())
            face.surface.reset();
    }
    if (!archive.EndRead3dmChunk() || !face.surface)
        return false;
    while (archive.RemainingInChunk() >= 8) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!archive.BeginRead3dmChunk(&typecode, &value))
            return false;
        bool read = true;
        if (typecode == TCODE_LEGACY_BND) {
            face.loops.emplace_back();
            read = archive.BeginRead3dmChunk(TCODE_LEGACY_BNDSTUFF);
            if (read)
                read = ReadLoopStuff(archive, face.loops.back()) && archive.EndRead3dmChunk();
        }
        if (!archive.EndRead3dmChunk() || !read)
            return false;
    }
    if (face.loops.empty()) {
        archive.ReportError("version 1 face without loops");
        return false;
    }
    return true;
}

// The shell record: a word of no use here, the face count, the box, the mates of the trims that meet
// another face (by their order among them over the whole shell), then the face chunks.
bool ReadShellStuff(ON_BinaryArchive& archive, std::vector<LegacyFace>& faces, std::vector<int>& mates) {
    int32_t unused = 0, count = 0;
    double box[6];
    if (!archive.ReadInt(&unused) || !archive.ReadInt(&count) || !archive.ReadDouble(6, box) ||
        !ReadMates(archive, mates))
        return false;
    if (count < 1 || uint64_t(count) * 16 > archive.RemainingInChunk()) {
        archive.ReportError("version 1 shell with an invalid face count");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!archive.BeginRead3dmChunk(TCODE_LEGACY_FAC))
            return false;
        bool read = false;
        while (archive.RemainingInChunk() >= 8) {
            uint32_t typecode = 0;
            int64_t value = 0;
            if (!archive.BeginRead3dmChunk(&typecode, &value))
                return false;
            bool ok = true;
            if (typecode == TCODE_LEGACY_FACSTUFF) {
                faces.emplace_back();
                ok = read = ReadFaceStuff(archive, faces.back());
            }
            if (!archive.EndRead3dmChunk() || !ok)
                return false;
        }
        if (!archive.EndRead3dmChunk() || !read)
            return false;
    }
    return true;
}

// The start or end point of an edge curve read above (a NURBS curve or a poly-curve of them).
bool CurveEnd(const ON_Curve& curve, bool end, ON_3dPoint& point) {
    if (const auto* poly = dynamic_cast<const ON_PolyCurve*>(&curve))
        return poly->Count() > 0 && CurveEnd(*poly->SegmentCurve(end ? poly->Count() - 1 : 0), end, point);
    const auto* nurbs = dynamic_cast<const ON_NurbsCurve*>(&curve);
    if (!nurbs || !nurbs->IsValid())
        return false;
    point = nurbs->PointAt(end ? nurbs->Domain().m_t[1] : nurbs->Domain().m_t[0]);
    return true;
}

// The Euclidean control points of a 2D trim curve (a NURBS curve or a poly-curve of them).
void TrimPoints(const ON_Curve& curve, std::vector<ON_3dPoint>& points) {
    if (const auto* poly = dynamic_cast<const ON_PolyCurve*>(&curve)) {
        for (int i = 0; i < poly->Count(); ++i)
            TrimPoints(*poly->SegmentCurve(i), points);
        return;
    }
    if (const auto* nurbs = dynamic_cast<const ON_NurbsCurve*>(&curve))
        for (int i = 0; i < nurbs->CVCount(); ++i) {
            const double* cv = nurbs->CV(i);
            const double w = nurbs->IsRational() ? cv[2] : 1.0;
            points.push_back({cv[0] / w, cv[1] / w, 0.0});
        }
}

// The trim's box in the surface's parameters and the side or iso-line it lies on; a point of the surface
// lies on the side nearest to it.
void SetTrimPlace(ON_BrepTrim& trim, const ON_Curve& c2, const ON_NurbsSurface& surface) {
    std::vector<ON_3dPoint> points;
    TrimPoints(c2, points);
    if (points.empty())
        return;
    ON_BoundingBox& box = trim.m_pbox;
    box.m_min = box.m_max = points.front();
    for (const ON_3dPoint& p : points) {
        box.m_min = {std::min(box.m_min.x, p.x), std::min(box.m_min.y, p.y), 0.0};
        box.m_max = {std::max(box.m_max.x, p.x), std::max(box.m_max.y, p.y), 0.0};
    }
    const ON_Interval du = surface.Domain(0), dv = surface.Domain(1);
    const double tu = 1e-12 * std::max(1.0, du.Length()), tv = 1e-12 * std::max(1.0, dv.Length());
    const double u = box.m_min.x, v = box.m_min.y;
    const bool singular = trim.m_type == ON_BrepTrimType_Type::Singular;
    if (box.m_max.x - u <= tu && !(singular && box.m_max.y - v <= tv))
        trim.m_iso = std::fabs(u - du.m_t[0]) <= tu   ? ON_SurfaceIso_Type::WIso
                     : std::fabs(u - du.m_t[1]) <= tu ? ON_SurfaceIso_Type::EIso
                                                      : ON_SurfaceIso_Type::XIso;
    else if (box.m_max.y - v <= tv)
        trim.m_iso = std::fabs(v - dv.m_t[0]) <= tv   ? ON_SurfaceIso_Type::SIso
                     : std::fabs(v - dv.m_t[1]) <= tv ? ON_SurfaceIso_Type::NIso
                                                      : ON_SurfaceIso_Type::YIso;
    if (singular && trim.m_iso != ON_SurfaceIso_Type::WIso && trim.m_iso != ON_SurfaceIso_Type::EIso &&
        trim.m_iso != ON_SurfaceIso_Type::SIso && trim.m_iso != ON_SurfaceIso_Type::NIso) {
        const double side[4] = {std::fabs(u - du.m_t[0]) / std::max(du.Length(), 1e-300),
                                std::fabs(u - du.m_t[1]) / std::max(du.Length(), 1e-300),
                                std::fabs(v - dv.m_t[0]) / std::max(dv.Length(), 1e-300),
                                std::fabs(v - dv.m_t[1]) / std::max(dv.Length(), 1e-300)};
        const ON_SurfaceIso_Type sides[4] = {ON_SurfaceIso_Type::WIso, ON_SurfaceIso_Type::EIso,
                                             ON_SurfaceIso_Type::SIso, ON_SurfaceIso_Type::NIso};
        trim.m_iso = sides[std::min_element(side, side + 4) - side];
    }
}

// Builds the B-rep of faces read above. Edges are the 3D curves the trims hold; a mated trim without one
// takes its mate's edge. Vertices follow from the loops: consecutive trims meet at one.
std::shared_ptr<ON_Brep> BuildLegacyBrep(std::vector<LegacyFace>& faces, const std::vector<int>& shellMates,
                                         std::string& why) {
    auto brep = std::make_shared<ON_Brep>();
    std::vector<uint8_t> flags;
    std::vector<int> shellOrder; // trims with a mate on another face, in shell order
    for (LegacyFace& lf : faces) {
        ON_BrepFace face;
        face.m_face_index = int(brep->m_F.size());
        face.m_si = int(brep->m_S.size());
        face.m_bRev = lf.flipped;
        brep->m_S.push_back(std::move(lf.surface));
        std::vector<int> seamOrder;
        for (LegacyLoop& ll : lf.loops) {
            ON_BrepLoop loop;
            loop.m_loop_index = int(brep->m_L.size());
            loop.m_fi = face.m_face_index;
            loop.m_type = face.m_li.empty() ? ON_BrepLoopType_Type::Outer : ON_BrepLoopType_Type::Inner;
            for (LegacyTrim& lt : ll.trims) {
                ON_BrepTrim trim;
                trim.m_trim_index = int(brep->m_T.size());
                trim.m_li = loop.m_loop_index;
                trim.m_c2i = int(brep->m_C2.size());
                trim.m_proxy_domain = lt.c2->Domain();
                trim.m_bRev3d = lt.reversed;
                trim.m_tolerance[0] = trim.m_tolerance[1] = 0.0;
                brep->m_C2.push_back(std::move(lt.c2));
                if (lt.c3) {
                    ON_BrepEdge edge;
                    edge.m_edge_index = int(brep->m_E.size());
                    edge.m_c3i = int(brep->m_C3.size());
                    edge.m_domain = edge.m_proxy_domain = lt.c3->Domain();
                    edge.m_tolerance = 0.0;
                    brep->m_C3.push_back(std::move(lt.c3));
                    trim.m_ei = edge.m_edge_index;
                    brep->m_E.push_back(edge);
                }
                if (lt.flags & kTrimSeam)
                    seamOrder.push_back(trim.m_trim_index);
                else if (lt.flags & kTrimMated)
                    shellOrder.push_back(trim.m_trim_index);
                flags.push_back(lt.flags);
                loop.m_ti.push_back(trim.m_trim_index);
                brep->m_T.push_back(trim);
            }
            face.m_li.push_back(loop.m_loop_index);
            brep->m_L.push_back(std::move(loop));
        }
        // Seam trims without a curve of their own take their mate's edge.
        for (size_t k = 0; k < seamOrder.size(); ++k) {
            ON_BrepTrim& trim = brep->m_T[size_t(seamOrder[k])];
            if (trim.m_ei >= 0)
                continue;
            if (k >= lf.seamMates.size() || size_t(lf.seamMates[k]) >= seamOrder.size()) {
                why = "a seam trim without its mate";
                return {};
            }
            trim.m_ei = brep->m_T[size_t(seamOrder[size_t(lf.seamMates[k])])].m_ei;
        }
        brep->m_F.push_back(std::move(face));
    }
    for (size_t k = 0; k < shellOrder.size(); ++k) {
        ON_BrepTrim& trim = brep->m_T[size_t(shellOrder[k])];
        if (trim.m_ei >= 0)
            continue;
        if (k >= shellMates.size() || size_t(shellMates[k]) >= shellOrder.size()) {
            why = "a trim without the mate on the neighbouring face";
            return {};
        }
        trim.m_ei = brep->m_T[size_t(shellOrder[size_t(shellMates[k])])].m_ei;
    }
    // Vertex slots: both ends of every edge, then one per trim at a point of the surface.
    const size_t edgeSlots = 2 * brep->m_E.size();
    std::vector<size_t> parent(edgeSlots + brep->m_T.size());
    std::iota(parent.begin(), parent.end(), size_t(0));
    auto find = [&](size_t a) {
        while (parent[a] != a)
            a = parent[a] = parent[parent[a]];
        return a;
    };
    auto slot = [&](const ON_BrepTrim& trim, bool end) {
        if (trim.m_ei < 0)
            return edgeSlots + size_t(trim.m_trim_index);
        return 2 * size_t(trim.m_ei) + (end != trim.m_bRev3d ? 1 : 0);
    };
    for (const ON_BrepTrim& trim : brep->m_T) {
        if (trim.m_ei < 0 && flags[size_t(trim.m_trim_index)] != 0) {
            why = "a trim whose edge is missing";
            return {};
        }
        if (trim.m_ei < 0)
            brep->m_T[size_t(trim.m_trim_index)].m_type = ON_BrepTrimType_Type::Singular;
    }
    for (const ON_BrepLoop& loop : brep->m_L)
        for (size_t k = 0; k < loop.m_ti.size(); ++k) {
            const ON_BrepTrim& a = brep->m_T[size_t(loop.m_ti[k])];
            const ON_BrepTrim& b = brep->m_T[size_t(loop.m_ti[(k + 1) % loop.m_ti.size()])];
            parent[find(slot(a, true))] = find(slot(b, false));
        }
    std::vector<int> vertexOf(parent.size(), -1);
    for (size_t e = 0; e < brep->m_E.size(); ++e)
        for (int end = 0; end < 2; ++end) {
            const size_t root = find(2 * e + size_t(end));
            if (vertexOf[root] < 0) {
                ON_BrepVertex vertex;
                vertex.m_vertex_index = int(brep->m_V.size());
                vertex.m_tolerance = 0.0;
                if (!CurveEnd(*brep->m_C3[size_t(brep->m_E[e].m_c3i)], end != 0, vertex.point)) {
                    why = "an edge curve that cannot be evaluated";
                    return {};
                }
                vertexOf[root] = vertex.m_vertex_index;
                brep->m_V.push_back(vertex);
            }
            ON_BrepEdge& edge = brep->m_E[e];
            edge.m_vi[end] = vertexOf[root];
            if (end == 0 || edge.m_vi[0] != edge.m_vi[1])
                brep->m_V[size_t(vertexOf[root])].m_ei.push_back(edge.m_edge_index);
        }
    for (ON_BrepTrim& trim : brep->m_T) {
        for (int end = 0; end < 2; ++end) {
            const int v = vertexOf[find(slot(trim, end != 0))];
            if (v < 0) {
                why = "a loop made only of points of the surface";
                return {};
            }
            trim.m_vi[end] = v;
        }
        if (trim.m_ei >= 0)
            brep->m_E[size_t(trim.m_ei)].m_ti.push_back(trim.m_trim_index);
    }
    for (ON_BrepTrim& trim : brep->m_T) {
        if (trim.m_ei < 0)
            continue;
        const size_t uses = brep->m_E[size_t(trim.m_ei)].m_ti.size();
        const bool seam = flags[size_t(trim.m_trim_index)] & kTrimSeam;
        trim.m_type = uses < 2 ? ON_BrepTrimType_Type::Boundary
                      : seam   ? ON_BrepTrimType_Type::Seam
                               : ON_BrepTrimType_Type::Mated;
    }
    for (ON_BrepTrim& trim : brep->m_T) {
        const ON_BrepFace& face = brep->m_F[size_t(brep->m_L[size_t(trim.m_li)].m_fi)];
        SetTrimPlace(trim, *brep->m_C2[size_t(trim.m_c2i)],
                     static_cast<const ON_NurbsSurface&>(*brep->m_S[size_t(face.m_si)]));
    }
    std::string message;
    if (!brep->IsValidTopology(&message)) {
        why = message;
        return {};
    }
    return brep;
}

// An object this reader does not decode, entered under its kind; it can never be written back.
std::shared_ptr<ON_Object> Unread(ON_ObjectType_Type kind) {
    auto object = std::make_shared<ON_UnknownObject>();
    object->m_object_type = kind;
    object->m_source_chunk_length_size = 0;
    object->m_source_archive_version = 1;
    return object;
}

} // namespace

bool Read3dmV1Objects(ON_BinaryArchive& archive, ONX_Model& model, std::string* error) {
    auto fail = [&](const char* fallback) {
        if (error)
            *error = archive.HasError() ? archive.ErrorMessage() : fallback;
        return false;
    };
    while (!archive.AtEnd()) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!archive.BeginRead3dmChunk(&typecode, &value))
            return fail("damaged version 1 archive");
        if (typecode == TCODE_ENDOFFILE || typecode == TCODE_ENDOFFILE_GOO) {
            archive.EndRead3dmChunk();
            break;
        }
        ONX_ModelObject item;
        bool damaged = false;
        if (typecode == TCODE_LAYER) {
            std::shared_ptr<ON_Layer> layer = ReadLayer(archive);
            if (layer) {
                layer->m_layer_index = int(model.m_layer_table.size());
                model.m_layer_table.push_back(std::move(layer));
            } else {
                damaged = true;
            }
        } else if (typecode == TCODE_RH_POINT) {
            ON_3dPoint p;
            bool dot = false;
            if (!archive.ReadPoint(p))
                damaged = true;
            else
                damaged = !ReadObjectChunks(archive, TCODE_USER_STRING, item.m_attributes, [&] {
                    std::vector<uint8_t> bytes(static_cast<size_t>(archive.RemainingInChunk()));
                    if (!archive.ReadByte(bytes.size(), bytes.data()))
                        return false;
                    const std::string text(bytes.begin(), bytes.end());
                    dot = text.find(kDotName) != std::string::npos;
                    return true;
                });
            if (!damaged)
                item.m_object = dot ? Unread(ON_ObjectType_Type::TextDot) : std::make_shared<ON_Point>(p);
        } else if (typecode == TCODE_LEGACY_CRV) {
            std::unique_ptr<ON_Curve> curve;
            damaged = !ReadObjectChunks(archive, TCODE_LEGACY_CRVSTUFF, item.m_attributes, [&] {
                curve = ReadCurveStuff(archive);
                return curve != nullptr;
            });
            if (!damaged)
                item.m_object = std::move(curve);
        } else if (typecode == TCODE_LEGACY_FAC || typecode == TCODE_LEGACY_SHL) {
            const bool shell = typecode == TCODE_LEGACY_SHL;
            std::vector<LegacyFace> faces;
            std::vector<int> shellMates;
            damaged = !ReadObjectChunks(archive, shell ? TCODE_LEGACY_SHLSTUFF : TCODE_LEGACY_FACSTUFF,
                                        item.m_attributes, [&] {
                                            if (shell)
                                                return ReadShellStuff(archive, faces, shellMates);
                                            faces.emplace_back();
                                            return ReadFaceStuff(archive, faces.back());
                                        });
            std::string why;
            std::shared_ptr<ON_Brep> brep;
            if (!damaged && !faces.empty())
                brep = BuildLegacyBrep(faces, shellMates, why);
            if (brep)
                item.m_object = std::move(brep);
            else if (!damaged)
                // Read but not assembled: kept under its kind so that the user is told it was left out.
                item.m_object = Unread(ON_ObjectType_Type::Brep);
        }
        if (damaged) {
            if (archive.IsFatal())
                return fail("damaged version 1 archive");
            ++model.m_damaged_record_count;
        } else if (item.m_object) {
            model.m_object_table.push_back(std::move(item));
        }
        if (!archive.EndRead3dmChunk())
            return fail("damaged version 1 archive");
    }
    // Objects name layer 0 when the archive has no layer.
    if (model.m_layer_table.empty()) {
        auto layer = std::make_shared<ON_Layer>();
        layer->m_name = u"Default";
        model.m_layer_table.push_back(std::move(layer));
    }
    for (ONX_ModelObject& item : model.m_object_table)
        if (item.m_attributes.m_layer_index >= int(model.m_layer_table.size()))
            item.m_attributes.m_layer_index = 0;
    model.m_read_to_end = true;
    return true;
}
