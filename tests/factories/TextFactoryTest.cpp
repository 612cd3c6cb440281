// The text factory on DejaVu Sans: outlines against FreeType's own points (quadratic pieces exact), the M
// height, advances of blank and missing glyphs, surrogate pairs, the output kinds and the fonts list.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <limits>

#include "FactoryScene.h"
#include "SolidTestSupport.h"
#include "factories/curves/FontOutlineSource.h"
#include "factories/curves/TextFactory.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/List.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One piece of a reference outline, evaluated directly from its control points so that the
// comparison does not depend on the geometry code under test. The number of points selects the
// formula.
struct Bezier {
    std::vector<Point3d> points; // 2 (a line) or 3 (a quadratic)
    Point3d At(double t) const {
        if (points.size() == 2)
            return points[0] * (1 - t) + points[1] * t;
        return points[0] * ((1 - t) * (1 - t)) + points[1] * (2 * t * (1 - t)) + points[2] * (t * t);
    }
    // Finds the nearest of 65 evenly spaced samples, then narrows the interval between that
    // sample's neighbours by a ternary search. The sampling comes first because the distance along
    // a whole quadratic can have more than one minimum, which would mislead the search.
    double Distance(const Point3d& p) const {
        constexpr int kSeeds = 64;
        int best = 0;
        double bestDistance = std::numeric_limits<double>::max();
        for (int i = 0; i <= kSeeds; ++i)
            if (double d = PointDistance(At(double(i) / kSeeds), p); d < bestDistance)
                bestDistance = d, best = i;
        // The bracket is clamped to the piece: with best = 0 it is [0, 1/64], not an interval
        // starting below zero.
        double lo = std::max(0.0, (best - 1.0) / kSeeds), hi = std::min(1.0, (best + 1.0) / kSeeds);
        for (int k = 0; k < 100; ++k) {
            // Each round drops the third beyond the worse of the two probes. After 100 rounds the
            // width has shrunk by (2/3)^100, far below double precision.
            const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            if (PointDistance(At(a), p) < PointDistance(At(b), p))
                hi = b;
            else
                lo = a;
        }
        // Taking the smaller value means the refinement can never give a worse answer than the
        // sampling did.
        return std::min(bestDistance, PointDistance(At((lo + hi) / 2), p));
    }
};

