/*
 * Plays the firmware's side of a boot on the host: a system table whose services are plain
 * functions that keep their books in one live fake_firmware, reached through current. The
 * constructor builds that table and resets the stub's globals, boot() runs the stub's entry point,
 * and the exception thrown by firmware_stub_handover brings a successful boot back to the caller.
 * Each service passes through enter(), which records the call, checks that it comes on the right
 * side of ExitBootServices and may inject a failure. Changes to pages, pools, tables or regions
 * raise map_key, so a key read earlier no longer ends boot services. AddressSanitizer poison
 * covers the fake's memory wherever nothing is handed out, so that stray accesses are caught at
 * once.
 */
#include "tests/support/fake_firmware.h"

#include <algorithm>
#include <sanitizer/asan_interface.h>
#include <utility>

#include "include/option_state.h"
#include "lib/address.h"
#include "lib/stack_guard.h"
#include "stub/boot/entry.h"
#include "stub/boot/processor.h"
#include "stub/boot/processor_mode.h"
#include "stub/services/volumes.h"
#include "stub/support/firmware.h"
#include "tests/support/guids.h"
#include "tests/support/host.h"
#include "wrapper/firmware_handover.h"

namespace {

// Lies apart from FAKE_RAM, which ends at 0x48000000, so pool blocks do not split the regions that
// current_map reports.
constexpr uint32_t POOL_ARENA = 0x60000000;
constexpr uint32_t POOL_ARENA_SIZE = 16 * MIB;
// Fills memory as it is handed out, so that code counting on zeroed memory shows itself.
constexpr uint8_t STALE_BYTE = 0xaa;

// The standard's own numbers, where no boot under real firmware would show the stub's to be wrong.
constexpr uint32_t ALLOCATE_MAX_ADDRESS = 1;
constexpr uint32_t ALLOCATE_ADDRESS = 2;
constexpr EFI_STATUS INVALID_PARAMETER = 0x80000002;

// Null between firmwares. The constructor sets it and the destructor clears it, and the service
// functions have no other way to their state.
fake_firmware* current;
uint32_t pool_top;

// The static initialiser runs once per process, so the mappings outlive each firmware and later
// ones reuse them. Everything starts out poisoned.
void map_memory_once() {
    [[maybe_unused]] static const bool mapped = [] {
        ASAN_POISON_MEMORY_REGION(map_low_memory(FAKE_RAM, FAKE_RAM_SIZE), FAKE_RAM_SIZE);
        ASAN_POISON_MEMORY_REGION(map_low_memory(POOL_ARENA, POOL_ARENA_SIZE), POOL_ARENA_SIZE);
        return true;
    }();
}

/// Blocks are never used twice, and have poison between them.
void* carve(const bytes& data) {
    // The first block after a reset is at 0x60000020. If it holds 5 bytes, pool_top becomes
    // 0x60000028 and the next block starts at 0x60000048. Even an empty block moves pool_top by
    // 32, so its address is unique.
    auto* block = pointer_to<uint8_t>(pool_top + 32);
    pool_top = align_up<uint32_t>(address_of(block) + data.size(), 8);
    // Checked before the block is unpoisoned or written, so a block that is too large touches
    // nothing beyond the arena.
    require(pool_top < POOL_ARENA + POOL_ARENA_SIZE, "the fake's pool is used up");
    ASAN_UNPOISON_MEMORY_REGION(block, data.size());
    std::copy(data.begin(), data.end(), block);
    return block;
}

// Runs as the initialiser of the system_table member, before the constructor's body sets current.
// That is why a second firmware can be refused here, before pool_top is reset and the first one's
// blocks are overwritten.
EFI_SYSTEM_TABLE& new_system_table() {
    require(current == nullptr, "a second firmware");
    map_memory_once();
    pool_top = POOL_ARENA;
    return *static_cast<EFI_SYSTEM_TABLE*>(carve(bytes(sizeof(EFI_SYSTEM_TABLE))));
}

/// Pages outside the fake's RAM are only in its books.
void set_access(uint64_t start, uint64_t end, bool allowed) {
    // A range that lies even partly outside is left alone as a whole, since only FAKE_RAM is
    // mapped for pages.
    if (start < FAKE_RAM || end > FAKE_RAM + FAKE_RAM_SIZE)
        return;
    if (allowed) {
        ASAN_UNPOISON_MEMORY_REGION(pointer_to(start), end - start);
        // Only the first 64 KiB are filled. In a block of 1 MiB the rest keeps whatever it held
        // before.
        memset(pointer_to(start), STALE_BYTE, std::min<uint64_t>(end - start, 64 * KIB));
    } else {
        ASAN_POISON_MEMORY_REGION(pointer_to(start), end - start);
    }
}

// The GUID's raw bytes serve as the key, so they compare equal to what guid_bytes gives for the
// same GUID.
bytes key_of(const EFI_GUID* guid) {
    return bytes_at(guid, sizeof(*guid));
}

uint64_t end_of(const EFI_MEMORY_DESCRIPTOR& region) {
    return region.PhysicalStart + region.NumberOfPages * EFI_PAGE_SIZE;
}

// Derives the map afresh from regions and pages, so that neither has to be rewritten on
// allocation. With two pages taken at 0x40100000, the 128 MiB region comes out as 0x100 free
// pages, 2 of EfiLoaderData and 0x7efe free ones.
std::vector<EFI_MEMORY_DESCRIPTOR> current_map() {
    std::vector<EFI_MEMORY_DESCRIPTOR> map;
    for (const EFI_MEMORY_DESCRIPTOR& region : current->regions) {
        uint64_t position = region.PhysicalStart;
        // Emits what lies between position and end, then moves on. An empty stretch, as when pages
        // begin right at the region's start, gives no descriptor.
        const auto add_up_to = [&](uint64_t end, EFI_MEMORY_TYPE type) {
            if (end > position)
                map.push_back(
                    {type, position, 0, (end - position) / EFI_PAGE_SIZE, region.Attribute});
            position = end;
        };
        // Relies on the map's order by start address, as position only moves forward.
        for (const auto& [start, end] : current->pages) {
            if (start >= position && end <= end_of(region)) {
                add_up_to(start, region.Type);
                add_up_to(end, EfiLoaderData);
            }
        }
        add_up_to(end_of(region), region.Type);
    }
    return map;
}

// Picks the highest fit below a limit, or exactly the pages asked for, and hands the block out
// through set_access.
EFI_STATUS allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN count,
                          EFI_PHYSICAL_ADDRESS* address) {
    ENTER("AllocatePages");
    require(type == EfiLoaderData && count != 0, "AllocatePages: wrong type, or no pages");
    const bool exact = how == ALLOCATE_ADDRESS;
    require(exact || how == ALLOCATE_MAX_ADDRESS, "AllocatePages: at any address");
    // Noted before the search, because the caller's address is overwritten with the result.
    firmware.notes.push_back(hex(count) + (exact ? " pages at " : " pages below ") + hex(*address));
    const uint64_t size = uint64_t{count} * EFI_PAGE_SIZE;
    std::optional<uint64_t> best;
    for (const EFI_MEMORY_DESCRIPTOR& region : current_map()) {
        // The limit is the last byte allowed, so adding 1 makes it an exclusive end. For 0x10
        // pages below 0x43ffffff the end is 0x44000000 and the block starts at 0x43ff0000.
        const uint64_t end = exact ? *address + size : std::min(end_of(region), *address + 1);
        // The first comparison adds rather than subtracts, so a region smaller than the request,
        // or above the limit, cannot wrap below zero. For an exact address it means that the block
        // does not start before the region.
        if (region.Type == EfiConventionalMemory && end >= region.PhysicalStart + size &&
            end <= end_of(region))
            best = std::max(best.value_or(0), end - size);
    }
    if (!best)
        return exact ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
    // Catches a limit that is not the last byte of a page: 0x44000000 in the middle of a free
    // region would give an end of 0x44000001.
    require(*best % EFI_PAGE_SIZE == 0, "AllocatePages: not at a page's boundary");
    *address = *best;
    firmware.pages[*best] = *best + size;
    set_access(*best, *best + size, true);
    firmware.map_key++;
    return EFI_SUCCESS;
}

