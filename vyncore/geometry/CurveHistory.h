// Property records on kernel curves (attribute 10007): the bytes of an object's history record packed into
// 32-bit words, the byte count first and then four bytes to a word, lowest byte first.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint32_t> PackPropertyRecord(const std::vector<std::uint8_t>& bytes);
// False when the words are too few for the count they announce.
bool UnpackPropertyRecord(const std::vector<std::uint32_t>& words, std::vector<std::uint8_t>& bytes);
