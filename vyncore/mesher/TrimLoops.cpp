/*
 * Cuts a trim loop into spans, one per stretch through a leaf patch, while its samples arrive one
 * at a time. SetEdgeUse comes before an edge's samples, AddPoint takes each sample, and CloseLoop
 * ends the loop; until then the spans hang on the walker and not on their patches. Coordinates
 * near a patch side are snapped to the exact side value, because sides, corners and repeated
 * points are found with equality tests. Points and spans live in the pools of the tessellator's
 * workspace. Two further functions place an edge's 3D samples on its trim curve and measure a
 * face's trimmed (u, v) range.
 */
#include "mesher/TrimLoops.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kernel/geom/IwCrvOnSurf.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/FaceTessellator.h"
#include "mesher/MesherPools.h"

// Pushes p at the head of q's list and changes only the attachment links: a p that stands in a
// chain has to be unlinked separately. Points already attached to p stay on p's own list.
void AttachPoint(TrimPoint* p, TrimPoint* q) {
    p->attachedTo = q;
    p->attachedNext = q->attached;
    q->attached = p;
}

void AppendToChain(TrimPoint*& first, TrimPoint*& last, TrimPoint* p) {
    p->previous = last;
    p->next = nullptr;
    if (last)
        last->next = p;
    else
        first = p;
    last = p;
}

// p must be in the chain whose ends are passed: a missing neighbour is taken to mean that p is
// that end, which then moves to the other neighbour. Removing the only point leaves both ends
// null.
void UnlinkFromChain(TrimPoint*& first, TrimPoint*& last, TrimPoint* p) {
    if (p->previous)
        p->previous->next = p->next;
    else
        first = p->next;
    if (p->next)
        p->next->previous = p->previous;
    else
        last = p->previous;
    p->previous = p->next = nullptr;
}

// Writes the bound itself, which ClassifySidePoint and CornerIndex rely on as they compare with
// ==. A point far outside is pulled in as well, so AddPoint asks ContainsPoint before it clamps a
// later sample.
void ClampToPatch(const TreeEntry& r, double& u, double& v) {
    if (u < r.umin + 1e-10)
        u = r.umin;
    else if (u > r.umax - 1e-10)
        u = r.umax;
    if (v < r.vmin + 1e-10)
        v = r.vmin;
    else if (v > r.vmax - 1e-10)
        v = r.vmax;
}

int ClassifySidePoint(const TreeEntry& r, double u, double v) {
    if (u == r.umin)
        return kSideUMin;
    if (u == r.umax)
        return kSideUMax;
    if (v == r.vmin)
        return kSideVMin;
    if (v == r.vmax)
        return kSideVMax;
    return kNoSide;
}

int CornerIndex(const TreeEntry& r, double u, double v) {
    bool lu = u == r.umin, hu = u == r.umax, lv = v == r.vmin, hv = v == r.vmax;
    // Bit 0 stands for umax and bit 1 for vmax: (umax, vmin) gives 1, (umin, vmax) gives 2.
    if ((lu || hu) && (lv || hv))
        return (hu ? 1 : 0) + (hv ? 2 : 0);
    return 4;
}

bool NudgeOffCorner(const TreeEntry& r, double& u, double& v, double otherU, double otherV) {
    int corner = CornerIndex(r, u, v);
    if (corner == 4 || u == 0 || u == 1 || v == 0 || v == 1)
        return false;
    if (std::fabs(otherU - u) < 1e-12 || std::fabs(otherV - v) < 1e-12)
        return false;
    // Corners 1 and 3 lie at umax, so inwards is down in u. The step is larger than the 1e-10 of
    // ClampToPatch, so a later clamp does not pull the point back, and as v stays, the point is
    // still on its v side.
    u += (corner == 1 || corner == 3) ? -2e-9 : 2e-9;
    return true;
}

