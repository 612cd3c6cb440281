// The one-rail sweep: the profiles placed on the rail, oriented and made compatible, swept segment by
// segment, joined with mitred corners when one profile runs along a rail with sharp joints, sewn and capped.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "factories/solids/SweepCornerMiter.h"
#include "factories/solids/SweepFactory.h"
#include "factories/solids/SweepProfileSweeper.h"
#include "factories/solids/SweepRailFrames.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveOrientation.h"
#include "geometry/FrameRoutines.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "platform/Text.h"

namespace {

// In radians: a closed rail whose start and end tangents differ by this much or more gets its
// closing section moved to the end frame.
constexpr double kOneDegree = 0.017453292519943295;

// The segment is looked up first because a rail frame is asked for by segment curve and segment
// index, not by rail parameter alone. On false, when no segment holds t, the frame is left unset
// and must not be used.
bool FrameOnRail(const Curve* rail, double t, const RailFrames& frames, ParamPlane& frame) {
    const int segment = rail->FindSegmentAt(t);
    if (segment < 0)
        return false;
    frame = GetRailFrameAt(rail->GetSegment(size_t(segment))->GetIwCurve(), t, segment, frames);
    return true;
}

// The up vector matters only for flat frames; the others are computed from the rail itself.
bool MakeFrames(bool flat, const Point3d& up, const Curve* rail, RailFrames& frames) {
    return flat ? MakeFlatRailFrames(up, frames) : ComputeRailFrames(rail, frames);
}

// A null section is accepted and counts as no cap end.
bool IsCapEnd(const IwBSplineCurve* section) {
    return section && IsCurveControlPolygonPlanar(section) && section->IsClosed(1e-12);
}

// The section profiles on the rail: their rail parameters, sorted; false when two share one.
bool ParametersOnRail(const Curve* rail, std::vector<CComClassPtr<Curve>>& sections,
                      std::vector<double>& parameters) {
    // Both output lists are rebuilt from these pairs, so parameters[i] belongs to sections[i]
    // after the sort too.
    std::vector<std::pair<double, CComClassPtr<Curve>>> placed;
    for (const CComClassPtr<Curve>& section : sections)
        placed.emplace_back(GetProfileRailParameter(rail, section.Get(), false), section);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sections.clear();
    parameters.clear();
    for (size_t i = 0; i < placed.size(); ++i) {
        // The list is sorted, so comparing neighbours finds every clash. With parameters 0.2, 0.5
        // and 0.5 the third fails, and both lists are left with two entries, so the callers give
        // up on false.
        if (i > 0 && placed[i].first - placed[i - 1].first < 1e-12)
            return false;
        parameters.push_back(placed[i].first);
        sections.push_back(placed[i].second);
    }
    return true;
}

// One face per piece, each trimmed at its corner curves, in a new B-rep, sewn; null when the kernel
// refuses a piece (the pieces are taken either way).
IwBrep* AssembleSegmentSweeps(std::vector<SegmentSweep>& sweeps) {
    std::unique_ptr<IwBrep> brep;
    bool failed = false;
    for (SegmentSweep& s : sweeps)
        for (size_t k = 0; k < s.pieces.size(); ++k) {
            // Releasing hands the piece over and leaves null in s.pieces, so the sweeps must be
            // split again before a second assembly. After a failure the loop goes on so that the
            // remaining pieces are taken as well.
            std::unique_ptr<IwBrep> face(MakeMiteredPieceBRep(s.pieces[k].release(), s, k));
            if (failed || !face) {
                failed = true;
                continue;
            }
            // The first face's B-rep becomes the result and the later ones are merged into it; a
            // merged face is still freed at the end of its pass.
            if (!brep)
                brep = std::move(face);
            else if (brep->MergeBrep(face.get()) != IW_SUCCESS)
                failed = true;
        }
    if (failed || !brep)
        return nullptr;
    DeleteWireEdges(brep.get());
    DeleteShellVertices(brep.get());
    SewBRep(brep.get(), true);
    return brep.release();
}

// A naked edge that is not closed: only the ends of a closed profile's tube may stay open.
bool HasOpenNakedEdges(const IwBrep* brep) {
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* edge = brep->GetEdge(i);
        if (edge->IsLamina() && !edge->IsDegenerate() && !edge->IsClosed())
            return true;
    }
    return false;
}

} // namespace

