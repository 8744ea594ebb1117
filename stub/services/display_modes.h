#pragma once

#include "include/efi/graphics.h"

/// Whether the mode has a framebuffer that the kernel can draw to.
inline bool is_usable_mode(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode) {
    return mode.PixelFormat < PixelBltOnly;
}

/// The lowest set bit, and how many bits there are from it to the highest; both 0 for no bits.
void mask_position_and_width(uint32_t mask, uint8_t& position, uint8_t& width);

/// Puts the output into the mode that `display_option` asks for, or says why not.
void apply_display_option(EFI_GRAPHICS_OUTPUT_PROTOCOL& output);