// Works in two passes: a start already on a side with the target beyond it crosses there at
// fraction 0; otherwise the nearest side line ahead is taken. The fraction counts from (fu, fv),
// not from the start of the walker's whole segment.
bool FindSideCrossing(double fu, double fv, double tu, double tv, int ignore, const TreeEntry& r,
                      SideCrossing& c) {
    const int order[4] = {kSideVMin, kSideVMax, kSideUMin, kSideUMax};
    bool found = false;
    for (int side : order) {
        if (side == ignore)
            continue;
        bool on = false;
        switch (side) {
        case kSideVMin:
            on = std::fabs(fv - r.vmin) <= 1e-10 && tv < r.vmin;
            break;
        case kSideVMax:
            on = std::fabs(fv - r.vmax) <= 1e-10 && tv > r.vmax;
            break;
        case kSideUMin:
            on = std::fabs(fu - r.umin) <= 1e-10 && tu < r.umin;
            break;
        case kSideUMax:
            on = std::fabs(fu - r.umax) <= 1e-10 && tu > r.umax;
            break;
        }
        if (on) {
            c = {fu, fv, 0, side};
            if (side == kSideVMin || side == kSideVMax)
                c.v = side == kSideVMin ? r.vmin : r.vmax;
            else
                c.u = side == kSideUMin ? r.umin : r.umax;
            found = true;
            break;
        }
    }
    if (!found) {
        double best = 2;
        int side = 0;
        double du = tu - fu, dv = tv - fv;
        // Keeps the smallest positive fraction, as a segment that starts inside leaves through the
        // side line it meets first. From u = 0.25 to 1 with umax = 0.5 the fraction is 0.25 / 0.75
        // = 1/3. The limit just above 1 admits a target on the side in spite of rounding; on a tie
        // the side considered first stays.
        auto consider = [&](double f, int s) {
            if (s != ignore && f > 0 && f <= 1 + 1e-12 && f < best)
                best = f, side = s;
        };
        if (dv != 0) {
            consider((r.vmin - fv) / dv, kSideVMin);
            consider((r.vmax - fv) / dv, kSideVMax);
        }
        if (du != 0) {
            consider((r.umin - fu) / du, kSideUMin);
            consider((r.umax - fu) / du, kSideUMax);
        }
        if (!side)
            return false;
        c = {fu + best * du, fv + best * dv, best, side};
        // The crossed side's coordinate is set to the bound itself, which the interpolated value
        // may miss by rounding.
        if (side == kSideVMin || side == kSideVMax)
            c.v = side == kSideVMin ? r.vmin : r.vmax;
        else
            c.u = side == kSideUMin ? r.umin : r.umax;
    }
    ClampToPatch(r, c.u, c.v);
    // Once moved off the corner, the point is on a v side only, so a crossing found on a u side
    // changes its side here and the walk goes on through the v neighbour.
    if (NudgeOffCorner(r, c.u, c.v, fu, fv)) {
        int s = ClassifySidePoint(r, c.u, c.v);
        if (s)
            c.side = s;
    }
    // The target lies on the line of the crossed side, so the crossing takes over its exact
    // coordinates and the two compare equal later.
    if (((c.side == kSideUMin || c.side == kSideUMax) && c.u == tu) ||
        ((c.side == kSideVMin || c.side == kSideVMax) && c.v == tv)) {
        c.u = tu, c.v = tv, c.fraction = 1;
    }
    return true;
}

TrimLoopWalker::TrimLoopWalker(FaceTessellator& tessellator, bool innerLoop, double toleranceSquared)
    : m_tessellator(tessellator), m_inner(innerLoop ? 1 : 0), m_toleranceSquared(toleranceSquared) {}

void TrimLoopWalker::SetEdgeUse(const IwEdgeuse* use, std::vector<double>* crossings,
                                std::vector<int32_t>* slots) {
    m_use = use;
    m_crossings = crossings;
    m_slots = slots;
}

// Without a current edge use the point gets neither parameter nor slot. Crossings pass slot -1, as
// they are not samples of the edge.
TrimPoint* TrimLoopWalker::NewPoint(double u, double v, const Point3& point, double parameter, int32_t slot) {
    BlockPool& pool = m_tessellator.Workspace().trimPoints;
    auto* p = new (pool.Allocate()) TrimPoint();
    p->pool = &pool;
    p->u = u, p->v = v;
    p->x = point.x, p->y = point.y, p->z = point.z;
    p->sampleFlag = 1;
    if (m_use) {
        p->edgeUse = m_use;
        p->edgeParameter = parameter;
        if (slot >= 0 && m_slots) {
            p->slots = m_slots;
            p->slotIndex = slot;
        }
    }
    return p;
}

