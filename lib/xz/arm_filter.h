#pragma once

#include <cstddef>
#include <cstdint>

/// Undoes the ARM branch filter over one whole block: the packer made the target of every BL
/// absolute, so that calls of one routine look alike.
void arm_filter_decode(uint8_t* block, size_t size);
