#pragma once

#include <cstdint>

/// Decodes one XZ stream to `output`, which must have room for all of it. Returns 0, or calls
/// `error` with the reason and returns -1.
extern "C" int xz_single_call_unpack(const uint8_t* input, uint32_t input_size, uint8_t* output,
                                     void (*error)(const char* text));
