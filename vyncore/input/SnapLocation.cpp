/*
 * Narrows a list of object-snap candidates to those at one place in space, and words a snap list
 * for display. ChooseSnapLocation rewrites its list in place: it groups candidates by position,
 * drops the groups farther from the viewer, and keeps the group nearest the cursor.
 * ComposeSnapLabel reads a list and changes nothing. It does not compare the snaps' points with
 * each other, so its text describes a single place only when the list has been reduced first.
 */
#include "input/SnapLocation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <list>
#include <string>

#include "core/NumberText.h"
#include "core/StringsTable.h"
#include "geometry/ConstructionLine.h"
#include "geometry/ObjectKinds.h"

using platform::WString;

namespace {

// The largest double below 1e-22: points closer than this share a location.
constexpr double kSameLocation = 9.999999999999999e-23;

double SquaredDistance(const Point3d& a, const Point3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// An id without a text in the strings table is returned as it stands, so the label still shows
// something readable.
WString Translate(const char16_t* id) {
    const WString& text = core::GetStringsTable().GetText(id);
    return text.empty() ? WString(id) : text;
}

} // namespace

void ChooseSnapLocation(const SnapDepthFunction& depth, std::vector<ObjectSnapInfo>& snaps) {
    if (snaps.empty())
        return;
    std::list<std::size_t> work;
    for (std::size_t i = 0; i < snaps.size(); ++i)
        work.push_back(i);
    std::vector<std::vector<std::size_t>> groups;
    while (!work.empty()) {
        // Members are compared with the seed, not with one another. The limit is about 1e-11 as a
        // distance, so points at -0.9e-11 and 0.9e-11 both join a seed at 0 although they lie
        // farther apart than that.
        const std::size_t seed = work.back();
        work.pop_back();
        std::vector<std::size_t> group{seed};
        for (auto it = work.begin(); it != work.end();) {
            if (SquaredDistance(snaps[*it].point, snaps[seed].point) < kSameLocation) {
                group.push_back(*it);
                it = work.erase(it);
            } else {
                ++it;
            }
        }
        groups.push_back(std::move(group));
    }
    std::size_t winner = 0;
    // With a single group the winner stays 0 and the depth function is not called.
    if (groups.size() > 1) {
        std::vector<double> depths(groups.size());
        double least = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // The seed's point stands for its whole group. Without a depth function the groups all
            // tie at 0, and the distance from the cursor alone decides.
            depths[g] = depth ? depth(snaps[groups[g][0]].point) : 0.0;
            if (g == 0 || depths[g] < least)
                least = depths[g];
        }
        // Depth filters first, then screen distance chooses. With depths 5, 5 and 9 and nearest
        // members 4, 2 and 1 pixels away, the third group drops out for its depth and the second
        // wins.
        bool found = false;
        double bestKey = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (depths[g] > least + 1e-12)
                continue;
            double key = snaps[groups[g][0]].screenDist;
            for (std::size_t i : groups[g])
                key = std::min(key, snaps[i].screenDist);
            if (!found || key < bestKey) {
                found = true;
                bestKey = key;
                winner = g;
            }
        }
    }
    std::vector<ObjectSnapInfo> kept;
    kept.reserve(groups[winner].size());
    for (std::size_t i : groups[winner])
        kept.push_back(snaps[i]);
    // The sort is not stable, so two snaps of the same kind may end up in either order.
    std::sort(kept.begin(), kept.end(),
              [](const ObjectSnapInfo& a, const ObjectSnapInfo& b) { return a.type < b.type; });
    snaps = std::move(kept);
}

WString ComposeSnapLabel(const std::vector<ObjectSnapInfo>& snaps) {
    bool present[ObjectSnap_Count] = {};
    bool cplaneOrigin = false;
    for (const ObjectSnapInfo& snap : snaps) {
        std::int32_t kind = snap.type;
        if (kind == ObjectSnap_StraightSnapInt || kind == ObjectSnap_SelfInt)
            kind = ObjectSnap_Int;
        else if (kind == ObjectSnap_PtOnObject)
            kind = ObjectSnap_Pt;
        if (kind < 0 || kind >= ObjectSnap_Count)
            continue;
        present[kind] = true;
        if (kind == ObjectSnap_Origin && (snap.point.x != 0 || snap.point.y != 0 || snap.point.z != 0))
            cplaneOrigin = true;
    }
    for (int kind = 0; kind < ObjectSnap_Count; ++kind) {
        if (kind != ObjectSnap_OnSrf && present[kind]) {
            present[ObjectSnap_OnSrf] = false;
            break;
        }
    }
    WString label;
    for (int kind = 0; kind < ObjectSnap_Count; ++kind) {
        if (!present[kind])
            continue;
        WString name;
        if (kind == ObjectSnap_Axis) {
            name = Translate(u"On axis");
        } else if (kind == ObjectSnap_Origin && cplaneOrigin) {
            name = Translate(u"Origin (cplane)");
        } else {
            name = SnapKindName(kind);
            if (kind == ObjectSnap_Div) {
                // The first division snap that belongs to a construction line decides, even if
                // that line's division snapping is off. A parameter of 0.5 with 4 divisions gives
                // k = 2 and adds "(2/4)"; the fraction is not reduced.
                for (const ObjectSnapInfo& snap : snaps) {
                    if (snap.type != ObjectSnap_Div)
                        continue;
                    ConstructionLine* line = QueryConstructionLine(snap.object.Get());
                    if (!line)
                        continue;
                    if (line->IsDivisionSnapOn() && line->GetDivisions() >= 1e-12) {
                        const double n = line->GetDivisions();
                        const long long k = static_cast<long long>(std::nearbyint(snap.parameter * n));
                        name += u"(";
                        const std::string digits = std::to_string(k);
                        name += WString(digits.begin(), digits.end());
                        name += u"/";
                        name += FormatNumber(n, -1);
                        name += u")";
                    }
                    break;
                }
            }
        }
        if (name.empty())
            continue;
        if (!label.empty())
            label += u", ";
        label += name;
    }
    return label;
}