// Accepts any whole pages inside one allocated block, and keeps what remains on either side as
// blocks of their own.
EFI_STATUS free_pages(EFI_PHYSICAL_ADDRESS start, UINTN count) {
    const uint64_t end = start + uint64_t{count} * EFI_PAGE_SIZE;
    auto& pages = current->pages;
    const auto block = std::find_if(pages.begin(), pages.end(), [&](const auto& held) {
        return held.first <= start && end <= held.second;
    });
    require(block != pages.end() && count != 0 && start % EFI_PAGE_SIZE == 0,
            "FreePages of what is not allocated: " + hex(start));
    // Copies the bounds, since erasing the entry would leave references to them dangling.
    const auto [block_start, block_end] = *block;
    pages.erase(block);
    // Freeing 2 pages at 0x40102000 out of 0x40100000 to 0x40108000 leaves 0x40100000 to
    // 0x40102000 here, and 0x40104000 to 0x40108000 from the next step.
    if (block_start != start)
        pages[block_start] = start;
    if (block_end != end)
        pages[end] = block_end;
    set_access(start, end, false);
    current->map_key++;
    // Comes last, unlike ENTER in other services, so that the pages are gone even when a failure
    // is to be reported.
    return current->enter("FreePages").value_or(EFI_SUCCESS);
}

