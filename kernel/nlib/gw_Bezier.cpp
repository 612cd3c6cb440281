/*
 * Lays out curve and surface records in caller memory and splits such records into Bezier pieces.
 * A caller asks for the size, formats the memory, then passes the formatted records to gw_N_toocdc
 * or gw_N_toosdc to be filled. Both bring an unclamped source into clamped form first, because
 * Decompose reads the end control points as the ends of the first and last piece. Points travel as
 * homogeneous 4-tuples, so rational and plain input share one path, and Store puts the record's
 * markers back. A surface is split along u first, and the resulting points are then split along v.
 */
#include "kernel/nlib/gw_Bezier.h"

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"

#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// Rounds up to a multiple of the alignment of double, so that the arrays placed behind a record
// are aligned: with an alignment of 8, 20 becomes 24 and 24 stays 24.
constexpr size_t Aligned(size_t bytes) {
    return (bytes + alignof(double) - 1) / alignof(double) * alignof(double);
}

using Point4 = std::array<double, 4>;

// Homogeneous points with w = 1 and z = 0 filled in.
Point4 Homogeneous(const double* p, bool rational, bool flat) {
    return {p[0], p[1], flat ? 0.0 : p[2], rational ? p[3] : 1.0};
}

// The reverse of Homogeneous: the filled-in z and weight are replaced by the markers that flat and
// non-rational records carry in those slots.
void Store(const Point4& h, double* out, bool rational, bool flat) {
    out[0] = h[0];
    out[1] = h[1];
    out[2] = flat ? GW_NO_Z : h[2];
    out[3] = rational ? h[3] : GW_NO_WEIGHT;
}

// Tests for degree + 1 equal knots at both ends. The comparison is exact, so ends that differ by
// rounding count as unclamped and take the longer route through a clamped copy.
bool IsClamped(const gw_knots& knots, int16_t degree) {
    const double* k = knots.values;
    const int32_t last = knots.last;
    for (int16_t i = 1; i <= degree; ++i)
        if (k[i] != k[0] || k[last - i] != k[last])
            return false;
    return true;
}

// Bezier decomposition of one clamped control polygon (the NURBS Book's curve decomposition): the pieces'
// control points in order, and each piece's interval.
void Decompose(const std::vector<Point4>& poles, const double* knots, int32_t lastKnot, int16_t p,
               std::vector<std::vector<Point4>>& pieces, std::vector<std::pair<double, double>>& spans) {
    const int32_t m = lastKnot;
    // a is the last index of the knot at the left end of the current piece, b runs to the last
    // index of the knot at its right end. q holds the current piece, next collects the start of
    // the following one. Example for degree 2, knots 0 0 0 1 2 2 2 and poles P0 to P3: a = 2, b =
    // 3, q = P0 P1 P2.
    int32_t a = p, b = p + 1;
    std::vector<Point4> q(poles.begin(), poles.begin() + p + 1);
    std::vector<Point4> next(p + 1);
    std::vector<double> alphas(p + 1);
    while (b < m) {
        int32_t i = b;
        while (b < m && knots[b + 1] == knots[b])
            ++b;
        int32_t mult = b - i + 1;
        int32_t r = 0;
        // A knot of multiplicity p already separates the pieces; below that it is inserted p -
        // mult more times. In the example mult = 1, so there is one insertion with alpha = (1 - 0)
        // / (2 - 0) = 0.5.
        if (mult < p) {
            double numer = knots[b] - knots[a];
            for (int32_t j = p; j > mult; --j)
                alphas[j - mult - 1] = numer / (knots[a + j] - knots[a]);
            r = p - mult;
            for (int32_t j = 1; j <= r; ++j) {
                int32_t save = r - j, s = mult + j;
                // k runs downwards because q[k - 1] must still hold its value from the previous
                // insertion. The example turns q[2] into 0.5 P2 + 0.5 P1.
                for (int32_t k = p; k >= s; --k) {
                    double alpha = alphas[k - s];
                    for (int c = 0; c < 4; ++c)
                        q[k][c] = alpha * q[k][c] + (1 - alpha) * q[k - 1][c];
                }
                // The last point after each insertion belongs to the next piece too, which is
                // filled from index r - 1 down to 0. It must be saved here, before the next
                // insertion overwrites q[p].
                if (b < m)
                    next[save] = q[p];
            }
        }
        if (knots[b] > knots[a]) {
            pieces.push_back(q);
            spans.push_back({knots[a], knots[b]});
        }
        if (b < m) {
            // The other points of the next piece are untouched poles. In the example k = 1 and 2
            // take P2 and P3, so the second piece is the midpoint, P2, P3 over 1 to 2. The max
            // covers a knot of multiplicity p + 1, where the curve may break and the next piece
            // shares no point with this one.
            for (int32_t k = std::max(0, p - mult); k <= p; ++k)
                next[k] = poles[b - p + k];
            q = next;
            a = b;
            ++b;
        }
    }
}

