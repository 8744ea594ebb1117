/*
 * Builds, cuts and formats the byte strings that tests feed to the code and compare with its
 * output. Everything is passed by value or copied, so results never refer to their inputs. The
 * random data depends only on the arguments, which makes failures repeatable.
 */
#include "tests/support/data.h"

#include <algorithm>
#include <random>
#include <sstream>

void require(bool condition, const std::string& complaint) {
    if (!condition)
        throw std::runtime_error(complaint);
}

bytes operator+(bytes first, const bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bytes slice(const bytes& data, size_t offset, size_t size) {
    // Compares with what is left after the offset, because offset + size could wrap around and
    // pass.
    require(offset <= data.size() && size <= data.size() - offset, "read past the data's end");
    return bytes_at(data.data() + offset, size);
}

bytes bytes_at(const void* memory, size_t size) {
    const auto* first = static_cast<const uint8_t*>(memory);
    return {first, first + size};
}

bytes ascii(const std::string& text) {
    return bytes_at(text.data(), text.size());
}

bytes utf16(const std::u16string& text) {
    return bytes_at(text.data(), 2 * text.size());
}

bytes from_hex(const std::string& digits) {
    bytes data;
    std::string pair;
    for (const char digit : digits) {
        // A pair may be split by other characters, and a single digit at the end is dropped.
        if (isxdigit(digit))
            pair += digit;
        if (pair.size() == 2) {
            data.push_back(std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    return data;
}

std::string hex(uint64_t number) {
    std::ostringstream text;
    text << std::hex << number;
    return text.str();
}

bytes guid_bytes(const std::string& text) {
    bytes guid = from_hex(text);
    require(guid.size() == 16, "not a GUID: " + text);
    // The first three fields are stored little-endian, the rest as written: a5c059a1-94e4-4aa7
    // becomes a1 59 c0 a5 e4 94 a7 4a.
    std::reverse(&guid[0], &guid[4]);
    std::reverse(&guid[4], &guid[6]);
    std::reverse(&guid[6], &guid[8]);
    return guid;
}

// Copies the number as it lies in memory, so these helpers need a little-endian host.
bytes le16(uint16_t number) {
    return bytes_at(&number, sizeof(number));
}

bytes le32(uint32_t number) {
    return bytes_at(&number, sizeof(number));
}

bytes le64(uint64_t number) {
    return bytes_at(&number, sizeof(number));
}

bytes noise(size_t size, uint32_t seed) {
    bytes data(size);
    std::generate(data.begin(), data.end(), std::mt19937(seed));
    return data;
}

bytes code_like(size_t size) {
    std::mt19937 random(size);
    bytes data = noise(8);
    // No starting distance exceeds the eight bytes of noise, so a match cannot reach back before
    // the data.
    size_t distances[4] = {1, 2, 4, 8};
    while (data.size() < size) {
        size_t& distance = distances[random() % 4];
        // Half of the matches reuse one of four distances; a new one is at most the data's size or
        // a random power of two up to 4 MiB.
        if (random() % 2 == 0)
            distance = 1 + random() % std::min<size_t>(data.size(), 2 << random() % 22);
        for (size_t length = random() % (random() % 16 == 0 ? 400 : 16); length != 0; length--)
            data.push_back(data[data.size() - distance]);
        for (size_t count = random() % 4; count != 0; count--)
            data.push_back(data.size() % 4 == 3 ? 0xeb : random());
    }
    data.resize(size);
    return data;
}
