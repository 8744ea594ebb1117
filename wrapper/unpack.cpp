// The first compiled code to run once the global offset table is adjusted.
#include <cstdint>

#include "wrapper/halt.h"
#include "wrapper/heap.h"
#include "wrapper/xz_unpack.h"

extern "C" {

extern const uint8_t packed_kernel[];
extern const uint8_t packed_kernel_end[];

/// In fixup.S. The placement and the final cache clean rely on the same size.
uint32_t read_kernel_size();

/// Returns only with the kernel in place.
void unpack_kernel_image(uint8_t* output, uint32_t heap_start, uint32_t heap_end) {
    heap_base = heap_start;
    heap_limit = heap_end;
    boot_output_text("Uncompressing Tuvol...");
    const uint32_t size = packed_kernel_end - packed_kernel;
    const uint32_t kernel_size = read_kernel_size();
    if (xz_single_call_unpack(packed_kernel, size, output, kernel_size, halt_with_message) != 0)
        halt_with_message("decompressor returned an error");
    boot_output_text(" done, booting the kernel.\n");
}
}
