#include "stub/services/entropy.h"

#include <span>
#include <string.h>

#include "include/efi/platform.h"
#include "include/kernel_tables.h"
#include "lib/address.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

constexpr uint32_t BOOT_ENTROPY_RNG_SIZE = 32;
constexpr uint32_t BOOT_ENTROPY_MERGE_LIMIT = 512;
constexpr char16_t SEED_VARIABLE[] = u"RandomSeed";

struct seed_sources {
    EFI_RNG_PROTOCOL* rng;
    UINTN variable_size;
    std::span<uint8_t> earlier_seed; ///< empty if there is none to merge
    EFI_STATUS last_failure;
};

/// Stores that the optimiser cannot drop, although the memory is about to be freed.
void wipe(void* memory, uint32_t size) {
    for (auto* byte = static_cast<volatile uint8_t*>(memory); size != 0; size--)
        *byte++ = 0;
}

bool succeeded(seed_sources& sources, EFI_STATUS status) {
    if (status != EFI_SUCCESS)
        sources.last_failure = status;
    return status == EFI_SUCCESS;
}

EFI_STATUS read_seed_variable(UINTN& size, uint8_t* data) {
    return runtime_services().GetVariable(SEED_VARIABLE, &TUVOL_EFI_BOOT_ENTROPY_GUID, nullptr,
                                          &size, data);
}

/// Returns how many bytes it wrote.
uint32_t draw_from_rng(seed_sources& sources, uint8_t* seed) {
    EFI_RNG_PROTOCOL* rng = sources.rng;
    if (rng == nullptr)
        return 0;
    EFI_STATUS status = rng->GetRNG(rng, &EFI_RNG_ALGORITHM_RAW, BOOT_ENTROPY_RNG_SIZE, seed);
    if (status == EFI_UNSUPPORTED)
        status = rng->GetRNG(rng, nullptr, BOOT_ENTROPY_RNG_SIZE, seed);
    return succeeded(sources, status) ? BOOT_ENTROPY_RNG_SIZE : 0;
}

/// Returns how many bytes it wrote. A seed that cannot be deleted would be used again, and so is
/// not used at all.
uint32_t draw_from_variable(seed_sources& sources, uint8_t* seed) {
    UINTN size = sources.variable_size;
    if (size == 0)
        return 0;
    EFI_STATUS status = read_seed_variable(size, seed);
    if (status == EFI_SUCCESS)
        status = runtime_services().SetVariable(SEED_VARIABLE, &TUVOL_EFI_BOOT_ENTROPY_GUID, 0, 0,
                                                nullptr);
    if (succeeded(sources, status))
        return size;
    wipe(seed, sources.variable_size);
    return 0;
}

bool fill_and_install(seed_sources& sources, boot_entropy_record& record) {
    uint32_t length = draw_from_rng(sources, record.entropy);
    length += draw_from_variable(sources, record.entropy + length);
    if (length == 0)
        return false;
    if (!sources.earlier_seed.empty())
        memcpy(record.entropy + length, sources.earlier_seed.data(), sources.earlier_seed.size());
    record.entropy_length = length + sources.earlier_seed.size();
    // Not install_configuration_table, which would free a refused record without wiping it.
    return succeeded(
        sources, boot_services().InstallConfigurationTable(&TUVOL_EFI_BOOT_ENTROPY_GUID, &record));
}

bool install_record(seed_sources& sources) {
    const uint32_t rng_size = sources.rng != nullptr ? BOOT_ENTROPY_RNG_SIZE : 0;
    const uint32_t size =
        saturating_add(sizeof(boot_entropy_record) + rng_size + sources.earlier_seed.size(),
                       sources.variable_size);
    boot_entropy_record* record;
    if (!succeeded(sources, allocate_pool(EfiACPIReclaimMemory, size, record))) {
        print_console_message(AS_WARNING "WARNING: Failed to allocate memory for RNG seed.\n");
        return false;
    }
    if (fill_and_install(sources, *record))
        return true;
    wipe(record, size);
    free_pool(record);
    print_console_message(AS_WARNING
                          "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable\n");
    return false;
}

} // namespace

EFI_STATUS install_boot_entropy_table() {
    seed_sources sources = {};
    if (!succeeded(sources, locate_protocol(EFI_RNG_PROTOCOL_GUID, sources.rng)))
        sources.rng = nullptr;
    read_seed_variable(sources.variable_size, nullptr);
    if (sources.rng == nullptr && sources.variable_size == 0)
        return sources.last_failure;

    auto* earlier =
        static_cast<boot_entropy_record*>(find_configuration_table(TUVOL_EFI_BOOT_ENTROPY_GUID));
    if (earlier != nullptr && earlier->entropy_length <= BOOT_ENTROPY_MERGE_LIMIT)
        sources.earlier_seed = {earlier->entropy, earlier->entropy_length};

    if (!install_record(sources)) {
        if (earlier != nullptr)
            print_console_message(AS_WARNING "WARNING: Retaining bootloader-supplied seed only");
        return sources.last_failure;
    }
    if (!sources.earlier_seed.empty()) {
        wipe(sources.earlier_seed.data(), sources.earlier_seed.size());
        free_pool(earlier);
    }
    return EFI_SUCCESS;
}

[[gnu::used]] EFI_STATUS read_firmware_random_bytes(uint32_t size, uint8_t* buffer) {
    EFI_RNG_PROTOCOL* rng;
    const EFI_STATUS status = locate_protocol(EFI_RNG_PROTOCOL_GUID, rng);
    return status == EFI_SUCCESS ? rng->GetRNG(rng, nullptr, size, buffer) : status;
}
