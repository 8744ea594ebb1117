#include "wrapper/halt.h"

#include "lib/hooks.h"

[[gnu::weak]] void boot_output_char(char) {}

void boot_output_text(const char* text) {
    while (*text != '\0')
        boot_output_char(*text++);
}

void halt_with_message(const char* text) {
    boot_output_text("\n\n");
    boot_output_text(text);
    boot_output_text("\n\n -- System halted");
    for (;;)
        asm volatile(""); // C++ may assume that a loop without an effect ends
}

void division_by_zero_trap() {
    halt_with_message("Attempting division by 0!");
}

void buffer_overflow_trap(const char*) {
    halt_with_message("detected buffer overflow");
}
