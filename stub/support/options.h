#pragma once

#include "include/efi/base.h"

/// Sets the option state from the words that the stub knows, and passes over the others. Fails only
/// if there is no memory for a working copy of the line, which may be null.
[[nodiscard]] EFI_STATUS apply_command_line_options(const char* line);

/// Cuts the argument at `text` in place into its name and its value, which is null without an '='.
/// Double quotes around either are dropped. Returns the next argument, or the final NUL.
char* cut_one_argument(char* text, const char*& param, const char*& value);

bool option_list_contains(const char* list, const char* item);

bool inverted_flag_getter();
