#include "stub/services/event_log.h"

#include <string.h>

#include "include/efi/tcg.h"
#include "include/kernel_tables.h"
#include "lib/address.h"
#include "lib/bytes.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

/// Stands for any size that does not fit in 32 bits.
constexpr uint32_t TOO_LARGE = UINT32_MAX;

struct event_log {
    EFI_PHYSICAL_ADDRESS location;
    EFI_PHYSICAL_ADDRESS last_entry;
    uint8_t format;
};

template <typename T>
const T& at_address(EFI_PHYSICAL_ADDRESS address) {
    return *pointer_to<const T>(static_cast<uint32_t>(address));
}

bool get_log(EFI_TCG2_PROTOCOL& tpm, uint8_t format, event_log& log) {
    log = {0, 0, format};
    BOOLEAN truncated;
    return tpm.GetEventLog(&tpm, format, &log.location, &log.last_entry, &truncated) ==
               EFI_SUCCESS &&
           log.location != 0;
}

/// The list of digest sizes that opens a TCG2 log, or null if `header` is no such event.
const TCG_EfiSpecIDEventStruct* find_digest_sizes(const TCG_PCR_EVENT& header) {
    static constexpr uint8_t NO_DIGEST[sizeof(header.Digest)] = {};
    const auto* id = reinterpret_cast<const TCG_EfiSpecIDEventStruct*>(&header + 1);
    const bool valid = header.PCRIndex == 0 && header.EventType == EV_NO_ACTION &&
                       memcmp(header.Digest, NO_DIGEST, sizeof(NO_DIGEST)) == 0 &&
                       memcmp(id->signature, "Spec ID Event03", sizeof(id->signature)) == 0;
    return valid ? id : nullptr;
}

/// Returns what follows a digest, or null if the log does not list its algorithm.
const uint8_t* skip_digest(const uint8_t* digest, const TCG_EfiSpecIDEventStruct& id) {
    for (uint32_t i = 0; i < id.numberOfAlgorithms; i++) {
        if (id.digestSizes[i].algorithmId == read_le16(digest))
            return digest + sizeof(uint16_t) + id.digestSizes[i].digestSize;
    }
    return nullptr;
}

/// 0 if the event cannot be sized.
uint32_t tcg2_event_size(const TCG_PCR_EVENT2& event, const TCG_PCR_EVENT& header) {
    const TCG_EfiSpecIDEventStruct* id = find_digest_sizes(header);
    const uint32_t count = event.DigestCount;
    if (id == nullptr || count == 0 || count != id->numberOfAlgorithms)
        return 0;
    const uint8_t* position = event.Digests;
    for (uint32_t i = 0; i < count; i++) {
        position = skip_digest(position, *id);
        if (position == nullptr)
            return 0;
    }
    const uint32_t data_size = read_le32(position);
    if (event.EventType == 0 && data_size == 0)
        return 0;
    return saturating_add(address_of(position + sizeof(data_size)) - address_of(&event), data_size);
}

/// The firmware says only where the last event starts.
uint32_t measure_log(const event_log& log) {
    if (log.last_entry == 0)
        return 0;
    const uint32_t last_size =
        log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2
            ? tcg2_event_size(at_address<TCG_PCR_EVENT2>(log.last_entry),
                              at_address<TCG_PCR_EVENT>(log.location))
            : saturating_add(sizeof(TCG_PCR_EVENT),
                             at_address<TCG_PCR_EVENT>(log.last_entry).EventSize);
    return saturating_add(static_cast<uint32_t>(log.last_entry - log.location), last_size);
}

/// Tells the kernel how much of the final-events table it would otherwise read twice.
uint32_t measure_final_events(const event_log& log) {
    if (log.format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2)
        return 0;
    const auto* table = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(
        find_configuration_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
    if (table == nullptr)
        return 0;
    const uint32_t first = address_of(table->Events);
    uint32_t next = first;
    for (auto left = static_cast<int32_t>(table->NumberOfEvents); left > 0; left--) {
        const uint32_t size = tcg2_event_size(at_address<TCG_PCR_EVENT2>(next),
                                              at_address<TCG_PCR_EVENT>(log.location));
        if (size == 0 || saturating_add(next, size) == TOO_LARGE)
            break;
        next += size;
    }
    return next - first;
}

} // namespace

void install_tcg_log_copy() {
    EFI_TCG2_PROTOCOL* tpm;
    if (locate_protocol(EFI_TCG2_PROTOCOL_GUID, tpm) != EFI_SUCCESS)
        return;
    event_log log;
    if (!get_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, log) &&
        !get_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, log))
        return;

    const uint32_t length = measure_log(log);
    const uint32_t size = saturating_add(sizeof(tcg_log_copy), length);
    tcg_log_copy* copy;
    if (size == TOO_LARGE || allocate_pool(EfiACPIReclaimMemory, size, copy) != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Unable to allocate memory for event log\n");
        return;
    }
    memset(copy, 0, size);
    copy->log_length = length;
    copy->final_events_length = measure_final_events(log);
    copy->log_format = log.format;
    memcpy(copy->log, &at_address<uint8_t>(log.location), length);
    install_configuration_table(TUVOL_EFI_TCG_LOG_COPY_GUID, copy);
}
