// Blocks for kernel objects: each thread keeps the blocks its deleted objects gave back, by size, and hands
// them out again before asking the heap. A block may be freed on any thread; it then joins that thread's
// blocks. Every block is a heap block of its own, so a thread's cached blocks go back to the heap when it
// ends (or when its cache is full).
#pragma once

#include <cstddef>

void* IwAllocateSmallBlock(size_t nBytes);
void IwFreeSmallBlock(void* p, size_t nBytes);
