/*
 * Supplies the kernel's rail sweep with placed section curves, one rail segment at a time.
 * SetProfiles must come first: it stores the rails and wraps each section as a profile.
 * SweepSegment then sets the current rails, segment index and parameters and starts the kernel
 * sweep, which calls back into GetProfileCurves. That callback uses PrepareProfile to choose a
 * profile's placement and GetProfileCurveAt to make each curve, so these methods depend on the
 * state left by the ones before them. In the one-rail case a scaling rail may stretch each placed
 * curve.
 */
#include "factories/solids/SweepProfileSweeper.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/FrameRoutines.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"

SweepProfileSweeper::SweepProfileSweeper(double tolerance) : IwSurfaceSweeper(tolerance, 2.0, 0.0, 0.0) {
    m_lControl = 18;
    m_lFlag = 0;
}

SweepProfileSweeper::~SweepProfileSweeper() = default;

void SweepProfileSweeper::SetProfiles(Curve* rail, Curve* secondRail, Curve* scalingRail,
                                      const std::vector<IwBSplineCurve*>& sections,
                                      const std::vector<double>& parameters,
                                      const std::vector<double>& joints) {
    m_rail = rail;
    m_secondRail = secondRail;
    m_scalingRail = scalingRail;
    // Profiles from an earlier call are freed here, so pointers to them kept elsewhere become
    // invalid.
    for (IwSweepProfile* profile : m_sProfiles)
        delete profile;
    m_sProfiles.RemoveAll();
    m_profileParameters = parameters;
    m_jointParameters = joints;
    if (!rail || parameters.empty())
        return;
    const IwExtent1d domain = rail->GetDomain();
    const double d0 = domain.GetMin(), d1 = domain.GetMax();
    // A reference, so the ends are corrected in the member itself. SweepSegment compares them with
    // the segment ends by exact equality and relies on this.
    std::vector<double>& t = m_profileParameters;
    if (std::abs(t.front() - d0) < 1e-12)
        t.front() = d0;
    if (std::abs(t.back() - d1) < 1e-12)
        t.back() = d1;
    for (size_t i = 0; i < sections.size() && i < t.size(); ++i) {
        // A single section influences the whole rail from its start; where it lies stays in the
        // parameter list, which places its frame.
        double previous, own = t[i], next;
        // With sections at 0.2, 0.6 and 1 on a rail from 0 to 1, the middle one gets 0.2, 0.6, 1
        // and the first gets 0, 0.2, 0.6. A single section gets 0, 0, 1 wherever it lies.
        if (sections.size() == 1) {
            previous = d0, own = d0, next = d1;
        } else {
            previous = i == 0 ? d0 : t[i - 1];
            next = i + 1 < t.size() ? t[i + 1] : d1;
        }
        m_sProfiles.Add(new IwSweepProfile(CopyBSplineCurve(sections[i]), previous, own, next));
    }
}

