/*
 * Applies a batch of show and hide requests in order through the command panel's
 * SetElementDisplay.
 */
#include "ui/controls/CommandPageDisplay.h"

#include "ui/CommandPanel.h"

void ApplyCommandPageDisplay(const std::vector<std::pair<bool, platform::WString>>& updates) {
    bool shown = false;
    for (const auto& [show, id] : updates) {
        const Variant args[2] = {Variant::String(id), Variant::Bool(show)};
        Variant found;
        // Hides, failed calls and answers other than true do not cause the headers to be
        // compacted.
        if (SUCCEEDED(
                CallCommandUIContainer(CommandUIKind::Command, u"SetElementDisplay", args, 2, &found)) &&
            found.vt == VT_BOOL && found.boolVal != VARIANT_FALSE)
            shown = shown || show;
    }
    if (shown)
        CallCompactPaletteHeaders();
}
