/*
 * Builds a SAT text in memory from a list of export entities and writes it to disk as the last
 * step. SatWriter keeps record strings whose positions are the record numbers; a "$n" field points
 * at position n. AddBody goes top down from body to lump, shell, face, loop and coedge, reserving
 * the numbers of siblings before filling them so that they can name each other. Edges and vertices
 * go through maps, so neighbouring faces meet in one record. Coedge records stay blank until
 * Finish, which needs the uses of an edge from the whole export and so must follow the last
 * AddBody.
 */
#include "kernel/exchange/HwTSLibSatWrite.h"

#include "kernel/exchange/HwUnits.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The text of one record, field by field.
class SatRecordText {
public:
    // An attribute of -1 stands for none. SatRecordText("body", 1).Entity() gives "body $1 -1
    // $-1".
    explicit SatRecordText(const char* pszType, int iAttribute = -1) {
        m_s << pszType;
        Pointer(iAttribute);
        m_s << " -1";
    }
    // Entities other than attributes carry one more pointer after the history number.
    SatRecordText& Entity() { return Pointer(-1); }
    SatRecordText& Pointer(int i) {
        m_s << " $" << i;
        return *this;
    }
    // Seventeen significant digits let a double be read back unchanged. Infinity and NaN become 0,
    // and so does a magnitude below 1e-300, which also turns -0 into 0. Whole numbers come out
    // without a decimal point, so counts and multiplicities can go through here too: Number(3)
    // adds " 3". The longest result, with sign, point and three-digit exponent, takes 25
    // characters and fits the buffer.
    SatRecordText& Number(double d) {
        if (!std::isfinite(d))
            d = 0;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " %.17g", std::fabs(d) < 1e-300 ? 0.0 : d);
        m_s << buffer;
        return *this;
    }
    SatRecordText& Xyz(const gp_XYZ& crXyz) { return Number(crXyz.X()).Number(crXyz.Y()).Number(crXyz.Z()); }
    SatRecordText& Word(const char* psz) {
        m_s << ' ' << psz;
        return *this;
    }
    // The length goes before the text, so blanks or a "#" inside it do not end the field:
    // "unknown" becomes " @7 unknown". It counts bytes, so a two-byte UTF-8 letter counts twice.
    SatRecordText& String(const std::string& cr) {
        m_s << " @" << cr.size() << ' ' << cr;
        return *this;
    }
    std::string Text() const { return m_s.str() + " #"; }

private:
    std::ostringstream m_s;
};

// Knots as the format has them: clamped, with the ends' multiplicity one less than the degree plus one.
void WriteKnots(SatRecordText& r, const TColStd_Array1OfReal& crKnots,
                const TColStd_Array1OfInteger& crMults) {
    // A cubic with knots 0, 0.5, 1 and multiplicities 4, 1, 4 is written as "0 3 0.5 1 1 3". Inner
    // knots keep their count. The callers clamp the spline first; otherwise the end counts would
    // not equal the degree.
    for (int i = crKnots.Lower(); i <= crKnots.Upper(); ++i)
        r.Number(crKnots(i)).Number(crMults(i) - (i == crKnots.Lower() || i == crKnots.Upper() ? 1 : 0));
}

// For degree 3 the multiplicities 4, 2, 4 pass, while 1, 1, 1, 1, 1 fail and make the caller
// rebuild the ends.
bool IsClamped(const TColStd_Array1OfInteger& crMults, int degree) {
    return crMults(crMults.Lower()) == degree + 1 && crMults(crMults.Upper()) == degree + 1;
}

// Holds the records of one file. One writer takes the whole export, since the numbering, the body
// count and the maps of written edges and vertices run on from one AddBody to the next. Finish is
// called once, at the end.
class SatWriter {
public:
    // Takes the next record number and leaves its text empty. This is what lets records point at
    // each other both ways, as a loop names its first coedge and the coedge names the loop. A
    // number taken here must get its text through Set, or Finish prints a record without a type.
    int Reserve() {
        m_records.emplace_back();
        return static_cast<int>(m_records.size()) - 1;
    }
    void Set(int i, const SatRecordText& cr) { m_records[static_cast<size_t>(i)] = cr.Text(); }
    int Add(const SatRecordText& cr) {
        int i = Reserve();
        Set(i, cr);
        return i;
    }

