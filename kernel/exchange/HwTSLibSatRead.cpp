/*
 * Translates a SAT file by rebuilding its topology in OpenCASCADE from the parsed records.
 * SatBuilder first gathers attributes and numbered subtype definitions, then works from each body
 * down through lumps, shells, faces, loops and coedges to edges and vertices, and hands the
 * assembled body to HwDeliverShape. Records name each other by index, so edges and vertices are
 * cached by index and shared between neighbouring faces, and chains of topology records are
 * followed with a set of visited indices so that a ring comes to an end. A part that cannot be
 * built is left out and the work goes on.
 */
#include "kernel/exchange/HwTSLibSatRead.h"

#include "kernel/exchange/HwSatFile.h"
#include "kernel/exchange/HwShapeDelivery.h"
#include "kernel/exchange/HwUnits.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <ShapeAnalysis.hxx>
#include <ShapeAnalysis_Curve.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Solid.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// The numbers are read in declarations of their own because C++ leaves the order of function
// arguments open, and x, y and z could otherwise change places. A failed read is not reported
// here; it shows in c.Failed().
gp_Pnt ReadPoint(HwSatCursor& c) {
    double x = c.Number(), y = c.Number(), z = c.Number();
    return gp_Pnt(x, y, z);
}

// Normalises the vector and hands its former length to pLength. Ellipses and cones store their
// radius that way: (0, 0, 5) gives the direction +Z and the length 5.
bool ReadDir(HwSatCursor& c, gp_Dir& rDir, double* pLength = nullptr) {
    double x = c.Number(), y = c.Number(), z = c.Number();
    double l = std::sqrt(x * x + y * y + z * z);
    if (pLength)
        *pLength = l;
    // Written as a negation so that NaN fails too. gp_Dir throws on a zero vector, so this must
    // come before it.
    if (!(l > 1e-300))
        return false;
    rDir = gp_Dir(x / l, y / l, z / l);
    return true;
}

// The multiplicities of ACIS knots as OpenCASCADE wants them: the end knots once more when the file
// leaves the extra end knot out.
bool FixEndMults(TColStd_Array1OfInteger& rMults, int nPoles, int degree) {
    int sum = 0;
    for (int i = rMults.Lower(); i <= rMults.Upper(); ++i)
        sum += rMults(i);
    if (sum == nPoles + degree + 1)
        return true;
    // OpenCASCADE needs the multiplicities to add up to poles + degree + 1. A cubic written with
    // end multiplicities 3 and 3 has 4 poles: 6 + 2 equals 8, so they become 4 and 4. The callers
    // take the pole count as sum - degree + 1, which always leads to this branch.
    if (sum + 2 == nPoles + degree + 1) {
        rMults(rMults.Lower()) += 1;
        rMults(rMults.Upper()) += 1;
        return true;
    }
    return false;
}

bool ReadKnots(HwSatCursor& c, int n, std::vector<double>& rKnots, std::vector<int>& rMults) {
    // The count comes from the file, so it is bounded before the loop starts filling the vectors.
    if (n < 2 || n > 1000000)
        return false;
    for (int i = 0; i < n; ++i) {
        rKnots.push_back(c.Number());
        rMults.push_back(static_cast<int>(c.Number()));
        // Knots must rise strictly, because a repeated knot is expressed by its multiplicity.
        if (c.Failed() || rMults.back() < 1 || (i > 0 && rKnots[i] <= rKnots[i - 1]))
            return false;
    }
    return true;
}

// A bs3 curve: "nubs|nurbs degree form nknots (knot mult)... points".
Handle(Geom_BSplineCurve) ReadBs3Curve(HwSatCursor& c) {
    bool rational = c.Word() == "nurbs";
    int degree = static_cast<int>(c.Number());
    std::string form = c.Word();
    // Surface data have their second degree where the form word stands here, so this test turns
    // them away and Curve can try the next block.
    if (form != "open" && form != "closed" && form != "periodic")
        return nullptr;
    int n = static_cast<int>(c.Number());
    std::vector<double> knots;
    std::vector<int> mults;
    if (c.Failed() || degree < 1 || degree > 25 || !ReadKnots(c, n, knots, mults))
        return nullptr;
    int sum = 0;
    for (int m : mults)
        sum += m;
    // The file does not give the number of poles; it follows from the knots. A cubic with
    // multiplicities 3, 1 and 3 has 7 - 3 + 1 = 5.
    int nPoles = sum - degree + 1;
    if (nPoles < 2)
        return nullptr;
    TColgp_Array1OfPnt poles(1, nPoles);
    TColStd_Array1OfReal weights(1, nPoles);
    for (int i = 1; i <= nPoles; ++i) {
        poles(i) = ReadPoint(c);
        weights(i) = rational ? c.Number() : 1.0;
        // OpenCASCADE refuses weights that are not positive, so the block is given up here instead
        // of throwing in the constructor.
        if (c.Failed() || weights(i) <= 0)
            return nullptr;
    }
    TColStd_Array1OfReal k(1, n);
    TColStd_Array1OfInteger m(1, n);
    for (int i = 1; i <= n; ++i)
        k(i) = knots[i - 1], m(i) = mults[i - 1];
    if (!FixEndMults(m, nPoles, degree))
        return nullptr;
    return rational ? new Geom_BSplineCurve(poles, weights, k, m, degree)
                    : new Geom_BSplineCurve(poles, k, m, degree);
}

