/*
 * Lets callers treat the style table as a plain list of colours, resizing it in place or swapping
 * in a newly built list.
 */
#include "document/Styles.h"

std::int32_t GetStyleCount() {
    return static_cast<std::int32_t>(GetStyleList().GetCount());
}

void SetStyleCount(std::int32_t count) {
    StyleVector& styles = GetStyleList().GetStyles();
    // Counts below 1 become 1 before the cast, so -3 cannot wrap to a huge size.
    std::size_t wanted = count < 1 ? 1 : static_cast<std::size_t>(count);
    if (styles.size() > wanted)
        styles.resize(wanted);
    while (styles.size() < wanted)
        styles.push_back(NewObjectStyle());
}

void SetStyleColors(const std::vector<std::uint32_t>& colors) {
    StyleVector styles;
    for (std::uint32_t color : colors.empty() ? std::vector<std::uint32_t>{0} : colors) {
        styles.push_back(NewObjectStyle());
        styles.back()->SetColor(color);
    }
    GetStyleList().GetStyles().swap(styles);
}