    // The body of one entity; false when its shape holds no face.
    bool AddBody(const HwExportEntity& crEntity) {
        // Both returns of false come before the first Reserve, so a rejected entity leaves no
        // blank record behind and is not counted in m_iBodies.
        if (!crEntity.pBrep || crEntity.pBrep->GetFaceCount() == 0)
            return false;
        const TopoDS_Shape shape = ToTopoDS(*crEntity.pBrep).m_sShape;
        // One inner list per lump. A solid gives one lump with its shells, so a solid with a
        // cavity has two shells in the same lump.
        std::vector<std::vector<TopoDS_Shell>> lumps;
        for (TopExp_Explorer x(shape, TopAbs_SOLID); x.More(); x.Next()) {
            lumps.emplace_back();
            for (TopExp_Explorer s(x.Current(), TopAbs_SHELL); s.More(); s.Next())
                lumps.back().push_back(TopoDS::Shell(s.Current()));
        }
        // Shells outside a solid and faces outside a shell share one further lump. The explorer's
        // third argument skips what lies inside a shape of that kind, which keeps a solid's own
        // shells from being written a second time.
        std::vector<TopoDS_Shell> free;
        for (TopExp_Explorer s(shape, TopAbs_SHELL, TopAbs_SOLID); s.More(); s.Next())
            free.push_back(TopoDS::Shell(s.Current()));
        // A face record points at its shell, so faces without one are put into a shell made for
        // them. It is made at the first such face; a shape without loose faces gets no empty
        // shell.
        TopoDS_Shell loose;
        BRep_Builder builder;
        bool hasLoose = false;
        for (TopExp_Explorer f(shape, TopAbs_FACE, TopAbs_SHELL); f.More(); f.Next()) {
            if (!hasLoose)
                builder.MakeShell(loose), hasLoose = true;
            builder.Add(loose, f.Current());
        }
        if (hasLoose)
            free.push_back(loose);
        if (!free.empty())
            lumps.push_back(free);
        if (lumps.empty())
            return false;

        // The body takes its number before its attributes, which name it as owner. Its own record
        // is filled last, when the first lump and the first attribute are known.
        const int body = Reserve();
        const int attribute = AddAttributes(crEntity, body);
        int next = -1;
        std::vector<int> lumpIndices;
        for (size_t i = 0; i < lumps.size(); ++i)
            lumpIndices.push_back(Reserve());
        for (size_t i = 0; i < lumps.size(); ++i) {
            const int lump = lumpIndices[i];
            next = i + 1 < lumps.size() ? lumpIndices[i + 1] : -1;
            std::vector<int> shells;
            for (size_t k = 0; k < lumps[i].size(); ++k)
                shells.push_back(Reserve());
            // In a file's first body, without attributes and with one lump of two shells, the
            // numbers are body 0, lump 1, shells 2 and 3. Shell 2 names 3 as next, shell 3 gets -1
            // as the end of the chain, and the lump names shell 2.
            for (size_t k = 0; k < lumps[i].size(); ++k)
                AddShell(lumps[i][k], shells[k], k + 1 < shells.size() ? shells[k + 1] : -1, lump);
            Set(lump, SatRecordText("lump").Entity().Pointer(next).Pointer(shells[0]).Pointer(body));
        }
        Set(body, SatRecordText("body", attribute).Entity().Pointer(lumpIndices[0]).Pointer(-1).Pointer(-1));
        ++m_iBodies;
        return true;
    }

