// Holds our decoder against liblzma. The input is a stream as it stands, or data that is encoded
// and then damaged behind valid checksums.
#include <fuzzer/FuzzedDataProvider.h>

#include "tests/support/xz_streams.h"

namespace {

constexpr size_t ROOM = size_t{64} * KIB;

// Draws the settings and the flips before the data, because ConsumeRemainingBytes leaves nothing
// for later draws.
bytes damaged_stream(FuzzedDataProvider& input) {
    xz_settings settings;
    settings.first_filter = input.ConsumeBool() ? LZMA_FILTER_ARM : 0;
    settings.check = input.ConsumeBool() ? LZMA_CHECK_CRC32 : LZMA_CHECK_NONE;
    settings.lc = input.ConsumeIntegralInRange(0, 4);
    // liblzma accepts lc + lp up to 4, so with lc at 3 only 0 or 1 is left for lp.
    settings.lp = input.ConsumeIntegralInRange<uint32_t>(0, 4 - settings.lc);
    settings.pb = input.ConsumeIntegralInRange(0, 4);
    settings.dictionary_size = 4096;
    settings.piece_size = input.ConsumeIntegralInRange(100, 5000);
    // liblzma's ARM filter cannot do a sync flush, so pieces end that way only without it.
    settings.after_piece =
        settings.first_filter == 0 && input.ConsumeBool() ? LZMA_SYNC_FLUSH : LZMA_FULL_FLUSH;
    settings.sizes_in_header = input.ConsumeBool();
    std::vector<std::pair<uint16_t, uint8_t>> flips(input.ConsumeIntegralInRange(0, 4));
    for (auto& flip : flips)
        flip = {input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint8_t>()};

    const bytes original = xz_encode(input.ConsumeRemainingBytes<uint8_t>(), settings);
    bytes stream = original;
    // The modulo keeps each flip inside the stream, whatever its length. Two flips can meet in one
    // byte and cancel out.
    for (const auto& [position, bits] : flips)
        stream[position % stream.size()] ^= bits;
    repair_xz_checksums(stream, original);
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The small rooms, 0 to 255 bytes, make decoding stop for want of output.
    const size_t room = input.ConsumeBool() ? ROOM : input.ConsumeIntegral<uint8_t>();
    // One value in 256 selects the raw input. An exhausted provider yields 0 and so takes the
    // encoded road.
    const bytes stream = input.ConsumeIntegral<uint8_t>() == 0xff
                             ? input.ConsumeRemainingBytes<uint8_t>()
                             : damaged_stream(input);
    const xz_outcome ours = xz_decode(stream, room);

    // The extra byte keeps the vector from being empty when room is 0; liblzma is still told the
    // true room.
    bytes out(room + 1);
    uint64_t memory_limit = uint64_t{16} * MIB;
    size_t consumed = 0;
    size_t produced = 0;
    const lzma_ret theirs =
        lzma_stream_buffer_decode(&memory_limit, 0, nullptr, stream.data(), &consumed,
                                  stream.size(), out.data(), &produced, room);
    // Success on our side must match in bytes consumed and in output. A memory limit error is
    // exempt, as the limit of 16 MiB is this harness's own and says nothing about the stream.
    if (ours.result == XZ_STREAM_END && theirs != LZMA_MEMLIMIT_ERROR)
        require(theirs == LZMA_OK && ours.consumed == consumed &&
                    ours.data == slice(out, 0, produced),
                "we decode what liblzma refuses, or decode it differently");
    // liblzma knows more checks and filters.
    if (theirs == LZMA_OK)
        require(ours.result == XZ_STREAM_END || ours.result == XZ_OPTIONS_ERROR,
                "we call a good stream bad");
    return 0;
}