// FreeType's own points of a glyph, unscaled: contours of on- and off-curve points, the implied on-curve
// midpoints made here, mapped as the factory maps them.
class ReferenceFont {
public:
    // The face is opened only if the library started, and m_open is set only when both steps
    // succeed. The constructor cannot report a failure itself, so SetUp asks IsOpen before a test
    // body uses the font.
    ReferenceFont() {
        if (FT_Init_FreeType(&m_library) == 0 && FT_New_Face(m_library, kDejaVuSans, 0, &m_face) == 0)
            m_open = true;
    }
    // The face goes first because FT_Done_FreeType also destroys the faces of its library, and
    // releasing the face afterwards would touch freed memory.
    ~ReferenceFont() {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    bool IsOpen() const { return m_open; }

    // Coordinates and advances stay in font units because scaling is switched off. A face has a
    // single glyph slot, so each load overwrites the previous glyph. A character absent from the
    // font's map still loads, as glyph 0.
    bool Load(char32_t code) {
        return FT_Load_Char(m_face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
    }
    double Advance(char32_t code) { return Load(code) ? double(m_face->glyph->advance.x) : 0; }
    int ContourCount(char32_t code) { return Load(code) ? m_face->glyph->outline.n_contours : 0; }
    // The highest point of the glyph, any kind.
    double Top(char32_t code) {
        // Off-curve points count too, and they can lie above the drawn curve. The result is the
        // drawn top only where the highest point is on the outline. If loading fails, the lowest
        // double comes back.
        double top = std::numeric_limits<double>::lowest();
        if (Load(code))
            for (int i = 0; i < m_face->glyph->outline.n_points; ++i)
                top = std::max(top, double(m_face->glyph->outline.points[i].y));
        return top;
    }
    // Turns each contour into lines and quadratics by walking its points once around. current is
    // the end of the last finished piece, and off holds a control point that still waits for its
    // end point while pending is set. The pieces of all contours go into one list, and a glyph
    // that fails to load gives an empty one.
    std::vector<Bezier> Pieces(char32_t code, double scale, const Point3d& origin) {
        std::vector<Bezier> pieces;
        if (!Load(code))
            return pieces;
        const FT_Outline& outline = m_face->glyph->outline;
        auto point = [&](int i) {
            return origin + Point3d(scale * outline.points[i].x, scale * outline.points[i].y, 0);
        };
        // Bit 0 of a FreeType tag marks a point lying on the curve.
        auto on = [&](int i) { return (outline.tags[i] & 1) != 0; };
        int first = 0;
        for (int c = 0; c < outline.n_contours; ++c) {
            // contours[c] is the index of the contour's last point, inclusive. With contours
            // ending at 3 and 7, the second has first = 4 and n = 7 - 4 + 1 = 4.
            const int n = outline.contours[c] - first + 1;
            auto at = [&](int k) { return first + k % n; };
            // Start on an on-curve point, or on the midpoint of the first two off-curve ones.
            int s = 0;
            while (s < n && !on(first + s))
                ++s;
            Point3d start;
            if (s < n) {
                start = point(first + s);
            } else {
                // With no on-curve point to start from, the implied midpoint of points 0 and 1 is
                // used. Setting s back to 0 makes the walk begin at point 1 and reach point 0
                // last, as the control point of the closing piece.
                start = MidPoint(point(first), point(at(1)));
                s = 0;
            }
            Point3d current = start;
            bool pending = false;
            Point3d off;
            // Ends the open piece at an on-curve point: a quadratic if a control point is waiting,
            // otherwise a line. A line of zero length is dropped, as when the last point coincides
            // with the start.
            auto close = [&](const Point3d& target) {
                if (pending)
                    pieces.push_back({{current, off, target}});
                else if (PointDistance(current, target) > 0)
                    pieces.push_back({{current, target}});
                current = target;
                pending = false;
            };
            for (int k = 1; k <= n; ++k) {
                // At k = n the walk is back at its first point. If that is the on-curve start, the
                // close after the loop deals with it; if every point is off the curve, it is still
                // unused as a control point and must be processed.
                if (k == n && on(first + s))
                    break;
                const int i = at(s + k);
                const Point3d p = point(i);
                if (on(i)) {
                    close(p);
                } else if (pending) {
                    // Two off-curve points in a row imply an on-curve point halfway between them.
                    // With controls (0, 2) and (2, 2), one quadratic ends at (1, 2) and the next
                    // starts there with (2, 2) as its control.
                    const Point3d mid = MidPoint(off, p);
                    pieces.push_back({{current, off, mid}});
                    current = mid;
                    off = p;
                } else {
                    pending = true;
                    off = p;
                }
            }
            close(start);
            first = outline.contours[c] + 1;
        }
        return pieces;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    bool m_open = false;
};

class TextFactoryTest : public FactoryTest {
protected:
    // The reference reads the font by path while the factory finds it by family name, so both
    // routes are checked. A skip here keeps the test body from running.
    void SetUp() override {
        FactoryTest::SetUp();
        if (!std::filesystem::exists(kDejaVuSans) || !FontOutlineSource::Open(u"DejaVu Sans", false, false))
            GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
        ASSERT_TRUE(m_reference.IsOpen());
    }

    // Builds a factory with valid inputs, which a test then overrides before updating: 0 the
    // frame, 1 the text, 2 the font family, 5 the output type and 6 the height. Inputs 7 and 8,
    // the extrusion depth and the preview flag, are left unset.
    ComPtr<TextFactory> MakeText(platform::WStringView text, platform::WStringView type,
                                 const Point3d& origin = {0, 0, 0}) {
        ComPtr<TextFactory> factory = MakeFactory<TextFactory>();
        // Computed here; the worker's run has its own test.
        factory->asyncAllowed = false;
        ParamPlane frame = MakeWorldFrame();
        frame.origin = origin;
        factory->SetCoordinateFrameInput(0, frame);
        factory->setInput(1, Variant::String(text));
        factory->setInput(2, Variant::String(u"DejaVu Sans"));
        factory->setInput(5, Variant::String(type));
        factory->SetDoubleInput(6, 10);
        return factory;
    }
    static std::vector<GeomObjectBase*> Made(GeometryFactoryBase* factory) {
        // An ASSERT cannot be used in a function that returns a value, so after a failed update
        // the list is still built from whatever objects the factory holds.
        EXPECT_EQ(factory->update(), S_OK);
        std::vector<GeomObjectBase*> out;
        for (const auto& object : factory->GetCreatedObjectVector())
            out.push_back(GetGeomObjectBaseOf(object.Get()));
        return out;
    }
    // Objects that report no box are passed over, so an empty list yields a default box.
    static BoundingBox3d BoxOf(const std::vector<GeomObjectBase*>& objects) {
        BoundingBox3d box;
        for (GeomObjectBase* object : objects) {
            BoundingBox3d one;
            if (object->GetBoundingBox(&one))
                box.AddBox(one);
        }
        return box;
    }
    // Drawing units per font unit, for the height of 10 that MakeText sets; a test that changes
    // input 6 cannot use it. If the M were 2000 units high, the scale would be 0.005.
    double Scale() { return 10 / m_reference.Top(U'M'); }

    ReferenceFont m_reference;
};

TEST_F(TextFactoryTest, OutlinesLieOnFreeTypesPointsBothWays) {
    const Point3d origin(3, -2, 1);
    for (char32_t code : {U'A', U'O', U'g', U's', U'&', U'@', U'8', U'e', U'%', U'Q'}) {
        SCOPED_TRACE(int(code));
        const std::u16string text(1, char16_t(code));
        ComPtr<TextFactory> factory = MakeText(text, u"curves", origin);
        const std::vector<GeomObjectBase*> made = Made(factory.Get());
        const std::vector<Bezier> pieces = m_reference.Pieces(code, Scale(), origin);
        // Without any pieces the first comparison below would loop over nothing and pass.
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(int(made.size()), m_reference.ContourCount(code));
        std::vector<Curve*> curves;
        for (GeomObjectBase* object : made) {
            ASSERT_NE(AsCurve(object), nullptr);
            curves.push_back(AsCurve(object));
            EXPECT_TRUE(curves.back()->IsClosed());
        }
        // Every reference point on a curve, and every curve point on a reference piece.
        double worst = 0;
        for (const Bezier& piece : pieces)
            for (int i = 0; i <= 16; ++i) {
                const Point3d p = piece.At(i / 16.0);
                // If no curve yields a closest parameter, best keeps its huge start value and the
                // limit below fails.
                double best = std::numeric_limits<double>::max();
                for (Curve* curve : curves) {
                    double t = 0;
                    if (curve->GetClosestParameter(p, t))
                        best = std::min(best, PointDistance(curve->EvaluatePoint(t), p));
                }
                worst = std::max(worst, best);
            }
        EXPECT_LT(worst, 1e-8);
        worst = 0;
        for (Curve* curve : curves) {
            const IwExtent1d domain = curve->GetDomain();
            for (int i = 0; i <= 400; ++i) {
                const Point3d p = curve->EvaluatePoint(domain.Evaluate(i / 400.0));
                double best = std::numeric_limits<double>::max();
                for (const Bezier& piece : pieces)
                    best = std::min(best, piece.Distance(p));
                worst = std::max(worst, best);
            }
        }
        EXPECT_LT(worst, 1e-8);
        // Quadratic pieces stay quadratic.
        for (Curve* curve : curves)
            for (const auto& segment : curve->GetSegments())
                EXPECT_LE(segment->GetIwCurve()->GetDegree(), 2);
    }
}

TEST_F(TextFactoryTest, TheCapitalMIsAsHighAsAskedAndSitsOnTheBaseline) {
    // Two heights show that the size follows input 6 and does not merely match the default set by
    // MakeText.
    for (double height : {10.0, 2.5}) {
        ComPtr<TextFactory> factory = MakeText(u"M", u"curves");
        factory->SetDoubleInput(6, height);
        const BoundingBox3d box = BoxOf(Made(factory.Get()));
        EXPECT_NEAR(box.max.y, height, 1e-9);
        EXPECT_NEAR(box.min.y, 0, 1e-9);
    }
}

TEST_F(TextFactoryTest, BlankAndMissingGlyphsAdvanceWithoutGeometry) {
    const BoundingBox3d one = BoxOf(Made(MakeText(u"I", u"curves").Get()));
    // U+0378 is unassigned: the font has no glyph for it.
    for (const char16_t* between : {u" ", u"\u0378"}) {
        const std::u16string text = std::u16string(u"I") + between + u"I";
        const std::vector<GeomObjectBase*> made = Made(MakeText(text, u"curves").Get());
        ASSERT_EQ(made.size(), 2u);
        BoundingBox3d second;
        made[1]->GetBoundingBox(&second);
        // Only the space is compared with FreeType's own advance. For the unassigned character the
        // advance comes from the font source, and the test asks only that it is positive.
        const double gap = between[0] == u' ' ? m_reference.Advance(U' ') : 0;
        const std::unique_ptr<FontOutlineSource> font = FontOutlineSource::Open(u"DejaVu Sans", false, false);
        GlyphOutline missing;
        font->GetGlyph(char32_t(between[0]), missing);
        EXPECT_GT(missing.advance, 0);
        if (between[0] == u' ') {
            EXPECT_EQ(missing.advance, gap);
        }
        // Both boxes belong to an I, so its left bearing cancels out and only advances remain.
        // With advances of 600 and 650 and a scale of 0.005, the shift would be 6.25.
        EXPECT_NEAR(second.min.x - one.min.x, Scale() * (m_reference.Advance(U'I') + missing.advance), 1e-9);
    }
}

TEST_F(TextFactoryTest, ASurrogatePairIsOneGlyph) {
    // The first character beyond the basic plane that the font draws.
    const std::unique_ptr<FontOutlineSource> font = FontOutlineSource::Open(u"DejaVu Sans", false, false);
    char32_t code = 0;
    // The loop stops at the first character that has contours; one that loads but is blank would
    // leave nothing to count.
    for (char32_t c = 0x10000; c < 0x20000 && !code; ++c) {
        GlyphOutline outline;
        if (font->GetGlyph(c, outline) && !outline.contours.empty())
            code = c;
    }
    if (!code)
        GTEST_SKIP() << "the font has no glyph beyond the basic plane";
    const char32_t v = code - 0x10000;
    // The offset above 0x10000 is split into two halves of ten bits. For U+1D538 it is 0xD538,
    // giving 0xD800 + 0x35 = 0xD835 and 0xDC00 + 0x138 = 0xDD38.
    const std::u16string pair{char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
    ASSERT_TRUE(IsSurrogatePair(pair[0], pair[1]));
    ASSERT_EQ(CombineSurrogatePair(pair[0], pair[1]), code);
    const std::vector<GeomObjectBase*> made = Made(MakeText(pair + u"I", u"curves").Get());
    // The extra one is the single contour of the I. It comes last in the list, so its box shows
    // how far the pair advanced.
    EXPECT_EQ(int(made.size()), m_reference.ContourCount(code) + 1);
    BoundingBox3d last;
    made.back()->GetBoundingBox(&last);
    const BoundingBox3d alone = BoxOf(Made(MakeText(u"I", u"curves").Get()));
    EXPECT_NEAR(last.min.x - alone.min.x, Scale() * m_reference.Advance(code), 1e-9);
}

TEST_F(TextFactoryTest, TypeChoosesSurfacesOrSolidsAndTheOHasAHole) {
    struct Case {
        const char16_t* type;
        bool solid;
    };
    // The two spellings of surfaces show that letter case does not matter, and wire shows that a
    // word other than the known types also leads to solids.
    for (const Case& c :
         {Case{u"Surfaces", false}, Case{u"SURFACES", false}, Case{u"wire", true}, Case{u"solids", true}}) {
        SCOPED_TRACE(platform::ToUtf8(c.type));
        const std::vector<GeomObjectBase*> made = Made(MakeText(u"O", c.type).Get());
        // The O has two contours but must be one object, with the inner contour cut out of the
        // outer instead of becoming a second piece.
        ASSERT_EQ(made.size(), 1u);
        BRep* brep = dynamic_cast<BRep*>(made[0]);
        ASSERT_NE(brep, nullptr);
        EXPECT_TRUE(IsValidShape(brep));
        if (c.solid) {
            EXPECT_TRUE(brep->IsManifoldSolid());
            // Input 7 is not set in this test, so the volume comes from the factory's default
            // depth.
            EXPECT_GT(VolumeOf(brep), 0);
        } else {
            ASSERT_EQ(brep->GetFaces().size(), 1u);
            EXPECT_TRUE(brep->GetFaces()[0]->IsPlanar());
        }
    }
    // "i" has two loops, each its own piece.
    EXPECT_EQ(Made(MakeText(u"i", u"surfaces").Get()).size(), 2u);
}

TEST_F(TextFactoryTest, PreviewOfSolidsIsAWireframeAndNoExtrusionMakesNoSolids) {
    ComPtr<TextFactory> factory = MakeText(u"l", u"solids");
    factory->SetDoubleInput(7, 2);
    factory->SetBoolInput(8, true);
    const std::vector<GeomObjectBase*> made = Made(factory.Get());
    // The preview lists the outline, its copy moved by the depth, and then one line per outline
    // segment. An outline of four segments therefore gives 2 + 4 = 6 curves. At least three are
    // required before the fixed indices are used.
    ASSERT_GE(made.size(), 3u);
    Curve* outline = AsCurve(made[0]);
    Curve* moved = AsCurve(made[1]);
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(moved, nullptr);
    const std::size_t k = outline->GetSegmentCount();
    ASSERT_EQ(made.size(), 2 + k);
    EXPECT_NEAR(PointDistance(moved->GetStartPoint(), outline->GetStartPoint() + Point3d(0, 0, 2)), 0, 1e-12);
    for (std::size_t i = 0; i < k; ++i) {
        Curve* line = AsCurve(made[2 + i]);
        ASSERT_NE(line, nullptr);
        // Line i rises from the start of segment i, so the order of the lines follows the order of
        // the segments.
        EXPECT_NEAR(PointDistance(line->GetStartPoint(), outline->GetSegment(i)->GetStartPoint()), 0, 1e-12);
        EXPECT_NEAR(PointDistance(line->GetEndPoint(), line->GetStartPoint() + Point3d(0, 0, 2)), 0, 1e-12);
    }
    // Surfaces preview as their outlines.
    ComPtr<TextFactory> surfaces = MakeText(u"l", u"surfaces");
    surfaces->SetBoolInput(8, true);
    const std::vector<GeomObjectBase*> outlines = Made(surfaces.Get());
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_NE(AsCurve(outlines[0]), nullptr);

    ComPtr<TextFactory> flat = MakeText(u"lo", u"solids");
    // Zero depth is not an error: Made still expects S_OK, and the list is simply empty.
    flat->SetDoubleInput(7, 0);
    EXPECT_TRUE(Made(flat.Get()).empty());
}

TEST_F(TextFactoryTest, TheFactoryProcessMakesTheSameText) {
    const std::vector<GeomObjectBase*> here = Made(MakeText(u"Ag", u"solids").Get());
    ComPtr<TextFactory> there = MakeText(u"Ag", u"solids");
    // Undoes the setting made by MakeText, so the update may be handed to the worker.
    there->asyncAllowed = true;
    ASSERT_EQ(there->update(), S_OK);
    // An S_OK from update does not mean that the result is there yet, so the objects are read only
    // after the wait has succeeded.
    ASSERT_TRUE(there->WaitForAsyncUpdate());
    std::vector<GeomObjectBase*> made;
    for (const auto& object : there->GetCreatedObjectVector())
        made.push_back(GetGeomObjectBaseOf(object.Get()));
    ASSERT_EQ(made.size(), here.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        BRep* a = dynamic_cast<BRep*>(here[i]);
        BRep* b = dynamic_cast<BRep*>(made[i]);
        ASSERT_TRUE(a && b);
        // The tolerance is relative to the volume, so it does not depend on the size of the
        // letters.
        EXPECT_NEAR(VolumeOf(a), VolumeOf(b), 1e-9 * VolumeOf(a));
    }
}

TEST_F(TextFactoryTest, MissingInputsOrAFontThatCannotBeOpenedMakeNothing) {
    // Each case spoils one input and leaves the others valid, so an empty result can be put down
    // to that input. Made also checks that the update itself still returns S_OK.
    ComPtr<TextFactory> unknown = MakeText(u"Abc", u"curves");
    unknown->setInput(2, Variant::String(u"No Such Font Family 7f3a"));
    EXPECT_TRUE(Made(unknown.Get()).empty());
    ComPtr<TextFactory> flat = MakeText(u"Abc", u"curves");
    flat->SetDoubleInput(6, 0);
    EXPECT_TRUE(Made(flat.Get()).empty());
    ComPtr<TextFactory> empty = MakeText(u"", u"curves");
    EXPECT_TRUE(Made(empty.Get()).empty());
    EXPECT_EQ(FontOutlineSource::OpenFile("/nonexistent/font.ttf"), nullptr);
    // A file that is not a font.
    EXPECT_EQ(FontOutlineSource::OpenFile("/etc/hostname"), nullptr);
}

TEST_F(TextFactoryTest, GetFontsListsEachScalableFamilyOnceInOrder) {
    ComPtr<TextFactory> factory = MakeFactory<TextFactory>();
    const FactoryPropertyTable* table = factory->GetPropertyTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 1u);
    EXPECT_EQ(platform::WString(table->entries[0].name), u"getFonts");
    // A null result pointer must be refused with E_POINTER, not written through.
    EXPECT_EQ(table->entries[0].method(factory.Get(), nullptr, 0, nullptr), E_POINTER);
    Variant result;
    ASSERT_EQ(table->entries[0].method(factory.Get(), nullptr, 0, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    auto* list = dynamic_cast<List*>(result.pdispVal);
    ASSERT_NE(list, nullptr);
    std::vector<platform::WString> names;
    for (const Variant& item : list->Items()) {
        ASSERT_EQ(item.vt, VT_BSTR);
        names.emplace_back(item.StringView());
    }
    // SetUp has already opened this family, so it must be in the list; this also rules out an
    // empty list, on which the order check would pass unnoticed.
    EXPECT_NE(std::find(names.begin(), names.end(), u"DejaVu Sans"), names.end());
    // The strict comparison covers both claims at once: neighbours out of order fail, and so do
    // two equal names.
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1], names[i]);
}

} // namespace
