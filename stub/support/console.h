#pragma once

#include "include/efi/base.h"

inline constexpr char MESSAGE_HEADER_MARK = '\1';
inline constexpr int32_t MESSAGE_LEVEL_NONE = -1;
inline constexpr uint32_t MESSAGE_BUFFER_SIZE = 256;

#define MESSAGE_LEVEL_ERROR 3
#define MESSAGE_LEVEL_WARNING 4
#define MESSAGE_LEVEL_INFO 6
#define MESSAGE_LEVEL_DEBUG 7

// The headers that give a message its level; one stands right in front of the text.
#define LEVEL_DIGIT(level) #level
#define LEVEL_HEADER(level) "\1" LEVEL_DIGIT(level)
#define AS_ERROR LEVEL_HEADER(MESSAGE_LEVEL_ERROR)
#define AS_WARNING LEVEL_HEADER(MESSAGE_LEVEL_WARNING)
#define AS_INFO LEVEL_HEADER(MESSAGE_LEVEL_INFO)
#define AS_DEBUG LEVEL_HEADER(MESSAGE_LEVEL_DEBUG)

EFI_STATUS console_write_utf16(const char16_t* text);

/// Writes each line feed as CR LF, and a byte that starts no valid sequence as ISO 8859-1.
void console_write_utf8(const char* text);

/// Formats like format_string. A text with a level is shown only if `console_level` lets it.
/// Returns its length, 0 if it was not shown, or -1 if it was cut.
int32_t print_console_message(const char* format, ...);

/// Prints a message, which may show the status with "%lx", and returns the status.
EFI_STATUS report_failure(EFI_STATUS status, const char* message);