EFI_STATUS get_memory_map(UINTN* size, EFI_MEMORY_DESCRIPTOR* buffer, UINTN* key, UINTN* stride,
                          uint32_t* version) {
    ENTER("GetMemoryMap");
    bytes map;
    // Each entry takes 8 + 32 + 8 = 48 bytes, which is FAKE_DESCRIPTOR_SIZE. The last 8 are filler
    // beyond the standard structure, so a reader that steps by sizeof instead of the returned
    // stride lands on the wrong bytes.
    for (const EFI_MEMORY_DESCRIPTOR& region : current_map())
        map = map + le64(region.Type) + bytes_at(&region.PhysicalStart, 32) + bytes(8, 0xdd);
    // The caller gets the needed size whether or not the buffer is large enough, and room keeps
    // what it offered. The key is written only on success.
    const UINTN room = std::exchange(*size, map.size());
    *stride = FAKE_DESCRIPTOR_SIZE;
    *version = 1;
    if (room < map.size())
        return EFI_BUFFER_TOO_SMALL;
    // Writes all the room that the caller claims, not just the map's length, so a claim larger
    // than the real buffer runs into poison.
    memset(buffer, STALE_BYTE, room);
    memcpy(buffer, map.data(), map.size());
    *key = firmware.map_key;
    return EFI_SUCCESS;
}

// The block's type is kept in pools, where table() later checks it. Like page allocation, this
// makes an earlier map key stale.
EFI_STATUS allocate_pool_block(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
    ENTER("AllocatePool");
    // Larger requests fail as they would for lack of memory, which also keeps an absurd size from
    // using up the arena.
    if (size > MIB)
        return EFI_OUT_OF_RESOURCES;
    *buffer = firmware.new_pool(type, bytes(size, STALE_BYTE));
    return EFI_SUCCESS;
}

