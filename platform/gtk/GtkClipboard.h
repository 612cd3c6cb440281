// The desktop clipboard on GTK: formats become targets (a registered format by its name, the text format
// as UTF-8 text, a packed DIB as a picture in every image format GTK writes: PNG, BMP, ...), so other
// programs see the text and pictures and our private formats travel between our processes.
// Data set here is kept until another owner takes the clipboard; reads of another owner's data wait in
// GTK's loop for the answer.
#pragma once

#include "platform/Clipboard.h"

#include <map>

namespace platform::gtk {

class GtkDesktopClipboard final : public Clipboard {
public:
    void Empty() override;
    void SetData(uint32_t format, std::string bytes) override;
    std::optional<std::string> GetData(uint32_t format) const override;
    bool HasFormat(uint32_t format) const override;

    // The target name of a format; empty for a format that has none.
    static std::string TargetOf(uint32_t format);

private:
    void Publish();
    static void OnGet(void* clipboard, void* selection, unsigned info, void* owner);
    static void OnClear(void* clipboard, void* owner);

    std::map<uint32_t, std::string> m_data;
    bool m_owner = false;
};

} // namespace platform::gtk
