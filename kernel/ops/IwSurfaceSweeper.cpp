// The section-callback sweeper: sample, skin by interpolation of the sections' control points along u,
// check the skinned surface against the callback between the samples, refine where it misses.
#include "kernel/ops/IwSurfaceSweeper.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "kernel/geom/IwBSplineSurface.h"

// The rail owns its curve, so nothing else may delete a curve once it has been given to a rail.
IwSweepRail::~IwSweepRail() {
    delete m_curve;
}

// Without a curve the result is a default interval. CreateRailSweep tests GetCurve() before it
// asks for the interval, so it never sweeps over that default.
IwExtent1d IwSweepRail::GetNaturalInterval() const {
    return m_curve ? m_curve->GetNaturalInterval() : IwExtent1d();
}

IwSweepProfile::~IwSweepProfile() {
    delete m_curve;
}

namespace {

// CreateRailSweep tests this before it fetches the sections of a pass, so refinement that keeps
// cutting stops before it calls the profiles again.
constexpr size_t kMaximumSections = 4096;

// Knot span of t in a clamped full knot vector (Piegl and Tiller, A2.1).
long FindSpan(long n, long p, double t, const std::vector<double>& u) {
    // The spans are half open, so the end parameter belongs to none of them. Returning the last
    // span here lets the end be evaluated, and the search below would not terminate for such a t.
    if (t >= u[n + 1])
        return n;
    if (t <= u[p])
        return p;
    // Bisection that keeps u[low] <= t < u[high]. A repeated knot makes an empty span, which fails
    // the loop's test, so the span returned has a length above zero.
    long low = p, high = n + 1, mid = (low + high) / 2;
    while (t < u[mid] || t >= u[mid + 1]) {
        if (t < u[mid])
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

// The p + 1 non-zero basis functions at t (A2.2).
void BasisFunctions(long span, double t, long p, const std::vector<double>& u, double* out) {
    // The work arrays are indexed from 1 to p, so p may be at most 7. Interpolant stays within
    // this with its degree of at most 3.
    double left[8], right[8];
    out[0] = 1;
    // Raises the degree one step per round, in place. For p = 1 on a span from 0 to 1 with t =
    // 0.25, left[1] is 0.25 and right[1] is 0.75, so out becomes {0.75, 0.25}. The values sum to
    // 1.
    for (long j = 1; j <= p; ++j) {
        left[j] = t - u[span + 1 - j];
        right[j] = u[span + j] - t;
        double saved = 0;
        for (long r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            // The denominator is a knot difference that covers the whole span, so it is zero only
            // when the span itself is empty. The term then counts as zero instead of becoming NaN.
            const double temp = denominator != 0 ? out[r] / denominator : 0;
            out[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        out[j] = saved;
    }
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so a blend leaves and reaches a profile
// without a kink in the weight. For example, 0.25 gives 0.0625 * 2.5 = 0.15625.
double SmoothWeight(double s) {
    return s * s * (3 - 2 * s);
}

} // namespace

// One section curve in homogeneous form. The sweep interpolates control point by control point, so
// sections can be skinned together only when they agree on everything but the values of the
// points.
struct IwSurfaceSweeper::Section {
    long degree = 0;
    bool rational = false;
    std::vector<double> knots;
    std::vector<double> points; // x·w, y·w, z·w, w per control point

    bool Compatible(const Section& other) const {
        if (degree != other.degree || rational != other.rational || knots.size() != other.knots.size() ||
            points.size() != other.points.size())
            return false;
        // The knot tolerance grows with the size of the knot: 1e-10 near zero, about 1e-8 for a
        // knot at 100.
        for (size_t i = 0; i < knots.size(); ++i)
            if (std::abs(knots[i] - other.knots[i]) > 1e-10 * (1 + std::abs(knots[i])))
                return false;
        return true;
    }
};

namespace {

bool ToSection(const IwCurve* curve, long& degree, bool& rational, std::vector<double>& knots,
               std::vector<double>& points) {
    // The cast gives null for a null curve as well as for a curve of another type, so both are
    // refused here together with an empty B-spline.
    auto* bspline = dynamic_cast<const IwBSplineCurve*>(curve);
    if (!bspline || bspline->IsEmpty())
        return false;
    degree = bspline->GetDegree();
    rational = bspline->IsRational();
    knots = bspline->GetKnots();
    const long count = bspline->GetNumberControlPoints();
    // Four values per control point with the weight last. SectionDeviation, FirstLeg and the final
    // net all rely on this stride.
    points.resize(size_t(count) * 4);
    for (long i = 0; i < count; ++i)
        bspline->GetHomogeneousControlPoint(i, &points[size_t(i) * 4]);
    return true;
}

// The largest distance between matching dehomogenised control points, with weight differences counted
// in the size of the section.
double SectionDeviation(const std::vector<double>& a, const std::vector<double>& b) {
    // Walks a and b with one index bounded by the size of a, so b must be at least as long. The
    // caller ensures it by comparing only sections of one width.
    double worst = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        // No point can be recovered from a weight that is not positive. The infinite result
        // exceeds the tolerance, so the interval is cut rather than accepted.
        const double wa = a[i + 3], wb = b[i + 3];
        if (wa <= 0 || wb <= 0)
            return HUGE_VAL;
        const double dx = a[i] / wa - b[i] / wb, dy = a[i + 1] / wa - b[i + 1] / wb,
                     dz = a[i + 2] / wa - b[i + 2] / wb;
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return worst;
}

// The direction of the first leg of the control polygon.
IwVector3d FirstLeg(const std::vector<double>& p) {
    // Two control points take eight values. A shorter polygon, a weight that is not positive or a
    // leg of almost no length gives the zero vector, not a unit one.
    if (p.size() < 8 || p[3] <= 0 || p[7] <= 0)
        return IwVector3d(0, 0, 0);
    IwVector3d leg(p[4] / p[7] - p[0] / p[3], p[5] / p[7] - p[1] / p[3], p[6] / p[7] - p[2] / p[3]);
    const double length = leg.Length();
    return length > 1e-14 ? leg * (1 / length) : IwVector3d(0, 0, 0);
}

// Interpolation of rows of values at the samples by a B-spline of degree p with knots by averaging
// (de Boor): the knots and one control row per sample. The collocation matrix is banded and totally
// positive, so elimination without pivoting is safe.
struct Interpolant {
    // Build must succeed before Evaluate is called, and both must be given the same width, since
    // the width is not stored here.
    long degree = 0;
    std::vector<double> knots;
    std::vector<double> rows; // n rows of width values

    bool Build(const std::vector<double>& samples, const std::vector<double>& values, size_t width) {
        const long n = long(samples.size());
        // Cubic where there are enough samples: four or more give degree 3, three give 2, two give
        // 1. A single sample gives 0 and is refused.
        degree = std::min<long>(3, n - 1);
        if (degree < 1)
            return false;
        const long p = degree;
        knots.assign(size_t(n + p + 1), 0);
        // p + 1 equal knots at both ends clamp the curve, so it starts exactly in the first
        // control row and ends in the last.
        for (long j = 0; j <= p; ++j) {
            knots[size_t(j)] = samples.front();
            knots[size_t(n + j)] = samples.back();
        }
        // Each inner knot is the mean of p consecutive samples. For samples 0, 1, 2, 3, 4 with p =
        // 3 there is one, (1 + 2 + 3) / 3 = 2, and the knots are 0 0 0 0 2 4 4 4 4.
        for (long j = 1; j < n - p; ++j) {
            double sum = 0;
            for (long i = j; i < j + p; ++i)
                sum += samples[size_t(i)];
            knots[size_t(j + p)] = sum / double(p);
        }
        // Band storage: row k holds columns k - p .. k + p at offsets 0 .. 2p.
        const long band = 2 * p + 1;
        std::vector<double> a(size_t(n * band), 0.0);
        auto at = [&](long row, long column) -> double& {
            return a[size_t(row * band + (column - row + p))];
        };
        double basis[8];
        for (long k = 0; k < n; ++k) {
            const long span = FindSpan(n - 1, p, samples[size_t(k)], knots);
            BasisFunctions(span, samples[size_t(k)], p, knots, basis);
            for (long i = 0; i <= p; ++i) {
                const long column = span - p + i;
                // An entry this far from the diagonal has no place in the band storage. Writing it
                // would land in another row, so the build stops instead.
                if (std::abs(column - k) > p)
                    return false;
                at(k, column) = basis[i];
            }
        }
        // The right-hand side is solved in place: the rows start as the sample values and end as
        // the control rows. After a failed build they hold neither.
        rows = values;
        for (long k = 0; k < n; ++k) {
            const double pivot = at(k, k);
            if (std::abs(pivot) < 1e-14)
                return false;
            // Only the p rows below the pivot can have an entry in its column, and with no row
            // exchanges the fill stays inside the band. The work therefore grows linearly with the
            // number of samples.
            for (long r = k + 1; r <= std::min(n - 1, k + p); ++r) {
                const double factor = at(r, k) / pivot;
                if (factor == 0)
                    continue;
                for (long c = k; c <= std::min(n - 1, k + p); ++c)
                    at(r, c) -= factor * at(k, c);
                for (size_t v = 0; v < width; ++v)
                    rows[size_t(r) * width + v] -= factor * rows[size_t(k) * width + v];
            }
        }
        // Back substitution runs from the last row upwards, because row k needs the finished rows
        // k + 1 to k + p.
        for (long k = n - 1; k >= 0; --k) {
            for (long c = k + 1; c <= std::min(n - 1, k + p); ++c)
                for (size_t v = 0; v < width; ++v)
                    rows[size_t(k) * width + v] -= at(k, c) * rows[size_t(c) * width + v];
            const double pivot = at(k, k);
            for (size_t v = 0; v < width; ++v)
                rows[size_t(k) * width + v] /= pivot;
        }
        return true;
    }

    // Only the degree + 1 rows whose basis functions are non-zero at t contribute. The result is
    // homogeneous, laid out like the rows passed to Build.
    void Evaluate(double t, size_t width, std::vector<double>& out) const {
        const long n = long(rows.size() / width);
        const long span = FindSpan(n - 1, degree, t, knots);
        double basis[8];
        BasisFunctions(span, t, degree, knots, basis);
        out.assign(width, 0.0);
        for (long i = 0; i <= degree; ++i) {
            const double* row = &rows[size_t(span - degree + i) * width];
            for (size_t v = 0; v < width; ++v)
                out[v] += basis[i] * row[v];
        }
    }
};

} // namespace

// A tolerance that is not positive, NaN included, becomes 1e-3. The other values are kept as given
// and interpreted in CreateRailSweep: a minimum step of zero or less is replaced there, and an
// angle tolerance of zero or less switches the angle test off.
IwSurfaceSweeper::IwSurfaceSweeper(double tolerance, double splitFactor, double angleTolerance,
                                   double minimumStep)
    : m_dTolerance(tolerance > 0 ? tolerance : 1e-3), m_dSplitFactor(splitFactor),
      m_dAngleTolerance(angleTolerance), m_dMinimumStep(minimumStep) {}

IwSurfaceSweeper::~IwSurfaceSweeper() {
    DeleteOwned();
}

void IwSurfaceSweeper::DeleteOwned() {
    for (IwSweepProfile* profile : m_sProfiles)
        delete profile;
    m_sProfiles.RemoveAll();
    for (IwSweepRail* rail : m_sRails)
        delete rail;
    m_sRails.RemoveAll();
    // With the pointers cleared, a later CreateRailSweep returns a bad argument instead of reading
    // a deleted rail.
    m_pRail1 = m_pRail2 = nullptr;
}

// Assigns profiles to parameters, asks each profile for its curves in batches, then blends. With
// profiles at 0 and 10, the parameter 2.5 takes 0.75 of the first and 0.25 of the second.
IwStatus IwSurfaceSweeper::SectionsAt(const std::vector<double>& parameters, std::vector<Section>& out) {
    const size_t count = m_sProfiles.GetSize();
    out.assign(parameters.size(), Section());
    // Per parameter: the profile that starts its span (L) and the next one (R) when the parameter lies
    // strictly between their parameters; before the first profile the first one alone, taken as a partner.
    std::vector<long> left(parameters.size()), right(parameters.size(), -1);
    std::vector<char> leftAsPartner(parameters.size(), 0);
    for (size_t k = 0; k < parameters.size(); ++k) {
        const double t = parameters[k];
        long l = -1;
        // The last profile at or before t wins, and the next index is taken as its neighbour, so
        // the profiles must be stored in ascending order of parameter.
        for (size_t i = 0; i < count; ++i)
            if (m_sProfiles[i]->GetParameter() <= t + 1e-12)
                l = long(i);
        if (l < 0) {
            left[k] = 0;
            leftAsPartner[k] = 1;
            continue;
        }
        left[k] = l;
        // At a profile's own parameter, within 1e-12, and beyond the last profile there is no
        // right partner, and the left profile is used alone. This also keeps t1 - t0 above zero in
        // the blend.
        if (size_t(l + 1) < count && t > m_sProfiles[size_t(l)]->GetParameter() + 1e-12 &&
            t < m_sProfiles[size_t(l + 1)]->GetParameter() - 1e-12)
            right[k] = l + 1;
    }
    std::vector<std::vector<double>> leftPoints(parameters.size()), rightPoints(parameters.size());
    Section reference;
    bool haveReference = false;
    for (size_t i = 0; i < count; ++i)
        for (long side = 0; side < 2; ++side) {
            IwTArray<double> asked;
            std::vector<size_t> where;
            for (size_t k = 0; k < parameters.size(); ++k) {
                // Side 0 collects the parameters for which this profile starts the span. Side 1
                // collects those for which it ends the span, and those before the first profile.
                const bool asLeft = left[k] == long(i) && leftAsPartner[k] == side;
                const bool asRight = side == 1 && right[k] == long(i);
                if (asLeft || asRight) {
                    asked.Add(parameters[k]);
                    where.push_back(k);
                }
            }
            if (asked.IsEmpty())
                continue;
            IwTArray<IwCurve*> curves;
            const IwStatus status = GetProfileCurves(m_sProfiles[i], asked, side, curves);
            // Ownership is taken before the status is looked at, so the curves are freed on every
            // return path, even if a failed call left some behind.
            std::vector<std::unique_ptr<IwCurve>> owned;
            for (IwCurve* curve : curves)
                owned.emplace_back(curve);
            if (status != IW_SUCCESS)
                return status;
            // A null curve or a short answer is skipped here. If the other side supplied a section
            // it is used alone below; if neither did, the call fails.
            for (size_t j = 0; j < where.size() && j < owned.size(); ++j) {
                if (!owned[j])
                    continue;
                Section section;
                if (!ToSection(owned[j].get(), section.degree, section.rational, section.knots,
                               section.points))
                    return IW_ERR_BAD_ARGUMENT;
                // The first section received becomes the model for degree, knots and rationality,
                // and the others must match it.
                if (!haveReference) {
                    reference = section;
                    haveReference = true;
                } else if (!reference.Compatible(section)) {
                    return IW_ERR_BAD_ARGUMENT;
                }
                const size_t k = where[j];
                const bool asLeft = left[k] == long(i) && leftAsPartner[k] == side;
                (asLeft ? leftPoints[k] : rightPoints[k]) = std::move(section.points);
            }
        }
    if (!haveReference)
        return IW_ERR_GENERAL;
    for (size_t k = 0; k < parameters.size(); ++k) {
        Section& section = out[k];
        section.degree = reference.degree;
        section.rational = reference.rational;
        section.knots = reference.knots;
        if (leftPoints[k].empty() && rightPoints[k].empty())
            return IW_ERR_GENERAL;
        if (rightPoints[k].empty() || leftPoints[k].empty()) {
            section.points = leftPoints[k].empty() ? rightPoints[k] : leftPoints[k];
            continue;
        }
        const double t0 = m_sProfiles[size_t(left[k])]->GetParameter();
        const double t1 = m_sProfiles[size_t(right[k])]->GetParameter();
        // Blending is done on the homogeneous values, so a heavier point pulls more. Halfway
        // between x = 0 with weight 1 and x = 1 with weight 3 the blend is (1.5, 2), which is x =
        // 0.75.
        double s = std::clamp((parameters[k] - t0) / (t1 - t0), 0.0, 1.0);
        if (m_lMode == 3)
            s = SmoothWeight(s);
        section.points.resize(leftPoints[k].size());
        for (size_t v = 0; v < section.points.size(); ++v)
            section.points[v] = (1 - s) * leftPoints[k][v] + s * rightPoints[k][v];
    }
    return IW_SUCCESS;
}

// Samples the rail, skins the sections, and compares the skin with fresh sections midway between
// samples, cutting intervals until all pass or the passes run out. The surface stays null unless
// the result is success, and then the caller owns it.
IwStatus IwSurfaceSweeper::CreateRailSweep(IwContext& context, IwBSplineSurface*& surface) {
    surface = nullptr;
    m_dLastDeviation = 0;
    m_nLastSections = 0;
    if (!m_pRail1 || !m_pRail1->GetCurve() || m_sProfiles.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    const IwExtent1d interval = m_pRail1->GetNaturalInterval();
    const double a = interval.GetMin(), b = interval.GetMax();
    // Written as a negation so that a NaN bound is refused too.
    if (!(b > a))
        return IW_ERR_BAD_ARGUMENT;
    const double minimumStep = m_dMinimumStep > 0 ? m_dMinimumStep : 1e-9 * (b - a);

    // Both ends and the requested parameters inside the interval must be samples, so the skin
    // passes through the sections there.
    std::vector<double> required{a, b};
    for (double t : m_sParameters)
        if (t > a && t < b)
            required.push_back(t);
    std::sort(required.begin(), required.end());
    required.erase(std::unique(required.begin(), required.end(),
                               [&](double x, double y) { return y - x <= minimumStep; }),
                   required.end());
    // The merge keeps the earlier of two close values and may have dropped b. On 0 to 1 with a
    // step of 0.01, a request at 0.995 swallows 1, and this line turns the 0.995 back into 1.
    required.back() = b;

    std::vector<double> samples;
    for (size_t i = 0; i + 1 < required.size(); ++i) {
        const double length = required[i + 1] - required[i];
        // About eight pieces over the whole rail, but at least two per stretch. On 0 to 1 with a
        // request at 0.1, the first stretch gets 2 pieces and the second ceil(7.2) = 8.
        const long pieces = std::max<long>(2, long(std::ceil(8 * length / (b - a))));
        for (long j = 0; j < pieces; ++j)
            samples.push_back(required[i] + length * double(j) / double(pieces));
    }
    samples.push_back(b);

    // Keyed by the exact double, so a parameter is found again only if it is bit for bit the same.
    // This saves repeated profile calls between passes.
    std::map<double, Section> known;
    auto fetch = [&](const std::vector<double>& wanted) -> IwStatus {
        std::vector<double> missing;
        for (double t : wanted)
            if (!known.count(t))
                missing.push_back(t);
        if (missing.empty())
            return IW_SUCCESS;
        std::vector<Section> sections;
        const IwStatus status = SectionsAt(missing, sections);
        if (status != IW_SUCCESS)
            return status;
        for (size_t i = 0; i < missing.size(); ++i) {
            // SectionsAt compares sections only within one call, so a new batch must also be
            // checked against those already held.
            if (!known.empty() && !known.begin()->second.Compatible(sections[i]))
                return IW_ERR_BAD_ARGUMENT;
            known.emplace(missing[i], std::move(sections[i]));
        }
        return IW_SUCCESS;
    };

    const long passes = std::max<long>(1, m_lControl);
    const long split = std::max<long>(2, long(std::lround(m_dSplitFactor)));
    Interpolant skin;
    size_t width = 0;
    for (long pass = 0;; ++pass) {
        if (samples.size() > kMaximumSections)
            return IW_ERR_OPERATION_FAILED;
        IwStatus status = fetch(samples);
        if (status != IW_SUCCESS)
            return status;
        width = known.begin()->second.points.size();
        std::vector<double> values;
        values.reserve(samples.size() * width);
        for (double t : samples) {
            const std::vector<double>& p = known[t].points;
            values.insert(values.end(), p.begin(), p.end());
        }
        if (!skin.Build(samples, values, width))
            return IW_ERR_OPERATION_FAILED;
        // A non-zero flag accepts the first skin unchecked, and the reported deviation stays 0.
        if (m_lFlag != 0)
            break;

        // The skin meets the callback at the samples by construction, so a miss can show only
        // between them.
        std::vector<double> middles;
        for (size_t i = 0; i + 1 < samples.size(); ++i)
            middles.push_back(0.5 * (samples[i] + samples[i + 1]));
        status = fetch(middles);
        if (status != IW_SUCCESS)
            return status;
        std::vector<double> refined;
        std::vector<double> iso;
        double worst = 0;
        bool missed = false;
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            refined.push_back(samples[i]);
            skin.Evaluate(middles[i], width, iso);
            const double deviation = SectionDeviation(iso, known[middles[i]].points);
            bool cut = deviation > m_dTolerance;
            if (!cut && m_dAngleTolerance > 0) {
                const IwVector3d l0 = FirstLeg(known[samples[i]].points),
                                 l1 = FirstLeg(known[samples[i + 1]].points);
                // Rounding can push the dot product of two unit vectors just past 1, where acos
                // would return NaN and the test would never cut.
                const double dot = std::clamp(l0.Dot(l1), -1.0, 1.0);
                cut = std::acos(dot) * 180 / M_PI > m_dAngleTolerance;
            }
            worst = std::max(worst, deviation);
            if (cut && samples[i + 1] - samples[i] > minimumStep) {
                missed = true;
                // With a split of 2 the stored midpoint is reused instead of computed again, so
                // its section is found in the cache on the next pass.
                for (long j = 1; j < split; ++j)
                    refined.push_back(split == 2 ? middles[i]
                                                 : samples[i] + (samples[i + 1] - samples[i]) * double(j) /
                                                                    double(split));
            } else if (cut) {
                // The interval still misses but is too short to cut again, so no further pass
                // could mend it.
                return IW_ERR_OPERATION_FAILED;
            }
        }
        refined.push_back(samples.back());
        m_dLastDeviation = worst;
        if (!missed)
            break;
        // The pass count includes the first skin: with one pass the initial samples must already
        // be good enough, with three an initial interval can be cut at most twice.
        if (pass + 1 >= passes)
            return IW_ERR_OPERATION_FAILED;
        samples = std::move(refined);
    }

    const Section& first = known.begin()->second;
    const long nu = long(samples.size()), nv = long(width / 4);
    const long vpp = first.rational ? 4 : 3;
    std::vector<double> net(size_t(nu * nv * vpp));
    for (long i = 0; i < nu; ++i)
        for (long j = 0; j < nv; ++j) {
            const double* h = &skin.rows[size_t(i) * width + size_t(j) * 4];
            // The index along the rail runs fastest, matching the strides vpp and nu * vpp given
            // to SetExpert. With nu = 9 and vpp = 3, point i = 2, j = 1 starts at 27 + 6 = 33.
            double* o = &net[size_t(j * nu * vpp + i * vpp)];
            if (first.rational) {
                std::copy(h, h + 4, o);
            } else {
                o[0] = h[0] / h[3];
                o[1] = h[1] / h[3];
                o[2] = h[2] / h[3];
            }
        }
    // Held by a unique_ptr so that the surface is freed if SetExpert refuses the data; release()
    // hands it over only after success.
    auto made = std::make_unique<IwBSplineSurface>(context);
    if (made->SetExpert(skin.degree, first.degree, 0, 0, long(skin.knots.size()), skin.knots.data(),
                        long(first.knots.size()), first.knots.data(), first.rational, vpp, nu * vpp,
                        net.data()) != IW_SUCCESS)
        return IW_ERR_OPERATION_FAILED;
    m_nLastSections = samples.size();
    surface = made.release();
    return IW_SUCCESS;
}