// Adds the span to the walker's list only; CloseLoop puts it on patch->spans once its ends are
// settled.
TrimSpan* TrimLoopWalker::OpenSpan(SurfacePatch* patch, int entry) {
    BlockPool& pool = m_tessellator.Workspace().trimSpans;
    auto* s = new (pool.Allocate()) TrimSpan();
    s->pool = &pool;
    s->patch = patch;
    s->entry = entry;
    s->innerLoop = m_inner;
    s->previous = m_last;
    if (m_last)
        m_last->next = s;
    else
        m_first = s;
    m_last = s;
    return s;
}

void TrimLoopWalker::Append(TrimSpan* span, TrimPoint* point) {
    AppendToChain(span->first, span->last, point);
}

void TrimLoopWalker::AppendInside(TrimPoint* p) {
    TrimSpan* span = m_last;
    TrimPoint* last = span->last;
    if (last && p->edgeUse) {
        // The last point may be a crossing that fell on this sample's parameter. Having no slot,
        // it takes the sample's; if it has one, the new point is attached and keeps its own. A
        // repeat without a slot is dropped.
        if (last->edgeUse == p->edgeUse && last->edgeParameter == p->edgeParameter) {
            if (p->slots && !last->slots) {
                last->slots = p->slots;
                last->slotIndex = p->slotIndex;
            } else if (p->slots) {
                AttachPoint(p, last);
            }
            return;
        }
        // Where two edge uses meet, the new edge's point takes the place in the chain, because
        // AddPoint treats the next segment as lying on the edge only if the span's last point has
        // the current edge use.
        if (last->edgeUse != p->edgeUse && last->u == p->u && last->v == p->v) {
            UnlinkFromChain(span->first, span->last, last);
            Append(span, p);
            AttachPoint(last, p);
            // Points attached to the old one follow it.
            return;
        }
    } else if (last && !p->edgeUse && last->u == p->u && last->v == p->v) {
        AttachPoint(p, last);
        return;
    }
    Append(span, p);
}

