#pragma once

#include <span>

#include "include/efi/media.h"

/// In bytes, without the NUL.
inline constexpr uint32_t COMMAND_LINE_MAX_LENGTH = 1023;

/// Measures the load options into the TPM and returns their first line as UTF-8, in pool memory of
/// `out_size` bytes; null if there is no memory. Too long a line is cut between two arguments.
char* build_command_line_from_load_options(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                           int32_t& out_size);

/// A hook for mending the load options before files are looked for in them. It changes nothing.
void adjust_load_options_noop(const char16_t*& options, uint32_t& size);

/// Load options need not be terminated, and an odd last byte is no unit.
inline std::span<const char16_t> load_option_units(const char16_t* options, uint32_t size) {
    return {options, options != nullptr ? size / sizeof(char16_t) : 0};
}