// Checks an output record before anything is written to it; a piece of degree 3 needs exactly 4
// points and 8 knots.
bool FitsPiece(const gw_curve* record, int16_t degree) {
    return record && record->degree == degree && record->cpts.Count() == degree + 1 &&
           record->knots.Count() == 2 * (degree + 1);
}

} // namespace

// The smallest accepted lastKnot, 2 * degree + 1, is a single Bezier piece. Degree 3 with lastKnot
// 7 has 4 points, so 4 * 4 + 8 = 24 doubles follow the padded record. Sizes below that give 0.
size_t gw_CurveRecordSize(int16_t degree, int32_t lastKnot) {
    if (degree < 1 || lastKnot < 2 * degree + 1)
        return 0;
    const size_t points = static_cast<size_t>(lastKnot - degree);
    return Aligned(sizeof(gw_curve)) + sizeof(double) * (4 * points + lastKnot + 1);
}

gw_curve* gw_InitCurveMemory(void* memory, int16_t degree, int32_t lastPoint, int32_t lastKnot) {
    if (!memory || degree < 1 || lastPoint < degree || lastKnot != lastPoint + degree + 1)
        return nullptr;
    auto* record = new (memory) gw_curve();
    // Layout: record, padding, four doubles per point, knots. It must agree with
    // gw_CurveRecordSize. The pointers lead into the same block, so a record moved bytewise would
    // still refer to its old place.
    double* data = reinterpret_cast<double*>(static_cast<char*>(memory) + Aligned(sizeof(gw_curve)));
    record->degree = degree;
    record->order = static_cast<int16_t>(degree + 1);
    record->dim = 3;
    record->cpts.last = lastPoint;
    record->cpts.points = data;
    record->knots.last = lastKnot;
    record->knots.values = data + 4 * (static_cast<size_t>(lastPoint) + 1);
    for (int32_t i = 0; i <= lastPoint; ++i) {
        double* p = record->cpts.Point(i);
        p[0] = p[1] = p[2] = 0;
        p[3] = GW_NO_WEIGHT;
    }
    // With zero knots the domain is empty, so gw_IsValidCurve rejects the record until real knots
    // are filled in.
    for (int32_t i = 0; i <= lastKnot; ++i)
        record->knots.values[i] = 0;
    return record;
}

size_t gw_SurfaceRecordSize(int16_t udegree, int16_t vdegree, int32_t lastUKnot, int32_t lastVKnot) {
    if (udegree < 1 || vdegree < 1 || lastUKnot < 2 * udegree + 1 || lastVKnot < 2 * vdegree + 1)
        return 0;
    // lastKnot - degree is the number of control points in that direction, as for curves.
    const size_t nu = static_cast<size_t>(lastUKnot - udegree), nv = static_cast<size_t>(lastVKnot - vdegree);
    return Aligned(sizeof(gw_surface)) + sizeof(double) * (4 * nu * nv + lastUKnot + 1 + lastVKnot + 1);
}

