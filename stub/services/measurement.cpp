#include "stub/services/measurement.h"

#include <string.h>

#include "include/efi/tcg.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

constexpr uint32_t TAG_ID_INITRD = 0x8f3b22ec;
constexpr uint32_t TAG_ID_LOAD_OPTIONS = 0x8f3b22ed;

struct measurement_row {
    uint32_t pcr_index;
    uint32_t tagged_event_id;
    uint32_t description_length; ///< with the NUL
    char description[52];
};

#define DESCRIBED_AS(text) sizeof(text), text

constexpr measurement_row measurement_table[] = {
    {9, TAG_ID_INITRD, DESCRIBED_AS("Tuvol initrd")},
    {9, TAG_ID_LOAD_OPTIONS, DESCRIBED_AS("LOADED_IMAGE::LoadOptions")},
};

/// Pool memory is aligned, and knowing so saves the compiler most stores of single bytes.
struct alignas(4) tagged_event {
    EFI_TCG2_EVENT event;
    TCG_PCClientTaggedEvent tag;
    char description[];
};
constexpr uint32_t EVENT_SIZE_WITHOUT_DESCRIPTION = offsetof(tagged_event, description);
static_assert(EVENT_SIZE_WITHOUT_DESCRIPTION == 26);

EFI_STATUS extend_and_log(EFI_TCG2_PROTOCOL& tpm, uint32_t address, uint32_t size,
                          const measurement_row& row) {
    const uint32_t event_size = EVENT_SIZE_WITHOUT_DESCRIPTION + row.description_length;
    tagged_event* tagged;
    EFI_STATUS status = allocate_pool(EfiLoaderData, event_size, tagged);
    if (status != EFI_SUCCESS)
        return status;
    tagged->event = {.Size = event_size,
                     .Header = {.HeaderSize = sizeof(EFI_TCG2_EVENT_HEADER),
                                .HeaderVersion = EFI_TCG2_EVENT_HEADER_VERSION,
                                .PCRIndex = row.pcr_index,
                                .EventType = EV_EVENT_TAG}};
    tagged->tag = {row.tagged_event_id, row.description_length};
    memcpy(tagged->description, row.description, row.description_length);
    status = tpm.HashLogExtendEvent(&tpm, 0, address, size, &tagged->event);
    free_pool(tagged);
    return status;
}

} // namespace

EFI_STATUS tpm_measure_buffer(uint32_t address, uint32_t size, measurement row) {
    EFI_TCG2_PROTOCOL* tpm = nullptr;
    (void)locate_protocol(EFI_TCG2_PROTOCOL_GUID, tpm);
    if (tpm == nullptr)
        return EFI_UNSUPPORTED;
    const EFI_STATUS status = extend_and_log(*tpm, address, size, measurement_table[row]);
    if (status != EFI_SUCCESS)
        print_console_message(AS_WARNING "WARNING: Failed to measure data for event %d: 0x%lx\n",
                              row, status);
    return status;
}
