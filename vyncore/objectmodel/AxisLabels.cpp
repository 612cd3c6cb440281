/*
 * Keeps one shared mapping from three axis labels to world axes, reads and writes it as
 * comma-separated names, and converts vectors both ways. In a code, c % 3 is the world axis and c
 * >= 3 means its negative direction. SetAxisLabelCodes ignores codes that do not cover each axis
 * once, so the stored mapping can always be inverted.
 */
#include "objectmodel/AxisLabels.h"

namespace {

constexpr const char16_t* kNames[6] = {u"x", u"y", u"z", u"-x", u"-y", u"-z"};

AxisLabelCodes& Codes() {
    static AxisLabelCodes codes{0, 1, 2};
    return codes;
}

bool CoversEveryAxis(const AxisLabelCodes& codes) {
    bool seen[3] = {false, false, false};
    for (int c : codes) {
        // {0, 3, 1} fails, as 0 and 3 are both on axis 0.
        if (c < 0 || c > 5 || seen[c % 3])
            return false;
        seen[c % 3] = true;
    }
    return true;
}

double& At(BasePoint3D<double>& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}
double At(const BasePoint3D<double>& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

} // namespace

platform::WString AxisName(int code) {
    return code >= 0 && code < 6 ? platform::WString(kNames[code]) : platform::WString();
}

int AxisFromName(platform::WStringView name) {
    for (int c = 0; c < 6; ++c)
        if (platform::EqualsNoCase(name, kNames[c]))
            return c;
    return -1;
}

// "x,-z,y" gives {0, 5, 1}. Blanks are not trimmed, and codes changes only on success.
bool ParseAxisLabels(platform::WStringView text, AxisLabelCodes& codes) {
    AxisLabelCodes parsed{};
    std::size_t count = 0, start = 0;
    for (;;) {
        const std::size_t comma = text.find(u',', start);
        const platform::WStringView piece = text.substr(
            start, comma == platform::WStringView::npos ? platform::WStringView::npos : comma - start);
        // A fourth piece must be refused before it is written past the end of parsed.
        if (count == 3)
            return false;
        const int code = AxisFromName(piece);
        if (code < 0)
            return false;
        parsed[count++] = code;
        if (comma == platform::WStringView::npos)
            break;
        start = comma + 1;
    }
    if (count != 3 || !CoversEveryAxis(parsed))
        return false;
    codes = parsed;
    return true;
}

platform::WString FormatAxisLabels(const AxisLabelCodes& codes) {
    return AxisName(codes[0]) + u"," + AxisName(codes[1]) + u"," + AxisName(codes[2]);
}

const AxisLabelCodes& GetAxisLabelCodes() {
    return Codes();
}

void SetAxisLabelCodes(const AxisLabelCodes& codes) {
    if (CoversEveryAxis(codes))
        Codes() = codes;
}

bool AxisLabelsAreStandard() {
    return Codes() == AxisLabelCodes{0, 1, 2};
}

// With codes {1, 5, 0}, (1, 2, 3) becomes (3, 1, -2).
BasePoint3D<double> AxisLabelToWorld(const BasePoint3D<double>& v) {
    const AxisLabelCodes& codes = Codes();
    if (AxisLabelsAreStandard() || !CoversEveryAxis(codes))
        return v;
    BasePoint3D<double> world{0, 0, 0};
    for (int i = 0; i < 3; ++i)
        At(world, codes[i] % 3) = codes[i] >= 3 ? -At(v, i) : At(v, i);
    return world;
}

// World axis k expressed in label components: the label mapped to k gets 1 or -1.
BasePoint3D<double> AxisLabelDirection(int k) {
    BasePoint3D<double> d{0, 0, 0};
    const AxisLabelCodes& codes = Codes();
    for (int i = 0; i < 3; ++i)
        if (codes[i] % 3 == k)
            At(d, i) = codes[i] >= 3 ? -1 : 1;
    return d;
}

BasePoint3D<double> WorldToAxisLabel(const BasePoint3D<double>& v) {
    if (AxisLabelsAreStandard())
        return v;
    // Undoes AxisLabelToWorld: with {1, 5, 0}, (3, 1, -2) gives (1, 2, 3) again.
    return AxisLabelDirection(0) * v.x + AxisLabelDirection(1) * v.y + AxisLabelDirection(2) * v.z;
}
