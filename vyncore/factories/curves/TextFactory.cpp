/*
 * Turns a string into geometry in a given frame: outline curves, planar faces, extruded solids, or
 * a wireframe preview of the solids. ProcessObjects reads the inputs, opens the font and measures
 * a capital M to get the scale. It then walks the text one code point at a time: AddGlyphOutline
 * fetches the glyph and moves the pen, and ParseGlyphOutline builds one curve object for each
 * contour. The contours of a glyph are either output directly or joined into loops that become
 * faces or solids. The pen is the only state carried from one glyph to the next.
 */
#include "factories/curves/TextFactory.h"

#include <cmath>
#include <limits>
#include <list>
#include <memory>

#include "core/KernelContext.h"
#include "factories/curves/FontOutlineSource.h"
#include "factories/solids/ExtrudeFactory.h"
#include "factories/solids/PlanarFaceBuilders.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveSegment.h"
#include "geometry/List.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// ProcessObjects reads these inputs by position, so the order here and the index numbers there
// must change together.
constexpr InputDescriptor kTextInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base point"},
    {FactoryInput_String, u"Text"},
    {FactoryInput_String, u"Font"},
    {FactoryInput_Bool, u"Bold"},
    {FactoryInput_Bool, u"Italic"},
    {FactoryInput_String, u"Type"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Double, u"Extrusion"},
    {FactoryInput_Bool, u"PreviewMode"},
};

// Font face names are cut as the platform's font records hold them.
constexpr std::size_t kMaxFaceNameLength = 31;
// Outline points closer than this (font units) count as one.
constexpr double kOutlinePointTolerance = 0.01;

HRESULT GetFonts(GeometryFactoryBase*, Variant*, std::uint32_t, Variant* result) {
    if (!result)
        return E_POINTER;
    *result = Variant();
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    for (const platform::WString& name : ListScalableFontFamilies())
        list->add(Variant::String(name));
    *result = Variant::Dispatch(list.Get());
    return S_OK;
}

const FactoryPropertyEntry kTextMembersEntries[] = {
    {u"getFonts", nullptr, &GetFonts},
};
const FactoryPropertyTable kTextMembers = MakePropertyTable(kTextMembersEntries);

// SolidWireframe cannot be asked for by name; it replaces Solids in preview mode.
enum class TextOutput { Curves, Surfaces, Solids, SolidWireframe };

bool Near(const GlyphOutlinePoint& a, const GlyphOutlinePoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y) <= kOutlinePointTolerance;
}

Point3d Apply(const GlyphTransform& transform, const GlyphOutlinePoint& p) {
    return transform.Apply(p.x, p.y);
}

// The kernel curves of one contour, in order.
void BuildContourCurves(const GlyphOutlineContour& contour, const GlyphTransform& transform,
                        std::vector<IwBSplineCurve*>& out) {
    // A copy, because closing the contour moves its last point or adds a record.
    std::vector<GlyphOutlineRecord> records = contour.records;
    // Close the polygon on its start.
    GlyphOutlinePoint* last = nullptr;
    // Searches backwards past records without points to find where the outline really ends.
    for (auto it = records.rbegin(); it != records.rend() && !last; ++it)
        if (!it->points.empty())
            last = &it->points.back();
    // With the start at (0,0), an end at (0.005,0) is moved exactly onto it, while an end at (5,0)
    // gets a closing line. A contour without points gets a line to its own start, which is then
    // skipped as too short.
    if (last && Near(*last, contour.start))
        *last = contour.start;
    else
        records.push_back({GlyphOutline_Line, {contour.start}});

    GlyphOutlinePoint current = contour.start;
    for (const GlyphOutlineRecord& record : records) {
        switch (record.type) {
        case GlyphOutline_Line:
            for (const GlyphOutlinePoint& p : record.points) {
                // Skipping leaves current where it was, so the next line starts at the last point
                // kept and no gap opens.
                if (Near(p, current))
                    continue;
                if (IwBSplineCurve* line =
                        CreateLineSegmentCurve(Apply(transform, current), Apply(transform, p), 3))
                    out.push_back(line);
                current = p;
            }
            break;
        case GlyphOutline_QSpline: {
            if (record.points.size() < 2)
                break;
            // The whole record becomes one curve, with the current point and the record's points
            // as control points. Neighbours that nearly coincide are dropped first.
            std::vector<GlyphOutlinePoint> kept{current};
            for (const GlyphOutlinePoint& p : record.points)
                if (!Near(p, kept.back()))
                    kept.push_back(p);
            if (kept.size() > 1) {
                std::vector<Point3d> points;
                for (const GlyphOutlinePoint& p : kept)
                    points.push_back(Apply(transform, p));
                const int n = int(points.size());
                // The degree falls when few points remain: four or three points give degree 2, two
                // points give a straight line.
                if (IwBSplineCurve* curve = CurveFromControlPoints(points.data(), n, std::min(2, n - 1)))
                    out.push_back(curve);
            }
            current = record.points.back();
            break;
        }
        case GlyphOutline_Cubic:
            // Each group of three points makes one curve from the current point; a remainder of
            // one or two points is ignored, so seven points give two curves.
            for (std::size_t i = 0; i + 2 < record.points.size(); i += 3) {
                std::vector<GlyphOutlinePoint> kept{current};
                for (std::size_t k = i; k < i + 3; ++k)
                    if (!Near(record.points[k], kept.back()))
                        kept.push_back(record.points[k]);
                // Advanced before the length check, so that the next group starts in the right
                // place even when this one is too short to draw.
                current = record.points[i + 2];
                if (kept.size() < 2)
                    continue;
                std::vector<Point3d> points;
                for (const GlyphOutlinePoint& p : kept)
                    points.push_back(Apply(transform, p));
                const int n = int(points.size());
                if (IwBSplineCurve* curve = CurveFromControlPoints(points.data(), n, std::min(3, n - 1)))
                    out.push_back(curve);
            }
            break;
        default:
            break;
        }
    }
}

