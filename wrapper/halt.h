// The wrapper's text output and its only way to fail. Both work before the image is fixed up.
#pragma once

extern "C" {

/// Does nothing, unless a board links in its own.
void boot_output_char(char character);
void boot_output_text(const char* text);
[[noreturn]] void halt_with_message(const char* text);
}