EFI_STATUS free_pool_block(void* buffer) {
    const auto block = current->pools.find(address_of(buffer));
    require(block != current->pools.end(), "FreePool of what is not allocated");
    // An installed table must be removed or replaced first, or the system table would still point
    // to freed memory.
    for (const EFI_CONFIGURATION_TABLE& entry : current->tables)
        require(entry.VendorTable != buffer, "FreePool of an installed table");
    // Must precede the poisoning, after which the contents can no longer be read.
    current->freed_pools.push_back(bytes_at(buffer, block->second.size));
    // Rounded up as in carve, so a block of 5 bytes is poisoned over 8. No other block starts in
    // those extra bytes.
    ASAN_POISON_MEMORY_REGION(buffer, align_up(block->second.size, 8));
    current->pools.erase(block);
    current->map_key++;
    return current->enter("FreePool").value_or(EFI_SUCCESS);
}

// Installs, replaces or removes, the last with a null table. The GUID's old entry goes first, so
// there is at most one per GUID.
void set_table(const bytes& guid, void* table) {
    auto& tables = current->tables;
    const size_t removed =
        std::erase_if(tables, [&](const auto& entry) { return key_of(&entry.VendorGuid) == guid; });
    require(table != nullptr || removed != 0, "removal of a table that is not installed");
    if (table != nullptr)
        tables.push_back({number_at<EFI_GUID>(guid, 0), table});
    // The vector may have moved its storage, so the pointer must be refreshed together with the
    // count after each change.
    current->system_table.NumberOfTableEntries = tables.size();
    current->system_table.ConfigurationTable = tables.data();
    current->map_key++;
}

EFI_STATUS install_table(const EFI_GUID* guid, void* table) {
    ENTER("InstallConfigurationTable");
    // Holds only for tables that the stub installs. add_table calls set_table directly and can
    // therefore install the firmware's own memory.
    require(table == nullptr || firmware.pools.contains(address_of(table)), "a table not in pool");
    set_table(key_of(guid), table);
    return EFI_SUCCESS;
}

EFI_STATUS exit_boot_services(EFI_HANDLE image, UINTN key) {
    ENTER("ExitBootServices");
    require(image == &firmware.handles.front(), "ExitBootServices for another image");
    // The exchange empties late_regions, so they upset only one attempt. If the caller's key is 5,
    // one late region makes it 6 and the call fails; a retry with a fresh map and key 6 succeeds.
    for (const EFI_MEMORY_DESCRIPTOR& region : std::exchange(firmware.late_regions, {})) {
        firmware.regions.push_back(region);
        firmware.map_key++;
    }
    // From here on enter() accepts nothing but SetVirtualAddressMap. With a stale key boot
    // services go on, and the stub may read the map again.
    firmware.exited = key == firmware.map_key;
    return firmware.exited ? EFI_SUCCESS : INVALID_PARAMETER;
}

EFI_STATUS create_event(uint32_t type, UINTN tpl, void* function, void* context, EFI_EVENT* event) {
    ENTER("CreateEvent");
    require(type == 0x80000000 && tpl == 0 && !function && !context, "not a plain timer");
    // Only the address of the empty block matters, as the event's identity. Reading through it
    // meets poison.
    firmware.events.insert(*event = carve({}));
    return EFI_SUCCESS;
}

EFI_STATUS set_timer(EFI_EVENT event, EFI_TIMER_DELAY kind, uint64_t time) {
    ENTER("SetTimer");
    require(firmware.events.contains(event) && kind == 2, "SetTimer: wrong event or kind");
    // No time passes in the fake: wait_for_event decides by key_pressed alone, so the note is the
    // only trace of the timeout.
    firmware.notes.push_back("timer " + std::to_string(time));
    return EFI_SUCCESS;
}

// Returns at once, with index 0 for the key and 1 for the timer. The key press stays pending until
// read_key_stroke takes it.
EFI_STATUS wait_for_event(UINTN count, EFI_EVENT* events, UINTN* index) {
    ENTER("WaitForEvent");
    require(count == 2 && events[0] == firmware.system_table.ConIn->WaitForKey &&
                firmware.events.contains(events[1]),
            "WaitForEvent: not the key and a timer");
    *index = firmware.key_pressed ? 0 : 1;
    return EFI_SUCCESS;
}

