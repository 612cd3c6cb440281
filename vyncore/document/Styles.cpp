#include "document/Styles.h"

#include <atomic>

namespace {
std::atomic<std::int32_t> g_styleCount{1};
}

std::int32_t GetStyleCount() {
    return g_styleCount.load();
}

void SetStyleCount(std::int32_t count) {
    g_styleCount.store(count < 1 ? 1 : count);
}

std::int32_t ClampStyleIndex(std::int32_t index) {
    return index < 0 || index >= GetStyleCount() ? 0 : index;
}
