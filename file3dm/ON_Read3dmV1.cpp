#include "file3dm/ON_Read3dmV1.h"

#include "file3dm/ONX_Model.h"
#include "file3dm/ON_Layer.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"

#include <cstring>
#include <string>

#include "platform/Text.h"

namespace {

constexpr uint32_t TCODE_LEGACY_GEOMETRY = 0x00010000u;
constexpr uint32_t TCODE_LEGACY_SHL = TCODE_LEGACY_GEOMETRY | 0x0003;
constexpr uint32_t TCODE_LEGACY_FAC = TCODE_LEGACY_GEOMETRY | 0x0004;
constexpr uint32_t TCODE_LEGACY_CRV = TCODE_LEGACY_GEOMETRY | 0x0008;
constexpr uint32_t TCODE_LEGACY_SPL = TCODE_LEGACY_GEOMETRY | 0x0009;
constexpr uint32_t TCODE_LEGACY_STUFF = 0x0100;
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
// two flag bytes, the box; from order 3 on a byte whose bits 0 and 1 tell that the start and the end are
// clamped, such an end's knot being stored once; then the knots and the control points (the coordinates
// with the weight after them).
std::unique_ptr<ON_NurbsCurve> ReadSplineStuff(ON_BinaryArchive& archive) {
    uint8_t dim = 0, rational = 0, order = 0, flags[2] = {};
    int16_t count = 0;
    double box[6];
    if (!archive.ReadChar(&dim) || !archive.ReadChar(&rational) || !archive.ReadChar(&order) ||
        !archive.ReadShort(&count) || !archive.ReadChar(&flags[0]) || !archive.ReadChar(&flags[1]) ||
        !archive.ReadDouble(6, box))
        return {};
    if (dim < 1 || dim > 3 || order < 2 || order > 32 || count < order) {
        archive.ReportError("version 1 spline with invalid dimension, order or control-point count");
        return {};
    }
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

// The curve record: a flag word (its upper 16 bits the segment count), the box, the segment chunks.
std::unique_ptr<ON_Curve> ReadCurveStuff(ON_BinaryArchive& archive) {
    uint8_t dim = 0, closed = 0;
    int16_t segments = 0;
    double box[6];
    if (!archive.ReadChar(&dim) || !archive.ReadChar(&closed) || !archive.ReadShort(&segments) ||
        !archive.ReadDouble(6, box))
        return {};
    if (segments < 1) {
        archive.ReportError("version 1 curve without segments");
        return {};
    }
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
            damaged = !ReadObjectChunks(archive, 0, item.m_attributes, [] { return true; });
            if (!damaged)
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