EFI_STATUS close_event(EFI_EVENT event) {
    // The count of erased events also catches a second close of the same one.
    require(current->events.erase(event) == 1, "CloseEvent of what is not open");
    return current->enter("CloseEvent").value_or(EFI_SUCCESS);
}

EFI_STATUS stall(UINTN microseconds) {
    ENTER("Stall");
    firmware.notes.push_back("stall " + std::to_string(microseconds));
    return EFI_SUCCESS;
}

EFI_STATUS read_key_stroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* key) {
    ENTER("ReadKeyStroke");
    *key = {0, u'k'};
    // Reading consumes the key press, so a second read reports EFI_NOT_READY.
    return std::exchange(firmware.key_pressed, false) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const char16_t* text) {
    ENTER("OutputString");
    // Walks the stored copy, which keeps each write unaltered, while console gets a plain form:
    // carriage returns are dropped and each unit from 0x80 up becomes a question mark.
    for (const char16_t unit : firmware.console_writes.emplace_back(text)) {
        if (unit != '\r')
            firmware.console += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return EFI_SUCCESS;
}

// Does not call enter(), so that HandleProtocol and LocateProtocol each count as one call however
// many handles are searched.
EFI_STATUS get_protocol(const fake_handle& handle, const EFI_GUID* guid, void** interface) {
    const auto found = handle.protocols.find(key_of(guid));
    if (found == handle.protocols.end())
        return EFI_UNSUPPORTED;
    *interface = found->second;
    return EFI_SUCCESS;
}

EFI_STATUS get_handle_protocol(EFI_HANDLE handle, const EFI_GUID* guid, void** interface) {
    ENTER("HandleProtocol");
    return get_protocol(*static_cast<fake_handle*>(handle), guid, interface);
}

EFI_STATUS find_protocol(const EFI_GUID* guid, void*, void** interface) {
    ENTER("LocateProtocol");
    // Handles are searched in the order they were added, so the first one with the protocol wins.
    for (const fake_handle& handle : firmware.handles) {
        if (get_protocol(handle, guid, interface) == EFI_SUCCESS)
            return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS find_handles(EFI_LOCATE_SEARCH_TYPE how, const EFI_GUID* guid, void*, UINTN* size,
                        EFI_HANDLE* buffer) {
    ENTER("LocateHandle");
    require(how == 2, "LocateHandle: not by protocol");
    std::vector<EFI_HANDLE> found;
    for (fake_handle& handle : firmware.handles) {
        if (handle.protocols.contains(key_of(guid)))
            found.push_back(&handle);
    }
    if (found.empty())
        return EFI_NOT_FOUND;
    const UINTN needed = found.size() * sizeof(EFI_HANDLE);
    // As in GetMemoryMap, the needed size is stored either way. A first call with size 0 learns it
    // and a second one fetches the handles.
    if (std::exchange(*size, needed) < needed)
        return EFI_BUFFER_TOO_SMALL;
    std::copy(found.begin(), found.end(), buffer);
    return EFI_SUCCESS;
}

/// Every device's path here is one node.
EFI_STATUS find_device_path(const EFI_GUID* guid, const EFI_DEVICE_PATH_PROTOCOL** path,
                            EFI_HANDLE* device) {
    ENTER("LocateDevicePath");
    const bytes node = bytes_at(*path, (*path)->Length);
    for (fake_handle& handle : firmware.handles) {
        // On a match the caller's path moves past the node, to what remains of it. Without a match
        // neither path nor device is changed.
        if (handle.device_path == node && handle.protocols.contains(key_of(guid))) {
            *path += node.size() / sizeof(**path);
            *device = &handle;
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS disconnect_controller(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
    ENTER("DisconnectController");
    require(driver == nullptr && child == nullptr, "DisconnectController: not every driver");
    // at() throws for a controller that has no PCI I/O protocol.
    void* device = static_cast<fake_handle*>(controller)->protocols.at(guid_bytes(guid::PCI_IO));
    static_cast<fake_pci_device*>(device)->connected = false;
    return EFI_SUCCESS;
}

EFI_STATUS get_variable(const char16_t* name, const EFI_GUID* vendor, uint32_t* attributes,
                        UINTN* size, void* data) {
    ENTER("GetVariable");
    const auto found = firmware.variables.find({key_of(vendor), name});
    if (found == firmware.variables.end())
        return EFI_NOT_FOUND;
    const bytes& value = found->second.data;
    // claimed_size lets a test announce a size that differs from the data. With 4 bytes that claim
    // to be 100, a buffer of 50 is too small, and one of 100 receives only the 4.
    const UINTN needed = found->second.claimed_size.value_or(value.size());
    if (std::exchange(*size, needed) < needed)
        return EFI_BUFFER_TOO_SMALL;
    std::copy(value.begin(), value.end(), static_cast<uint8_t*>(data));
    if (attributes != nullptr)
        *attributes = found->second.attributes;
    return EFI_SUCCESS;
}

EFI_STATUS set_variable(const char16_t* name, const EFI_GUID* vendor, uint32_t attributes,
                        UINTN size, const void*) {
    ENTER("SetVariable");
    require(attributes == 0 && size == 0, "SetVariable: not a deletion");
    // Deleting a variable that does not exist is reported to the stub, not thrown as misuse.
    return firmware.variables.erase({key_of(vendor), name}) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS set_virtual_address_map(UINTN size, UINTN stride, uint32_t version, void* map) {
    ENTER("SetVirtualAddressMap");
    require(stride == FAKE_DESCRIPTOR_SIZE && version == 1, "not this firmware's descriptors");
    firmware.virtual_map = bytes_at(map, size);
    firmware.cpsr |= 0x80000000; // shows whether the processor's state is read after this
    return EFI_SUCCESS;
}

void connect_services(EFI_SYSTEM_TABLE& table) {
    // Static and zeroed: the tables are shared by successive firmwares, and a service that is not
    // assigned below stays a null pointer.
    static EFI_BOOT_SERVICES boot = {};
    boot.AllocatePages = allocate_pages;
    boot.FreePages = free_pages;
    boot.GetMemoryMap = get_memory_map;
    boot.AllocatePool = allocate_pool_block;
    boot.FreePool = free_pool_block;
    boot.CreateEvent = create_event;
    boot.SetTimer = set_timer;
    boot.WaitForEvent = wait_for_event;
    boot.CloseEvent = close_event;
    boot.HandleProtocol = get_handle_protocol;
    boot.LocateHandle = find_handles;
    boot.LocateDevicePath = find_device_path;
    boot.InstallConfigurationTable = install_table;
    boot.ExitBootServices = exit_boot_services;
    boot.Stall = stall;
    boot.DisconnectController = disconnect_controller;
    boot.LocateProtocol = find_protocol;
    static EFI_RUNTIME_SERVICES runtime = {};
    runtime.SetVirtualAddressMap = set_virtual_address_map;
    runtime.GetVariable = get_variable;
    runtime.SetVariable = set_variable;
    // The protocol's own address doubles as its WaitForKey event. wait_for_event only compares it.
    static EFI_SIMPLE_TEXT_INPUT_PROTOCOL input = {nullptr, read_key_stroke, &input};
    static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL output = {nullptr, output_string};

    // The signature's bytes in memory order. The length of 8 leaves out the string's terminator.
    memcpy(&table.Hdr.Signature, "IBI SYST", 8);
    table.ConIn = &input;
    table.ConOut = &output;
    table.BootServices = &boot;
    table.RuntimeServices = &runtime;
}

void reset_stub_globals(EFI_SYSTEM_TABLE& table) {
    // Captured at the first call in the process, so no test may change console_level before the
    // first firmware is constructed.
    static const int32_t first_console_level = console_level;
    firmware_system_table = &table;
    console_level = first_console_level;
    noinitrd_flag = novamap_flag = disable_early_pci_dma_flag = efi_option_reset_flag = false;
    display_option = {};
    device_path_text_converter = nullptr;
    active_processor_mode_record = nullptr;
}

} // namespace

// The size is in bytes, and a partial page at the end is dropped: 0x3800 gives 3 pages.
EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size, uint64_t attributes) {
    return {EfiConventionalMemory, start, 0, size / EFI_PAGE_SIZE, attributes};
}

EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t size) {
    return {EFI_MEMORY_TYPE{6}, start, 0, size / EFI_PAGE_SIZE, 0x8000000000000008};
}

// Needs a live fake_firmware, as current is dereferenced unchecked.
fake_firmware& the_firmware() {
    return *current;
}

fake_firmware::fake_firmware() : system_table(new_system_table()) {
    // Comes before anything that goes through the_firmware(), and after new_system_table() has
    // found no other firmware.
    current = this;
    regions = {free_region(FAKE_RAM, FAKE_RAM_SIZE), runtime_region(0x48001000, 0x3000)};
    connect_services(system_table);
    reset_stub_globals(system_table);
    // Must be the first handle, because boot() passes handles.front() as the image and
    // exit_boot_services compares against it. The list keeps its address valid as handles are
    // added.
    add_handle(guid::LOADED_IMAGE, &image);
    add_volume(u'A');
    image.DeviceHandle = &handles.back();
}

fake_firmware::~fake_firmware() {
    for (const auto& [start, end] : pages)
        set_access(start, end, false);
    // Takes in the system table and every other carved block, so pointers kept from this firmware
    // are caught until the next one reuses the addresses.
    ASAN_POISON_MEMORY_REGION(pointer_to(POOL_ARENA), pool_top - POOL_ARENA);
    current = nullptr;
}

std::optional<EFI_STATUS> fake_firmware::enter(const std::string& name) {
    // Both sides must agree: before the exit any call but SetVirtualAddressMap is allowed, after
    // it only that one.
    require(exited == (name == "SetVirtualAddressMap"), name + " on the wrong side of the exit");
    // Recorded before the rules are looked at, so the counts below include this call and start at
    // 1.
    calls.push_back(name);
    for (const failure& rule : failures) {
        // After the calls Stall, GetVariable, Stall, a rule for the 2nd Stall matches on the third
        // call, and so does a rule for the 3rd "any".
        const size_t nth = rule.name == "any" ? calls.size() : count(name);
        if ((rule.name == name || rule.name == "any") && (rule.nth == 0 || rule.nth == nth))
            return rule.status;
    }
    return {};
}

// Shared by AllocatePool and add_table. Going through here directly leaves no entry in calls.
void* fake_firmware::new_pool(EFI_MEMORY_TYPE type, const bytes& data) {
    void* block = carve(data);
    pools[address_of(block)] = {type, static_cast<uint32_t>(data.size())};
    map_key++;
    return block;
}

fake_handle& fake_firmware::add_handle(const std::string& protocol, void* interface) {
    return handles.emplace_back(fake_handle{{{guid_bytes(protocol), interface}}, {}});
}

// The size is in bytes and no terminator is added, so reading past the options meets poison.
void fake_firmware::set_load_options(const bytes& options) {
    image.LoadOptions = static_cast<char16_t*>(place(options));
    image.LoadOptionsSize = options.size();
}

void* fake_firmware::place(const bytes& data) {
    return carve(data);
}

void* fake_firmware::add_table(const std::string& guid, const bytes& data, bool in_pool) {
    void* table = in_pool ? new_pool(EfiACPIReclaimMemory, data) : place(data);
    set_table(guid_bytes(guid), table);
    return table;
}

// Rules are tried in the order given, and the first that matches decides the status.
void fake_firmware::fail(const std::string& name, EFI_STATUS status, size_t nth) {
    failures.push_back({name, status, nth});
}

EFI_STATUS fake_firmware::boot() {
    // Undoes the constructor's setting, so the stub has to set it from its entry point's argument.
    firmware_system_table = nullptr;
    // Arms the check in the libfdt wrappers until bind_stack_guard runs. It is off by default, so
    // tests that call libfdt without boot() are not held to it.
    libfdt_is_unguarded = true;
    try {
        const EFI_STATUS status = uefi_image_entry(&handles.front(), &system_table);
        // Returning is only right with an error and with boot services still running. The
        // exception thrown here is not a handover, so it reaches the test.
        require(status != EFI_SUCCESS && !exited, "the stub returned, but not as a failure");
        return status;
    } catch (const handover& state) {
        handed_over = state;
        return EFI_SUCCESS;
    }
}

void* fake_firmware::table_address(const std::string& guid) const {
    for (const EFI_CONFIGURATION_TABLE& entry : tables) {
        if (key_of(&entry.VendorGuid) == guid_bytes(guid))
            return entry.VendorTable;
    }
    return nullptr;
}

bytes fake_firmware::table(const std::string& guid, EFI_MEMORY_TYPE type) const {
    const void* address = table_address(guid);
    if (address == nullptr)
        return {};
    // at() throws if the installed table is the firmware's own and not a pool block.
    const pool& block = pools.at(address_of(address));
    require(block.type == type, "the table " + guid + " is in the wrong type of memory");
    return bytes_at(address, block.size);
}

size_t fake_firmware::count(const std::string& call) const {
    return std::count(calls.begin(), calls.end(), call);
}

// Empty when the stub gave everything back. One forgotten pool block of 24 bytes and an open event
// give "pool of 24;event;".
std::string fake_firmware::leftovers() const {
    std::string list;
    for (const auto& [start, end] : pages)
        list += "pages " + hex(start) + "+" + hex(end - start) + ";";
    for (const auto& block : pools) {
        if (std::none_of(tables.begin(), tables.end(), [&](const EFI_CONFIGURATION_TABLE& entry) {
                return address_of(entry.VendorTable) == block.first;
            }))
            list += "pool of " + std::to_string(block.second.size) + ";";
    }
    return list + (events.empty() ? "" : "event;") + (open_files.empty() ? "" : "file;");
}

// The linker sends libfdt's callers here, for each call that can be the stub's first.
extern "C" {

int __real_fdt_check_header(const void* tree);
int __real_fdt_create_empty_tree(void* tree, int size);

int __wrap_fdt_check_header(const void* tree) {
    require(!current->libfdt_is_unguarded, "libfdt runs without its stack guard");
    return __real_fdt_check_header(tree);
}

// Unlike the check above, this accepts a null current, so a tree can be created while no firmware
// exists.
int __wrap_fdt_create_empty_tree(void* tree, int size) {
    require(current == nullptr || !current->libfdt_is_unguarded,
            "libfdt runs without its stack guard");
    return __real_fdt_create_empty_tree(tree, size);
}
}

// What the stub gets from assembly in the image.

uint32_t read_cpsr() {
    return current->cpsr;
}

uint32_t read_sctlr() {
    return current->sctlr;
}

uint32_t read_hsctlr() {
    // The low five bits of CPSR are the mode, and 0x1a is HYP. The default 0x600001d3 has 0x13, so
    // a test must set another mode before the stub may read this register.
    require((current->cpsr & 0x1f) == 0x1a, "HSCTLR read outside HYP mode");
    return current->hsctlr;
}

uint32_t read_id_mmfr0() {
    return current->id_mmfr0;
}

void bind_stack_guard() {
    current->libfdt_is_unguarded = false;
}

void firmware_stub_handover(uint32_t kernel_dest, const void* tree, uint32_t tree_size) {
    require(current->exited, "hand-over with boot services still running");
    // The real hand-over does not return, and the exception keeps to that by unwinding the stub up
    // to boot(). The tree is copied before the unwinding starts, so the test's copy does not
    // depend on the stub's memory.
    throw handover{kernel_dest, bytes_at(tree, tree_size)};
}
