// Numbers in command-line text. No parser skips blanks or fails, and an overflow wraps. Each stores
// how far it got in `end`, unless that is null.
#pragma once

#include <cstdint>

/// `base` is 2 to 16, or 0 to tell hexadecimal, octal and decimal apart as C does.
uint64_t parse_unsigned_number(const char* text, const char** end, uint32_t base);

int32_t parse_signed_long(const char* text, const char** end, uint32_t base);

/// A number with an optional K, M, G, T, P or E for a power of 1024.
uint64_t parse_size_with_suffix(const char* text, const char** end);

enum list_item { LIST_NO_NUMBER, LIST_LAST_NUMBER, LIST_MORE_FOLLOW, LIST_RANGE_START };

/// Reads one number of a list and the comma behind it. `value` may be null.
list_item parse_list_integer(const char*& cursor, int32_t* value);

/// Reads a list such as 1,3-5,9 into `values`, from slot 1 on, and its count into slot 0. A range
/// is counted whole even if it does not fit; a capacity of 0 only counts. Returns where it stopped.
const char* parse_integer_list(const char* text, uint32_t capacity, int32_t* values);
