#include <gtest/gtest.h>

#include "lib/address.h"
#include "wrapper/heap.h"

namespace {

void set_heap(uint32_t base, uint32_t limit) {
    heap_base = base;
    heap_limit = limit;
    heap_next = heap_live_count = 0;
}

uint32_t take(int32_t size) {
    return address_of(heap_alloc(size));
}

TEST(Heap, CarvesAlignedBlocksAndComesBackWithTheLastRelease) {
    set_heap(0x1004, 0x1100);
    EXPECT_EQ(take(1), 0x1008u);
    EXPECT_EQ(take(-1), 0u);
    EXPECT_EQ(take(0), 0x1010u);
    heap_release(pointer_to(0x1008));
    heap_release(nullptr);
    EXPECT_EQ(take(0xef), 0x1010u);
    heap_release(pointer_to(0x1010));
    heap_release(pointer_to(0x1010));
    EXPECT_EQ(take(1), 0x1008u);
}

TEST(Heap, StaysFullAfterARequestThatReachesTheLimitOrWraps) {
    for (const int32_t size : {0xf8, 0xfff8, INT32_MAX}) {
        set_heap(0xffff0000, 0xffff0100);
        void* first = heap_alloc(8);
        EXPECT_EQ(take(size), 0u) << size;
        EXPECT_EQ(take(1), 0u) << size;
        heap_release(first);
        EXPECT_EQ(take(1), 0xffff0000u) << size;
    }
}

} // namespace
