// The least run time in which Debian's liblzma decodes on the bare machine.
#include <cstdint>
#include <lzma.h>

#include "lib/address.h"

extern "C" {

extern uint8_t free_memory[];
uint32_t __stack_chk_guard;

/// The memory is zero and never used twice.
void* malloc(size_t size) {
    static uint8_t* next = free_memory;
    uint8_t* block = next;
    next += align_up(size, 8);
    return block;
}

void* calloc(size_t count, size_t size) {
    return malloc(count * size);
}

void free(void*) {}

[[noreturn]] void __stack_chk_fail() {
    __builtin_trap();
}

void unpack_with_liblzma(const uint8_t* stream, size_t size, uint8_t* kernel) {
    uint64_t memory_limit = UINT64_MAX;
    size_t in_pos = 0;
    size_t out_pos = 0;
    if (lzma_stream_buffer_decode(&memory_limit, 0, nullptr, stream, &in_pos, size, kernel,
                                  &out_pos, INT32_MAX) != LZMA_OK)
        __builtin_trap();
}
}