gw_surface* gw_InitSurfaceMemory(void* memory, int16_t udegree, int16_t vdegree, int32_t lastUPoint,
                                 int32_t lastVPoint, int32_t lastUKnot, int32_t lastVKnot) {
    if (!memory || udegree < 1 || vdegree < 1 || lastUPoint < udegree || lastVPoint < vdegree ||
        lastUKnot != lastUPoint + udegree + 1 || lastVKnot != lastVPoint + vdegree + 1)
        return nullptr;
    auto* record = new (memory) gw_surface();
    double* data = reinterpret_cast<double*>(static_cast<char*>(memory) + Aligned(sizeof(gw_surface)));
    record->udegree = udegree;
    record->vdegree = vdegree;
    record->nu = lastUPoint + 1;
    record->nv = lastVPoint + 1;
    record->net = data;
    const size_t netValues = 4 * static_cast<size_t>(record->nu) * record->nv;
    // The net comes first, then the u knots, then the v knots. Every fourth value is a weight slot
    // and gets the marker of a non-rational surface.
    for (size_t k = 0; k < netValues; ++k)
        data[k] = (k % 4 == 3) ? GW_NO_WEIGHT : 0.0;
    record->uknots.last = lastUKnot;
    record->uknots.values = data + netValues;
    record->vknots.last = lastVKnot;
    record->vknots.values = record->uknots.values + lastUKnot + 1;
    for (int32_t i = 0; i <= lastUKnot; ++i)
        record->uknots.values[i] = 0;
    for (int32_t i = 0; i <= lastVKnot; ++i)
        record->vknots.values[i] = 0;
    return record;
}

int32_t gw_N_toocdc(const gw_curve& source, IwTArray<gw_curve*>& pieces) {
    if (!gw_IsValidCurve(source))
        return -1;
    // An unclamped curve is first restricted to its natural domain in clamped form.
    std::unique_ptr<IwBSplineCurve> clamped;
    // Refers to the source or to the record inside clamped, which is why clamped is declared at
    // function level: it has to outlive the reads below.
    const gw_curve* curve = &source;
    if (!IsClamped(source.knots, source.degree)) {
        clamped.reset(new IwBSplineCurve(GetKernelContext(), source));
        if (clamped->Trim(clamped->GetNaturalInterval()) != IW_SUCCESS)
            return -1;
        curve = clamped->GetGwNurbPointer();
    }
    const bool rational = curve->rational != 0, flat = curve->dim == 2;
    const int16_t p = curve->degree;
    std::vector<Point4> poles;
    for (int32_t i = 0; i < curve->cpts.Count(); ++i)
        poles.push_back(Homogeneous(curve->cpts.Point(i), rational, flat));
    std::vector<std::vector<Point4>> bezier;
    std::vector<std::pair<double, double>> spans;
    Decompose(poles, curve->knots.values, curve->knots.last, p, bezier, spans);
    // Too few records are noticed before any is written. A record of the wrong shape is met inside
    // the loop, when the pieces before it have already been filled; surplus records stay as they
    // were.
    if (pieces.GetSize() < bezier.size())
        return -1;
    for (size_t k = 0; k < bezier.size(); ++k) {
        gw_curve* out = pieces[k];
        if (!FitsPiece(out, p))
            return -1;
        out->dim = curve->dim;
        out->rational = curve->rational;
        out->periodic = 0;
        for (int16_t i = 0; i <= p; ++i) {
            Store(bezier[k][i], out->cpts.Point(i), rational, flat);
            // The first p + 1 knots are the start of the interval and the rest its end, so degree
            // 2 over 1 to 2 gives 1 1 1 2 2 2. The piece keeps the parameters of the source curve.
            out->knots.values[i] = spans[k].first;
            out->knots.values[p + 1 + i] = spans[k].second;
        }
    }
    return static_cast<int32_t>(bezier.size());
}

