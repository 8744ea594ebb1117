// EDK II's flash, and disks for either firmware.
#pragma once

#include <map>

#include "tests/support/data.h"

struct stored_variable {
    std::string vendor;
    std::u16string name;
    bytes data;
    bool authenticated = false;
};

/// QEMU's options for EDK II, with these variables in a flash of its own.
std::string edk2(const std::vector<stored_variable>& variables = {});

/// Makes EDK II start this file, from whichever disk has it, with these load options.
std::vector<stored_variable> boot_next(const std::u16string& file, const std::u16string& options);

/// QEMU's options for a FAT disk with these files, as PCI device `slot`.
std::string fat_disk(const std::map<std::string, bytes>& files, int slot = 3);
