// The standard string and memory routines. None makes an unaligned access.
#include <cstdint>
#include <string.h>

#include "lib/bytes.h"

void* memcpy(void* destination, const void* source, size_t size) {
    return memmove(destination, source, size);
}

void* memmove(void* destination, const void* source, size_t size) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    if (address_of(to) - address_of(from) < size) {
        while (size-- != 0)
            to[size] = from[size];
        return destination;
    }
    // Whole RAM disks come this way, from one page boundary to another.
    if (is_word_aligned(to) && is_word_aligned(from)) {
        for (; size >= 4; size -= 4, to += 4, from += 4)
            *reinterpret_cast<aligned_word*>(to) = *reinterpret_cast<const aligned_word*>(from);
    }
    while (size-- != 0)
        *to++ = *from++;
    return destination;
}

void* memset(void* destination, int value, size_t size) {
    for (auto* to = static_cast<uint8_t*>(destination); size != 0; size--)
        *to++ = static_cast<uint8_t>(value);
    return destination;
}

int memcmp(const void* first, const void* second, size_t size) {
    const auto* a = static_cast<const uint8_t*>(first);
    const auto* b = static_cast<const uint8_t*>(second);
    for (; size != 0; size--, a++, b++) {
        if (*a != *b)
            return *a - *b;
    }
    return 0;
}

void* memchr(const void* memory, int value, size_t size) {
    for (const auto* byte = static_cast<const uint8_t*>(memory); size != 0; size--, byte++) {
        if (*byte == static_cast<uint8_t>(value))
            return const_cast<uint8_t*>(byte);
    }
    return nullptr;
}

size_t strlen(const char* text) {
    return strnlen(text, SIZE_MAX);
}

size_t strnlen(const char* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        length++;
    return length;
}

int strcmp(const char* a, const char* b) {
    return strncmp(a, b, SIZE_MAX);
}

int strncmp(const char* a, const char* b, size_t limit) {
    for (; limit != 0; limit--, a++, b++) {
        if (*a != *b || *a == '\0')
            return static_cast<uint8_t>(*a) - static_cast<uint8_t>(*b);
    }
    return 0;
}

char* strchr(const char* text, int character) {
    return static_cast<char*>(memchr(text, character, strlen(text) + 1));
}

char* strrchr(const char* text, int character) {
    const char* last = nullptr;
    do {
        if (*text == static_cast<char>(character))
            last = text;
    } while (*text++ != '\0');
    return const_cast<char*>(last);
}

char* strstr(const char* text, const char* wanted) {
    const size_t length = strlen(wanted);
    do {
        if (strncmp(text, wanted, length) == 0)
            return const_cast<char*>(text);
    } while (*text++ != '\0');
    return nullptr;
}
