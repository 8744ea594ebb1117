/*
 * Finds a place for the unpacked kernel at a fixed offset from a 2 MiB boundary. It allocates one
 * block with 2 MiB to spare, picks the base inside or just below it, and returns the pages that
 * the choice leaves over.
 */
#include "stub/boot/kernel_area.h"

#include "image/layout.h"
#include "lib/address.h"
#include "stub/support/console.h"
#include "stub/support/pages.h"

namespace {

constexpr uint32_t KERNEL_BASE_ALIGN = 0x200000;
constexpr uint32_t KERNEL_AREA_BLOCK_SIZE = KERNEL_RESERVE_SIZE + KERNEL_BASE_ALIGN;
// The page directory lies directly below the image, so the slack that is left unreserved must end
// before it.
static_assert(KERNEL_BASE_SLACK <= KERNEL_LOAD_OFFSET - PAGE_DIRECTORY_SIZE);

} // namespace

EFI_STATUS reserve_decompressed_kernel_area(kernel_area& area) {
    uint32_t block;
    const EFI_STATUS status =
        allocate_lowest_pages_above(KERNEL_AREA_BLOCK_SIZE, EFI_PAGE_SIZE, block, 0);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR
                              "ERROR: Unable to allocate memory for uncompressed kernel.\n");

    // Nothing is written to the first pages above the base, so those may be somebody else's.
    uint32_t kernel_base = align_down(block, KERNEL_BASE_ALIGN);
    // For a block at 0x40100000 the base is first 0x40000000. If the gap of 0x100000 exceeds the
    // slack, the base moves up to 0x40200000.
    if (block - kernel_base > KERNEL_BASE_SLACK) {
        kernel_base += KERNEL_BASE_ALIGN;
        print_console_message(AS_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n",
                              block, kernel_base);
    }
    area = {.image_addr = kernel_base + KERNEL_LOAD_OFFSET,
            .image_size = 0,
            .reserve_addr = kernel_base + KERNEL_BASE_SLACK,
            .reserve_size = KERNEL_RESERVE_SIZE};

    const uint32_t reserve_end = area.reserve_addr + area.reserve_size;
    // The pieces cut off before and behind the reserve add up to KERNEL_BASE_ALIGN.
    release_pages(area.reserve_addr - block, block);
    release_pages(block + KERNEL_AREA_BLOCK_SIZE - reserve_end, reserve_end);
    print_console_message(AS_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n",
                          area.image_addr, area.reserve_addr);
    return EFI_SUCCESS;
}
