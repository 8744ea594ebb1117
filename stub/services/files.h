#pragma once

#include <string_view>

#include "include/efi/media.h"

/// Reads every file named behind `key` in the load options, back to back, into one run of pages
/// that becomes the caller's. The pages lie at or below `hard_limit`, and at or below `soft_limit`
/// unless the firmware has no room there. EFI_NOT_READY, with both results 0, if that gives no
/// bytes; after any other failure nothing is stored and nothing stays allocated.
[[nodiscard]] EFI_STATUS load_files_named_in_options(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                                     std::u16string_view key, uint32_t soft_limit,
                                                     uint32_t hard_limit, uint32_t* out_address,
                                                     uint32_t* out_size);