void AppendObject(GeomObjectBase* object, GeomObjectVector& created) {
    if (object)
        created.emplace_back(ToIVynGeomObject(object));
}

void DeleteCurves(IwTArray<IwCurve*>& curves) {
    for (std::size_t i = 0; i < curves.GetSize(); ++i)
        delete curves[i];
    // Emptied as well, so the array keeps no pointers to deleted curves.
    curves.RemoveAll();
}

} // namespace

void ParseGlyphOutline(const std::vector<GlyphOutlineContour>& outline, const GlyphTransform& transform,
                       std::vector<GlyphContour>* contours, double* top) {
    // The value is only ever raised, so the caller must start it low. It is measured on the raw
    // outline, before the transform, and includes the control points of splines.
    if (top) {
        for (const GlyphOutlineContour& contour : outline) {
            *top = std::max(*top, contour.start.y);
            for (const GlyphOutlineRecord& record : contour.records)
                for (const GlyphOutlinePoint& p : record.points)
                    *top = std::max(*top, p.y);
        }
    }
    if (!contours)
        return;
    for (const GlyphOutlineContour& contour : outline) {
        std::vector<IwBSplineCurve*> curves;
        BuildContourCurves(contour, transform, curves);
        if (curves.empty())
            continue;
        // Each line and spline stays a segment of its own, exactly as the font has it.
        Curve* curve = CreateCurveObjectFromVector(curves, nullptr, false, false);
        // Deletes the curves that the call above has left in the vector.
        for (IwBSplineCurve* left : curves)
            delete left;
        if (!curve)
            continue;
        GlyphContour made;
        made.startX = contour.start.x;
        made.startY = contour.start.y;
        for (const GlyphOutlineRecord& record : contour.records)
            made.recordTypes.push_back(record.type);
        made.curve = CComClassPtr<Curve>(curve);
        contours->push_back(std::move(made));
    }
}

void AddGlyphOutline(char32_t code, const FontOutlineSource& font, double scale, const ParamPlane& frame,
                     double& pen, std::vector<GlyphContour>& contours, double* top) {
    GlyphOutline outline;
    const bool found = font.GetGlyph(code, outline);
    if (found) {
        // The pen is passed on in the units of the font's advance; the scale travels beside it and
        // is not applied to the pen here.
        GlyphTransform transform{frame, scale, pen};
        ParseGlyphOutline(outline.contours, transform, top ? nullptr : &contours, top);
    }
    // The pen moves even when nothing is drawn, which is how a blank glyph leaves its space.
    pen += outline.advance;
}

TextFactory::TextFactory() {
    asyncAllowed = true;
}

void TextFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kTextInputs, table, count);
}

const FactoryPropertyTable* TextFactory::GetPropertyTable() const {
    return &kTextMembers;
}

void TextFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    platform::WString text, fontName;
    double height = 10;
    if (!GetCoordinateFrameInput(0, frame) || !GetStringInput(1, text) || !GetStringInput(2, fontName))
        return;
    GetDoubleInput(6, height);
    // Written as a negated comparison so that NaN is refused along with zero and negative heights.
    if (!(height > 1e-12))
        return;
    bool bold = false, italic = false, previewMode = false;
    GetBoolInput(3, bold);
    GetBoolInput(4, italic);
    GetBoolInput(8, previewMode);
    double extrusion = 1;
    GetDoubleInput(7, extrusion);
    platform::WString type;
    // Solids are the result for a missing type and for text other than the two names tested below.
    TextOutput output = TextOutput::Solids;
    if (GetStringInput(5, type)) {
        if (platform::EqualsNoCase(type, u"surfaces"))
            output = TextOutput::Surfaces;
        else if (platform::EqualsNoCase(type, u"curves"))
            output = TextOutput::Curves;
    }
    // Surfaces are previewed by their outlines, so only solids need the wireframe.
    if (previewMode)
        output = output == TextOutput::Solids ? TextOutput::SolidWireframe : TextOutput::Curves;

    if (fontName.size() > kMaxFaceNameLength)
        fontName.resize(kMaxFaceNameLength);
    std::unique_ptr<FontOutlineSource> font = FontOutlineSource::Open(fontName, bold, italic);
    if (!font)
        return;

    // The capital M sets the scale; fonts without a usable one fall back on the ascent, then the em.
    const double em = font->GetEmSquare();
    // The lowest double loses to the first coordinate seen, and if M has no outline it stays below
    // the 0.2 * em limit and triggers the fallback.
    double reference = std::numeric_limits<double>::lowest();
    {
        std::vector<GlyphContour> unused;
        // A separate pen, so measuring M does not shift the text.
        double pen = 0;
        AddGlyphOutline(U'M', *font, 1, frame, pen, unused, &reference);
    }
    if (reference < 0.2 * em)
        reference = font->GetAscent();
    if (reference < 0.2 * em)
        reference = em;
    // If M is 700 units tall and the height is 10, the scale is 10 / 700, about 0.0143.
    const double scale = height / reference;
    Point3d normal = frame.zAxis;
    normal.Normalize();
    // Keeps the sign of the extrusion, so the preview goes to the same side as the solid.
    const Point3d lift = normal * extrusion;

    double pen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A character such as U+1F600 takes two UTF-16 units; they are combined into one code and
        // the second is skipped. A lone surrogate is looked up as it stands.
        if (i + 1 < text.size() && IsSurrogatePair(text[i], text[i + 1])) {
            code = CombineSurrogatePair(text[i], text[i + 1]);
            ++i;
        }
        std::vector<GlyphContour> contours;
        AddGlyphOutline(code, *font, scale, frame, pen, contours, nullptr);
        if (contours.empty())
            continue;
        if (output == TextOutput::Curves || output == TextOutput::SolidWireframe) {
            for (const GlyphContour& contour : contours) {
                AppendObject(contour.curve.Get(), created);
                if (output != TextOutput::SolidWireframe)
                    continue;
                AppendObject(CreateTransformedCurveObject(contour.curve.Get(), Matrix4d::Translation(lift)),
                             created);
                // One upright at the start of each segment is enough, because the end of a segment
                // is the start of the next in a closed contour. A square of four segments gives
                // two outlines and four uprights.
                for (const auto& segment : contour.curve->GetSegments()) {
                    const Point3d start = segment->GetStartPoint();
                    AppendObject(CreateLineObject(start, start + lift), created);
                }
            }
            continue;
        }
        // These pointers are borrowed from contours, which must stay alive until the loops have
        // been used.
        std::vector<Curve*> curves;
        for (const GlyphContour& contour : contours)
            curves.push_back(contour.curve.Get());
        std::list<CurveChainGroup> groups;
        std::list<CurveChain> open;
        // Chains that do not close are collected in open and produce no output.
        JoinCurvesIntoLoops(curves, false, true, groups, open);
        for (const CurveChainGroup& group : groups) {
            if (output == TextOutput::Surfaces) {
                if (IwBrep* brep = PlanarFaceFromLoopGroup(group))
                    AppendObject(CreateBRepObject(brep, nullptr, nullptr, false), created);
                continue;
            }
            // Without thickness there is no solid, so the group is left out.
            if (std::abs(extrusion) < 1e-12)
                continue;
            IwTArray<IwCurve*> loopCurves;
            group.AddCurvesTo(loopCurves);
            // The inner chains go into the same array as the outer one, so a letter such as O is
            // extruded with its hole.
            for (const CurveChain& inner : group.innerChains)
                inner.AddCurvesTo(loopCurves);
            // The length is passed as a positive number and the sign goes into the direction: -3
            // becomes 3 along the reversed normal.
            const Point3d direction = extrusion < 0 ? normal * -1.0 : normal;
            AppendObject(ExtrudeCurvesLinear(loopCurves, direction, std::abs(extrusion), true, false, false),
                         created);
            DeleteCurves(loopCurves);
        }
    }
}
