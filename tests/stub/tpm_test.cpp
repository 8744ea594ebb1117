/*
 * Checks how the stub measures data into a TPM and how it copies the firmware's event log into a
 * configuration table for the kernel. Each case builds a fake firmware, gives it a TPM and a log
 * made from the event builders below, calls the stub's function, and compares whole byte strings.
 * The builders produce both log formats, and `with` damages single fields at fixed offsets. A TPM
 * has to be added before its log is set, because adding one clears what the last one held.
 */
#include <gtest/gtest.h>

#include "lib/address.h"
#include "stub/services/event_log.h"
#include "stub/services/measurement.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"

namespace {

TEST(Measurement, LogsATaggedEventForPcr9) {
    fake_firmware firmware;
    const uint32_t data = address_of(firmware.place(ascii("data")));
    // Having no TPM is reported by the status alone; the console check at the end allows no
    // message for it.
    EXPECT_EQ(tpm_measure_buffer(data, 4, MEASUREMENT_INITRD), EFI_UNSUPPORTED);
    const fake_tpm& tpm = firmware.add_tpm();
    EXPECT_EQ(tpm_measure_buffer(data, 4, MEASUREMENT_INITRD), EFI_SUCCESS);
    EXPECT_EQ(tpm_measure_buffer(data, 3, MEASUREMENT_LOAD_OPTIONS), EFI_SUCCESS);
    // Header size 14, version 1, PCR 9 and event type 6. The total in front adds itself, this
    // header, tag, length and text: 4 + 14 + 4 + 4 + 13 = 39, and 52 for the longer text of 26.
    const bytes header = from_hex("0e000000 0100 09000000 06000000");
    ASSERT_EQ(tpm.measurements.size(), 2u);
    EXPECT_EQ(tpm.measurements[0].event,
              le32(39) + header + le32(0x8f3b22ec) + le32(13) + ascii("Tuvol initrd") + bytes(1));
    EXPECT_EQ(tpm.measurements[1].event, le32(52) + header + le32(0x8f3b22ed) + le32(26) +
                                             ascii("LOADED_IMAGE::LoadOptions") + bytes(1));
    // Only the three bytes that were asked for are measured, not the four that are there.
    EXPECT_EQ(tpm.measurements[1].data, ascii("dat"));

    // The event needs memory of its own, so a failed allocation must end the measurement with that
    // status and a warning.
    firmware.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(tpm_measure_buffer(data, 4, MEASUREMENT_LOAD_OPTIONS), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(firmware.console, said("WARNING: Failed to measure data for event 1: 0x80000009"));
    EXPECT_EQ(firmware.leftovers(), "");
}

// The TCG 1.2 format: PCR 0, type, one 20-byte digest and the data's size make 32 bytes before the
// data.
bytes old_event(uint32_t type, const bytes& data) {
    return le32(0) + le32(type) + bytes(20) + le32(data.size()) + data;
}

/// Lists SHA-1 and SHA-256. It is 69 bytes long, so the next event is not aligned.
const bytes HEADER = old_event(3, ascii("Spec ID Event03") + bytes(9) + le32(2) + le16(4) +
                                      le16(20) + le16(11) + le16(32) + bytes(1));

// The TCG 2 format, with SHA-256 before SHA-1 although HEADER lists them the other way round, so
// digest sizes must be looked up by algorithm. The tests patch the digest count at 8, the second
// algorithm at 46 and the data's size at 68; the default event has 75 bytes.
bytes event(uint32_t type = 6, const bytes& data = ascii("abc")) {
    return le32(9) + le32(type) + le32(2) + le16(11) + noise(32) + le16(4) + noise(20) +
           le32(data.size()) + data;
}

// Changes a copy and keeps its length; the patch has to end within the data.
bytes with(bytes data, size_t offset, const bytes& patch) {
    std::copy(patch.begin(), patch.end(), &data[offset]);
    return data;
}

// Places the parts next to each other and reports the address of `last` as the last entry, or 0 if
// there is none. It adds a new TPM, so anything else the TPM should hold must be set afterwards.
void set_log(fake_firmware& firmware, uint32_t format, const bytes& start, const bytes& last) {
    const uint32_t log = address_of(firmware.place(start + last));
    firmware.add_tpm().logs[format] = {log, last.empty() ? 0 : log + start.size()};
}

bytes copy_of_log(fake_firmware& firmware) {
    install_tcg_log_copy();
    EXPECT_EQ(firmware.leftovers(), "");
    return firmware.table(guid::TCG_LOG, EfiACPIReclaimMemory);
}

TEST(EventLog, IsCopiedUpToTheEndOfTheLastEventThatCanBeSized) {
    // The final events table always holds one sizable event here. It is counted when the log has
    // the TCG 2 format and a valid header, even if the last entry cannot be sized.
    const uint32_t one = event().size();
    const struct {
        const char* name;
        uint8_t format;
        bytes start, last;
        bool last_is_copied;
        uint32_t final_length;
    } cases[] = {
        {"TCG2", 2, HEADER + event(), event(1, {}), true, one},
        {"TCG 1.2", 1, HEADER, old_event(1, ascii("abcde")), true, 0},
        {"type 0 with data", 2, HEADER, event(0), true, one},
        {"type 0 without", 2, HEADER, event(0, {}), false, one},
        {"other count of digests", 2, HEADER, with(event(), 8, {1}), false, one},
        {"unknown algorithm", 2, HEADER, with(event(), 46, {5}), false, one},
        {"header's PCR", 2, with(HEADER, 0, {1}), event(), false, 0},
        {"header's type", 2, with(HEADER, 4, {4}), event(), false, 0},
        {"header's digest", 2, with(HEADER, 27, {1}), event(), false, 0},
        {"header's signature", 2, with(HEADER, 47, {'!'}), event(), false, 0},
        {"no algorithms", 2, with(HEADER, 56, {0}), with(event(), 8, {0}), false, 0},
        {"no last entry", 2, HEADER, {}, false, one},
    };
    for (const auto& [name, format, start, last, last_is_copied, final_length] : cases) {
        fake_firmware firmware;
        set_log(firmware, format, start, last);
        firmware.add_table(guid::FINAL_EVENTS, le64(1) + le64(1) + event());
        // A last event that cannot be sized is dropped and those before it stay. Without a last
        // entry the log counts as empty, though its header is there. In the first case 69 + 75 +
        // 72 bytes are copied, which makes a table of 228 with nine bytes in front and three
        // behind.
        const bytes log = last.empty() ? bytes{} : last_is_copied ? start + last : start;
        EXPECT_EQ(copy_of_log(firmware),
                  le32(log.size()) + le32(final_length) + bytes{format} + log + bytes(3))
            << name;
    }
}

TEST(EventLog, CountsFinalEventsUpToTheFirstThatCannotBeSized) {
    const uint32_t one = event().size();
    // Just the low half of the count matters: 0x100000002 stands for two events, 150 bytes. With
    // larger counts the walk stops at an event of type 0 without data, or at one whose size would
    // wrap around 32 bits, and keeps the 75 bytes before it.
    const std::tuple<uint64_t, bytes, uint32_t> cases[] = {
        {0, {}, 0},
        {0x80000001, {}, 0},
        {0x100000002, event() + event(), 2 * one},
        {0x7fffffff, event() + event(0, {}) + event(), one},
        {3, event() + with(event(), 68, le32(0xfffffff0)), one},
    };
    for (const auto& [count, events, length] : cases) {
        fake_firmware firmware;
        set_log(firmware, 2, HEADER, event());
        firmware.add_table(guid::FINAL_EVENTS, le64(1) + le64(count) + events);
        EXPECT_EQ(number_at(copy_of_log(firmware), 4), length) << count;
    }
}

TEST(EventLog, IsLeftOutWhenItCannotBeHad) {
    const std::string no_memory = said("ERROR: Unable to allocate memory for event log");
    // Oversized last events are not dropped but end as a failed allocation. In the last row the
    // event still fits, and the log comes to 0xfffffff8 bytes; it is the table's own 12 bytes that
    // carry the sum past 32 bits.
    const std::tuple<uint32_t, bytes, const char*, std::string> cases[] = {
        {2, event(), "LocateProtocol", ""},
        {2, event(), "GetEventLog", ""},
        {2, event(), "AllocatePool", no_memory},
        {2, event(), "InstallConfigurationTable", ""},
        {2, with(event(), 68, le32(0xffffffd0)), "", no_memory},
        {1, with(old_event(1, {}), 28, le32(0xfffffff0)), "", no_memory},
        {1, with(old_event(1, {}), 28, le32(0xfffffff8 - 69 - 32)), "", no_memory},
    };
    for (const auto& [format, last, failing_call, message] : cases) {
        fake_firmware firmware;
        set_log(firmware, format, HEADER, last);
        // Does not replace a log that set_log has stored for format 2. It matters for format 1,
        // where the stub must go on to the older format after this empty answer.
        firmware.tpm.logs.insert({2, {0, 0}}); // a success without a log is no log
        firmware.fail(failing_call);
        EXPECT_EQ(copy_of_log(firmware), bytes{}) << failing_call;
        EXPECT_EQ(firmware.console, message);
    }
}

} // namespace
