// Blocks for kernel objects and the tables of the conversions: each thread keeps the blocks its deleted
// objects gave back, by size (steps of 16 bytes up to 512, then powers of two up to 4 MB, only a few of
// each of those), and hands them out again before asking the heap. Reusing a large block also spares the
// heap's merging of its small free chunks, which every new large request would start. A block may be freed on
// any thread; it then joins that thread's blocks. Every block is a heap block of its own, so a thread's
// cached blocks go back to the heap when it ends (or when its cache is full).
#pragma once

#include <cstddef>

void* IwAllocateSmallBlock(size_t nBytes);
void IwFreeSmallBlock(void* p, size_t nBytes);