    // Partners of coedges on one edge, then the text.
    std::string Finish(double dUnitInMillimeters) {
        // The coedges on one edge form a ring through the partner pointer: two name each other,
        // three go 0, 1, 2 and back to 0, and a single one, as at the border of an open shell,
        // gets -1. AddFace cannot do this, since the face across the edge may not have been
        // written yet. The lists hold positions in m_coedges; the record to fill is c.iRecord.
        for (auto& [edge, coedges] : m_edgeCoedges) {
            (void)edge;
            for (size_t i = 0; i < coedges.size(); ++i) {
                const Coedge& c = m_coedges[static_cast<size_t>(coedges[i])];
                const int partner =
                    coedges.size() > 1
                        ? m_coedges[static_cast<size_t>(coedges[(i + 1) % coedges.size()])].iRecord
                        : -1;
                Set(c.iRecord, SatRecordText("coedge")
                                   .Entity()
                                   .Pointer(c.iNext)
                                   .Pointer(c.iPrevious)
                                   .Pointer(partner)
                                   .Pointer(c.iEdge)
                                   .Word(c.bReversed ? "reversed" : "forward")
                                   .Pointer(c.iLoop)
                                   .Pointer(-1));
            }
        }
        std::ostringstream out;
        char date[64] = "";
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        // The date is in UTC. If the conversion fails, the buffer stays empty and the header gives
        // it the length 0.
        if (gmtime_r(&now, &tm))
            std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &tm);
        const std::string product = "Vyn", version = "ACIS 7.0 NT";
        // Header strings have their length in front but not the "@" used in records: the version
        // goes out as "11 ACIS 7.0 NT". The third number counts the AddBody calls that returned
        // true.
        out << "700 0 " << m_iBodies << " 0\n"
            << product.size() << ' ' << product << ' ' << version.size() << ' ' << version << ' '
            << std::strlen(date) << ' ' << date << '\n';
        char units[96];
        // The first field is the size of the file's unit in millimetres, 1000 for metres.
        // Coordinates are not scaled by it anywhere in the writer, so a wrong value here changes
        // the size of the model for the reader.
        std::snprintf(units, sizeof units, "%.17g 9.9999999999999995e-07 1e-10\n", dUnitInMillimeters);
        out << units;
        // The position is printed as the record's number, so sorting m_records or removing an
        // entry would break the pointers.
        for (size_t i = 0; i < m_records.size(); ++i)
            out << '-' << i << ' ' << m_records[i] << '\n';
        out << "End-of-ACIS-data\n";
        return out.str();
    }