IwBSplineSurface* SweepProfileSweeper::SweepSegment(int segment) {
    if (!m_rail || segment < 0 || size_t(segment) >= m_rail->GetSegmentCount())
        return nullptr;
    const IwBSplineCurve* curve1 = m_rail->GetSegment(size_t(segment))->GetIwCurve();
    const IwBSplineCurve* curve2 = nullptr;
    if (m_secondRail) {
        if (m_secondRail->GetSegmentCount() != m_rail->GetSegmentCount())
            return nullptr;
        curve2 = m_secondRail->GetSegment(size_t(segment))->GetIwCurve();
        // One parameter list serves both rails, so their segments must run over the same interval.
        if (!(curve2->GetNaturalInterval() == curve1->GetNaturalInterval()))
            return nullptr;
    }
    // The rails are rebuilt for each segment; m_pRail1 and m_pRail2 only point at entries of this
    // list.
    for (IwSweepRail* rail : m_sRails)
        delete rail;
    m_sRails.RemoveAll();
    m_pRail1 = new IwSweepRail(CopyBSplineCurve(curve1), 0, IwVector3d(0, 0, 1));
    m_sRails.Add(m_pRail1);
    m_pRail2 = nullptr;
    if (curve2) {
        m_pRail2 = new IwSweepRail(CopyBSplineCurve(curve2), 0, IwVector3d(0, 0, 1));
        m_sRails.Add(m_pRail2);
    }
    const IwExtent1d interval = curve1->GetNaturalInterval();
    const double a = interval.GetMin(), b = interval.GetMax();
    const std::vector<double>& t = m_profileParameters;
    // Two profiles count for mode 1 only when they sit exactly on this segment's ends. Profiles at
    // 0 and 2 with a segment from 0 to 1 give mode 3.
    m_lMode = (t.size() == 1 || (t.size() == 2 && t[0] == a && t[1] == b)) ? 1 : 3;

    std::vector<double> inside;
    for (const std::vector<double>* list : {&m_profileParameters, &m_jointParameters})
        for (double x : *list)
            if (x >= a && x <= b)
                inside.push_back(x);
    std::sort(inside.begin(), inside.end());
    // Values near an end are put exactly on it before close neighbours are merged. On a segment
    // from 0 to 1, the values 1e-10, 0.5 and 0.5 + 5e-11 end up as 0, 0.5, 1. The wider tolerance
    // here keeps the merge below from pulling a value off the segment's end.
    for (double& x : inside) {
        if (std::abs(x - a) < 2e-10)
            x = a;
        if (std::abs(x - b) < 2e-10)
            x = b;
    }
    for (size_t i = 1; i < inside.size(); ++i)
        if (inside[i] - inside[i - 1] < 1e-10)
            inside[i] = inside[i - 1];
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    // The start goes in first, so the list is not empty when its last value is read.
    if (inside.empty() || inside.front() != a)
        inside.insert(inside.begin(), a);
    if (inside.back() != b)
        inside.push_back(b);
    m_sParameters.RemoveAll();
    for (double x : inside)
        m_sParameters.Add(x);

    // GetProfileCurveAt reads this index during the kernel's callbacks, so it must be set before
    // the sweep starts.
    m_lSegment = segment;
    IwBSplineSurface* surface = nullptr;
    if (CreateRailSweep(GetKernelContext(), surface) != IW_SUCCESS)
        return nullptr;
    if (surface && !surface->PassesValidityCheck()) {
        delete surface;
        return nullptr;
    }
    return surface;
}

IwStatus SweepProfileSweeper::GetProfileCurves(IwSweepProfile* profile, const IwTArray<double>& parameters,
                                               long sideFlag, IwTArray<IwCurve*>& out) {
    out.RemoveAll();
    // There is one slot per parameter; a slot stays null where the parameter lies outside the
    // profile's interval.
    for (size_t i = 0; i < parameters.GetSize(); ++i)
        out.Add(nullptr);
    IwExtent1d interval = sideFlag ? profile->GetMaxIvl() : profile->GetMinIvl();
    // A profile whose lower interval begins at the rail's start answers for both of its intervals
    // at once when the flag is set.
    if (sideFlag && m_pRail1 && profile->GetMinIvl().GetMin() == m_pRail1->GetNaturalInterval().GetMin())
        interval = IwExtent1d(profile->GetMinIvl().GetMin(), profile->GetMaxIvl().GetMax());
    // Once per call is enough, since the placement depends on the profile and not on the
    // parameter.
    if (!PrepareProfile(profile))
        return IW_ERR_GENERAL;
    for (size_t i = 0; i < parameters.GetSize(); ++i) {
        if (!interval.Contains(parameters[i]))
            continue;
        IwCurve* curve = GetProfileCurveAt(profile, parameters[i]);
        if (!curve) {
            // Curves made so far are freed and their slots cleared, so the caller never sees a
            // partly filled list.
            for (IwCurve*& made : out) {
                delete made;
                made = nullptr;
            }
            return IW_ERR_GENERAL;
        }
        out[i] = curve;
    }
    return IW_SUCCESS;
}

bool OneRailSweeper::Setup(const RailFrames& frames, Curve* rail, Curve* scalingRail,
                           const std::vector<IwBSplineCurve*>& sections,
                           const std::vector<double>& parameters, const std::vector<double>& joints) {
    SetProfiles(rail, nullptr, scalingRail, sections, parameters, joints);
    m_frames = frames;
    // The map is keyed by profile pointers, and SetProfiles has just replaced those profiles.
    m_profileFrames.clear();
    if (!rail || m_sProfiles.IsEmpty())
        return false;
    // Each section is carried from the rail frame where it lies.
    for (size_t i = 0; i < m_sProfiles.GetSize() && i < m_profileParameters.size(); ++i) {
        // Taken from the list and not from the profile, which for a single section records the
        // rail's start instead of its real place.
        const double t = m_profileParameters[i];
        const int segment = rail->FindSegmentAt(t);
        if (segment < 0)
            return false;
        m_profileFrames[m_sProfiles[i]] =
            GetRailFrameAt(rail->GetSegment(size_t(segment))->GetIwCurve(), t, segment, m_frames);
    }
    return true;
}

