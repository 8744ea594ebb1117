// What the command line asked for. The option parsers write it; nothing resets it.
#pragma once

#include <cstdint>

inline constexpr int32_t CONSOLE_LEVEL_ERRORS_ONLY = 4;
inline constexpr int32_t CONSOLE_LEVEL_NORMAL = 7;
inline constexpr int32_t CONSOLE_LEVEL_ALL = 10;

/// A message is shown when its level is below this.
extern int32_t console_level;

extern bool noinitrd_flag;
extern bool novamap_flag; ///< also set when the firmware lacks SetVirtualAddressMap
extern bool disable_early_pci_dma_flag;
extern bool efi_option_reset_flag;

enum display_option_kind : uint32_t {
    DISPLAY_OPTION_NONE,
    DISPLAY_OPTION_MODE,
    DISPLAY_OPTION_RESOLUTION,
    DISPLAY_OPTION_AUTO,
    DISPLAY_OPTION_LIST,
};

inline constexpr int32_t ANY_PIXEL_FORMAT = -1;
inline constexpr uint8_t ANY_DEPTH = 0;

/// Only the fields of the kind in force have a meaning.
struct display_wish {
    display_option_kind kind;
    union {
        uint32_t mode;
        uint32_t width;
    };
    uint32_t height;
    int32_t pixel_format;
    uint8_t depth;
};

extern display_wish display_option;