private:
    // One use of an edge by a loop, kept until Finish can add its partner. The integers are record
    // numbers; bReversed means that the loop runs against the edge's curve.
    struct Coedge {
        int iRecord, iNext, iPrevious, iEdge, iLoop;
        bool bReversed;
    };

    // Chains up to two attributes, name before colour, and returns the first number, or -1 when
    // there are none. For body 0 with both, the name is record 1 with next 2, previous -1, owner
    // 0, and the colour is record 2 with next -1, previous 1, owner 0.
    int AddAttributes(const HwExportEntity& crEntity, int owner) {
        std::vector<int> attributes;
        if (!crEntity.sName.empty())
            attributes.push_back(Reserve());
        if (crEntity.bHasColor)
            attributes.push_back(Reserve());
        size_t k = 0;
        // Reads k at the time of the call, so k must be stepped between the name and the colour.
        // It takes the record by reference, which is why the records below are named variables and
        // not temporaries.
        auto links = [&](SatRecordText& r) -> SatRecordText& {
            return r.Pointer(k + 1 < attributes.size() ? attributes[k + 1] : -1)
                .Pointer(k > 0 ? attributes[k - 1] : -1)
                .Pointer(owner);
        };
        if (!crEntity.sName.empty()) {
            SatRecordText r = SatRecordText("string_attrib-name_attrib-gen-attrib");
            Set(attributes[k], links(r)
                                   .Word("keep")
                                   .Word("keep_keep")
                                   .Word("ignore")
                                   .Word("copy")
                                   .String("ATTRIB_XACIS_NAME")
                                   .String(crEntity.sName));
            ++k;
        }
        if (crEntity.bHasColor) {
            SatRecordText r = SatRecordText("rgb_color-st-attrib");
            Set(attributes[k],
                links(r).Number(crEntity.adColor[0]).Number(crEntity.adColor[1]).Number(crEntity.adColor[2]));
        }
        return attributes.empty() ? -1 : attributes[0];
    }

    // The face numbers are reserved together, so a face can name the next one before that is
    // written. Surfaces, loops, edges and the rest take numbers after them.
    void AddShell(const TopoDS_Shell& crShell, int shell, int next, int lump) {
        std::vector<TopoDS_Face> faces;
        for (TopExp_Explorer f(crShell, TopAbs_FACE); f.More(); f.Next())
            faces.push_back(TopoDS::Face(f.Current()));
        std::vector<int> indices;
        for (size_t i = 0; i < faces.size(); ++i)
            indices.push_back(Reserve());
        for (size_t i = 0; i < faces.size(); ++i)
            AddFace(faces[i], indices[i], i + 1 < faces.size() ? indices[i + 1] : -1, shell);
        Set(shell, SatRecordText("shell")
                       .Entity()
                       .Pointer(next)
                       .Pointer(-1)
                       .Pointer(indices.empty() ? -1 : indices[0])
                       .Pointer(-1)
                       .Pointer(lump));
    }

    // The surface record; rFlip: the record's normal is opposite to the surface's.
    int AddSurface(const TopoDS_Face& crFace, bool& rFlip) {
        // Stays false for planes and splines, whose records follow the surface's own normal.
        rFlip = false;
        TopLoc_Location location;
        Handle(Geom_Surface) h = BRep_Tool::Surface(crFace, location);
        // The casts below would not recognise a trimmed surface, so the trim is peeled off; the
        // face's loops carry the bounds.
        while (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(h))
            h = trimmed->BasisSurface();
        const gp_Trsf trsf = location.Transformation();
        // The location is worked into the geometry. Transformed returns a new surface, so the one
        // in the shape stays as it was. A mirroring location can leave the axes left-handed, the
        // case handled next.
        h = Handle(Geom_Surface)::DownCast(h->Transformed(trsf));
        // The written axis is X cross Y, which makes the frame right-handed. In a left-handed
        // frame a cylinder's parametric normal points inward while the record means the outward
        // one, hence the flip. With X (1,0,0), Y (0,-1,0) and main axis (0,0,1), the written axis
        // is (0,0,-1) and rFlip is true.
        auto direct = [&](const gp_Ax3& crAx, gp_Dir& rNormal) {
            rNormal = crAx.XDirection().Crossed(crAx.YDirection());
            rFlip = !crAx.Direct();
        };
        if (auto plane = Handle(Geom_Plane)::DownCast(h)) {
            const gp_Ax3 ax = plane->Position();
            // A plane's parametric normal is X cross Y in a left-handed frame too, so this vector
            // agrees with the surface and no flip is needed.
            const gp_Dir n = ax.XDirection().Crossed(ax.YDirection());
            return Add(SatRecordText("plane-surface")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Xyz(n.XYZ())
                           .Xyz(ax.XDirection().XYZ())
                           .Word("forward_v")
                           .Word("I I I I"));
        }
        if (auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(h)) {
            const gp_Ax3 ax = cylinder->Position();
            gp_Dir n;
            direct(ax, n);
            // A cylinder goes out as a cone with half angle 0, that is sine 0 and cosine 1. The
            // ratio 1 after the radius vector makes the section round.
            const double radius = cylinder->Radius();
            return Add(SatRecordText("cone-surface")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Xyz(n.XYZ())
                           .Xyz(ax.XDirection().XYZ() * radius)
                           .Number(1)
                           .Word("I I")
                           .Number(0)
                           .Number(1)
                           .Number(radius)
                           .Word("forward I I I I"));
        }
        if (auto cone = Handle(Geom_ConicalSurface)::DownCast(h)) {
            const gp_Ax3 ax = cone->Position();
            gp_Dir n;
            direct(ax, n);
            const double radius = cone->RefRadius(), angle = cone->SemiAngle();
            return Add(SatRecordText("cone-surface")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Xyz(n.XYZ())
                           .Xyz(ax.XDirection().XYZ() * radius)
                           .Number(1)
                           .Word("I I")
                           .Number(std::sin(angle))
                           .Number(std::cos(angle))
                           .Number(radius)
                           .Word("forward I I I I"));
        }
        if (auto sphere = Handle(Geom_SphericalSurface)::DownCast(h)) {
            const gp_Ax3 ax = sphere->Position();
            gp_Dir n;
            direct(ax, n);
            return Add(SatRecordText("sphere-surface")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Number(sphere->Radius())
                           .Xyz(ax.XDirection().XYZ())
                           .Xyz(n.XYZ())
                           .Word("forward_v I I I I"));
        }
        if (auto torus = Handle(Geom_ToroidalSurface)::DownCast(h)) {
            const gp_Ax3 ax = torus->Position();
            gp_Dir n;
            direct(ax, n);
            return Add(SatRecordText("torus-surface")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Xyz(n.XYZ())
                           .Number(torus->MajorRadius())
                           .Number(torus->MinorRadius())
                           .Xyz(ax.XDirection().XYZ())
                           .Word("forward_v I I I I"));
        }
        Handle(Geom_BSplineSurface) spline = Handle(Geom_BSplineSurface)::DownCast(h);
        if (spline.IsNull())
            spline = GeomConvert::SurfaceToBSplineSurface(h);
        else
            spline = Handle(Geom_BSplineSurface)::DownCast(spline->Copy());
        // The record declares both directions open, so a periodic spline is cut open first. That
        // changes knots and poles but not the shape, and it must come before the test of the end
        // multiplicities.
        if (spline->IsUPeriodic())
            spline->SetUNotPeriodic();
        if (spline->IsVPeriodic())
            spline->SetVNotPeriodic();
        {
            TColStd_Array1OfInteger um(1, spline->NbUKnots()), vm(1, spline->NbVKnots());
            spline->UMultiplicities(um), spline->VMultiplicities(vm);
            // Segment over the full range keeps the shape and raises the end knots to degree + 1,
            // as WriteKnots expects. The knots are read afterwards because this step changes them.
            if (!IsClamped(um, spline->UDegree()) || !IsClamped(vm, spline->VDegree())) {
                double u0, u1, v0, v1;
                spline->Bounds(u0, u1, v0, v1);
                spline->Segment(u0, u1, v0, v1);
            }
        }
        // One rational direction is enough for the whole net to need weights.
        const bool rational = spline->IsURational() || spline->IsVRational();
        SatRecordText r("spline-surface");
        r.Entity().Word("forward {").Word("exactsur full").Word(rational ? "nurbs" : "nubs");
        r.Number(spline->UDegree()).Number(spline->VDegree());
        r.Word("open open none none none none");
        TColStd_Array1OfReal uk(1, spline->NbUKnots()), vk(1, spline->NbVKnots());
        TColStd_Array1OfInteger um(1, spline->NbUKnots()), vm(1, spline->NbVKnots());
        spline->UKnots(uk), spline->VKnots(vk), spline->UMultiplicities(um), spline->VMultiplicities(vm);
        r.Number(uk.Length()).Number(vk.Length());
        WriteKnots(r, uk, um);
        WriteKnots(r, vk, vm);
        // The U index runs fastest: 3 by 2 poles go out as (1,1), (2,1), (3,1), (1,2), (2,2),
        // (3,2). Pole gives the plain point, not one multiplied by its weight.
        for (int j = 1; j <= spline->NbVPoles(); ++j)
            for (int i = 1; i <= spline->NbUPoles(); ++i) {
                r.Xyz(spline->Pole(i, j).XYZ());
                if (rational)
                    r.Number(spline->Weight(i, j));
            }
        r.Word("0 0 }").Word("I I I I");
        return Add(r);
    }

    int AddCurve(const TopoDS_Edge& crEdge) {
        double first = 0, last = 0;
        TopLoc_Location location;
        Handle(Geom_Curve) h = BRep_Tool::Curve(crEdge, location, first, last);
        if (h.IsNull())
            return -1;
        // Peeled so that the casts see the real kind of curve. The range is not lost: Edge writes
        // it, and first and last still bound the conversion to a spline.
        while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(h))
            h = trimmed->BasisCurve();
        h = Handle(Geom_Curve)::DownCast(h->Transformed(location.Transformation()));
        if (auto line = Handle(Geom_Line)::DownCast(h))
            return Add(SatRecordText("straight-curve")
                           .Entity()
                           .Xyz(line->Position().Location().XYZ())
                           .Xyz(line->Position().Direction().XYZ())
                           .Word("I I"));
        if (auto circle = Handle(Geom_Circle)::DownCast(h)) {
            const gp_Ax2 ax = circle->Position();
            return Add(SatRecordText("ellipse-curve")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Xyz(ax.Direction().XYZ())
                           .Xyz(ax.XDirection().XYZ() * circle->Radius())
                           .Number(1)
                           .Word("I I"));
        }
        if (auto ellipse = Handle(Geom_Ellipse)::DownCast(h)) {
            // The vector carries the major radius and the ratio the minor one: radii 5 and 2 give
            // a vector of length 5 and the ratio 0.4. A circle is the same record with ratio 1.
            const gp_Ax2 ax = ellipse->Position();
            return Add(SatRecordText("ellipse-curve")
                           .Entity()
                           .Xyz(ax.Location().XYZ())
                           .Xyz(ax.Direction().XYZ())
                           .Xyz(ax.XDirection().XYZ() * ellipse->MajorRadius())
                           .Number(ellipse->MinorRadius() / ellipse->MajorRadius())
                           .Word("I I"));
        }
        Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(h);
        if (spline.IsNull())
            spline = GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(h, first, last));
        else
            spline = Handle(Geom_BSplineCurve)::DownCast(spline->Copy());
        if (spline->IsPeriodic())
            spline->SetNotPeriodic();
        {
            TColStd_Array1OfInteger m(1, spline->NbKnots());
            spline->Multiplicities(m);
            if (!IsClamped(m, spline->Degree()))
                spline->Segment(spline->FirstParameter(), spline->LastParameter());
        }
        const bool rational = spline->IsRational();
        SatRecordText r("intcurve-curve");
        r.Entity().Word("forward {").Word("exactcur full").Word(rational ? "nurbs" : "nubs");
        r.Number(spline->Degree()).Word("open");
        TColStd_Array1OfReal k(1, spline->NbKnots());
        TColStd_Array1OfInteger m(1, spline->NbKnots());
        spline->Knots(k), spline->Multiplicities(m);
        r.Number(k.Length());
        WriteKnots(r, k, m);
        for (int i = 1; i <= spline->NbPoles(); ++i) {
            r.Xyz(spline->Pole(i).XYZ());
            if (rational)
                r.Number(spline->Weight(i));
        }
        r.Word("0 }").Word("I I");
        return Add(r);
    }

    // Writes the point and the vertex at the first call for a vertex and returns the known number
    // after that. The map ignores orientation, so a box corner is written once for its three edges
    // and names the edge that came first. A full circle has one vertex for both ends.
    int Vertex(const TopoDS_Vertex& crVertex, int edge) {
        if (m_vertices.IsBound(crVertex))
            return m_vertices.Find(crVertex);
        const int point = Add(SatRecordText("point").Entity().Xyz(BRep_Tool::Pnt(crVertex).XYZ()));
        const int vertex = Add(SatRecordText("vertex").Entity().Pointer(edge).Pointer(point));
        m_vertices.Bind(crVertex, vertex);
        return vertex;
    }

    // The edge record in its curve's direction; -1 for an edge without a curve.
    int Edge(const TopoDS_Edge& crEdge, int coedge) {
        // Without its orientation, an edge used by two faces leads to one record; the direction of
        // each use is kept in its coedge. On a repeated call the coedge argument is not used: the
        // record names the first coedge, and Finish links the others to it as partners.
        const TopoDS_Edge forward = TopoDS::Edge(crEdge.Oriented(TopAbs_FORWARD));
        if (m_edges.IsBound(forward))
            return m_edges.Find(forward);
        const int curve = AddCurve(forward);
        // Nothing has been reserved yet, so no blank record is left. AddFace drops edges without a
        // curve beforehand.
        if (curve < 0)
            return -1;
        const int edge = Reserve();
        m_edges.Bind(forward, edge);
        double t0 = 0, t1 = 0;
        BRep_Tool::Range(forward, t0, t1);
        TopoDS_Vertex v0, v1;
        TopExp::Vertices(forward, v0, v1);
        const int i0 = Vertex(v0, edge), i1 = Vertex(v1, edge);
        Set(edge, SatRecordText("edge")
                      .Entity()
                      .Pointer(i0)
                      .Number(t0)
                      .Pointer(i1)
                      .Number(t1)
                      .Pointer(coedge)
                      .Pointer(curve)
                      .Word("forward")
                      .String("unknown"));
        return edge;
    }

    void AddFace(const TopoDS_Face& crFace, int face, int next, int shell) {
        bool flip = false;
        const int surface = AddSurface(crFace, flip);
        // Seams of closed analytic surfaces, degenerate edges and edges without a curve have no place in the
        // file; a wire that loses any is split into loops where the remaining edges close.
        const GeomAbs_SurfaceType type = BRepAdaptor_Surface(crFace, false).GetType();
        // True for the kinds left over: cylinder, cone, sphere and torus. Surfaces written as
        // splines are declared open and keep their seams.
        const bool analytic = type != GeomAbs_BSplineSurface && type != GeomAbs_Plane &&
                              type != GeomAbs_BezierSurface && type != GeomAbs_SurfaceOfRevolution &&
                              type != GeomAbs_SurfaceOfExtrusion && type != GeomAbs_OffsetSurface &&
                              type != GeomAbs_OtherSurface;
        std::vector<std::vector<TopoDS_Edge>> loops;
        for (TopExp_Explorer w(crFace, TopAbs_WIRE); w.More(); w.Next()) {
            std::vector<TopoDS_Edge> kept;
            bool dropped = false;
            // This explorer goes from edge to connected edge, where a plain one follows the stored
            // order. The next and previous pointers rely on that.
            for (BRepTools_WireExplorer x(TopoDS::Wire(w.Current()), crFace); x.More(); x.Next()) {
                const TopoDS_Edge& e = x.Current();
                double t0 = 0, t1 = 0;
                // A cylinder's wire of circle, seam, circle, seam keeps its two circles. A full
                // sphere's wire of seams and degenerate poles keeps nothing, and its face is
                // written with loop -1.
                if (BRep_Tool::Degenerated(e) || BRep_Tool::Curve(e, t0, t1).IsNull() ||
                    (analytic && BRep_Tool::IsClosed(e, crFace)))
                    dropped = true;
                else
                    kept.push_back(e);
            }
            if (!dropped) {
                if (!kept.empty())
                    loops.push_back(kept);
                continue;
            }
            std::vector<TopoDS_Edge> current;
            TopoDS_Vertex start;
            // Closes a loop when an edge ends at the vertex where the loop began. The flag true
            // makes first and last vertex follow the edge's orientation, and so the direction of
            // the walk. Each of a cylinder's circles ends where it starts and becomes a loop of
            // its own. Edges left at the end form a last loop.
            for (const TopoDS_Edge& e : kept) {
                if (current.empty())
                    start = TopExp::FirstVertex(e, true);
                current.push_back(e);
                if (TopExp::LastVertex(e, true).IsSame(start)) {
                    loops.push_back(current);
                    current.clear();
                }
            }
            if (!current.empty())
                loops.push_back(current);
        }
        std::vector<int> loopIndices;
        for (size_t i = 0; i < loops.size(); ++i)
            loopIndices.push_back(Reserve());
        for (size_t i = 0; i < loops.size(); ++i) {
            std::vector<int> coedges;
            for (size_t k = 0; k < loops[i].size(); ++k)
                coedges.push_back(Reserve());
            // Next and previous wrap round. In a loop of three, k = 0 has next 1 and previous (0 +
            // 3 - 1) % 3 = 2; adding the size first keeps the unsigned index from passing below
            // zero. A loop of one edge points at itself both ways.
            for (size_t k = 0; k < loops[i].size(); ++k) {
                const TopoDS_Edge& e = loops[i][k];
                Coedge c{coedges[k],
                         coedges[(k + 1) % coedges.size()],
                         coedges[(k + coedges.size() - 1) % coedges.size()],
                         Edge(e, coedges[k]),
                         loopIndices[i],
                         e.Orientation() == TopAbs_REVERSED};
                // Stores a position and not an address, because m_coedges moves its elements as it
                // grows.
                m_edgeCoedges[c.iEdge].push_back(static_cast<int>(m_coedges.size()));
                m_coedges.push_back(c);
            }
            Set(loopIndices[i], SatRecordText("loop")
                                    .Entity()
                                    .Pointer(i + 1 < loops.size() ? loopIndices[i + 1] : -1)
                                    .Pointer(coedges[0])
                                    .Pointer(face));
        }
        // Two reversals cancel: a reversed face on a flipped surface is written forward, while one
        // of the two alone gives reversed.
        const bool reversed = (crFace.Orientation() == TopAbs_REVERSED) != flip;
        Set(face, SatRecordText("face")
                      .Entity()
                      .Pointer(next)
                      .Pointer(loopIndices.empty() ? -1 : loopIndices[0])
                      .Pointer(shell)
                      .Pointer(-1)
                      .Pointer(surface)
                      .Word(reversed ? "reversed" : "forward")
                      .Word("single"));
    }

    std::vector<std::string> m_records;
    std::vector<Coedge> m_coedges;
    // From edge record number to positions in m_coedges.
    std::map<int, std::vector<int>> m_edgeCoedges;
    // From shape to record number, kept across bodies.
    TopTools_DataMapOfShapeInteger m_vertices, m_edges;
    int m_iBodies = 0;
};

} // namespace