// The first sample picks the leaf patch and opens a span without an entry side. A later one is
// appended if the current patch holds it; otherwise the segment to it is followed from patch to
// patch, closing one span and opening the next at each crossing.
void TrimLoopWalker::AddPoint(double u, double v, const Point3& point, double parameter, int32_t slot) {
    if (!m_last) {
        SurfacePatch* patch = FindLeafPatchFromRoot(m_tessellator.Root(), u, v);
        if (!patch)
            return;
        ClampToPatch(patch->entry, u, v);
        TrimSpan* span = OpenSpan(patch, kNoSide);
        Append(span, NewPoint(u, v, point, parameter, slot));
        return;
    }
    TrimSpan* span = m_last;
    // The loop's first point could not be moved off a corner when it was added, since
    // NudgeOffCorner needs the other end of the segment; this sample supplies it.
    if (span == m_first && span->first == span->last && span->first) {
        TrimPoint* f = span->first;
        NudgeOffCorner(span->patch->entry, f->u, f->v, u, v);
    }
    const TreeEntry& r = span->patch->entry;
    if (ContainsPoint(r, u, v, 1e-10)) {
        ClampToPatch(r, u, v);
        if (span->last)
            NudgeOffCorner(r, u, v, span->last->u, span->last->v);
        AppendInside(NewPoint(u, v, point, parameter, slot));
        return;
    }
    // Walk the segment across the patches.
    TrimPoint* d = span->last;
    if (!d)
        return;
    double du = u - d->u, dv = v - d->v;
    double len2 = du * du + dv * dv;
    double fu = d->u, fv = d->v;
    int ignore = kNoSide;
    SurfacePatch* patch = span->patch;
    // d stays the start of the whole segment, while fu, fv and patch advance with each crossing.
    // The guard bounds the walk at 100000 crossings.
    for (int guard = 0; guard < 100000; ++guard) {
        SideCrossing c;
        if (!FindSideCrossing(fu, fv, u, v, ignore, patch->entry, c))
            return;
        // Fraction along the whole segment from d, which the 3D point and the parameter need. With
        // d at u = 0, the target at 1 and crossings at 0.5 and 0.75, the second has c.fraction 0.5
        // but f = 0.75.
        double f = len2 > 0 ? ((c.u - d->u) * du + (c.v - d->v) * dv) / len2 : 0;
        f = std::clamp(f, 0.0, 1.0);
        Point3 dp = d->Position();
        Point3 cp;
        double cparam = 0;
        // A segment lies on the edge only if both its ends have the same edge use. Otherwise, as
        // for the closing segment, its crossings get a position but no parameter.
        bool onEdge = m_use && d->edgeUse == m_use;
        if (onEdge) {
            Point3 xp = InterpolatePoints(f, dp, point);
            double dStart = VectorLengthSquared(dp - xp), dEnd = VectorLengthSquared(point - xp);
            // A crossing within tolerance of an end takes over that end's position and parameter,
            // the nearer end winning, instead of making an almost equal point. Elsewhere the
            // parameter is interpolated: f = 0.3 between 2 and 4 gives 2.6.
            if ((f < 1e-10 && f < std::fabs(f - 1)) || (dStart < m_toleranceSquared && dStart < dEnd)) {
                cp = dp, cparam = d->edgeParameter;
            } else if ((std::fabs(f - 1) < 1e-10 && std::fabs(f - 1) < f) ||
                       (dEnd < m_toleranceSquared && dStart > dEnd)) {
                cp = point, cparam = parameter;
            } else {
                cp = xp, cparam = d->edgeParameter + f * (parameter - d->edgeParameter);
            }
            if (m_crossings)
                m_crossings->push_back(cparam);
        } else {
            cp = InterpolatePoints(f, dp, point);
        }
        SurfacePatch* next = FindNeighbourAcross(c.side, patch, c.u, c.v);
        if (!next)
            return;
        // Close the current span at the crossing.
        TrimSpan* cur = m_last;
        TrimPoint* last = cur->last;
        // If the span already ends at the crossing, that point closes it and only the next span
        // gets a new one. On the edge the parameter decides, elsewhere the coordinates.
        bool repeat = last && (onEdge ? (last->edgeUse == m_use && last->edgeParameter == cparam)
                                      : (last->u == c.u && last->v == c.v));
        const IwEdgeuse* use = m_use;
        // NewPoint stamps points with m_use, so it is cleared while the crossing points of an
        // off-edge segment are made, then restored for the sample itself.
        if (!onEdge)
            m_use = nullptr;
        if (!repeat)
            Append(cur, NewPoint(c.u, c.v, cp, cparam, -1));
        cur->exit = c.side;
        TrimSpan* opened = OpenSpan(next, OppositeSide(c.side));
        // Each of the two spans has its own point at the crossing, with the same coordinates and
        // position; CloseLoop joins them through across.
        Append(opened, NewPoint(c.u, c.v, cp, cparam, -1));
        m_use = use;
        if (onEdge == false) {
            opened->first->edgeUse = nullptr;
            if (!repeat)
                cur->last->edgeUse = nullptr;
        }
        if (ContainsPoint(next->entry, u, v, 1e-10)) {
            ClampToPatch(next->entry, u, v);
            NudgeOffCorner(next->entry, u, v, c.u, c.v);
            // On the edge, a sample lying on the side just crossed can repeat the crossing's
            // parameter; AppendInside then hands its slot to the crossing point.
            AppendInside(NewPoint(u, v, point, parameter, slot));
            return;
        }
        fu = c.u, fv = c.v;
        // The new patch was entered through this side, so the next search leaves it out; otherwise
        // the start could be taken for a crossing again.
        ignore = OppositeSide(c.side);
        patch = next;
    }
}

