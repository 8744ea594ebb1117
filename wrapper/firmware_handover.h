#pragma once

#include <cstdint>

/// Unpacks the kernel to `kernel_dest` and enters it with the device tree. Boot services must have
/// been left.
extern "C" [[noreturn]] void firmware_stub_handover(uint32_t kernel_dest, const void* tree,
                                                    uint32_t tree_size);
