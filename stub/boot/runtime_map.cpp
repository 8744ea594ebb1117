/*
 * Lays out the firmware's runtime regions in a virtual window that starts at 0x20000000. The
 * buffer is allocated early; during the exit, build_runtime_map writes each address into the map
 * and copies the descriptor for SetVirtualAddressMap. If that call fails, the addresses in the map
 * are marked as unusable.
 */
#include "stub/boot/runtime_map.h"

#include <string.h>

#include "include/option_state.h"
#include "lib/address.h"
#include "stub/support/firmware.h"
#include "stub/support/memory_map.h"

namespace {

constexpr uint64_t RUNTIME_VIRTUAL_BASE = 0x20000000;
constexpr uint32_t RUNTIME_REGION_ALIGN = 0x10000;
constexpr uint32_t RUNTIME_LARGE_REGION_ALIGN = 0x200000;

/// Places a region at or above `next`, so that large pages can map it, and moves `next` behind it.
uint64_t place_region(const EFI_MEMORY_DESCRIPTOR& region, uint64_t& next) {
    // Three pages at 0x7F012000 with `next` at 0x20000000 go to 0x20002000, keeping their offset
    // within 64 KiB, and `next` becomes 0x20005000. A 2 MiB region at 0x7F200000 then goes to
    // 0x20200000.
    const uint64_t size = region.NumberOfPages * EFI_PAGE_SIZE;
    const bool large = region.PhysicalStart % RUNTIME_LARGE_REGION_ALIGN == 0 &&
                       size >= RUNTIME_LARGE_REGION_ALIGN;
    const uint64_t start =
        align_up(next, large ? RUNTIME_LARGE_REGION_ALIGN : RUNTIME_REGION_ALIGN) +
        region.PhysicalStart % RUNTIME_REGION_ALIGN;
    next = start + size;
    return start;
}

} // namespace

EFI_STATUS alloc_runtime_map_buffer(std::span<uint8_t>& buffer, UINTN& descriptor_size,
                                    uint32_t& descriptor_version) {
    UINTN size;
    // The size is that of the whole map, of which the runtime descriptors are only a part.
    EFI_STATUS status = probe_memory_map(size, descriptor_size, descriptor_version);
    if (status != EFI_SUCCESS)
        return status;
    uint8_t* memory;
    status = allocate_pool(EfiLoaderData, size, memory);
    if (status == EFI_SUCCESS)
        buffer = {memory, size};
    return status;
}

// `buffer` is a copy of the span and `count` starts at 0, so a second run after a stale key begins
// afresh.
bool build_runtime_map(firmware_memory_map& map, std::span<uint8_t> buffer, int32_t& count) {
    count = 0;
    uint64_t next = RUNTIME_VIRTUAL_BASE;
    // Steps by the firmware's descriptor size, which may be larger than the structure.
    for (uint32_t offset = 0; offset < map.memory_map_size; offset += map.descriptor_size) {
        EFI_MEMORY_DESCRIPTOR& region = descriptor_at(map, offset);
        if (!(region.Attribute & EFI_MEMORY_RUNTIME))
            continue;
        region.VirtualStart = region.PhysicalStart;
        if (novamap_flag)
            continue;
        if (buffer.size() < map.descriptor_size)
            return false;
        region.VirtualStart = place_region(region, next);
        // Copied after the address is set, so that the firmware and the kernel see the same one.
        memcpy(buffer.data(), &region, map.descriptor_size);
        buffer = buffer.subspan(map.descriptor_size);
        count++;
    }
    return true;
}

void mark_runtime_regions_unmapped(firmware_memory_map& map) {
    for (uint32_t offset = 0; offset < map.memory_map_size; offset += map.descriptor_size) {
        EFI_MEMORY_DESCRIPTOR& region = descriptor_at(map, offset);
        if (region.Attribute & EFI_MEMORY_RUNTIME)
            region.VirtualStart = UINT64_MAX;
    }
}