// Walks back to the start if needed, joins the first and last span if they share a patch, then
// links the spans into a ring and puts them on their patches. The edge use is cleared first, so
// the closing segment does not count as part of the last edge.
void TrimLoopWalker::CloseLoop() {
    m_use = nullptr;
    m_crossings = nullptr;
    m_slots = nullptr;
    if (!m_first || !m_first->first)
        return;
    TrimPoint* start = m_first->first;
    TrimPoint* end = m_last->last;
    if (end && (end->u != start->u || end->v != start->v))
        AddPoint(start->u, start->v, start->Position(), 0, -1);
    // The loop never left its patch. A last point equal to the first is attached to it and leaves
    // the chain, and the span keeps entry and exit at none. A single point is not put on the
    // patch.
    if (m_first == m_last) {
        TrimSpan* s = m_first;
        if (s->first != s->last) {
            TrimPoint* l = s->last;
            if (l->u == s->first->u && l->v == s->first->v) {
                UnlinkFromChain(s->first, s->last, l);
                AttachPoint(l, s->first);
            }
            s->nextInPatch = s->patch->spans;
            s->patch->spans = s;
        }
        return;
    }
    // The first and last span are two halves of one passage through the patch where the loop
    // started. The first one's points move behind the last one's, except the start point, which
    // the end point already stands for. Spans A, B, C with A and C in one patch become the ring B,
    // C, where C leaves as A did.
    if (m_last->patch == m_first->patch) {
        TrimSpan* a = m_first;
        TrimSpan* b = m_last;
        TrimPoint* p = a->first;
        UnlinkFromChain(a->first, a->last, p);
        if (b->last)
            AttachPoint(p, b->last);
        while (a->first) {
            TrimPoint* q = a->first;
            UnlinkFromChain(a->first, a->last, q);
            AppendToChain(b->first, b->last, q);
        }
        b->exit = a->exit;
        b->next = a->next;
        if (a->next)
            a->next->previous = b;
        m_first = a->next;
        if (!m_first)
            m_first = b;
    } else {
        // The loop starts where two patches meet. The first span was opened without an entry and
        // the last never got an exit, so both sides are read from the coordinates.
        if (m_first->first)
            m_first->entry = ClassifySidePoint(m_first->patch->entry, m_first->first->u, m_first->first->v);
        if (m_last->last)
            m_last->exit = ClassifySidePoint(m_last->patch->entry, m_last->last->u, m_last->last->v);
        m_last->next = m_first;
        m_first->previous = m_last;
    }
    // The ring: the last span links back to the first.
    TrimSpan* head = m_first;
    TrimSpan* tail = head;
    while (tail->next && tail->next != head)
        tail = tail->next;
    tail->next = head;
    head->previous = tail;
    TrimSpan* s = head;
    do {
        TrimSpan* next = s->next;
        if (s->first && s->first == s->last) {
            // A one-point span that enters and leaves by the same side only touches the patch, so
            // it is not put on it.
            if (s->entry == s->exit) {
                s = next;
                continue;
            }
            BlockPool& pool = m_tessellator.Workspace().trimPoints;
            // The copy constructor also takes over the links, the vertex and the edge data. They
            // are reset below, as they would tie the copy to the original's neighbours, attached
            // points and slot.
            auto* copy = new (pool.Allocate()) TrimPoint(*s->first);
            copy->pool = &pool;
            copy->previous = copy->next = nullptr;
            copy->across = copy->attached = copy->attachedNext = copy->attachedTo = nullptr;
            copy->vertex = -1;
            copy->edgeUse = nullptr;
            copy->slots = nullptr;
            copy->slotIndex = -1;
            s->first->partner = copy;
            copy->partner = s->first;
            // The copy goes last, so s->first stays the point that the previous span's last point
            // may already name as across.
            AppendToChain(s->first, s->last, copy);
        }
        if (s->first) {
            s->nextInPatch = s->patch->spans;
            s->patch->spans = s;
            if (s->previous && s->previous->last)
                s->first->across = s->previous->last;
            if (next && next->first)
                s->last->across = next->first;
        }
        s = next;
    } while (s && s != head);
}

