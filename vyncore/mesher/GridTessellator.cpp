/*
 * Turns one trimmed surface into a triangle mesh laid on a grid of u and v lines. ProcessFace
 * builds the grid form of the surface, samples the trim loops into points scaled to 0 to 1,
 * chooses the grid lines, cuts the loops at those lines, meshes cell by cell and numbers the
 * vertices that the triangles use. The stages pass data through one GridWorkspace, so their order
 * is fixed and a result stays there just until the next face is processed on it. Trim points and
 * grid nodes share one id space, with the trim points first. Edge samples may come from an
 * EdgeSamplingMap, and the mesh vertex numbers found for them are deposited back into its records.
 */
#include "mesher/GridTessellator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"
#include "mesher/EdgeSamplingMap.h"
#include "mesher/MeshSettings.h"
#include "mesher/PerThreadSlot.h"

namespace {
// Holds the workspace whose buffers are reused from face to face. ProcessFace clears the lists and
// later overwrites the staging buffers, so results must be copied out before another face runs on
// the same workspace.
PerThreadSlot<GridWorkspace> g_workspaceSlot;
// Both limits apply to the scaled 0 to 1 coordinates, not to surface parameters. kSnap is an
// absolute distance; kSnapFraction is a share of the narrower cell beside a line.
constexpr double kSnap = 1e-9;
constexpr double kSnapFraction = 0.02;

// Two trim points the same within rounding (the ends of a closed UV curve, the joint of two edge uses).
bool SameUV(const std::pair<double, double>& a, const std::pair<double, double>& b) {
    // The tolerance grows with the size of the coordinate but does not fall below 1e-11. At u =
    // 1000 two values count as equal up to 1e-8 apart, and at u = 0.001 up to 1e-11.
    return std::fabs(a.first - b.first) <= 1e-11 * std::max(1.0, std::fabs(a.first)) &&
           std::fabs(a.second - b.second) <= 1e-11 * std::max(1.0, std::fabs(a.second));
}
} // namespace

GridWorkspace* GetGridWorkspace() {
    return g_workspaceSlot.Get();
}

GridWorkspace* PeekGridWorkspace() {
    return g_workspaceSlot.Peek();
}

void ReleaseGridWorkspace() {
    g_workspaceSlot.Release();
}

// One use of an edge by a loop of the face. It is held through a unique_ptr because samples may
// point at its own local member, which must not move when m_uses grows.
struct GridTessellator::EdgeUseData {
    IwEdgeuse* use = nullptr;
    EdgeSamplingRecord* shared = nullptr;
    EdgeSamples local;
    // Points either to shared->samples or to local, so the code after GatherLoops need not know
    // where the samples came from.
    const EdgeSamples* samples = nullptr;
    // Kept in edge order even when the loop runs the edge backwards, so entry k belongs to
    // parameters[k].
    std::vector<int32_t> sampleVertex; // trim vertex of each sample, edge order
    std::vector<int32_t> sampleNumber; // mesh vertex number of each sample
    // Edge parameters at which grid lines cut this use, added by RefineLoops in the order it walks
    // the loop.
    std::vector<double> crossings;
};

// A run of consecutive loop segments lying in one cell. Neighbouring runs both hold the vertex
// where the loop passes from one cell to the next.
struct GridTessellator::Span {
    int32_t cell;
    int32_t begin, end; // range in the workspace's span vertices
    // Set when the whole loop stays in one cell. There is then no crossing of the cell boundary,
    // and entry and exit stay 0 and are not read.
    bool closed;
    bool used;
    double entry, exit; // positions along the cell boundary, 0 to 4 counter-clockwise from (umin, vmin)
};

// Both angles are held to at least one degree, which bounds how fine the global settings can make
// the mesh.
GridTessellator::GridTessellator(EdgeSamplingMap* map) : m_map(map), m_ws(GetGridWorkspace()) {
    SetAngles(std::max(g_curveAngle, 1.0), std::max(g_normalAngle, 1.0));
    m_detailedInflections = g_detailedInflections;
}

// Defined here because EdgeUseData and Span are complete types only in this source file, and
// destroying their containers needs the full types.
GridTessellator::~GridTessellator() = default;

void GridTessellator::SetAngles(double curveAngleDegrees, double normalAngleDegrees) {
    m_normalAngle = normalAngleDegrees * kDegreesToRadians;
    m_normalCos = std::cos(m_normalAngle);
    // A square that keeps the sign of the cosine, so angles above 90 degrees stay apart from those
    // below: 60 degrees gives 0.25 and 120 degrees gives -0.25.
    m_normalCos2 = m_normalCos * std::fabs(m_normalCos);
    m_curveAngle = curveAngleDegrees * kDegreesToRadians;
    m_curveCos = std::cos(m_curveAngle);
}

// The numbers follow the edge's own sample order, with -1 for a sample that has no mesh vertex.
// They are filled at the end of a successful ProcessFace, and the next call clears the uses, which
// ends the life of the returned reference.
const std::vector<int32_t>& GridTessellator::GetEdgeUseVertices(size_t i) const {
    return m_uses[i]->sampleNumber;
}

size_t GridTessellator::GetEdgeUseCount() const {
    return m_uses.size();
}