// A bs3 surface: "nubs|nurbs udeg vdeg [rational] uform vform [singularities] nu nv uknots vknots points",
// points with u varying fastest.
Handle(Geom_BSplineSurface) ReadBs3Surface(HwSatCursor& c) {
    bool rational = c.Word() == "nurbs";
    int du = static_cast<int>(c.Number()), dv = static_cast<int>(c.Number());
    if (c.Failed() || du < 1 || dv < 1 || du > 25 || dv > 25)
        return nullptr;
    // Rational flag, the u and v forms (open, closed, periodic) and singularity words.
    std::vector<std::string> forms;
    // The optional words differ from file to file, so everything up to the first number is read
    // and only form words are kept: the first is for u, the second for v.
    while (!c.AtEnd() && !c.AtNumber()) {
        std::string word = c.Word();
        if (word == "open" || word == "closed" || word == "periodic")
            forms.push_back(word);
    }
    const bool uPeriodic = !forms.empty() && forms[0] == "periodic";
    const bool vPeriodic = forms.size() > 1 && forms[1] == "periodic";
    int nu = static_cast<int>(c.Number()), nv = static_cast<int>(c.Number());
    std::vector<double> ku, kv;
    std::vector<int> mu, mv;
    if (c.Failed() || !ReadKnots(c, nu, ku, mu) || !ReadKnots(c, nv, kv, mv))
        return nullptr;
    int su = 0, sv = 0;
    for (int m : mu)
        su += m;
    for (int m : mv)
        sv += m;
    int npu = su - du + 1, npv = sv - dv + 1;
    // Bounded before the arrays are allocated, since large multiplicities in a damaged file could
    // ask for any number of poles.
    if (npu < 2 || npv < 2 || static_cast<long>(npu) * npv > 10000000)
        return nullptr;
    TColgp_Array2OfPnt poles(1, npu, 1, npv);
    TColStd_Array2OfReal weights(1, npu, 1, npv);
    for (int j = 1; j <= npv; ++j)
        for (int i = 1; i <= npu; ++i) {
            poles(i, j) = ReadPoint(c);
            weights(i, j) = rational ? c.Number() : 1.0;
            if (c.Failed() || weights(i, j) <= 0)
                return nullptr;
        }
    TColStd_Array1OfReal aku(1, nu), akv(1, nv);
    TColStd_Array1OfInteger amu(1, nu), amv(1, nv);
    for (int i = 1; i <= nu; ++i)
        aku(i) = ku[i - 1], amu(i) = mu[i - 1];
    for (int i = 1; i <= nv; ++i)
        akv(i) = kv[i - 1], amv(i) = mv[i - 1];
    if (!FixEndMults(amu, npu, du) || !FixEndMults(amv, npv, dv))
        return nullptr;
    Handle(Geom_BSplineSurface) h = rational
                                        ? new Geom_BSplineSurface(poles, weights, aku, akv, amu, amv, du, dv)
                                        : new Geom_BSplineSurface(poles, aku, akv, amu, amv, du, dv);
    // A periodic direction is written clamped; made periodic again, faces on it may be bounded without a
    // seam edge, as the file has them.
    try {
        // SetUPeriodic throws on a surface that is not closed in u, hence the test. If OpenCASCADE
        // still refuses, the surface is returned without that change.
        if (uPeriodic && h->IsUClosed())
            h->SetUPeriodic();
        if (vPeriodic && h->IsVClosed())
            h->SetVPeriodic();
    } catch (const Standard_Failure&) {
    }
    return h;
}

// Holds the state of translating one file. The caches and the subtype list are keyed to the
// records of m_f and only grow, so an instance serves for one call of Build.
class SatBuilder {
public:
    SatBuilder(const HwSatFile& crFile, IwContext& crContext, HwAbstractMessageLogger* pLogger)
        : m_f(crFile), m_rContext(crContext), m_pLogger(pLogger) {
        // Ten times the file's own resolution but at least 1e-7: a value of 1e-6 gives 1e-5, while
        // 1e-9 gives 1e-7.
        m_dTol = std::max(crFile.m_dResabs * 10, 1e-7);
    }