// Each loop's box is widened by its trims before it joins the union. Loops and trims that yield no
// box are passed over.
void ComputeTrimmedUVExtent(const IwFace* face, double& u0, double& u1, double& v0, double& v1, bool tight) {
    const IwExtent2d& domain = face->GetUVDomain();
    IwTArray<IwLoopuse*> loops;
    face->GetUpwardLoopuses(loops);
    bool have = false;
    double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    for (size_t i = 0; i < loops.GetSize(); ++i) {
        IwExtent2d box;
        if (!loops[i] || loops[i]->CalculateUVBoundingBox(box) != IW_SUCCESS || box.IsEmpty())
            continue;
        double c0 = box.GetUInterval().GetMin(), c1 = box.GetUInterval().GetMax();
        double d0 = box.GetVInterval().GetMin(), d1 = box.GetVInterval().GetMax();
        IwTArray<IwEdgeuse*> uses;
        loops[i]->GetEdgeuses(uses);
        // A side of the loop box that a trim's control hull passes (beyond a small part of the box) may cut
        // off part of the trim: it moves out to the hull, or with tight to the trim's own box. The hull box
        // costs a pass over the control points, the trim's own box a conversion into Bezier segments.
        const double slackU = 1e-4 * (c1 - c0), slackV = 1e-4 * (d1 - d0);
        for (size_t k = 0; k < uses.GetSize(); ++k) {
            const IwCurve* trim = uses[k] ? uses[k]->GetUVTrimCurve() : nullptr;
            if (!trim)
                continue;
            IwExtent3d curveBox = trim->CalculateBoundingBox();
            if (!curveBox.IsInitialized())
                continue;
            const IwPoint3d lo = curveBox.GetMin(), hi = curveBox.GetMax();
            // For a loop box from u = 0 to 2 the slack is 0.0002: a hull reaching 2.0001 is
            // ignored, one reaching 2.001 is not.
            if (!(lo.x < c0 - slackU || hi.x > c1 + slackU || lo.y < d0 - slackV || hi.y > d1 + slackV))
                continue;
            // With tight this call overwrites the hull box with the trim's own. If it fails, this
            // trim leaves the loop box as it is.
            if (tight && (trim->CalculateBoundingBox(trim->GetNaturalInterval(), curveBox) != IW_SUCCESS ||
                          !curveBox.IsInitialized()))
                continue;
            c0 = std::min(c0, curveBox.GetMin().x), c1 = std::max(c1, curveBox.GetMax().x);
            d0 = std::min(d0, curveBox.GetMin().y), d1 = std::max(d1, curveBox.GetMax().y);
        }
        if (!have)
            a0 = c0, a1 = c1, b0 = d0, b1 = d1, have = true;
        else
            a0 = std::min(a0, c0), a1 = std::max(a1, c1), b0 = std::min(b0, d0), b1 = std::max(b1, d1);
    }
    double du0 = domain.GetUInterval().GetMin(), du1 = domain.GetUInterval().GetMax();
    double dv0 = domain.GetVInterval().GetMin(), dv1 = domain.GetVInterval().GetMax();
    if (!have || domain.IsEmpty()) {
        u0 = du0, u1 = du1, v0 = dv0, v1 = dv1;
        // An empty domain cannot limit the loop boxes, so their union is taken whole.
        if (have && domain.IsEmpty())
            u0 = a0, u1 = a1, v0 = b0, v1 = b1;
        return;
    }
    // Loops from 0.2 to 1.3 in a domain from 0 to 1 give 0.2 to 1.
    u0 = std::max(a0, du0), u1 = std::min(a1, du1), v0 = std::max(b0, dv0), v1 = std::min(b1, dv1);
}

namespace {

// The index i of the walk's segment (i, i ± 1) whose parameters hold t.
size_t SegmentHolding(const std::vector<double>& parameters, bool reversed, double t) {
    // Needs at least two parameters in ascending order, also when reversed. A t beyond the ends
    // gets the end segment. For {0, 1, 2, 3} and t = 1.5 the forward walk gives 1 (segment 1 to
    // 2), the reversed one 2 (segment 2 to 1).
    const size_t n = parameters.size();
    if (!reversed) {
        size_t i = 0;
        while (i + 2 < n && t > parameters[i + 1])
            ++i;
        return i;
    }
    size_t i = n - 1;
    while (i > 1 && t < parameters[i - 1])
        --i;
    return i;
}

} // namespace

