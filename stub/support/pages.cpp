#include "stub/support/pages.h"

#include <algorithm>
#include <string.h>

#include "lib/address.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"
#include "stub/support/memory_map.h"

namespace {

EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE type, uint32_t size, uint32_t wanted,
                          uint32_t& out_address) {
    EFI_PHYSICAL_ADDRESS address = wanted;
    const EFI_STATUS status =
        boot_services().AllocatePages(type, EfiLoaderData, pages_covering(size), &address);
    if (status == EFI_SUCCESS)
        out_address = static_cast<uint32_t>(address);
    return status;
}

/// Finds the lowest place for a block in one region of the map.
bool find_room(const EFI_MEMORY_DESCRIPTOR& region, uint32_t size, uint32_t alignment,
               uint32_t min_address, uint32_t& address) {
    // The kernel could never let go of memory that it lies in.
    if (region.Type != EfiConventionalMemory || region.Attribute & EFI_MEMORY_HOT_PLUGGABLE)
        return false;
    const uint64_t start =
        align_up(std::max<uint64_t>(region.PhysicalStart, min_address), alignment);
    const uint64_t end = start + uint64_t{pages_covering(size)} * EFI_PAGE_SIZE;
    address = static_cast<uint32_t>(start);
    return start == address && end <= ADDRESS_SPACE_SIZE &&
           end <= region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE;
}

} // namespace

EFI_STATUS alloc_pages_below(uint32_t size, uint32_t& out_address, uint32_t max_address) {
    // No page lies that low, and the limit would wrap to the top.
    if (max_address < EFI_PAGE_SIZE - 1)
        return EFI_OUT_OF_RESOURCES;
    const uint32_t limit = align_down(max_address + 1, EFI_PAGE_SIZE) - 1;
    return allocate_pages(AllocateMaxAddress, size, limit, out_address);
}

EFI_STATUS allocate_lowest_pages_above(uint32_t size, uint32_t alignment, uint32_t& out_address,
                                       uint32_t min_address) {
    firmware_memory_map* map;
    EFI_STATUS status = fetch_memory_map(map, false);
    if (status != EFI_SUCCESS)
        return status;
    alignment = std::max(alignment, EFI_PAGE_SIZE);
    status = EFI_NOT_FOUND;
    const uint32_t count = map->memory_map_size / map->descriptor_size;
    for (uint32_t i = 0; i < count && status != EFI_SUCCESS; i++) {
        const EFI_MEMORY_DESCRIPTOR& region = descriptor_at(*map, i * map->descriptor_size);
        uint32_t address;
        if (find_room(region, size, alignment, min_address, address) &&
            allocate_pages(AllocateAddress, size, address, out_address) == EFI_SUCCESS)
            status = EFI_SUCCESS;
    }
    free_pool(map);
    return status;
}

void release_pages(uint32_t size, uint32_t address) {
    if (size != 0)
        boot_services().FreePages(address, pages_covering(size));
}

[[gnu::used]] EFI_STATUS move_image_to_allocation(uint32_t* image_address, uint32_t image_size,
                                                  uint32_t alloc_size, uint32_t preferred_address,
                                                  uint32_t alignment, uint32_t min_address) {
    if (image_address == nullptr || image_size == 0 || image_size > alloc_size)
        return EFI_INVALID_PARAMETER;
    uint32_t address;
    EFI_STATUS status = allocate_pages(AllocateAddress, alloc_size, preferred_address, address);
    if (status != EFI_SUCCESS)
        status = allocate_lowest_pages_above(alloc_size, alignment, address, min_address);
    if (status != EFI_SUCCESS)
        return report_failure(status,
                              AS_ERROR "ERROR: Failed to allocate usable memory for kernel.\n");
    memcpy(pointer_to(address), pointer_to(*image_address), image_size);
    *image_address = address;
    return EFI_SUCCESS;
}