// Reads the loops into ws.trims and ws.loops and sets the parameter box that scaled coordinates
// refer to. Needs m_grid already built, since a face without loops takes its box from the grid's
// domain. Returns false when an edge cannot be sampled, a UV curve cannot be evaluated or the
// loops give no usable box.
bool GridTessellator::GatherLoops(IwFace* face) {
    GridWorkspace& ws = *m_ws;
    IwTArray<IwLoopuse*> loopuses;
    face->GetUpwardLoopuses(loopuses);
    // Grows in step with ws.trims, so one index serves both. The scaling at the end depends on
    // that, which is why a point is not removed from either list even when it leaves its loop.
    std::vector<std::pair<double, double>> raw; // surface (u, v) of each trim vertex
    double curveAngle = m_map ? m_map->GetCurveAngle() : std::max(g_curveAngle, 1.0);
    for (size_t l = 0; l < loopuses.GetSize(); ++l) {
        IwTArray<IwEdgeuse*> uses;
        if (!loopuses[l])
            continue;
        loopuses[l]->GetEdgeuses(uses);
        std::vector<int32_t> loop;
        for (size_t k = 0; k < uses.GetSize(); ++k) {
            IwEdgeuse* use = uses[k];
            IwEdge* edge = use ? use->GetEdge() : nullptr;
            IwCurve* pcurve = use ? use->GetUVTrimCurve() : nullptr;
            if (!edge || !pcurve) {
                VYN_LOG("face mesh: an edge use without edge or UV curve is left out of its loop");
                continue;
            }
            auto data = std::make_unique<EdgeUseData>();
            data->use = use;
            data->shared = m_map ? m_map->Find(edge) : nullptr;
            // Samples already taken for the edge are used as they are, so faces that meet at the
            // edge get the same points along it. Otherwise this face samples the edge for itself.
            if (data->shared && data->shared->sampled) {
                data->samples = &data->shared->samples;
            } else {
                if (!SampleEdge(edge, curveAngle, data->local)) {
                    VYN_LOG("face mesh: an edge cannot be sampled; the face gets no mesh");
                    return false;
                }
                data->samples = &data->local;
            }
            const EdgeSamples& s = *data->samples;
            size_t n = s.parameters.size();
            data->sampleVertex.assign(n, -1);
            bool reversed = use->GetOrientation() == IW_OT_OPPOSITE;
            int32_t useIndex = int32_t(m_uses.size());
            for (size_t q = 0; q < n; ++q) {
                // An opposite use walks the samples from last to first, so that the points join up
                // along the loop. With n = 3 the indices run 2, 1, 0.
                size_t idx = reversed ? n - 1 - q : q;
                IwPoint3d uv;
                if (pcurve->EvaluatePoint(s.parameters[idx], uv) != IW_SUCCESS || !std::isfinite(uv.x) ||
                    !std::isfinite(uv.y)) {
                    VYN_LOG(
                        "face mesh: the UV curve of an edge use cannot be evaluated; the face gets no mesh");
                    return false;
                }
                if (!loop.empty()) {
                    // The joint of two edge uses yields the same point twice. The second sample
                    // takes the id of the first, so the loop has no zero-length segment and both
                    // edges report the same mesh vertex there.
                    if (SameUV(raw[loop.back()], {uv.x, uv.y})) {
                        data->sampleVertex[idx] = loop.back();
                        continue;
                    }
                }
                int32_t id = int32_t(ws.trims.size());
                // The scaled u and v stay 0 until the box of all the loops is known. The position
                // is the edge sample itself, not a point evaluated on the surface.
                ws.trims.push_back({0, 0, s.points[idx], useIndex, s.parameters[idx]});
                raw.emplace_back(uv.x, uv.y);
                data->sampleVertex[idx] = id;
                loop.push_back(id);
            }
            m_uses.push_back(std::move(data));
        }
        // The last edge ends where the first began, so the closing copy goes. Samples that named
        // the dropped vertex are moved to the first one, or they would end up without a mesh
        // number.
        while (loop.size() > 1 && SameUV(raw[loop.back()], raw[loop.front()])) {
            int32_t dropped = loop.back();
            loop.pop_back();
            for (auto& u : m_uses)
                for (int32_t& sv : u->sampleVertex)
                    if (sv == dropped)
                        sv = loop.front();
        }
        // Fewer than three distinct points enclose nothing. Later code also relies on a loop
        // having at least two vertices to take its first segment.
        if (loop.size() >= 3)
            ws.loops.push_back(std::move(loop));
    }
    if (ws.loops.empty()) {
        // Loops that exist but cannot be read are a failure, while a face with no loops at all is
        // meshed over its full domain.
        if (loopuses.GetSize() > 0) {
            VYN_LOG("face mesh: no loop of the face could be read; the face gets no mesh");
            return false;
        }
        m_trimmed = false;
        m_u0 = m_grid.GetDomainU0(), m_u1 = m_grid.GetDomainU1();
        m_v0 = m_grid.GetDomainV0(), m_v1 = m_grid.GetDomainV1();
        return true;
    }
    m_trimmed = true;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const auto& p : raw) {
        u0 = std::min(u0, p.first), u1 = std::max(u1, p.first);
        v0 = std::min(v0, p.second), v1 = std::max(v1, p.second);
    }
    // The smallest accepted width is relative to the coordinate: at u0 = 100 the box must be wider
    // than 1e-12. This also keeps the divisions below away from zero.
    if (!(u1 - u0 > 1e-14 * std::max(1.0, std::fabs(u0))) ||
        !(v1 - v0 > 1e-14 * std::max(1.0, std::fabs(v0)))) {
        VYN_LOG("face mesh: the trim loops enclose no area; the face gets no mesh");
        return false;
    }
    m_u0 = u0, m_u1 = u1, m_v0 = v0, m_v1 = v1;
    for (size_t i = 0; i < raw.size(); ++i) {
        TrimVertex& t = ws.trims[i];
        // The extreme points get exactly 0 or 1, because later steps compare coordinates with grid
        // lines by equality. With u0 = 2 and u1 = 6, a point at u = 3 becomes 0.25.
        t.u = raw[i].first == u0   ? 0
              : raw[i].first == u1 ? 1
                                   : std::clamp((raw[i].first - u0) / (u1 - u0), 0.0, 1.0);
        t.v = raw[i].second == v0   ? 0
              : raw[i].second == v1 ? 1
                                    : std::clamp((raw[i].second - v0) / (v1 - v0), 0.0, 1.0);
    }
    return true;
}