    void Build(HwImportArrays& rArrays) {
        // Both collections must be complete before the first body: BuildBody looks up names and
        // colours in m_info, and a "ref N" may name any subtype of the file.
        CollectAttributes();
        CollectSubtypes();
        for (size_t i = 0; i < m_f.m_records.size(); ++i)
            if (m_f.m_records[i].m_sType == "body")
                BuildBody(static_cast<int>(i), rArrays);
        // The set holds each type once, so a thousand unknown surfaces give a single warning.
        for (const std::string& s : m_skipped)
            HwLog(m_pLogger, HW_MSG_WARNING, "SAT entities of type " + s + " were skipped");
    }

private:
    // Null for a negative index (how a record says "none"), one past the end, or a record without
    // a type. Callers can therefore pass a pointer straight from the file and test only the
    // result.
    const HwSatRecord* Rec(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= m_f.m_records.size() || m_f.m_records[i].m_sType.empty())
            return nullptr;
        return &m_f.m_records[i];
    }
    HwSatCursor Cursor(const HwSatRecord& r) const {
        return HwSatCursor(r, m_f.m_lVersion, r.IsOf("attrib"));
    }
    void Skipped(const std::string& crType) { m_skipped.insert(crType); }

    // Subtype definitions ("{" and a word other than "ref") in the order the file writes them; "ref N"
    // names the N-th.
    void CollectSubtypes() {
        for (size_t i = 0; i < m_f.m_records.size(); ++i) {
            const std::vector<std::string>& t = m_f.m_records[i].m_tokens;
            // The stored position is that of the word after the brace, so a search starting there
            // is already inside the subtype. LocateSplineData counts its braces from that point.
            for (size_t k = 0; k + 1 < t.size(); ++k)
                if (t[k] == "{" && t[k + 1] != "ref")
                    m_subtypes.emplace_back(static_cast<int>(i), k + 1);
        }
    }

    // The next B-spline data ("nubs" or "nurbs") from position pos of record r, following "ref N" to the
    // subtype it names.
    bool LocateSplineData(const HwSatRecord* r, size_t pos, const HwSatRecord*& rOut, size_t& rPos,
                          int depth) {
        // The depth limit ends references that lead round in a circle.
        if (!r || depth > 16)
            return false;
        const std::vector<std::string>& t = r->m_tokens;
        int nesting = 0;
        for (size_t k = pos; k < t.size(); ++k) {
            if (t[k] == "{")
                ++nesting;
            // The search in a referenced subtype starts behind its opening brace, so the closing
            // brace met at nesting 0 is its own. An inner "{" raises the count to 1 and its "}"
            // brings it back to 0 without stopping. At depth 0 the whole record is searched.
            if (t[k] == "}" && nesting-- == 0 && depth > 0)
                return false; // the end of the subtype a reference named: no data in it
            if (t[k] == "nubs" || t[k] == "nurbs") {
                rOut = r;
                rPos = k;
                return true;
            }
            if (t[k] == "ref" && k + 1 < t.size()) {
                char* end = nullptr;
                const long n = std::strtol(t[k + 1].c_str(), &end, 10);
                // The whole token must be a number within the list; "12a" leaves end on the "a"
                // and fails.
                if (!end || *end || n < 0 || static_cast<size_t>(n) >= m_subtypes.size())
                    return false;
                const auto& [record, start] = m_subtypes[static_cast<size_t>(n)];
                // The reference decides the result: tokens after it in this record are not
                // searched. On success rOut and rPos may point into another record, where the
                // caller resumes.
                return LocateSplineData(Rec(record), start, rOut, rPos, depth + 1);
            }
        }
        return false;
    }

    void CollectAttributes() {
        for (const HwSatRecord& r : m_f.m_records) {
            if (!r.IsOf("attrib"))
                continue;
            HwSatCursor c = Cursor(r);
            c.Pointer(); // next
            c.Pointer(); // previous
            int owner = c.Pointer();
            if (c.Failed() || owner < 0)
                continue;
            if (r.StartsWith("rgb_color")) {
                // Colour and name of one owner come from separate records in either order, so both
                // write into the same map entry.
                HwEntityInfo& info = m_info[owner];
                info.m_adColor[0] = c.Number(), info.m_adColor[1] = c.Number(),
                info.m_adColor[2] = c.Number();
                info.m_bHasColor = !c.Failed();
            } else if (r.m_sType.find("name_attrib-gen-attrib") != std::string::npos &&
                       r.StartsWith("string_attrib")) {
                std::vector<std::string> strings;
                // String tokens are marked by a leading "@". The last two are taken as title and
                // value, so "@ATTRIB_XACIS_NAME" followed by "@Bracket" names the owner Bracket.
                for (const std::string& t : r.m_tokens)
                    if (!t.empty() && t[0] == '@')
                        strings.push_back(t.substr(1));
                if (strings.size() >= 2 &&
                    (strings[strings.size() - 2] == "ATTRIB_XACIS_NAME" ||
                     strings[strings.size() - 2] == "name" || strings[strings.size() - 2] == "Name"))
                    m_info[owner].m_sName = strings.back();
            }
        }
    }

    // Makes a new curve on each call, with null for a missing, unreadable or unhandled record. An
    // unhandled type is noted for the closing warnings.
    Handle(Geom_Curve) Curve(int i) {
        const HwSatRecord* r = Rec(i);
        if (!r)
            return nullptr;
        HwSatCursor c = Cursor(*r);
        if (r->StartsWith("straight")) {
            gp_Pnt p = ReadPoint(c);
            gp_Dir d;
            if (!ReadDir(c, d) || c.Failed())
                return nullptr;
            return new Geom_Line(p, d);
        }
        if (r->StartsWith("ellipse")) {
            gp_Pnt center = ReadPoint(c);
            gp_Dir n, major;
            double radius = 0;
            if (!ReadDir(c, n) || !ReadDir(c, major, &radius))
                return nullptr;
            double ratio = c.Number();
            if (c.Failed() || !(ratio > 0))
                return nullptr;
            // The ratio is minor to major radius, and the length of the major vector is the major
            // radius. A ratio of 1 becomes a true circle rather than an ellipse with equal radii.
            if (std::fabs(ratio - 1) < 1e-12)
                return new Geom_Circle(gp_Ax2(center, n, major), radius);
            if (ratio < 1)
                return new Geom_Ellipse(gp_Ax2(center, n, major), radius, radius * ratio);
            // Minor radius larger: the other axis is the major one (parameters move by a quarter turn).
            gp_Dir other = n.Crossed(major);
            // Geom_Ellipse refuses a major radius below the minor one. A vector of length 5 with
            // ratio 2 gives radius 10 along n x major and 5 along major. The shifted parameters do
            // no harm because Edge finds its own by projection.
            return new Geom_Ellipse(gp_Ax2(center, n, other), radius * ratio, radius);
        }
        if (r->StartsWith("intcurve")) {
            bool reversed = c.Word() == "reversed";
            Handle(Geom_BSplineCurve) h;
            const HwSatRecord* at = r;
            size_t pos = c.Position();
            // A block found may hold surface data, which ReadBs3Curve turns away. Stepping pos
            // past its keyword then continues the search from there, in the referenced record if a
            // reference was followed. The number of tries is limited so that odd data cannot keep
            // the search going.
            for (int tries = 0; h.IsNull() && tries < 64 && LocateSplineData(at, pos, at, pos, 0);
                 ++tries, ++pos) {
                HwSatCursor data = Cursor(*at);
                data.SetPosition(pos);
                h = ReadBs3Curve(data);
            }
            if (h.IsNull()) {
                Skipped(r->m_sType + " (no spline data)");
                return nullptr;
            }
            // The curve was made just above and is shared with nothing yet, so it can be reversed
            // in place.
            if (reversed)
                h->Reverse();
            return h;
        }
        Skipped(r->m_sType);
        return nullptr;
    }

    // The candidate surfaces of a record (cones: both signs of the angle); the caller picks by the face's
    // vertices.
    std::vector<Handle(Geom_Surface)> Surfaces(int i, bool& rReversed) {
        rReversed = false;
        std::vector<Handle(Geom_Surface)> out;
        const HwSatRecord* r = Rec(i);
        if (!r)
            return out;
        HwSatCursor c = Cursor(*r);
        if (r->StartsWith("plane")) {
            gp_Pnt p = ReadPoint(c);
            gp_Dir n;
            if (ReadDir(c, n) && !c.Failed())
                out.push_back(new Geom_Plane(p, n));
        } else if (r->StartsWith("cone")) {
            gp_Pnt p = ReadPoint(c);
            gp_Dir n, major;
            double radius = 0;
            if (!ReadDir(c, n) || !ReadDir(c, major, &radius))
                return out;
            c.Number(); // ratio
            c.SkipInterval();
            double s = c.Number(), co = c.Number();
            if (c.Failed())
                return out;
            // The half angle's sine and cosine: a pair off the unit circle (a sine of 5) or a radius
            // that is no length makes a surface the face repair cannot work on.
            if (!std::isfinite(s) || !std::isfinite(co) || std::fabs(s) > 1 || std::fabs(co) > 1 ||
                std::fabs(s * s + co * co - 1) > 1e-6 || !std::isfinite(radius) || radius < 0) {
                Skipped(r->m_sType + " (its angle or radius is out of range)");
                return out;
            }
            gp_Ax3 ax(p, n, major);
            // Geom_ConicalSurface refuses an angle of zero, so a vanishing sine becomes a
            // cylinder.
            if (std::fabs(s) < 1e-12) {
                out.push_back(new Geom_CylindricalSurface(ax, radius));
            } else {
                // The size of the angle comes from the absolute values and its sign from the
                // product. A sine of -0.5 with a cosine of 0.866 gives 30 degrees, so the
                // candidates are -30 and then +30. The sign read from the file goes first because
                // Face keeps the first on a tie.
                double a = std::atan2(std::fabs(s), std::fabs(co));
                // At a right angle the cone would be flat, which Geom_ConicalSurface does not
                // accept, so no candidate is made.
                if (a < M_PI / 2 - 1e-9) {
                    out.push_back(new Geom_ConicalSurface(ax, s * co > 0 ? a : -a, radius));
                    out.push_back(new Geom_ConicalSurface(ax, s * co > 0 ? -a : a, radius));
                }
            }
        } else if (r->StartsWith("sphere")) {
            gp_Pnt p = ReadPoint(c);
            double radius = c.Number();
            gp_Dir ref(1, 0, 0), pole(0, 0, 1);
            // The axes may be absent from the record; the default axes then stand in. They fix
            // only where the poles and the seam lie, not the shape of the sphere.
            bool haveAxes = ReadDir(c, ref) && ReadDir(c, pole);
            if (c.Failed() && !haveAxes)
                ref = gp_Dir(1, 0, 0), pole = gp_Dir(0, 0, 1);
            if (std::fabs(radius) > 0) {
                // A negative radius means a sphere whose normals point inwards. OpenCASCADE wants
                // a positive one, so the sign is passed on through rReversed.
                rReversed = radius < 0;
                // gp_Ax3 keeps the reference direction only when it is given one square to the
                // pole; otherwise it chooses its own from the pole alone.
                gp_Ax3 ax = std::fabs(ref.Dot(pole)) < 1e-9 ? gp_Ax3(p, pole, ref) : gp_Ax3(p, pole);
                out.push_back(new Geom_SphericalSurface(ax, std::fabs(radius)));
            }
        } else if (r->StartsWith("torus")) {
            gp_Pnt p = ReadPoint(c);
            gp_Dir n;
            if (!ReadDir(c, n))
                return out;
            double major = c.Number(), minor = c.Number();
            if (!c.Failed() && major > 0 && minor != 0) {
                // As with the sphere, a negative minor radius turns the normals round and only its
                // size goes into the surface.
                rReversed = minor < 0;
                out.push_back(new Geom_ToroidalSurface(gp_Ax3(p, n), major, std::fabs(minor)));
            }
        } else if (r->StartsWith("spline")) {
            rReversed = c.Word() == "reversed";
            const HwSatRecord* at = r;
            size_t pos = c.Position();
            // The same search as for an intcurve. A curve's block has its form word where
            // ReadBs3Surface expects the second degree, so it fails there and the next block is
            // tried.
            for (int tries = 0; out.empty() && tries < 64 && LocateSplineData(at, pos, at, pos, 0);
                 ++tries, ++pos) {
                HwSatCursor data = Cursor(*at);
                data.SetPosition(pos);
                Handle(Geom_BSplineSurface) h = ReadBs3Surface(data);
                if (!h.IsNull())
                    out.push_back(h);
            }
            if (out.empty())
                Skipped(r->m_sType + " (no spline data)");
        } else {
            Skipped(r->m_sType);
        }
        return out;
    }

    TopoDS_Vertex Vertex(int i) {
        // All edges that meet at a record must get the same vertex object, because Edge tells
        // closed edges by IsSame and neighbouring edges join through it. A null vertex is
        // remembered too, so a bad record is not read again.
        auto it = m_vertices.find(i);
        if (it != m_vertices.end())
            return it->second;
        TopoDS_Vertex v;
        const HwSatRecord* r = Rec(i);
        if (r && r->IsOf("vertex")) {
            HwSatCursor c = Cursor(*r);
            c.Pointer(); // an edge
            const HwSatRecord* p = Rec(c.Pointer());
            if (p && p->m_sType == "point") {
                HwSatCursor pc = Cursor(*p);
                gp_Pnt pt = ReadPoint(pc);
                if (!pc.Failed())
                    BRep_Builder().MakeVertex(v, pt, m_dTol);
            }
        }
        m_vertices[i] = v;
        return v;
    }

    // The parameter of the point on the curve nearest to crPoint. The last argument keeps the
    // result from being snapped to the ends of the curve.
    double Parameter(const Handle(Geom_Curve) & h, const gp_Pnt& crPoint) {
        gp_Pnt proj;
        double t = 0;
        ShapeAnalysis_Curve().Project(h, crPoint, m_dTol, proj, t, false);
        return t;
    }

    // The edge in its curve's direction; rReversed: the file's edge runs against it.
    TopoDS_Edge Edge(int i, bool& rReversed) {
        rReversed = false;
        auto it = m_edges.find(i);
        if (it != m_edges.end()) {
            rReversed = it->second.second;
            return it->second.first;
        }
        TopoDS_Edge e;
        const HwSatRecord* r = Rec(i);
        if (r && r->IsOf("edge")) {
            HwSatCursor c = Cursor(*r);
            int v0 = c.Pointer();
            // Some records carry the parameter after each vertex pointer. It is read past and
            // dropped, because the curves built here need not be parameterised as in the file.
            if (c.AtNumber())
                c.Number();
            int v1 = c.Pointer();
            if (c.AtNumber())
                c.Number();
            c.Pointer(); // a coedge
            int curve = c.Pointer();
            rReversed = c.Word() == "reversed";
            TopoDS_Vertex a = Vertex(v0), b = Vertex(v1);
            Handle(Geom_Curve) h = c.Failed() ? Handle(Geom_Curve)() : Curve(curve);
            if (!h.IsNull() && !a.IsNull() && !b.IsNull()) {
                // An OpenCASCADE edge runs with rising parameter, so the vertices are put in the
                // order in which the curve meets them.
                TopoDS_Vertex first = rReversed ? b : a, last = rReversed ? a : b;
                double t0 = Parameter(h, BRep_Tool::Pnt(first)), t1 = Parameter(h, BRep_Tool::Pnt(last));
                if (h->IsPeriodic()) {
                    double period = h->Period();
                    // An arc across the start of a circle projects to a falling pair: 5 and 1
                    // become 5 and 7.28 by adding the period. An edge with a single vertex gets
                    // one whole period, so 0 and 0 become 0 and 6.28.
                    if (first.IsSame(last) || t1 <= t0 + 1e-12)
                        t1 = t1 <= t0 + 1e-12 ? t1 + period : t1;
                    if (first.IsSame(last))
                        t1 = t0 + period;
                } else if (first.IsSame(last)) {
                    // Projecting the single vertex twice gives one parameter, not a range, so a
                    // closed edge on a non-periodic curve takes the whole curve.
                    t0 = h->FirstParameter(), t1 = h->LastParameter();
                }
                // A range that does not rise, or is not finite, makes no edge; the null result is
                // cached like a good one.
                if (t1 > t0 && std::isfinite(t0) && std::isfinite(t1)) {
                    BRepBuilderAPI_MakeEdge make(h, first, last, t0, t1);
                    if (make.IsDone())
                        e = make.Edge();
                }
            }
        }
        // The direction is stored with the edge, since the second face to use it needs the flag as
        // well.
        m_edges[i] = {e, rReversed};
        return e;
    }

    TopoDS_Wire Loop(int first, int& rNext) {
        // Set before any return, so a bad record ends the caller's chain of loops.
        rNext = -1;
        TopoDS_Wire w;
        const HwSatRecord* r = Rec(first);
        if (!r || !r->IsOf("loop"))
            return w;
        HwSatCursor c = Cursor(*r);
        rNext = c.Pointer();
        int start = c.Pointer();
        BRep_Builder b;
        b.MakeWire(w);
        std::set<int> seen;
        // The coedges of a closed loop form a ring, so the usual end is coming back to the start,
        // where the insertion fails. A negative pointer ends an open chain.
        for (int ce = start; ce >= 0 && seen.insert(ce).second;) {
            const HwSatRecord* cr = Rec(ce);
            if (!cr || !cr->IsOf("coedge"))
                break;
            HwSatCursor cc = Cursor(*cr);
            int next = cc.Pointer();
            cc.Pointer(); // previous
            cc.Pointer(); // partner
            int edge = cc.Pointer();
            bool coReversed = cc.Word() == "reversed";
            bool edgeReversed = false;
            TopoDS_Edge e = Edge(edge, edgeReversed);
            // The edge object follows its curve, while the coedge's sense is relative to the
            // file's edge. Two reversals cancel: if both flags are set, the edge goes in forward.
            // An edge that could not be built is left out of the wire.
            if (!e.IsNull())
                b.Add(w, (edgeReversed != coReversed) ? e.Reversed() : TopoDS_Shape(e));
            ce = next;
        }
        return w;
    }

    // The largest distance of any vertex in the wires from the surface, by which Face picks
    // between the two cones. A vertex that cannot be projected counts as 1e300, so that such a
    // candidate loses.
    double Distance(const Handle(Geom_Surface) & h, const std::vector<TopoDS_Wire>& crWires) {
        double worst = 0;
        for (const TopoDS_Wire& w : crWires)
            for (TopExp_Explorer x(w, TopAbs_VERTEX); x.More(); x.Next()) {
                GeomAPI_ProjectPointOnSurf proj(BRep_Tool::Pnt(TopoDS::Vertex(x.Current())), h);
                worst = std::max(worst, proj.NbPoints() ? proj.LowerDistance() : 1e300);
            }
        return worst;
    }

    // A face of a sphere that lies within 80 degrees of its middle is built on the same sphere turned so
    // that the middle lies on its equator, far from the poles and the seam. On the sphere as read, a cap
    // around a pole needs the seam and the pole edge ShapeFix_Face adds on a trimmed surface, whose curves
    // sewing can break. Kept only when valid with its wires bounding it as read (no orientation fix); null
    // otherwise, with the curves this try left on the edges (shared with the neighbouring faces) taken off.
    TopoDS_Face FaceOnTurnedSphere(const Handle(Geom_Surface) & h, const std::vector<TopoDS_Wire>& crWires,
                                   bool bReversed) {
        Handle(Geom_SphericalSurface) hSphere = Handle(Geom_SphericalSurface)::DownCast(h);
        if (hSphere.IsNull() || crWires.empty())
            return TopoDS_Face();
        const gp_XYZ centre = hSphere->Location().XYZ();
        std::vector<gp_XYZ> directions;
        gp_XYZ sum(0, 0, 0);
        for (const TopoDS_Wire& w : crWires)
            for (TopExp_Explorer x(w, TopAbs_EDGE); x.More(); x.Next()) {
                double a, b;
                Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(x.Current()), a, b);
                if (c.IsNull())
                    continue;
                // Nine points along each edge are taken, not just its ends: a full circle has only
                // one vertex, which would say nothing of where the cap lies.
                for (int k = 0; k <= 8; ++k) {
                    gp_XYZ v = c->Value(a + (b - a) * k / 8).XYZ() - centre;
                    if (v.Modulus() > 0)
                        directions.push_back(v / v.Modulus()), sum += directions.back();
                }
            }
        // Directions that cancel out, as those round a full equator do, leave no middle to turn
        // towards.
        if (directions.empty() || sum.Modulus() < 1e-9)
            return TopoDS_Face();
        const gp_Dir middle(sum);
        // An edge 60 degrees from the middle has a product of 0.5 and passes; one at 85 degrees
        // has 0.087, below the limit of about 0.174, and the sphere stays as read.
        for (const gp_XYZ& v : directions)
            if (v.Dot(middle.XYZ()) < std::cos(80 * M_PI / 180))
                return TopoDS_Face();
        // The middle at u = pi on the equator: the seam (u = 0) is on the far side.
        const gp_Dir pole =
            middle.IsParallel(gp::DZ(), 0.5) ? middle.Crossed(gp::DX()) : middle.Crossed(gp::DZ());
        gp_Ax3 axes(hSphere->Location(), pole, middle.Reversed());
        // The handedness of the axes decides which way the sphere's normal points, so the turned
        // sphere takes over that of the one read.
        if (!hSphere->Position().Direct())
            axes.YReverse();
        TopoDS_Face f =
            FixedFace(new Geom_SphericalSurface(axes, hSphere->Radius()), crWires, bReversed, false);
        // Since orientation fixing is off, wires that enclose the other side of the sphere are not
        // turned but show up here. The caller then builds the face on the original sphere.
        if (BRepCheck_Analyzer(f).IsValid() && ShapeAnalysis::IsOuterBound(f))
            return f;
        TopLoc_Location L;
        // Curves on a surface are stored in the edge by surface and location, so both are taken
        // from the face just built. Updating with a null curve removes the entry for that pair.
        Handle(Geom_Surface) hOn = BRep_Tool::Surface(f, L);
        BRep_Builder b;
        for (const TopoDS_Wire& w : crWires)
            for (TopExp_Explorer x(w, TopAbs_EDGE); x.More(); x.Next()) {
                const TopoDS_Edge& E = TopoDS::Edge(x.Current());
                b.UpdateEdge(E, Handle(Geom2d_Curve)(), hOn, L, BRep_Tool::Tolerance(E));
            }
        return TopoDS_Face();
    }

    // A face of h bounded by the wires (reversed when bReversed), with the curves on it, seams and pole
    // edges ShapeFix_Face makes; bFixOrientation lets it turn wires that bound the wrong side.
    TopoDS_Face FixedFace(const Handle(Geom_Surface) & h, const std::vector<TopoDS_Wire>& crWires,
                          bool bReversed, bool bFixOrientation) const {
        BRep_Builder b;
        TopoDS_Face f;
        b.MakeFace(f, h, m_dTol);
        // Face reverses the finished face under the same flag, which turns its wires as well.
        // Reversing them beforehand cancels that, so in the end they run as in the file.
        for (const TopoDS_Wire& w : crWires)
            b.Add(f, bReversed ? w.Reversed() : TopoDS_Shape(w));
        ShapeFix_Face fix(f);
        fix.SetPrecision(m_dTol);
        if (!bFixOrientation)
            fix.FixOrientationMode() = 0;
        fix.Perform();
        return fix.Face();
    }

    TopoDS_Face Face(int i, int& rNext) {
        rNext = -1;
        const HwSatRecord* r = Rec(i);
        if (!r || !r->IsOf("face"))
            return TopoDS_Face();
        HwSatCursor c = Cursor(*r);
        // Read before anything else can fail, so that CollectFaces goes on to the next face when
        // this one cannot be built.
        rNext = c.Pointer();
        int loop = c.Pointer();
        c.Pointer(); // shell
        c.Pointer(); // subshell
        int surface = c.Pointer();
        bool faceReversed = c.Word() == "reversed";
        if (c.Failed())
            return TopoDS_Face();
        std::vector<TopoDS_Wire> wires;
        std::set<int> seen;
        for (int l = loop; l >= 0 && seen.insert(l).second;) {
            int next;
            TopoDS_Wire w = Loop(l, next);
            // A loop that yielded no edge bounds nothing and is dropped. If none is left, the face
            // is built below without boundaries.
            if (!w.IsNull() && TopExp_Explorer(w, TopAbs_EDGE).More())
                wires.push_back(w);
            l = next;
        }
        bool surfReversed = false;
        std::vector<Handle(Geom_Surface)> candidates = Surfaces(surface, surfReversed);
        if (candidates.empty())
            return TopoDS_Face();
        Handle(Geom_Surface) h = candidates[0];
        // Only a cone has two candidates. Its vertices lie on the cone opening the right way and
        // off the other one. A tie, or a face without wires, keeps the first.
        if (candidates.size() > 1 && !wires.empty()) {
            double best = 1e300;
            for (const auto& cand : candidates) {
                double d = Distance(cand, wires);
                if (d < best)
                    best = d, h = cand;
            }
        }
        TopoDS_Face f;
        // Without boundaries the face covers the whole surface, as for a full sphere or torus.
        if (wires.empty()) {
            BRepBuilderAPI_MakeFace make(h, m_dTol);
            if (!make.IsDone())
                return TopoDS_Face();
            f = make.Face();
        } else {
            // The turned sphere is tried first; for other surfaces, and for spheres it does not
            // suit, it gives null and the surface is used as read, with wrong wires turned if need
            // be.
            f = FaceOnTurnedSphere(h, wires, faceReversed != surfReversed);
            if (f.IsNull())
                f = FixedFace(h, wires, faceReversed != surfReversed, true);
        }
        // The face's sense and the surface's sign cancel when both are set: a sphere of radius -2
        // on a reversed face has its outward normal after all and stays forward.
        if (faceReversed != surfReversed)
            f.Reverse();
        return f;
    }

    TopoDS_Shape Shell(int i, std::vector<TopoDS_Edge>& rWireEdges) {
        const HwSatRecord* r = Rec(i);
        if (!r || !r->IsOf("shell"))
            return TopoDS_Shape();
        HwSatCursor c = Cursor(*r);
        c.Pointer(); // next
        int subshell = c.Pointer();
        int face = c.Pointer();
        int wire = c.Pointer();
        std::vector<TopoDS_Face> faces;
        CollectFaces(face, faces);
        CollectSubshellFaces(subshell, faces, 0);
        // Done before the test for faces, because a shell may consist of wires alone. Their edges
        // go straight to the body through rWireEdges.
        CollectWire(wire, rWireEdges);
        if (faces.empty())
            return TopoDS_Shape();
        // A single face needs no sewing and is returned bare, so Lump also has to look for faces
        // outside a shell.
        if (faces.size() == 1)
            return faces[0];
        // Each face was built by itself, and sewing joins them along their common edges. The
        // tolerance is ten times that of the faces: with 1e-5 there, gaps of up to 1e-4 close.
        BRepBuilderAPI_Sewing sew(m_dTol * 10);
        for (const TopoDS_Face& f : faces)
            sew.Add(f);
        sew.Perform();
        return sew.SewedShape();
    }

    void CollectFaces(int face, std::vector<TopoDS_Face>& rFaces) {
        std::set<int> seen;
        for (int f = face; f >= 0 && seen.insert(f).second;) {
            // Face sets next before it does anything else, so a record that is no face ends the
            // chain.
            int next;
            TopoDS_Face tf = Face(f, next);
            if (!tf.IsNull())
                rFaces.push_back(tf);
            else if (const HwSatRecord* r = Rec(f))
                HwLog(m_pLogger, HW_MSG_WARNING,
                      "a SAT face (record " + std::to_string(f) + ", " + r->m_sType +
                          ") could not be built and was skipped");
            f = next;
        }
    }

    void CollectSubshellFaces(int subshell, std::vector<TopoDS_Face>& rFaces, int depth) {
        std::set<int> seen;
        // The visited set covers only the siblings of one level, so the depth limit is what stops
        // a child that leads back to its parent.
        for (int s = subshell; s >= 0 && depth < 64 && seen.insert(s).second;) {
            const HwSatRecord* r = Rec(s);
            if (!r || !r->IsOf("subshell"))
                return;
            HwSatCursor c = Cursor(*r);
            c.Pointer(); // parent
            int sibling = c.Pointer();
            int child = c.Pointer();
            int face = c.Pointer();
            CollectFaces(face, rFaces);
            CollectSubshellFaces(child, rFaces, depth + 1);
            s = sibling;
        }
    }

    void CollectWire(int wire, std::vector<TopoDS_Edge>& rEdges) {
        std::set<int> seen;
        for (int w = wire; w >= 0 && seen.insert(w).second;) {
            const HwSatRecord* r = Rec(w);
            if (!r || !r->IsOf("wire"))
                return;
            HwSatCursor c = Cursor(*r);
            int next = c.Pointer();
            int start = c.Pointer();
            std::set<int> seenCoedges;
            for (int ce = start; ce >= 0 && seenCoedges.insert(ce).second;) {
                const HwSatRecord* cr = Rec(ce);
                if (!cr || !cr->IsOf("coedge"))
                    break;
                HwSatCursor cc = Cursor(*cr);
                int nextCoedge = cc.Pointer();
                cc.Pointer();
                cc.Pointer();
                // The file's direction is not used for a free edge; it is delivered the way its
                // curve runs.
                bool reversed;
                TopoDS_Edge e = Edge(cc.Pointer(), reversed);
                // One edge may be reached from several wires, of a shell and of the body, and is
                // kept only the first time. The raw pointers stay distinct because m_edges holds
                // on to every edge made.
                if (!e.IsNull() && m_wireEdges.insert(e.TShape().get()).second)
                    rEdges.push_back(e);
                ce = nextCoedge;
            }
            w = next;
        }
    }

    TopoDS_Shape Lump(int i, std::vector<TopoDS_Edge>& rWireEdges) {
        const HwSatRecord* r = Rec(i);
        if (!r || !r->IsOf("lump"))
            return TopoDS_Shape();
        HwSatCursor c = Cursor(*r);
        c.Pointer(); // next
        int shell = c.Pointer();
        std::vector<TopoDS_Shape> shells;
        std::set<int> seen;
        for (int s = shell; s >= 0 && seen.insert(s).second;) {
            TopoDS_Shape sh = Shell(s, rWireEdges);
            if (!sh.IsNull())
                shells.push_back(sh);
            // Shell gives back only a shape, so the pointer to the next shell is read from the
            // record here. A shell that gave nothing does not stop the chain.
            const HwSatRecord* sr = Rec(s);
            if (!sr)
                break;
            HwSatCursor sc = Cursor(*sr);
            s = sc.Pointer();
        }
        // Closed shells make a solid.
        std::vector<TopoDS_Shell> closed;
        BRep_Builder b;
        TopoDS_Compound rest;
        b.MakeCompound(rest);
        bool hasRest = false;
        for (const TopoDS_Shape& sh : shells) {
            bool added = false;
            // Sewing may return a shell, a lone face or a compound of both, so the result is
            // searched for shells first and then for faces outside them.
            for (TopExp_Explorer x(sh, TopAbs_SHELL); x.More(); x.Next()) {
                TopoDS_Shell s = TopoDS::Shell(x.Current());
                // Only closed shells can bound a solid; open ones are passed on as they are and
                // become sheets.
                if (BRep_Tool::IsClosed(s))
                    closed.push_back(s), added = true;
                else
                    b.Add(rest, s), hasRest = true, added = true;
            }
            for (TopExp_Explorer x(sh, TopAbs_FACE, TopAbs_SHELL); x.More(); x.Next())
                b.Add(rest, x.Current()), hasRest = true, added = true;
            (void)added;
        }
        if (!closed.empty()) {
            // All closed shells of a lump go into one solid, so that an inner shell becomes a void
            // in it and not a body of its own.
            BRepBuilderAPI_MakeSolid make;
            for (const TopoDS_Shell& s : closed)
                make.Add(s);
            if (make.IsDone()) {
                ShapeFix_Solid fix(make.Solid());
                fix.Perform();
                // Shape() is taken rather than a solid, because the repair may split its input
                // into several.
                b.Add(rest, fix.Shape());
                hasRest = true;
            }
        }
        return hasRest ? TopoDS_Shape(rest) : TopoDS_Shape();
    }

    // Gives false, with rTrsf unchanged, when there is no usable transform; BuildBody then leaves
    // the body where it is.
    bool Transform(int i, gp_Trsf& rTrsf) {
        const HwSatRecord* r = Rec(i);
        if (!r || r->m_sType != "transform")
            return false;
        HwSatCursor c(*r, 0, true); // a transform has no history fields after its attribute pointer
        HwSatCursor full = Cursor(*r);
        (void)full;
        while (!c.AtEnd() && !c.AtNumber())
            c.Skip();
        // History numbers may precede the 12 values: take the last 13 numbers before the words.
        std::vector<double> values;
        while (c.AtNumber())
            values.push_back(c.Number());
        if (values.size() < 13)
            return false;
        // With 14 numbers in the record v starts at the second one, so a leading history number is
        // left out. Nine values of rotation are followed by three of translation and the scale.
        const double* v = values.data() + (values.size() - 13);
        // The file writes the images of the axes one after another, while gp_Mat takes its values
        // row by row. The first three numbers therefore become the first column: 0 1 0 sends X to
        // Y.
        gp_Mat m(v[0], v[3], v[6], v[1], v[4], v[7], v[2], v[5], v[8]);
        double scale = v[12];
        try {
            gp_Trsf rot;
            rot.SetValues(m(1, 1), m(1, 2), m(1, 3), 0, m(2, 1), m(2, 2), m(2, 3), 0, m(3, 1), m(3, 2),
                          m(3, 3), 0);
            gp_Trsf sc;
            if (std::fabs(scale - 1) > 1e-15)
                sc.SetScale(gp_Pnt(0, 0, 0), scale);
            gp_Trsf tr;
            tr.SetTranslation(gp_Vec(v[9], v[10], v[11]));
            // The product acts from right to left: rotate, scale, then move. The translation is
            // thus not scaled: with scale 2 and a shift of 10 along X, the point (1, 0, 0) goes to
            // (12, 0, 0).
            rTrsf = tr * sc * rot;
            return true;
        } catch (const Standard_Failure&) {
            HwLog(m_pLogger, HW_MSG_WARNING, "a SAT body transform is not a rotation and was ignored");
            return false;
        }
    }

    void BuildBody(int i, HwImportArrays& rArrays) {
        const HwSatRecord* r = Rec(i);
        HwSatCursor c = Cursor(*r);
        // Bodies of recent writers carry an integer before the lump pointer.
        while (!c.AtEnd() && !c.AtPointer() && c.AtNumber())
            c.Skip();
        int lump = c.Pointer();
        int wire = c.Pointer();
        int transform = c.Pointer();
        BRep_Builder b;
        TopoDS_Compound body;
        b.MakeCompound(body);
        std::vector<TopoDS_Edge> wireEdges;
        std::set<int> seen;
        for (int l = lump; l >= 0 && seen.insert(l).second;) {
            TopoDS_Shape s = Lump(l, wireEdges);
            if (!s.IsNull())
                b.Add(body, s);
            // The first pointer of a lump leads to the next one, and is followed even when this
            // lump gave no shape.
            const HwSatRecord* lr = Rec(l);
            if (!lr)
                break;
            HwSatCursor lc = Cursor(*lr);
            l = lc.Pointer();
        }
        CollectWire(wire, wireEdges);
        for (const TopoDS_Edge& e : wireEdges)
            b.Add(body, e);
        TopoDS_Shape shape = body;
        gp_Trsf trsf;
        // An identity is skipped to save the copy. The copying form is used so that edges and
        // vertices in the caches keep their untransformed geometry.
        if (Transform(transform, trsf) && trsf.Form() != gp_Identity)
            shape = BRepBuilderAPI_Transform(shape, trsf, true).Shape();
        HwEntityInfo info;
        auto it = m_info.find(i);
        if (it != m_info.end())
            info = it->second;
        if (!info.m_bHasColor) {
            // A body coloured face by face: the first face's colour.
            for (const auto& [owner, faceInfo] : m_info)
                if (faceInfo.m_bHasColor && Rec(owner) && Rec(owner)->IsOf("face")) {
                    info.m_bHasColor = true;
                    std::copy(faceInfo.m_adColor, faceInfo.m_adColor + 3, info.m_adColor);
                    break;
                }
        }
        // Built makes the exact form depend on a validity check, which shapes from OpenCASCADE's
        // own readers do not need.
        if (HwDeliverShape(m_rContext, shape, info, rArrays, m_pLogger, HwShapeSource::Built) == 0)
            HwLog(m_pLogger, HW_MSG_WARNING,
                  "a SAT body (record " + std::to_string(i) + ") gave no geometry");
    }

    // Held by reference, so the parsed file must outlive the builder.
    const HwSatFile& m_f;
    IwContext& m_rContext;
    HwAbstractMessageLogger* m_pLogger;
    double m_dTol;
    // Entity data by the index of the record that owns the attribute, whatever its type.
    std::map<int, HwEntityInfo> m_info;
    std::map<int, TopoDS_Vertex> m_vertices;
    // The flag is true when the file's edge runs against its curve, and so against the stored
    // edge.
    std::map<int, std::pair<TopoDS_Edge, bool>> m_edges;
    std::set<const TopoDS_TShape*> m_wireEdges;
    std::set<std::string> m_skipped;
    // Record index and token position of each definition; the place in the vector is the N of "ref
    // N", so the order must not change.
    std::vector<std::pair<int, size_t>> m_subtypes;
};

} // namespace

