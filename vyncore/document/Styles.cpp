#include "document/Styles.h"

#include <mutex>

namespace {

struct StyleTable {
    std::mutex mutex;
    std::vector<std::uint32_t> colors{0};
};
StyleTable& Table() {
    static StyleTable* table = new StyleTable();
    return *table;
}

std::uint32_t ColorOf(std::int32_t index) {
    StyleTable& table = Table();
    std::lock_guard lock(table.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= table.colors.size())
        return 0;
    return table.colors[index] & 0x00FFFFFF;
}

} // namespace

std::int32_t GetStyleCount() {
    StyleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return static_cast<std::int32_t>(table.colors.size());
}

void SetStyleCount(std::int32_t count) {
    StyleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.colors.resize(count < 1 ? 1 : count, 0);
}

void SetStyleColors(const std::vector<std::uint32_t>& colors) {
    StyleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.colors = colors.empty() ? std::vector<std::uint32_t>{0} : colors;
}

std::int32_t ClampStyleIndex(std::int32_t index) {
    return index < 0 || index >= GetStyleCount() ? 0 : index;
}

std::uint32_t GetStyleColor(std::int32_t index) {
    return 0xFF000000u | ColorOf(ClampStyleIndex(index));
}

std::int32_t GetStyleColorOrNone(std::int32_t index) {
    std::uint32_t color = ColorOf(ClampStyleIndex(index));
    return color == 0 ? -1 : static_cast<std::int32_t>(0xFF000000u | color);
}

std::uint32_t GetStyleDisplayColor(std::int32_t index) {
    return GetStyleColor(index);
}