int32_t gw_N_toosdc(const gw_surface& source, IwTArray<gw_surface*>& pieces) {
    if (!gw_IsValidSurface(source))
        return -1;
    std::unique_ptr<IwBSplineSurface> clamped;
    const gw_surface* surface = &source;
    if (!IsClamped(source.uknots, source.udegree) || !IsClamped(source.vknots, source.vdegree)) {
        clamped.reset(new IwBSplineSurface(GetKernelContext(), source));
        IwExtent2d domain = clamped->GetNaturalUVDomain();
        // Segmenting to the natural domain clamps both directions.
        Handle(Geom_BSplineSurface) geom =
            Handle(Geom_BSplineSurface)::DownCast(clamped->GetGeomBSpline()->Copy());
        // Segment works on the copy made above and reports failure by throwing, which is turned
        // into the -1 of this interface.
        try {
            geom->Segment(domain.GetUInterval().GetMin(), domain.GetUInterval().GetMax(),
                          domain.GetVInterval().GetMin(), domain.GetVInterval().GetMax());
        } catch (const Standard_Failure&) {
            return -1;
        }
        if (clamped->SetFromGeom(geom) != IW_SUCCESS)
            return -1;
        surface = clamped->GetGwNurbPointer();
        // Decompose relies on exactly equal end knots, so the result is tested again rather than
        // assumed.
        if (!IsClamped(surface->uknots, surface->udegree) || !IsClamped(surface->vknots, surface->vdegree))
            return -1;
    }
    const bool rational = surface->rational != 0;
    const int16_t pu = surface->udegree, pv = surface->vdegree;
    // Along u for every v index: columns of u pieces.
    std::vector<std::vector<std::vector<Point4>>> uPieces(surface->nv); // [j][piece][i]
    std::vector<std::pair<double, double>> uSpans, vSpans;
    for (int32_t j = 0; j < surface->nv; ++j) {
        std::vector<Point4> row;
        for (int32_t i = 0; i < surface->nu; ++i)
            row.push_back(Homogeneous(surface->Point(i, j), rational, false));
        std::vector<std::pair<double, double>> spans;
        Decompose(row, surface->uknots.values, surface->uknots.last, pu, uPieces[j], spans);
        // The rows share one u knot vector and hence the same spans, so those of the first row
        // serve for the whole surface. The v spans are taken in the same way.
        if (j == 0)
            uSpans = spans;
    }
    const size_t nsu = uSpans.size();
    // Then along v for every u piece and every point of it.
    std::vector<std::vector<std::vector<std::vector<Point4>>>> patches(nsu); // [iu][i][vpiece][j]
    for (size_t iu = 0; iu < nsu; ++iu) {
        patches[iu].resize(pu + 1);
        for (int16_t i = 0; i <= pu; ++i) {
            std::vector<Point4> column;
            // Point i of u piece iu, collected over the v indices, is itself a control polygon in
            // v with the surface's v knots, so the curve decomposition can be applied again.
            for (int32_t j = 0; j < surface->nv; ++j)
                column.push_back(uPieces[j][iu][i]);
            std::vector<std::pair<double, double>> spans;
            Decompose(column, surface->vknots.values, surface->vknots.last, pv, patches[iu][i], spans);
            if (iu == 0 && i == 0)
                vSpans = spans;
        }
    }
    const size_t nsv = vSpans.size();
    if (pieces.GetSize() < nsu * nsv)
        return -1;
    for (size_t iu = 0; iu < nsu; ++iu)
        for (size_t iv = 0; iv < nsv; ++iv) {
            // v varies fastest: with 2 u spans and 3 v spans, the piece iu = 1, iv = 0 is at index
            // 3.
            gw_surface* out = pieces[iu * nsv + iv];
            if (!out || out->udegree != pu || out->vdegree != pv || out->nu != pu + 1 || out->nv != pv + 1 ||
                out->uknots.Count() != 2 * (pu + 1) || out->vknots.Count() != 2 * (pv + 1))
                return -1;
            out->rational = surface->rational;
            out->uperiodic = out->vperiodic = 0;
            for (int16_t i = 0; i <= pu; ++i)
                for (int16_t j = 0; j <= pv; ++j)
                    Store(patches[iu][i][iv][j], out->Point(i, j), rational, false);
            for (int16_t i = 0; i <= pu; ++i) {
                out->uknots.values[i] = uSpans[iu].first;
                out->uknots.values[pu + 1 + i] = uSpans[iu].second;
            }
            for (int16_t j = 0; j <= pv; ++j) {
                out->vknots.values[j] = vSpans[iv].first;
                out->vknots.values[pv + 1 + j] = vSpans[iv].second;
            }
        }
    return static_cast<int32_t>(nsu * nsv);
}