namespace {

// Twice the signed area by the cross product sum, positive for a counter-clockwise loop. The unit
// square walked counter-clockwise gives 2.
double SignedArea2(const std::vector<TrimVertex>& trims, const std::vector<int32_t>& loop) {
    double a = 0;
    for (size_t i = 0, n = loop.size(); i < n; ++i) {
        const TrimVertex& p = trims[loop[i]];
        const TrimVertex& q = trims[loop[(i + 1) % n]];
        a += p.u * q.v - q.u * p.v;
    }
    return a;
}

// Casts a ray towards larger u and flips the answer at each segment it crosses.
bool InsideLoop(const std::vector<TrimVertex>& trims, const std::vector<int32_t>& loop, double u, double v) {
    bool inside = false;
    for (size_t i = 0, n = loop.size(); i < n; ++i) {
        const TrimVertex& a = trims[loop[i]];
        const TrimVertex& b = trims[loop[(i + 1) % n]];
        // One end of the v range counts and the other does not, so a ray through a vertex where
        // the loop passes upward or downward is counted once. Segments of constant v do not match,
        // which keeps the division from having a zero divisor.
        if ((a.v <= v && v < b.v) || (b.v <= v && v < a.v)) {
            double x = a.u + (v - a.v) / (b.v - a.v) * (b.u - a.u);
            if (u < x)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace

// Gives loops the direction that puts the face on their left, which the cell choice in BuildCells
// and the walk in MeshCell depend on. A loop inside an even number of others is an outer one and
// runs counter-clockwise; an odd number makes it a hole, running clockwise. May add grid lines, so
// it must run before RefineLoops.
void GridTessellator::OrientLoops() {
    GridWorkspace& ws = *m_ws;
    std::vector<int> depth(ws.loops.size(), 0);
    for (size_t i = 0; i < ws.loops.size(); ++i) {
        const TrimVertex& a = ws.trims[ws.loops[i][0]];
        const TrimVertex& b = ws.trims[ws.loops[i][1]];
        // The middle of the first segment stands for the whole loop, which assumes that loops do
        // not cross each other.
        double mu = 0.5 * (a.u + b.u), mv = 0.5 * (a.v + b.v);
        for (size_t j = 0; j < ws.loops.size(); ++j)
            if (j != i && InsideLoop(ws.trims, ws.loops[j], mu, mv))
                ++depth[i];
    }
    for (size_t i = 0; i < ws.loops.size(); ++i) {
        double area = SignedArea2(ws.trims, ws.loops[i]);
        bool wantCcw = depth[i] % 2 == 0;
        if ((area > 0) != wantCcw)
            std::reverse(ws.loops[i].begin(), ws.loops[i].end());
        if (!wantCcw) {
            // A hole: split the grid through its centre so that no cell holds it whole.
            double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
            for (int32_t id : ws.loops[i]) {
                u0 = std::min(u0, ws.trims[id].u), u1 = std::max(u1, ws.trims[id].u);
                v0 = std::min(v0, ws.trims[id].v), v1 = std::max(v1, ws.trims[id].v);
            }
            double cu = 0.5 * (u0 + u1), cv = 0.5 * (v0 + v1);
            // Inserts in sorted order, as the binary searches need, and skips a line within kSnap
            // of an existing one so that no cell gets almost zero width. A hole from u = 0.4 to
            // 0.5 asks for a line at 0.45.
            auto add = [](std::vector<double>& lines, double x) {
                auto it = std::lower_bound(lines.begin(), lines.end(), x);
                if ((it != lines.end() && *it - x <= kSnap) ||
                    (it != lines.begin() && x - *(it - 1) <= kSnap))
                    return;
                lines.insert(it, x);
            };
            add(ws.us, cu);
            add(ws.vs, cv);
        }
    }
}

// Moves trim points onto nearby grid lines, then adds a vertex wherever a loop segment crosses a
// line, so that afterwards no segment passes through the inside of more than one cell. Only u and
// v are snapped; the position in space stays on the edge. The grid lines must not change after
// this.
void GridTessellator::RefineLoops() {
    GridWorkspace& ws = *m_ws;
    const std::vector<double>& us = ws.us;
    const std::vector<double>& vs = ws.vs;
    // A trim point very near a grid line moves onto it: a sliver between the two would face the wrong way
    // where the surface bends across the line. The reach is a small part of the cells beside the line.
    auto snap = [](const std::vector<double>& lines, double& x) {
        auto reach = [&](size_t k) {
            double w = 1;
            if (k > 0)
                w = std::min(w, lines[k] - lines[k - 1]);
            if (k + 1 < lines.size())
                w = std::min(w, lines[k + 1] - lines[k]);
            return std::max(kSnap, kSnapFraction * w);
        };
        auto it = std::lower_bound(lines.begin(), lines.end(), x);
        size_t k = size_t(it - lines.begin());
        double above = it != lines.end() ? *it - x : 1e300;
        double below = it != lines.begin() ? x - *(it - 1) : 1e300;
        if (above <= below && it != lines.end() && above <= reach(k))
            x = *it;
        else if (it != lines.begin() && below <= reach(k - 1))
            x = *(it - 1);
    };
    for (TrimVertex& t : ws.trims) {
        snap(us, t.u);
        snap(vs, t.v);
    }
    struct Cut {
        double t;
        int axis; // 0 a u line, 1 a v line
        double value;
    };
    std::vector<Cut> cuts;
    // Sized before cut vertices are added, so it covers the sampled vertices alone. An entry names
    // the vertex that took over after a merge, or -1.
    m_alias.assign(ws.trims.size(), -1);
    for (auto& loop : ws.loops) {
        std::vector<int32_t> out;
        out.reserve(loop.size() * 2);
        for (size_t k = 0, n = loop.size(); k < n; ++k) {
            int32_t ia = loop[k], ib = loop[(k + 1) % n];
            // Copies, not references, because the push_back below can reallocate ws.trims while a
            // and b are still in use.
            TrimVertex a = ws.trims[ia], b = ws.trims[ib];
            // Snapping can put neighbours on the same spot. The later one is left out of the loop,
            // and its alias lets EmitAndDeposit still find a mesh vertex for its edge sample.
            if (out.empty() || !(ws.trims[out.back()].u == a.u && ws.trims[out.back()].v == a.v))
                out.push_back(ia);
            else if (out.back() != ia)
                m_alias[ia] = out.back();
            cuts.clear();
            auto collect = [&](const std::vector<double>& lines, double pa, double pb, int axis) {
                if (pa == pb)
                    return;
                double lo = std::min(pa, pb), hi = std::max(pa, pb);
                // Lines strictly between the two ends are taken, so an end already on a line makes
                // no cut. From 0.1 to 0.6 with lines at 0.25 and 0.5, the cuts fall at t = 0.3 and
                // t = 0.8.
                auto it = std::upper_bound(lines.begin(), lines.end(), lo);
                for (; it != lines.end() && *it < hi; ++it)
                    cuts.push_back({(*it - pa) / (pb - pa), axis, *it});
            };
            collect(us, a.u, b.u, 0);
            collect(vs, a.v, b.v, 1);
            if (cuts.empty())
                continue;
            // The u and v cuts were collected one after the other and must be merged into walking
            // order, or the loop would double back on itself.
            std::sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.t < y.t; });
            bool sameUse = a.edgeUse >= 0 && a.edgeUse == b.edgeUse;
            for (size_t c = 0; c < cuts.size(); ++c) {
                const Cut& cut = cuts[c];
                TrimVertex p;
                // The coordinate on the cut line is copied from the line, not interpolated,
                // because later tests for lying on a line use exact equality.
                p.u = cut.axis == 0 ? cut.value : a.u + cut.t * (b.u - a.u);
                p.v = cut.axis == 1 ? cut.value : a.v + cut.t * (b.v - a.v);
                // A u cut and a v cut at practically the same place mean that the segment passes
                // through a grid node. They become one vertex with both coordinates exact, so
                // BuildCells can match it to the node.
                if (c + 1 < cuts.size() && cuts[c + 1].t - cut.t < 1e-12 && cuts[c + 1].axis != cut.axis) {
                    (cut.axis == 0 ? p.v : p.u) = cuts[c + 1].value;
                    ++c;
                }
                p.xyz = InterpolatePoints(cut.t, a.xyz, b.xyz);
                // An edge parameter can be interpolated only between two samples of the same use.
                // Otherwise the cut vertex belongs to no edge and its parameter is 0.
                p.edgeUse = sameUse ? a.edgeUse : -1;
                p.parameter = sameUse ? a.parameter + cut.t * (b.parameter - a.parameter) : 0;
                const TrimVertex& last = ws.trims[out.back()];
                if (last.u == p.u && last.v == p.v)
                    continue;
                // The end point b is added when the next segment starts, so a cut at that spot
                // would be a duplicate.
                if (p.u == b.u && p.v == b.v)
                    continue;
                if (sameUse)
                    m_uses[a.edgeUse]->crossings.push_back(p.parameter);
                out.push_back(int32_t(ws.trims.size()));
                ws.trims.push_back(p);
            }
        }
        // The same merge as above for the seam of the loop, where the last vertices can have
        // snapped onto the first.
        while (out.size() > 1 && ws.trims[out.back()].u == ws.trims[out.front()].u &&
               ws.trims[out.back()].v == ws.trims[out.front()].v) {
            m_alias[out.back()] = out.front();
            out.pop_back();
        }
        loop.swap(out);
    }
    // Vertices merged by snapping keep one id per position along each loop.
}

namespace {

// Index of the cell column holding x, with a value exactly on a line going to the side given by toUpper.
int CellIndex(const std::vector<double>& lines, double x, bool onLineToUpper) {
    int n = int(lines.size()) - 1;
    auto it = std::upper_bound(lines.begin(), lines.end(), x);
    int k = int(it - lines.begin()) - 1; // lines[k] <= x < lines[k + 1]
    if (k >= 0 && k <= n && lines[k] == x && !onLineToUpper)
        --k;
    return std::clamp(k, 0, n - 1);
}

// Counter-clockwise position along the boundary of the rectangle: 0 to 1 along vmin, 1 to 2 along umax,
// 2 to 3 along vmax, 3 to 4 along umin.
double BoundaryPosition(double u, double v, double u0, double u1, double v0, double v1) {
    if (v == v0)
        return (u - u0) / (u1 - u0);
    if (u == u1)
        return 1 + (v - v0) / (v1 - v0);
    if (v == v1)
        return 2 + (u1 - u) / (u1 - u0);
    if (u == u0)
        return 3 + (v1 - v) / (v1 - v0);
    // A point that is on no side exactly is assigned to the nearest one, with distances measured
    // relative to the cell size. The fmod turns a position of 4 back into 0, since both are the
    // same corner.
    double d[4] = {std::fabs(v - v0) / (v1 - v0), std::fabs(u1 - u) / (u1 - u0),
                   std::fabs(v1 - v) / (v1 - v0), std::fabs(u - u0) / (u1 - u0)};
    int side = int(std::min_element(d, d + 4) - d);
    double s = std::clamp((u - u0) / (u1 - u0), 0.0, 1.0), t = std::clamp((v - v0) / (v1 - v0), 0.0, 1.0);
    const double p[4] = {s, 1 + t, 3 - s, 4 - t};
    return std::fmod(p[side], 4.0);
}

} // namespace

// A node that coincides with a trim vertex takes that vertex's id, so the cells around it share
// one mesh vertex. Other nodes are numbered from ws.trims.size() on, so no trim vertex may be
// added once BuildCells has begun.
int32_t GridTessellator::Node(int i, int j) const {
    int32_t node = j * int32_t(m_ws->us.size()) + i;
    int32_t trim = m_ws->nodeTrim[node];
    return trim >= 0 ? trim : int32_t(m_ws->trims.size()) + node;
}

// Appends a vertex to ws.polygon and evaluates the surface at its first use, so nodes outside the
// face cost nothing. A trim vertex keeps its edge position and takes just the normal from the
// surface, while a node takes both.
void GridTessellator::PushPolygonVertex(int32_t id) {
    GridWorkspace& ws = *m_ws;
    int32_t t = int32_t(ws.trims.size());
    if (id < t) {
        const TrimVertex& v = ws.trims[id];
        if (!m_trimNormalState[id]) {
            BasePoint3D<double> point, normal;
            // State 0 means not evaluated yet, 1 a valid normal and 2 a failed evaluation, after
            // which the normal stays zero and is not tried again.
            m_trimNormalState[id] =
                m_grid.Evaluate(m_u0 + v.u * (m_u1 - m_u0), m_v0 + v.v * (m_v1 - m_v0), point, normal) ? 1
                                                                                                       : 2;
            m_trimNormals[id] = m_trimNormalState[id] == 1 ? normal : BasePoint3D<double>();
        }
        ws.polygon.push_back({v.u, v.v, v.xyz, id, m_trimNormals[id]});
        return;
    }
    int32_t node = id - t;
    int nu = int(ws.us.size());
    int i = node % nu, j = node / nu;
    double* p = &m_nodePoints[size_t(node) * 3];
    if (!m_nodeState[node]) {
        BasePoint3D<double> point, normal;
        bool ok =
            m_grid.Evaluate(m_u0 + ws.us[i] * (m_u1 - m_u0), m_v0 + ws.vs[j] * (m_v1 - m_v0), point, normal);
        p[0] = point.x, p[1] = point.y, p[2] = point.z;
        double* n = &m_nodeNormals[size_t(node) * 3];
        n[0] = normal.x, n[1] = normal.y, n[2] = normal.z;
        // State 2 is a usable point without a normal, which EmitAndDeposit flags as missing. State
        // 3 is a point that is not finite; it sets m_failed and ProcessFace then gives up the
        // whole face.
        m_nodeState[node] = ok ? 1 : (std::isfinite(point.x) ? 2 : 3);
        if (m_nodeState[node] == 3)
            m_failed = true;
    }
    const double* n = &m_nodeNormals[size_t(node) * 3];
    ws.polygon.push_back({ws.us[i], ws.vs[j], {p[0], p[1], p[2]}, id, {n[0], n[1], n[2]}});
}

// Sorts the loop segments into cells as spans, lists the trim vertices lying on cell sides, then
// visits the cells row by row. A cell with spans goes to MeshCell, one outside the face is
// skipped, and one inside becomes two triangles, or a polygon if its sides carry extra vertices.
void GridTessellator::BuildCells() {
    GridWorkspace& ws = *m_ws;
    const std::vector<double>& us = ws.us;
    const std::vector<double>& vs = ws.vs;
    int nu = int(us.size()) - 1, nv = int(vs.size()) - 1;
    size_t nodes = size_t(nu + 1) * (nv + 1);
    ws.nodeTrim.assign(nodes, -1);
    m_nodePoints.assign(nodes * 3, 0);
    m_nodeNormals.assign(nodes * 3, 0);
    m_nodeState.assign(nodes, 0);
    ws.spanVertices.clear();
    m_spans.clear();
    m_boundary.clear();
    ws.stamp.assign(ws.trims.size(), -1);
    m_trimNormals.assign(ws.trims.size(), BasePoint3D<double>());
    m_trimNormalState.assign(ws.trims.size(), 0);
    if (m_trimmed) {
        std::vector<int32_t> cells;
        for (const auto& loop : ws.loops) {
            size_t n = loop.size();
            if (n < 3)
                continue;
            cells.resize(n);
            for (size_t k = 0; k < n; ++k) {
                const TrimVertex& a = ws.trims[loop[k]];
                const TrimVertex& b = ws.trims[loop[(k + 1) % n]];
                double mu = 0.5 * (a.u + b.u), mv = 0.5 * (a.v + b.v);
                // On a grid line the segment belongs to the cell on its left, the face's side.
                double du = b.u - a.u, dv = b.v - a.v;
                // Going up a u line (dv > 0) has its left at smaller u, so the lower column is
                // chosen. Going towards larger u along a v line has its left above, so the upper
                // row is chosen.
                int i = CellIndex(us, mu, -dv > 0);
                int j = CellIndex(vs, mv, du > 0);
                cells[k] = j * nu + i;
            }
            size_t start = 0;
            // Looks for a segment that begins a new cell, so that a run across the loop's seam is
            // not split. For cells 4 4 5 5 5 4 the start is 2, giving one span in cell 5 and one
            // in cell 4. Finding none means that the loop stays in one cell.
            while (start < n && cells[start] == cells[(start + n - 1) % n])
                ++start;
            if (start == n) {
                Span s{cells[0], int32_t(ws.spanVertices.size()), 0, true, false, 0, 0};
                ws.spanVertices.insert(ws.spanVertices.end(), loop.begin(), loop.end());
                s.end = int32_t(ws.spanVertices.size());
                m_spans.push_back(s);
                continue;
            }
            for (size_t k = 0; k < n;) {
                size_t first = (start + k) % n;
                int32_t cell = cells[first];
                Span s{cell, int32_t(ws.spanVertices.size()), 0, false, false, 0, 0};
                ws.spanVertices.push_back(loop[first]);
                while (k < n && cells[(start + k) % n] == cell) {
                    ws.spanVertices.push_back(loop[(start + k + 1) % n]);
                    ++k;
                }
                s.end = int32_t(ws.spanVertices.size());
                int i = cell % nu, j = cell / nu;
                const TrimVertex& e = ws.trims[ws.spanVertices[s.begin]];
                const TrimVertex& x = ws.trims[ws.spanVertices[s.end - 1]];
                s.entry = BoundaryPosition(e.u, e.v, us[i], us[i + 1], vs[j], vs[j + 1]);
                s.exit = BoundaryPosition(x.u, x.v, us[i], us[i + 1], vs[j], vs[j + 1]);
                m_spans.push_back(s);
            }
        }
        // The equal_range search in MeshCell and the single forward pass over the spans below both
        // need them grouped by ascending cell.
        std::stable_sort(m_spans.begin(), m_spans.end(),
                         [](const Span& a, const Span& b) { return a.cell < b.cell; });
        // Trim vertices on cell sides, and grid nodes that coincide with a trim vertex.
        for (const auto& loop : ws.loops)
            for (int32_t id : loop) {
                const TrimVertex& t = ws.trims[id];
                auto iu = std::lower_bound(us.begin(), us.end(), t.u);
                auto iv = std::lower_bound(vs.begin(), vs.end(), t.v);
                bool onU = iu != us.end() && *iu == t.u, onV = iv != vs.end() && *iv == t.v;
                if (!onU && !onV)
                    continue;
                int ku = int(iu - us.begin()), kv = int(iv - vs.begin());
                // The first trim vertex found at a node stands for it. Node then returns this id
                // in place of the node's own.
                if (onU && onV && ws.nodeTrim[size_t(kv) * (nu + 1) + ku] < 0)
                    ws.nodeTrim[size_t(kv) * (nu + 1) + ku] = id;
                // A vertex on a u line touches the columns on both sides of it, and one at a node
                // touches up to four cells. Each neighbour must use the vertex, or a gap could
                // open along the shared side. The loop limits drop cells beyond the grid.
                int ia = onU ? ku - 1 : ku - 1, ib = onU ? ku : ku - 1;
                int ja = onV ? kv - 1 : kv - 1, jb = onV ? kv : kv - 1;
                for (int j = std::max(ja, 0); j <= std::min(jb, nv - 1); ++j)
                    for (int i = std::max(ia, 0); i <= std::min(ib, nu - 1); ++i)
                        m_boundary.emplace_back(j * nu + i, id);
            }
        std::sort(m_boundary.begin(), m_boundary.end());
        m_boundary.erase(std::unique(m_boundary.begin(), m_boundary.end()), m_boundary.end());
    }
    // Row crossings cached for an earlier face must not be taken for row 0 of this one.
    m_rowCrossingsRow = -1;
    size_t spanAt = 0;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            int32_t cell = j * nu + i;
            while (spanAt < m_spans.size() && m_spans[spanAt].cell < cell)
                ++spanAt;
            bool hasSpans = spanAt < m_spans.size() && m_spans[spanAt].cell == cell;
            if (hasSpans) {
                size_t mark = ws.triangles.size();
                if (!MeshCell(i, j)) {
                    // Polygons finished before the failure are removed, since FallbackCell meshes
                    // the whole cell again and would cover them twice.
                    ws.triangles.resize(mark);
                    FallbackCell(i, j);
                }
                continue;
            }
            if (m_trimmed && !CellInside(i, j))
                continue;
            auto range =
                std::equal_range(m_boundary.begin(), m_boundary.end(), std::make_pair(cell, INT32_MIN),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            if (range.first == range.second) {
                int32_t c0 = Node(i, j), c1 = Node(i + 1, j), c2 = Node(i, j + 1), c3 = Node(i + 1, j + 1);
                ws.polygon.clear();
                // The polygon is not triangulated here; pushing the corners is what gets their
                // points and normals evaluated.
                for (int32_t id : {c0, c1, c3, c2})
                    PushPolygonVertex(id);
                ws.triangles.insert(ws.triangles.end(), {c0, c1, c3, c0, c3, c2});
                continue;
            }
            FallbackCell(i, j);
        }
}

// Valid just for cells without spans, where no loop passes through and the centre can speak for
// the whole cell. The crossings of the row's centre line are computed once and kept while the row
// is visited.
bool GridTessellator::CellInside(int i, int j) {
    GridWorkspace& ws = *m_ws;
    if (m_rowCrossingsRow != j) {
        m_rowCrossingsRow = j;
        m_rowCrossings.clear();
        double v = 0.5 * (ws.vs[j] + ws.vs[j + 1]);
        for (const auto& loop : ws.loops)
            for (size_t k = 0, n = loop.size(); k < n; ++k) {
                const TrimVertex& a = ws.trims[loop[k]];
                const TrimVertex& b = ws.trims[loop[(k + 1) % n]];
                if ((a.v <= v && v < b.v) || (b.v <= v && v < a.v))
                    m_rowCrossings.push_back(a.u + (v - a.v) / (b.v - a.v) * (b.u - a.u));
            }
        std::sort(m_rowCrossings.begin(), m_rowCrossings.end());
    }
    double u = 0.5 * (ws.us[i] + ws.us[i + 1]);
    size_t below = std::lower_bound(m_rowCrossings.begin(), m_rowCrossings.end(), u) - m_rowCrossings.begin();
    // An odd number of crossings to the left means inside. With crossings at 0.2 and 0.8, a centre
    // at 0.5 has one below it and is inside, while 0.9 has two and is outside.
    return below % 2 == 1;
}

// Builds the regions of the face within one cell by joining its spans along the cell boundary.
// Returns false when they do not close up or a polygon cannot be triangulated; triangles may
// already have been added by then, and the caller removes them.
bool GridTessellator::MeshCell(int i, int j) {
    GridWorkspace& ws = *m_ws;
    int nu = int(ws.us.size()) - 1;
    int32_t cell = j * nu + i;
    double u0 = ws.us[i], u1 = ws.us[i + 1], v0 = ws.vs[j], v1 = ws.vs[j + 1];
    double tolerance = 1e-12 * (u1 - u0) * (v1 - v0);
    auto spans = std::equal_range(m_spans.begin(), m_spans.end(), Span{cell, 0, 0, false, false, 0, 0},
                                  [](const Span& a, const Span& b) { return a.cell < b.cell; });
    auto bounds = std::equal_range(m_boundary.begin(), m_boundary.end(), std::make_pair(cell, INT32_MIN),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto s = spans.first; s != spans.second; ++s)
        for (int32_t k = s->begin; k < s->end; ++k)
            ws.stamp[ws.spanVertices[k]] = cell;
    // Twice the signed area of the span closed by a straight line from its last vertex to its
    // first.
    auto spanArea = [&](const Span& s) {
        double a = 0;
        for (int32_t k = s.begin; k < s.end; ++k) {
            const TrimVertex& p = ws.trims[ws.spanVertices[k]];
            const TrimVertex& q = ws.trims[ws.spanVertices[k + 1 < s.end ? k + 1 : s.begin]];
            a += p.u * q.v - q.u * p.v;
        }
        return a;
    };
    struct GapPoint {
        double d;
        int32_t id;
    };
    std::vector<GapPoint> gap;
    for (auto s = spans.first; s != spans.second; ++s) {
        if (!s->closed)
            continue;
        if (spanArea(*s) <= 0)
            return false; // a hole wholly inside one cell
        ws.polygon.clear();
        for (int32_t k = s->begin; k < s->end; ++k)
            PushPolygonVertex(ws.spanVertices[k]);
        if (!ws.triangulator.Triangulate(ws.polygon, tolerance, ws.triangles))
            return false;
        s->used = true;
    }
    const int32_t corners[4] = {Node(i, j), Node(i + 1, j), Node(i + 1, j + 1), Node(i, j + 1)};
    for (auto start = spans.first; start != spans.second; ++start) {
        if (start->closed || start->used)
            continue;
        ws.polygon.clear();
        // From the exit of a span the outline follows the cell boundary counter-clockwise to the
        // nearest entry, because the face lies on the left. That span is added next, and so on
        // until the walk is back at the first.
        auto cur = start;
        size_t guard = 0;
        for (;;) {
            // A region can pass through each span at most once, so a longer walk means that the
            // spans do not close.
            if (++guard > size_t(spans.second - spans.first) + 1)
                return false;
            for (int32_t k = cur->begin; k < cur->end; ++k)
                PushPolygonVertex(ws.spanVertices[k]);
            cur->used = true;
            double pe = cur->exit;
            auto best = spans.second;
            double bestD = 5;
            for (auto t = spans.first; t != spans.second; ++t) {
                if (t->closed)
                    continue;
                // The distance is counter-clockwise, with 4 added when it wraps past the first
                // corner. From an exit at 1.5, entries at 0.25 and 3.5 are 2.75 and 2 away, so the
                // one at 3.5 is taken, and corners 2 and 3 are added on the way.
                double d = t->entry - pe;
                if (d < 0)
                    d += 4;
                // A span that leaves where it entered either encloses its own region or, when
                // clockwise, cuts a bite out of the cell. In the second case the outline has to go
                // once round the whole boundary, hence 4 and not 0.
                if (d == 0 && t == cur && spanArea(*cur) <= 0)
                    d = 4;
                if (d < bestD)
                    bestD = d, best = t;
            }
            if (best == spans.second)
                return false;
            gap.clear();
            for (int k = 0; k < 4; ++k) {
                double d = k - pe;
                if (d < 0)
                    d += 4;
                if (d > 0 && d < bestD)
                    gap.push_back({d, corners[k]});
            }
            for (auto b = bounds.first; b != bounds.second; ++b) {
                const TrimVertex& t = ws.trims[b->second];
                // Vertices at cell corners are skipped because the corner list already holds them,
                // under the same trim id where BuildCells recorded one.
                if (ws.stamp[b->second] == cell || ((t.u == u0 || t.u == u1) && (t.v == v0 || t.v == v1)))
                    continue;
                double d = BoundaryPosition(t.u, t.v, u0, u1, v0, v1) - pe;
                if (d < 0)
                    d += 4;
                if (d > 0 && d < bestD)
                    gap.push_back({d, b->second});
            }
            // Corners and side vertices were collected separately and must go into the outline in
            // boundary order.
            std::sort(gap.begin(), gap.end(), [](const GapPoint& a, const GapPoint& b) { return a.d < b.d; });
            for (const GapPoint& g : gap)
                PushPolygonVertex(g.id);
            if (best == start)
                break;
            // Reaching a span that is already part of a region, other than the starting one, shows
            // that the spans do not pair up.
            if (best->used)
                return false;
            cur = best;
        }
        if (!ws.triangulator.Triangulate(ws.polygon, tolerance, ws.triangles))
            return false;
    }
    return true;
}

// Meshes the cell from its four corners and the trim vertices on its sides, then drops triangles
// outside the face. It serves cells that MeshCell gave up on and also inside cells with extra side
// vertices. Trim vertices in the interior of the cell take no part.
void GridTessellator::FallbackCell(int i, int j) {
    GridWorkspace& ws = *m_ws;
    int nu = int(ws.us.size()) - 1;
    int32_t cell = j * nu + i;
    double u0 = ws.us[i], u1 = ws.us[i + 1], v0 = ws.vs[j], v1 = ws.vs[j + 1];
    // Becomes true when the cell holds spans, which means that MeshCell failed. A plain cell that
    // just has side vertices is an ordinary case and gets no message.
    bool logged = false;
    for (const Span& s : m_spans)
        if (s.cell == cell) {
            logged = true;
            break;
        }
    if (logged)
        VYN_LOG("face mesh: the trims of a patch do not close into regions; the patch is meshed from its "
                "outline");
    struct Item {
        double p;
        int32_t id;
    };
    std::vector<Item> items;
    const int32_t corners[4] = {Node(i, j), Node(i + 1, j), Node(i + 1, j + 1), Node(i, j + 1)};
    for (int k = 0; k < 4; ++k)
        items.push_back({double(k), corners[k]});
    auto bounds = std::equal_range(m_boundary.begin(), m_boundary.end(), std::make_pair(cell, INT32_MIN),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto b = bounds.first; b != bounds.second; ++b) {
        const TrimVertex& t = ws.trims[b->second];
        if ((t.u == u0 || t.u == u1) && (t.v == v0 || t.v == v1))
            continue;
        items.push_back({BoundaryPosition(t.u, t.v, u0, u1, v0, v1), b->second});
    }
    // Corners have the exact positions 0 to 3, so sorting places each side vertex between the
    // right two corners. One at 1.25 goes between corners 1 and 2.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.p < b.p; });
    ws.polygon.clear();
    for (const Item& it : items)
        PushPolygonVertex(it.id);
    std::vector<PolygonVertex> outline = ws.polygon;
    size_t mark = ws.triangles.size();
    ws.triangulator.Triangulate(ws.polygon, 1e-12 * (u1 - u0) * (v1 - v0), ws.triangles);
    if (!m_trimmed)
        return;
    // Keep the triangles whose centre lies inside the face.
    auto uvOf = [&](int32_t id, double& u, double& v) {
        for (const PolygonVertex& p : outline)
            if (p.id == id) {
                u = p.u, v = p.v;
                return;
            }
    };
    // Kept triangles are moved down in place. With mark = 30 and the second triangle outside, the
    // third is copied from 36 to 33 and the list ends at 36.
    size_t w = mark;
    for (size_t t = mark; t + 2 < ws.triangles.size(); t += 3) {
        double cu = 0, cv = 0;
        for (int k = 0; k < 3; ++k) {
            double u = 0, v = 0;
            uvOf(ws.triangles[t + k], u, v);
            cu += u / 3, cv += v / 3;
        }
        // Each loop that contains the centre flips the result, so a point in an outer loop and
        // also in its hole comes out as outside.
        bool inside = false;
        for (const auto& loop : ws.loops)
            inside ^= InsideLoop(ws.trims, loop, cu, cv);
        if (inside) {
            for (int k = 0; k < 3; ++k)
                ws.triangles[w + k] = ws.triangles[t + k];
            w += 3;
        }
    }
    ws.triangles.resize(w);
}

// Runs the stages for one face and returns true only if it produced triangles. The counts are
// reset first, so a failed call leaves both at 0.
bool GridTessellator::ProcessFace(IwFace* face) {
    GridWorkspace& ws = *m_ws;
    ws.trims.clear();
    ws.loops.clear();
    ws.triangles.clear();
    m_alias.clear();
    m_uses.clear();
    m_spans.clear();
    m_boundary.clear();
    m_vertexCount = m_triangleCount = 0;
    m_failed = false;
    if (!face || !face->GetSurface()) {
        VYN_LOG("face mesh: the face has no surface");
        return false;
    }
    if (!m_grid.Build(face->GetSurface(), GetKernelContext())) {
        VYN_LOG("face mesh: the face's surface has no B-spline form; the face gets no mesh");
        return false;
    }
    // Surfaces with very many control points get coarser angles to limit the work. This must come
    // before ComputeGridLines, which reads m_normalAngle. The setting stays on this object;
    // MeshFaceOnGrid makes a new one for each face, so it does not carry over there.
    if (m_grid.GetControlPointCount() > 2500) {
        m_detailedInflections = false;
        if (m_normalAngle < 20 * kDegreesToRadians - 1e-15)
            SetAngles(20, 20);
    }
    if (!GatherLoops(face))
        return false;
    m_grid.SetPoleSteps(1e-4 * (m_u1 - m_u0), 1e-4 * (m_v1 - m_v0));
    // Needs the box found by GatherLoops. From here on the lines are fractions of that box, like
    // the trim coordinates.
    m_grid.ComputeGridLines(m_normalAngle, m_u0, m_u1, m_v0, m_v1, ws.us, ws.vs);
    if (m_trimmed) {
        // OrientLoops may add lines through holes, and RefineLoops must snap and cut against the
        // final set.
        OrientLoops();
        RefineLoops();
        // Merging snapped points can shrink a small loop below three vertices, and such a loop no
        // longer bounds an area.
        ws.loops.erase(
            std::remove_if(ws.loops.begin(), ws.loops.end(), [](const auto& l) { return l.size() < 3; }),
            ws.loops.end());
        if (ws.loops.empty())
            return false;
    }
    BuildCells();
    if (m_failed) {
        VYN_LOG("face mesh: the face's surface cannot be evaluated; the face gets no mesh");
        return false;
    }
    if (ws.triangles.empty())
        return false;
    EmitAndDeposit(face);
    return m_triangleCount > 0;
}

// Numbers the vertices in use, fills the staging buffers and hands the edge samples their vertex
// numbers. Needs the ids exactly as BuildCells left them.
void GridTessellator::EmitAndDeposit(IwFace* face) {
    GridWorkspace& ws = *m_ws;
    int32_t trims = int32_t(ws.trims.size());
    size_t ids = size_t(trims) + m_nodeState.size();
    ws.numbers.assign(ids, -1);
    uint32_t count = 0;
    // Numbers are given in order of first use, and unused ids keep -1 and are not written. The ids
    // 7 3 9 7 9 12 become 0 1 2 0 2 3, with a count of 4.
    for (int32_t& id : ws.triangles) {
        if (ws.numbers[id] < 0)
            ws.numbers[id] = int32_t(count++);
    }
    uint32_t triangleCount = uint32_t(ws.triangles.size() / 3);
    ws.staging.Reserve(count, triangleCount);
    MeshStagingBuffers& st = ws.staging;
    std::vector<uint8_t> missing(count, 0);
    for (size_t id = 0; id < ids; ++id) {
        int32_t n = ws.numbers[id];
        if (n < 0)
            continue;
        double* p = st.points + size_t(n) * 3;
        double* nn = st.normals + size_t(n) * 3;
        double* uv = st.uvs + size_t(n) * 2;
        if (int32_t(id) < trims) {
            const TrimVertex& t = ws.trims[id];
            p[0] = t.xyz.x, p[1] = t.xyz.y, p[2] = t.xyz.z;
            // The UV values are fractions of the face's parameter box, not surface parameters.
            uv[0] = t.u, uv[1] = t.v;
            BasePoint3D<double> point, normal;
            bool ok = m_trimNormalState[id] == 1;
            if (ok)
                normal = m_trimNormals[id];
            else if (m_trimNormalState[id] == 0)
                ok = m_grid.Evaluate(m_u0 + t.u * (m_u1 - m_u0), m_v0 + t.v * (m_v1 - m_v0), point, normal);
            if (ok)
                nn[0] = normal.x, nn[1] = normal.y, nn[2] = normal.z;
            else
                missing[n] = 1;
        } else {
            size_t node = id - size_t(trims);
            int nu = int(ws.us.size());
            std::memcpy(p, &m_nodePoints[node * 3], sizeof(double) * 3);
            std::memcpy(nn, &m_nodeNormals[node * 3], sizeof(double) * 3);
            uv[0] = ws.us[node % nu], uv[1] = ws.vs[node / nu];
            if (m_nodeState[node] != 1)
                missing[n] = 1;
        }
        st.visited[n] = 1;
    }
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            st.triangles[3 * t + k] = uint32_t(ws.numbers[ws.triangles[3 * t + k]]);
    // Runs after the triangles are written with their final numbers, and receives the flags of
    // vertices that got no normal from the surface.
    st.FinishNormals(missing, count, triangleCount, m_reverse);
    m_vertexCount = count;
    m_triangleCount = triangleCount;
    // The vertex numbers of every edge's samples, for the shared edge records.
    for (auto& use : m_uses) {
        use->sampleNumber.assign(use->sampleVertex.size(), -1);
        for (size_t k = 0; k < use->sampleVertex.size(); ++k) {
            int32_t id = use->sampleVertex[k];
            // A sample merged away has no number of its own, so its aliases are followed to the
            // vertex that replaced it. The limit of eight steps ends the search on any chain. Ids
            // beyond the alias table are cut vertices, which have no alias, and the sample then
            // keeps -1.
            for (int hops = 0; id >= 0 && hops < 8; ++hops) {
                if (ws.numbers[id] >= 0) {
                    use->sampleNumber[k] = ws.numbers[id];
                    break;
                }
                id = size_t(id) < m_alias.size() ? m_alias[id] : -1;
            }
        }
        EdgeSamplingRecord* r = use->shared;
        // There is no record when the tessellator has no map or the map does not know the edge;
        // the numbers then stay available through GetEdgeUseVertices alone.
        if (r)
            r->DepositSide(face, m_reverse, use->use, use->samples->parameters, use->sampleNumber,
                           use->crossings);
    }
}

// Uses the counts of the last ProcessFace and the staging buffers of the workspace, so it must be
// called before that workspace takes on another face.
void GridTessellator::CopyToFaceMesh(FaceMesh* mesh) const {
    m_ws->staging.CopyToFaceMesh(mesh, m_vertexCount, m_triangleCount);
}

// The direction has to be set before ProcessFace, which uses it for the normals and for the edge
// records. The output mesh is not touched when the face fails.
bool MeshFaceOnGrid(IwFace* face, bool reverse, EdgeSamplingMap* map, FaceMesh* mesh) {
    GridTessellator tessellator(map);
    tessellator.SetReverse(reverse);
    if (!tessellator.ProcessFace(face))
        return false;
    tessellator.CopyToFaceMesh(mesh);
    return true;
}