IwStatus HwTSLibSatRead(IwContext& crContext, const char* pszPath, HwAbstractMessageLogger* pLogger,
                        const HwImportOptions&, HwHeaderInfo& rHeader, IwTArray<IwPoint3d>& rPoints,
                        IwTArray<IwCurve*>& rCurves, IwTArray<IwSurface*>& rSurfaces,
                        IwTArray<IwBrep*>& rBreps, void*, void*) {
    if (!HwIsReadableFile(pszPath)) {
        HwLog(pLogger, HW_MSG_ERROR, std::string("cannot open the file ") + (pszPath ? pszPath : ""));
        return HW_ERR_FILE_NOT_FOUND;
    }
    HwImportBuffers buffers;
    HwImportArrays& arrays = buffers.arrays;
    HwHeaderInfo header;
    IwStatus status = HwRunGuarded(crContext, "SAT", pszPath, HwImportOptions(), arrays, header, pLogger,
                                   [&](HwAbstractMessageLogger* pLog) -> IwStatus {
                                       std::string text;
                                       {
                                           // Binary mode hands the parser the bytes as they stand
                                           // in the file, without conversion of line ends.
                                           std::ifstream in(pszPath, std::ios::binary);
                                           std::ostringstream ss;
                                           ss << in.rdbuf();
                                           text = ss.str();
                                       }
                                       HwSatFile file;
                                       std::string error;
                                       if (!file.Parse(text, error)) {
                                           HwLog(pLog, HW_MSG_ERROR, "not a readable SAT file: " + error);
                                           return HW_ERR_BAD_FILE;
                                       }
                                       // Build has no status of its own: a file without usable
                                       // bodies still succeeds here, and Deliver then reports that
                                       // nothing was read.
                                       SatBuilder(file, crContext, pLog).Build(arrays);
                                       // The builder does not scale coordinates, so the header's
                                       // unit is what tells the caller their size.
                                       HwUnits eUnits = HwUnitsFromMillimeters(file.m_dUnitInMillimeters);
                                       header.SetUnits(eUnits);
                                       header.m_dUnitInMillimeters =
                                           file.m_dUnitInMillimeters > 0 ? file.m_dUnitInMillimeters : 0;
                                       header.m_dTolerance = file.m_dResabs;
                                       header.m_sOriginatingSystem = file.m_sProduct;
                                       header.m_sDate = file.m_sDate;
                                       header.m_lVersion = file.m_lVersion;
                                       return IW_SUCCESS;
                                   });
    if (status != IW_SUCCESS)
        return status;
    // Reached only after success, so a failed translation leaves the caller's header alone.
    rHeader = header;
    HwImportArrays out{rPoints, rCurves, rSurfaces, rBreps};
    return buffers.Deliver(out, pLogger);
}
