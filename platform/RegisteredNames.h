// Registered names: window messages and clipboard formats get ids in 0xC000..0xFFFF that are the same in
// every process of the program. The id is a hash of the name (case-insensitive, like the system's atom
// table), so two processes agree without talking to each other. When two different names of one process
// land on the same id, the later one takes the next free id of the range; registering the program's own
// names first (in a fixed order) keeps their ids equal across processes.
#pragma once

#include "platform/Text.h"

#include <cstdint>

namespace platform {

inline constexpr uint32_t kFirstRegisteredId = 0xC000;
inline constexpr uint32_t kLastRegisteredId = 0xFFFF;

// The id of the name; the same name (in any case) gives the same id again. 0 for an empty name or when
// the range is full.
uint32_t RegisterWindowMessage(WStringView name);
// Formats share the table (and so the ids) with the messages, as in the system's atom table.
uint32_t RegisterClipboardFormat(WStringView name);
// The name registered under the id; empty when none.
WString GetRegisteredName(uint32_t id);
// Where a name would land without collisions: the hash of its case-folded text mapped into the range.
uint32_t RegisteredNameHash(WStringView name);

} // namespace platform
