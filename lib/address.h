// Physical addresses are 32-bit numbers, also on the test host, whose pointers are wider.
#pragma once

#include <cstdint>

inline constexpr uint32_t HIGHEST_ADDRESS = 0xffffffff;
inline constexpr uint64_t ADDRESS_SPACE_SIZE = uint64_t{HIGHEST_ADDRESS} + 1;

inline uint32_t address_of(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename T = void>
T* pointer_to(uint32_t address) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

/// `alignment` is a power of two.
template <typename T>
constexpr T align_down(T value, uint32_t alignment) {
    return value & ~T{alignment - 1};
}

template <typename T>
constexpr T align_up(T value, uint32_t alignment) {
    return align_down<T>(value + (alignment - 1), alignment);
}

/// For sizes and limits, where a sum that wrapped would pass for a small one.
constexpr uint32_t saturating_add(uint32_t a, uint32_t b) {
    return a + b < a ? UINT32_MAX : a + b;
}
