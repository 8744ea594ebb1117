#pragma once

#include <cstdint>

/// Decodes one XZ stream, which must fill `output` exactly; nothing is written past it. Returns 0,
/// or calls `error` with the reason and returns -1.
extern "C" int xz_single_call_unpack(const uint8_t* input, uint32_t input_size, uint8_t* output,
                                     uint32_t output_size, void (*error)(const char* text));
