// The Adler-32 checksum of zlib streams, the same value as zlib's adler32() (start from 1), computed
// 32 bytes at a time where the processor has AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint32_t UpdateAdler32(std::uint32_t adler, const void* data, std::size_t size);
