// What the libraries ask of the program that links them.
#pragma once

#include <cstdint>

extern "C" {

/// A block of `size` bytes aligned to 8, or null.
void* heap_alloc(int32_t size);
void heap_release(void* block);

[[noreturn]] void division_by_zero_trap();
[[noreturn]] void buffer_overflow_trap(const char* name);
}
