/*
 * Packs bytes into 32-bit words and back, with the byte count in front so that unpacking can drop
 * the padding.
 */
#include "geometry/CurveHistory.h"

#include <cstddef>

std::vector<std::uint32_t> PackPropertyRecord(const std::vector<std::uint8_t>& bytes) {
    // Rounds up to whole words: 5 bytes take (5 + 3) / 4 = 2 words after the count, 3 in total.
    std::vector<std::uint32_t> words(1 + (bytes.size() + 3) / 4, 0);
    words[0] = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        words[1 + i / 4] |= std::uint32_t(bytes[i]) << (8 * (i % 4));
    return words;
}

bool UnpackPropertyRecord(const std::vector<std::uint32_t>& words, std::vector<std::uint8_t>& bytes) {
    if (words.empty() || words[0] > 4 * (words.size() - 1))
        return false;
    bytes.resize(words[0]);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(words[1 + i / 4] >> (8 * (i % 4)));
    return true;
}
