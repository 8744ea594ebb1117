#include "wrapper/heap.h"

#include "lib/address.h"

uint32_t heap_base;
uint32_t heap_limit;
uint32_t heap_next;
int32_t heap_live_count;

void* heap_alloc(int32_t size) {
    constexpr uint32_t ALIGNMENT = 8;
    if (size < 0)
        return nullptr;
    const uint32_t next = heap_next != 0 ? heap_next : heap_base;
    const uint32_t block = align_down(saturating_add(next, ALIGNMENT - 1), ALIGNMENT);
    heap_next = saturating_add(block, size);
    if (heap_next >= heap_limit)
        return nullptr;
    heap_live_count++;
    return pointer_to(block);
}

void heap_release(void* block) {
    if (block != nullptr && --heap_live_count == 0)
        heap_next = heap_base;
}
