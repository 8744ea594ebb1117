#pragma once

#include <cstdint>

/// Makes the first `code_size` bytes of an image read-only and executable, and the rest not
/// executable, if the firmware can. A failure is only warned of.
void protect_image_memory(uint32_t image_base, uint32_t image_size, uint32_t code_size);