IwStatus HwTSLibSatWrite(const char* pszPath, HwUnits eUnits, const std::vector<HwExportEntity>& crEntities,
                         HwAbstractMessageLogger* pLogger) {
    // The text is complete before the file is opened, so a failed conversion or an empty export
    // leaves an existing file as it was.
    std::string text;
    try {
        SatWriter writer;
        bool any = false;
        // AddBody stands left of the || so that it runs for each entity; the other way round, the
        // export would stop after the first body.
        for (const HwExportEntity& e : crEntities)
            any = writer.AddBody(e) || any;
        if (!any) {
            HwLog(pLogger, HW_MSG_ERROR, "there is nothing to write as SAT");
            return HW_ERR_NOTHING_READ;
        }
        const double mm = eUnits == HW_UNITS_NONE ? 1.0 : HwUnitsInMillimeters(eUnits);
        text = writer.Finish(mm > 0 ? mm : 1.0);
    } catch (const Standard_Failure& failure) {
        HwLog(pLogger, HW_MSG_ERROR, std::string("the SAT writer failed: ") + failure.GetMessageString());
        return HW_ERR_BAD_FILE;
    }
    std::ofstream out(pszPath, std::ios::binary);
    out << text;
    // Flushing brings a write error to light before success is returned. A file that could not be
    // opened fails the same test.
    if (!out.flush()) {
        HwLog(pLogger, HW_MSG_ERROR, std::string("cannot write the file ") + (pszPath ? pszPath : ""));
        return HW_ERR_BAD_FILE;
    }
    return IW_SUCCESS;
}
