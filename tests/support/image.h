// Images made by the real packer.
#pragma once

#include <map>

#include "tests/support/data.h"

struct packed_image {
    bytes kernel;
    std::string path;
    bytes file;
    std::map<std::string, uint32_t> symbols;

    uint32_t operator[](const std::string& symbol) const;
};

/// The packer's setting for an image whose wrapper writes to the emulator's console.
extern const std::string WITH_CONSOLE;

/// A raw program that the ARM build made.
bytes arm_program(const std::string& name);

/// The sample kernel, with filler behind it up to `size`.
bytes test_kernel(size_t size = 20'000);

/// The command that runs the packer with these settings, each written NAME=value.
std::string pack_command(const std::string& settings);

packed_image pack_image(const bytes& kernel, const std::string& settings = "");

/// test_kernel() in the image as it ships.
const packed_image& shipped_image();