bool OneRailSweeper::PrepareProfile(IwSweepProfile* profile) {
    auto found = m_profileFrames.find(profile);
    if (found == m_profileFrames.end())
        return false;
    // Stays in force for the following GetProfileCurveAt calls, until another profile is prepared.
    m_current = found->second;
    return true;
}

IwCurve* OneRailSweeper::GetProfileCurveAt(IwSweepProfile* profile, double t) {
    if (!m_pRail1 || !profile->GetCurve())
        return nullptr;
    const ParamPlane frame = GetRailFrameAt(m_pRail1->GetCurve(), t, int(m_lSegment), m_frames);
    auto* source = dynamic_cast<IwBSplineCurve*>(profile->GetCurve());
    IwBSplineCurve* copy = source ? CopyBSplineCurve(source) : nullptr;
    if (!copy)
        return nullptr;
    // Carries the copy from the frame where the section lies to the frame at t, so at its own
    // place on the rail it stays as given.
    TransformIwCurve(copy, PlaneToPlaneMatrix(m_current, frame));
    if (m_scalingRail && m_scalingRail->GetIwCurve())
        ApplyScalingRail(m_scalingRail->GetIwCurve(), frame, copy, !maintainHeight, false);
    return copy;
}

void ApplyScalingRail(const IwCurve* scalingRail, const ParamPlane& frame, IwCurve* section, bool scaleHeight,
                      bool keepFrame) {
    if (!scalingRail || !section)
        return;
    std::vector<double> hits;
    FindCurvePlaneIntersectionParameters(scalingRail, PlaneEquation(frame.origin, frame.zAxis), hits);
    // The scaling rail may cross the plane several times; the crossing nearest the frame's origin
    // is used.
    double best = HUGE_VAL;
    Point3d point;
    for (double h : hits) {
        IwPoint3d p;
        if (scalingRail->EvaluatePoint(h, p) != IW_SUCCESS)
            continue;
        const Point3d q = FromIwPoint(p);
        if ((q - frame.origin).Length() < best) {
            best = (q - frame.origin).Length();
            point = q;
        }
    }
    if (best == HUGE_VAL)
        return;
    Point3d u = point - frame.origin;
    u.Normalize();
    // A crossing at the origin itself gives no direction, so the section is left alone.
    if (IsZeroVector(u))
        return;
    // The plane through the origin with this normal holds both u and the frame's Z axis, so it
    // cuts the section along the line towards the scaling point.
    Point3d v = CrossProduct(frame.zAxis, u);
    v.Normalize();
    if (IsZeroVector(v))
        return;
    hits.clear();
    FindCurvePlaneIntersectionParameters(section, PlaneEquation(frame.origin, v), hits);
    double farthest = -1;
    Point3d b;
    for (double h : hits) {
        IwPoint3d p;
        if (section->EvaluatePoint(h, p) != IW_SUCCESS)
            continue;
        const Point3d q = FromIwPoint(p);
        // Points on the far side of the origin are ignored; of the rest the farthest gives the
        // section's reach.
        if ((q - frame.origin).Dot(u) < 0)
            continue;
        if ((q - frame.origin).Length() > farthest) {
            farthest = (q - frame.origin).Length();
            b = q;
        }
    }
    if (farthest < 0)
        return;
    const double dp = (point - frame.origin).Length(), db = (b - frame.origin).Length();
    // A scaling point 6 from the origin and a section reaching 3 give 2, which brings the section
    // out to the scaling rail. With scaleHeight off the factors are 1, 2, 1, with it on 2, 2, 2. A
    // section reaching only the origin gives 0.
    const double factor = dp > 1e-12 && db > 1e-12 ? dp / db : 0;
    ParamPlane g = frame;
    if (!keepFrame) {
        // Y is turned towards the scaling point because the factor always applies to Y; X is
        // rebuilt to keep the frame right-handed.
        g.yAxis = u;
        g.xAxis = CrossProduct(u, frame.zAxis);
        g.xAxis.Normalize();
    }
    const double a = scaleHeight ? factor : 1;
    TransformIwCurve(section, ScaleInFrame(g, a, factor, a));
}