void CloseSweptShell(IwBrep* brep) {
    // A sweep that closes on itself (a ring, a spindle) bounds a solid on the side of finite volume.
    if (!brep || brep->GetFaceCount() == 0 || BRepHasNakedEdges(brep))
        return;
    // Both are outputs the call requires; they are not used afterwards.
    IwShell* shell = nullptr;
    IwRegion* region = nullptr;
    brep->TestClosureSplitRegion(1, brep->GetFace(0)->GetUpwardFaceuse(), shell, region);
}

// Runs in a fixed order: settle the rail's segments and seam, make the frames, place and orient
// the sections, add the point and closing sections, sweep each segment, then join and cap. Results
// are handed on only by the last call, so an early return creates no object for this rail.
void SweepFactory::SweepOneRail(RailSweepRequest& request) {
    const double tolerance = GetGeometryTolerance();
    platform::WString twist;
    // Input 5 is required: without it nothing is swept.
    if (!request.rail || !GetStringInput(5, twist))
        return;
    const bool flat = platform::ToLower(twist) == u"flat";
    // The local pointer may be switched to a joined or re-seamed curve below, while the request
    // keeps its own rail.
    CComClassPtr<Curve> rail = request.rail;
    bool pointyStart = false, pointyEnd = false;
    platform::WString pointy;
    // A closed rail has no ends to run to a point, so the setting is ignored there.
    if (!rail->IsClosed() && GetStringInput(4, pointy)) {
        const platform::WString lower = platform::ToLower(pointy);
        pointyStart = lower == u"pointystart" || lower == u"pointystartandend";
        pointyEnd = lower == u"pointyend" || lower == u"pointystartandend";
    }
    // World Z stands in for a missing or zero vector; a given (0, 0, 5) becomes (0, 0, 1).
    Point3d up(0, 0, 1), given;
    if (GetPointInput(12, given) && !IsZeroVector(given)) {
        up = given;
        up.Normalize();
    }
    // This gates the seam move and all the corner mitring below. It excludes the joining of
    // tangent segments, which needs several profiles or a pointed end.
    const bool simple = request.profiles.size() == 1 && !request.scalingRail && !pointyStart && !pointyEnd;

    std::vector<CComClassPtr<Curve>> sections;
    std::vector<double> parameters, joints;
    std::vector<GeomObjectBase*> sources;
    RailFrames frames;
    bool closingSection = false;
    if (request.placeProfiles) {
        // The joints removed from the rail are collected, because the sweeper still evaluates
        // sections at those parameters.
        if (request.profiles.size() > 1 || pointyStart || pointyEnd)
            JoinTangentRailSegments(rail, &joints);
        if (simple)
            MoveClosedRailSeamOffKinks(rail);
        // Frames are looked up by segment index, so they are made only once the rail has its final
        // segments and seam.
        if (!MakeFrames(flat, up, rail.Get(), frames))
            return;
        std::vector<Curve*> profiles = request.profiles;
        std::vector<ParamPlane> sourceFrames;
        ComputeProfileSourceFrames(request.placementPlane, profiles, sourceFrames);
        // Counts the stations along the rail, including those not taken by a profile. Two profiles
        // with a pointed start on an open rail give n = 3: the point takes at[0], the profiles
        // at[1] and at[2]. Three profiles on a closed rail give n = 4, and the last station is the
        // rail's end, where the first section is repeated.
        size_t n = profiles.size() + (pointyStart ? 1 : 0) + (pointyEnd ? 1 : 0);
        if (rail->IsClosed() && profiles.size() > 1) {
            ++n;
            closingSection = true;
        }
        std::vector<double> at;
        if (n == 1)
            at.push_back(rail->GetDomain().GetMin());
        else if (!rail->GetIwCurve() || !DivideCurveEqualLength(rail->GetIwCurve(), int(n - 1), at) ||
                 at.size() != n)
            return;
        for (size_t k = 0; k < profiles.size(); ++k) {
            const size_t index = k + (pointyStart ? 1 : 0);
            if (index >= at.size())
                break;
            ParamPlane frame;
            if (!FrameOnRail(rail.Get(), at[index], frames, frame))
                return;
            // The sweep uses a moved copy, while the results stay related to the user's own
            // profile.
            Curve* placed =
                CreateTransformedCurveObject(profiles[k], PlaneToPlaneMatrix(sourceFrames[k], frame));
            if (!placed)
                return;
            sections.emplace_back(placed);
            parameters.push_back(at[index]);
            sources.push_back(profiles[k]);
        }
    } else {
        for (Curve* profile : request.profiles) {
            sections.emplace_back(profile);
            sources.push_back(profile);
        }
        if (!ParametersOnRail(rail.Get(), sections, parameters))
            return;
        if (rail->IsClosed()) {
            const bool single = rail->GetSegmentCount() == 1;
            const bool periodic = single && rail->IsSingleSmoothClosed();
            // Putting the seam near the first section lets that section be repeated at the rail's
            // end to close the loop.
            if (periodic || (!single && sections.size() >= 2)) {
                if (Curve* moved = CreateCurveWithSeamNear(rail.Get(), parameters.front(), false)) {
                    rail = CComClassPtr<Curve>(moved);
                    // The old parameters belong to the rail before its seam moved, and the
                    // sections may now come in another order.
                    if (!ParametersOnRail(rail.Get(), sections, parameters))
                        return;
                    closingSection = sections.size() >= 2;
                }
            }
        }
        // The parameters are not measured again after this join, unlike after a seam move, so it
        // must keep the rail's parameterization.
        if (sections.size() >= 2 || pointyStart || pointyEnd)
            JoinTangentRailSegments(rail, &joints);
        if (simple) {
            CComClassPtr<Curve> before = rail;
            MoveClosedRailSeamOffKinks(rail);
            // A changed pointer shows that the rail was replaced, which makes the measured
            // parameters out of date.
            if (rail.Get() != before.Get() && !ParametersOnRail(rail.Get(), sections, parameters))
                return;
        }
        if (!MakeFrames(flat, up, rail.Get(), frames))
            return;
    }
    if (sections.empty())
        return;
    const IwExtent1d domain = rail->GetDomain();
    const double d0 = domain.GetMin(), d1 = domain.GetMax();

    std::vector<CurveOrientationData> orientations;
    GetOrientationListInput(2, orientations);
    // Stored orientations are used as long as there is one per section. Otherwise they are worked
    // out anew and written back to input 2.
    if (orientations.size() != sections.size()) {
        ParamPlane firstFrame;
        if (!FrameOnRail(rail.Get(), parameters.front(), frames, firstFrame))
            return;
        // All sections are brought into the first section's frame, so that they are compared side
        // by side and not as turned by the rail. This list holds the copies; the other has only
        // plain pointers to them.
        std::vector<CComClassPtr<Curve>> moved{sections.front()};
        std::vector<Curve*> together{sections.front().Get()};
        for (size_t k = 1; k < sections.size(); ++k) {
            ParamPlane frame;
            if (!FrameOnRail(rail.Get(), parameters[k], frames, frame))
                return;
            Curve* copy =
                CreateTransformedCurveObject(sections[k].Get(), PlaneToPlaneMatrix(frame, firstFrame));
            if (!copy)
                return;
            moved.emplace_back(copy);
            together.push_back(copy);
        }
        orientations.clear();
        OrientSectionCurves(together, orientations);
        SetOrientationListInput(2, orientations);
    }

    // Owns its curves, so the point and closing sections added below are freed with it. Each
    // insertion must be matched in the parameter list.
    SweepSections prepared;
    if (!PrepareSweepSections(sections, orientations, request, prepared))
        return;
    const std::vector<double>& profileSplits = prepared.splits;

    // The point is a copy of the neighbouring section with every control point on the rail's
    // start, which keeps it compatible with the other sections. It is left out when a section
    // already lies within 1e-10 of the start.
    if (pointyStart && std::abs(parameters.front() - d0) > 1e-10) {
        IwBSplineCurve* point = CopyBSplineCurve(prepared.curves.front());
        SetCurveControlPoints(
            point, std::vector<Point3d>(size_t(point->GetNumberControlPoints()), rail->GetStartPoint()));
        prepared.curves.insert(prepared.curves.begin(), point);
        parameters.insert(parameters.begin(), d0);
    }
    if (pointyEnd && std::abs(parameters.back() - d1) > 1e-10) {
        IwBSplineCurve* point = CopyBSplineCurve(prepared.curves.back());
        SetCurveControlPoints(
            point, std::vector<Point3d>(size_t(point->GetNumberControlPoints()), rail->GetEndPoint()));
        prepared.curves.push_back(point);
        parameters.push_back(d1);
    }
    if (closingSection && parameters.back() != d1) {
        IwBSplineCurve* closing = CopyBSplineCurve(prepared.curves.front());
        // When the tangents agree within a degree the copy stays exactly on the first section, so
        // the sweep meets itself. A square rail starting at a corner has a dot product of 0, so
        // its copy is carried from the start frame to the end frame.
        if (rail->GetStartTangent().Dot(rail->GetEndTangent()) <= std::cos(kOneDegree)) {
            ParamPlane f0, f1;
            if (!FrameOnRail(rail.Get(), d0, frames, f0) || !FrameOnRail(rail.Get(), d1, frames, f1)) {
                delete closing;
                return;
            }
            TransformIwCurve(closing, PlaneToPlaneMatrix(f0, f1));
        }
        prepared.curves.push_back(closing);
        parameters.push_back(d1);
    }

    OneRailSweeper sweeper(tolerance);
    if (!sweeper.Setup(frames, rail.Get(), request.scalingRail.Get(), prepared.curves, parameters, joints))
        return;
    bool maintainHeight = true;
    GetBoolInput(6, maintainHeight);
    // Must be set before the first SweepSegment, since the sections are scaled while the kernel
    // sweep runs.
    sweeper.maintainHeight = maintainHeight;
    std::vector<SegmentSweep> sweeps;
    for (size_t i = 0; i < rail->GetSegmentCount(); ++i) {
        IwBSplineSurface* surface = sweeper.SweepSegment(int(i));
        // A segment that cannot be swept would leave a gap: the rail's sweep fails as a whole.
        if (!surface)
            return;
        SegmentSweep s;
        s.surface.reset(surface);
        s.railSegment = rail->GetSegment(i);
        if (simple)
            ComputeSegmentCorners(s);
        sweeps.push_back(std::move(s));
    }
    if (sweeps.empty())
        return;
    // Extending comes before the split so that the pieces are cut from the lengthened surfaces.
    // The corner curves follow the split, in time for the assembly that trims each piece.
    if (simple) {
        MiterStraightCorners(sweeps, rail->IsClosed());
        ExtendCornerSurfaces(sweeps, rail->IsClosed());
    }
    SplitSegmentSweeps(sweeps, profileSplits);
    if (simple)
        ComputeCornerCurves(sweeps, rail->IsClosed());

    // Mitred corners that cannot all be joined leave the swept surfaces as they were, apart at those
    // corners, rather than overlapping or open.
    const bool cutCorners = simple && AnyCornerExtended(sweeps);
    IwBrep* brep = nullptr;
    if (!cutCorners || ExtendedCornersJoined(sweeps)) {
        brep = AssembleSegmentSweeps(sweeps);
        // An assembly with cut corners is kept only if it has no open gap; otherwise the uncut
        // surfaces are tried next.
        if (cutCorners && brep && HasOpenNakedEdges(brep)) {
            delete brep;
            brep = nullptr;
        }
    }
    if (!brep && cutCorners) {
        // The pieces were cut from the extended surfaces and may already have been taken by the
        // first assembly, so they are split afresh.
        DropCornerExtensions(sweeps);
        SplitSegmentSweeps(sweeps, profileSplits);
        brep = AssembleSegmentSweeps(sweeps);
    }
    if (!brep)
        return;
    // Done before the separation, while the sweep is still one B-rep; it has no effect if naked
    // edges remain.
    CloseSweptShell(brep);
    std::vector<IwBrep*> pieces;
    SeparateBRep(brep, pieces);

    // One end that can be capped is enough: a pointed start with a closed planar section at the
    // end still gives true. A pointed end never counts, because its section has shrunk to a point.
    bool cap = request.capEnds && !rail->IsClosed();
    if (cap) {
        const bool startCap = !pointyStart && IsCapEnd(prepared.curves.front());
        const bool endCap = !pointyEnd && IsCapEnd(prepared.curves.back());
        cap = startCap || endCap;
    }
    // The user's rails are listed here, not the local one, which may be a rebuilt curve.
    sources.insert(sources.end(), request.railSources.begin(), request.railSources.end());
    if (request.scalingRail)
        sources.push_back(request.scalingRail.Get());
    AddSweepResults(pieces, cap, sources, request);
}
