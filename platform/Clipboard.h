// The clipboard: data blocks by format id, plus text. For now an in-process store; the desktop clipboard
// takes its place through SetClipboard once the UI exists.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The standard format of UTF-16 text.
inline constexpr uint32_t kClipboardUnicodeText = 13;
// The standard format of a packed device-independent bitmap (header, then the pixel rows).
inline constexpr uint32_t kClipboardDib = 8;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Removes every format.
    virtual void Empty() = 0;
    virtual void SetData(uint32_t format, std::string bytes) = 0;
    virtual std::optional<std::string> GetData(uint32_t format) const = 0;
    virtual bool HasFormat(uint32_t format) const = 0;

    // Text travels as kClipboardUnicodeText: UTF-16LE units with a terminating NUL.
    void SetText(WStringView text);
    std::optional<WString> GetText() const;
};

class InProcessClipboard : public Clipboard {
public:
    void Empty() override;
    void SetData(uint32_t format, std::string bytes) override;
    std::optional<std::string> GetData(uint32_t format) const override;
    bool HasFormat(uint32_t format) const override;

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, std::string> m_data;
};

// The process's clipboard: an InProcessClipboard unless another one was set.
Clipboard& GetClipboard();
// Replaces the process's clipboard (null restores the in-process one); the caller keeps ownership.
void SetClipboard(Clipboard* clipboard);

} // namespace platform
