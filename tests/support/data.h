// Making and reading the bytes that tests work with.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

inline constexpr uint32_t KIB = 1 << 10;
inline constexpr uint32_t MIB = 1 << 20;

/// For the helpers' own checks: the exception fails a test, and stops a fuzzer or the benchmark.
void require(bool condition, const std::string& complaint);

bytes operator+(bytes first, const bytes& second);
bytes slice(const bytes& data, size_t offset, size_t size);
bytes bytes_at(const void* memory, size_t size);
bytes ascii(const std::string& text);
bytes utf16(const std::u16string& text);

/// From pairs of hexadecimal digits; anything else is passed over.
bytes from_hex(const std::string& digits);
std::string hex(uint64_t number);

/// A GUID as firmware stores it, from its text form.
bytes guid_bytes(const std::string& text);

bytes le16(uint16_t number);
bytes le32(uint32_t number);
bytes le64(uint64_t number);

/// The little-endian number at `offset`.
template <typename T = uint32_t>
T number_at(const bytes& data, size_t offset) {
    T number;
    memcpy(&number, slice(data, offset, sizeof(T)).data(), sizeof(T));
    return number;
}

/// Does not compress.
bytes noise(size_t size, uint32_t seed = 1);

/// Compresses like ARM code: calls, literals, and matches near and far, short and long.
bytes code_like(size_t size);
