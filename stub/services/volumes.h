// Finding the volume that a file's name refers to.
#pragma once

#include "include/efi/media.h"

/// In UTF-16 units, with the terminator.
inline constexpr uint32_t FILE_NAME_CAPACITY = 256;
using file_name = char16_t[FILE_NAME_CAPACITY];

/// Null until the firmware has given it.
extern EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* device_path_text_converter;

/// Opens the root of the volume that `name` gives as a text device path, and leaves in `name` the
/// file's path there. Any other name is on the volume that the image came from.
[[nodiscard]] EFI_STATUS open_volume_of(file_name& name, const EFI_LOADED_IMAGE_PROTOCOL& image,
                                        EFI_FILE_PROTOCOL*& root);