// Carries index and parameter from call to call in record, so samples must come in walking order.
// A false return leaves record.parameter as it was.
bool ProjectSampleToTrimCurve(EdgeUseSamples& record, const Point3& sample, double& u, double& v) {
    const IwCurve* trim = record.use ? record.use->GetUVTrimCurve() : nullptr;
    if (!trim || !record.points || !record.parameters)
        return false;
    const std::vector<Point3>& points = *record.points;
    const std::vector<double>& parameters = *record.parameters;
    const size_t n = std::min(points.size(), parameters.size());
    const bool reversed = record.reversed;
    // Walk the polyline ahead for its nearest point; stop once it moves away from a close enough one.
    bool found = false;
    double best = 0, bestParameter = record.parameter;
    size_t bestIndex = record.index;
    for (size_t i = record.index; reversed ? (i > 0 && i < n) : i + 1 < n; reversed ? --i : ++i) {
        const size_t j = reversed ? i - 1 : i + 1;
        const Point3 a = points[i], d = points[j] - points[i];
        const double l2 = d.Dot(d);
        // Foot of the sample on the segment, kept within its ends; a segment of almost no length
        // uses its middle to avoid dividing by zero. With d = (4, 0, 0) and sample - a = (1, 2,
        // 0), f is 4 / 16 = 0.25.
        const double f = l2 < 1e-24 ? 0.5 : std::clamp((sample - a).Dot(d) / l2, 0.0, 1.0);
        const Point3 x = a + d * f;
        const double distance = (sample - x).Dot(sample - x);
        // With <= a tie goes to the later segment, so a sample nearest to a shared corner moves
        // the index on.
        if (!found || distance <= best) {
            found = true;
            best = distance;
            bestIndex = i;
            bestParameter = parameters[i] + f * (parameters[j] - parameters[i]);
        } else if (best <= record.toleranceSquared) {
            break;
        }
    }
    double t = record.parameter;
    if (found) {
        record.index = bestIndex;
        // The nearest point may lie behind on the current segment; the parameter then stays.
        // Walking forward from 0.4, a best of 0.3 gives 0.4.
        t = reversed ? std::min(bestParameter, record.parameter) : std::max(bestParameter, record.parameter);
    }
    IwPoint3d uv;
    if (trim->EvaluatePoint(t, uv) != IW_SUCCESS)
        return false;
    IwPoint3d onSurface;
    Point3 onSpans;
    bool evaluated = false;
    if (record.tessellator && record.tessellator->EvaluateSurfaceOnSpans(uv.x, uv.y, onSpans)) {
        onSurface = IwPoint3d(onSpans.x, onSpans.y, onSpans.z);
        evaluated = true;
    }
    if (record.surface &&
        (evaluated || record.surface->EvaluatePoint(IwPoint2d(uv.x, uv.y), onSurface) == IW_SUCCESS)) {
        const IwPoint3d target(sample.x, sample.y, sample.z);
        if ((onSurface - target).LengthSquared() > record.toleranceSquared) {
            IwCrvOnSurf onFace(trim->GetContext(), *trim, *record.surface);
            IwSolutionArray solutions;
            // The polyline only approximates the curve, so its t serves as the start of a local
            // search for the curve point nearest to the sample. If the search finds nothing, t and
            // uv stay as they are.
            if (onFace.LocalPointSolve(trim->GetNaturalInterval(), IW_SO_MINIMIZE, target, t, solutions) ==
                    IW_SUCCESS &&
                solutions.GetSize() > 0) {
                double s = solutions[0].m_vEnd[0];
                t = reversed ? std::min(s, record.parameter) : std::max(s, record.parameter);
                // The refined t may lie in another segment, so the index follows it and the next
                // call starts there.
                if (n >= 2)
                    record.index = SegmentHolding(parameters, reversed, t);
                if (trim->EvaluatePoint(t, uv) != IW_SUCCESS)
                    return false;
            }
        }
    }
    record.parameter = t;
    u = uv.x, v = uv.y;
    return std::isfinite(u) && std::isfinite(v);
}
