#pragma once

#include "include/kernel_tables.h"

/// A new record, installed and all zero, or null.
screen_description* create_screen_description_table();

/// Takes null as well.
void remove_screen_description_table(screen_description* screen);

/// Chooses one of the graphics outputs, whose handles need `size` bytes, sets the mode that the
/// command line asks for and describes the result. A mode that cannot be set is no failure.
[[nodiscard]] EFI_STATUS configure_display(screen_description& screen, const EFI_GUID& protocol,
                                           UINTN size);
