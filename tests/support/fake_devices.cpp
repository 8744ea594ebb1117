// The fake firmware's protocols.
#include <algorithm>
#include <numeric>
#include <utility>

#include "lib/address.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"

namespace {

const bytes END_NODE = {0x7f, 0xff, 4, 0};

// Eight bytes, the length that the node itself states. A volume's handle and a converted path both
// get it, which is how a letter leads to its volume.
bytes volume_node(char16_t letter) {
    return bytes{1, 4, 8, 0} + le32(letter);
}

EFI_FILE_PROTOCOL* open_object(fake_volume* volume, const fake_file* file);

// Every use of a file passes through here, so reading from a closed file fails the test. The state
// is the file, null for a volume's root, and the read position.
auto& open_state(EFI_FILE_PROTOCOL* file) {
    require(the_firmware().open_files.contains(file), "a file that is not open");
    return the_firmware().open_files[file];
}

// ENTER also brings `firmware` into scope for the functions that use it.
EFI_STATUS open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume, EFI_FILE_PROTOCOL** root) {
    ENTER("OpenVolume");
    *root = open_object(static_cast<fake_volume*>(volume), nullptr);
    return EFI_SUCCESS;
}

EFI_STATUS open_file(EFI_FILE_PROTOCOL* root, EFI_FILE_PROTOCOL** file, const char16_t* name,
                     uint64_t mode, uint64_t attributes) {
    ENTER("Open");
    // Files are opened from a root only, for reading (mode 1) and without attributes.
    require(open_state(root).first == nullptr && mode == 1 && attributes == 0, "Open: misused");
    fake_volume* volume = static_cast<fake_file_object*>(root)->volume;
    const auto found = volume->files.find(name);
    if (found == volume->files.end())
        return EFI_NOT_FOUND;
    *file = open_object(volume, &found->second);
    return EFI_SUCCESS;
}

EFI_STATUS close_file(EFI_FILE_PROTOCOL* file) {
    // The file is closed before a requested failure is reported, so a failing Close leaves nothing
    // open.
    require(the_firmware().open_files.erase(file) == 1, "Close of what is not open");
    return the_firmware().enter("Close").value_or(EFI_SUCCESS);
}

EFI_STATUS read_file(EFI_FILE_PROTOCOL* object, UINTN* size, void* buffer) {
    ENTER("Read");
    // A read gives the least of what is asked, the read limit and what is left. With 50 bytes and
    // a limit of 40, reads of 100 return 40, then 10, then 0 at the end.
    auto& [file, position] = open_state(object);
    memset(buffer, 0xee, *size); // all that is offered must be the stub's to give
    *size = std::min<size_t>({*size, firmware.read_limit, file->contents.size() - position});
    std::copy_n(file->contents.data() + position, *size, static_cast<uint8_t*>(buffer));
    position += *size;
    return EFI_SUCCESS;
}

EFI_STATUS get_file_info(EFI_FILE_PROTOCOL* object, const EFI_GUID* type, UINTN* size,
                         void* buffer) {
    ENTER("GetInfo");
    // 592 is the 80-byte fixed part of EFI_FILE_INFO and 512 bytes for the name; the stub has to
    // offer exactly that.
    require(bytes_at(type, 16) == guid_bytes(guid::FILE_INFO) && *size == 592, "GetInfo: misused");
    const fake_file& file = *open_state(object).first;
    // The size can be set apart from the contents to let a file lie about its length. Attribute
    // 0x10 marks a directory, 0x20 an ordinary file.
    const bytes info = le64(592) + le64(file.claimed_size.value_or(file.contents.size())) +
                       bytes(56) + le64(file.is_directory ? 0x10 : 0x20) + bytes(512);
    memcpy(buffer, info.data(), info.size());
    return EFI_SUCCESS;
}

EFI_FILE_PROTOCOL* open_object(fake_volume* volume, const fake_file* file) {
    fake_firmware& firmware = the_firmware();
    // The object's address is both the stub's handle and the key in open_files, so file_objects
    // must not move its elements when it grows.
    EFI_FILE_PROTOCOL* object = &firmware.file_objects.emplace_back(fake_file_object{
        {1, open_file, close_file, nullptr, read_file, {}, get_file_info}, volume});
    firmware.open_files[object] = {file, 0};
    return object;
}

// Turns "b:x\y" into the node of volume b, a file path node and the end node. The file node's
// length covers four bytes of header, the text and its terminator: 6 + 2 * 3 = 12. Text without a
// letter gets no volume node.
bytes path_of(std::u16string text) {
    bytes path;
    if (text.size() >= 2 && text[1] == u':') {
        path = volume_node(text[0]);
        text.erase(0, 2);
    }
    if (!text.empty())
        path = path + bytes{4, 4} + le16(6 + 2 * text.size()) + utf16(text) + le16(0);
    return path + END_NODE;
}

EFI_DEVICE_PATH_PROTOCOL* convert_text(const char16_t* text) {
    fake_firmware& firmware = the_firmware();
    const bytes path = firmware.converted_path.value_or(path_of(text));
    // Returns a pointer and not a status, so a requested failure has to become null here; ENTER
    // would not fit.
    if (firmware.enter("ConvertTextToDevicePath"))
        return nullptr;
    // Comes from the pool as boot services data, like the firmware's own, and is the caller's to
    // free.
    return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(firmware.new_pool(EFI_MEMORY_TYPE{4}, path));
}

EFI_STATUS load_file(EFI_LOAD_FILE2_PROTOCOL*, const EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN policy,
                     UINTN* size, void* buffer) {
    ENTER("LoadFile");
    // The provider's own node must already be consumed, leaving the end node, and LoadFile2
    // demands a false boot policy.
    require(bytes_at(path, 4) == END_NODE && policy == 0, "LoadFile: misused");
    const fake_initrd_provider& provider = firmware.provider;
    // Stores the announced size in any case and compares the size that was offered. For a disk of
    // 5000 bytes a first call with 0 learns the size, and a second with 5000 gets the data. The
    // size is then set to what was really copied, which a test can make differ from the
    // announcement.
    if (std::exchange(*size, provider.announced_size) < provider.announced_size)
        return EFI_BUFFER_TOO_SMALL;
    std::copy(provider.disk.begin(), provider.disk.end(), static_cast<uint8_t*>(buffer));
    *size = provider.disk.size();
    return EFI_SUCCESS;
}

EFI_STATUS query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* output, uint32_t number, UINTN* size,
                      EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) {
    ENTER("QueryMode");
    *size = sizeof(**info);
    // An unknown mode number throws from at(). The caller gets a pool copy that it has to free,
    // not a pointer into the display.
    const bytes copy = bytes_at(&static_cast<fake_display*>(output)->modes.at(number), *size);
    *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(
        firmware.new_pool(EFI_MEMORY_TYPE{4}, copy));
    return EFI_SUCCESS;
}

EFI_STATUS set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* output, uint32_t number) {
    ENTER("SetMode");
    auto& display = *static_cast<fake_display*>(output);
    // Number and description change together, so the stub sees the new mode through the protocol's
    // Mode pointer.
    display.current.Mode = number;
    display.current.Info = &display.modes.at(number);
    return EFI_SUCCESS;
}

EFI_STATUS read_config(EFI_PCI_IO_PROTOCOL* pci, EFI_PCI_IO_PROTOCOL_WIDTH width, uint32_t offset,
                       UINTN count, void* buffer) {
    *static_cast<uint16_t*>(buffer) = 0xeeee; // what a failed read leaves
    ENTER("Pci.Read");
    // Width 1 means 16 bits. Offset 0x04 is the command register, and 0x0a holds subclass and
    // class.
    require(width == 1 && count == 1 && (offset == 0x04 || offset == 0x0a), "Pci.Read: misused");
    const auto& device = *static_cast<fake_pci_device*>(pci);
    *static_cast<uint16_t*>(buffer) = offset == 0x04 ? device.command : device.device_class;
    return EFI_SUCCESS;
}

EFI_STATUS write_config(EFI_PCI_IO_PROTOCOL* pci, EFI_PCI_IO_PROTOCOL_WIDTH width, uint32_t offset,
                        UINTN count, void* buffer) {
    ENTER("Pci.Write");
    // Nothing but the command register may be written; the device keeps the value for the test to
    // look at.
    require(width == 1 && count == 1 && offset == 0x04, "Pci.Write: misused");
    static_cast<fake_pci_device*>(pci)->command = *static_cast<uint16_t*>(buffer);
    return EFI_SUCCESS;
}

EFI_STATUS get_location(EFI_PCI_IO_PROTOCOL* pci, UINTN* segment, UINTN* bus, UINTN* device,
                        UINTN* function) {
    // Only the bus varies between devices. The other three are 1, so they must not be taken for
    // the bus.
    ENTER("GetLocation");
    *segment = *device = *function = 1;
    *bus = static_cast<fake_pci_device*>(pci)->bus;
    return EFI_SUCCESS;
}

EFI_STATUS get_event_log(EFI_TCG2_PROTOCOL*, uint32_t format, EFI_PHYSICAL_ADDRESS* location,
                         EFI_PHYSICAL_ADDRESS* last_entry, BOOLEAN* truncated) {
    ENTER("GetEventLog");
    // Checked first because operator[] would add an empty log for an unknown format.
    if (!firmware.tpm.logs.contains(format))
        return EFI_INVALID_PARAMETER;
    *location = firmware.tpm.logs[format].location;
    *last_entry = firmware.tpm.logs[format].last_entry;
    *truncated = 0;
    return EFI_SUCCESS;
}

EFI_STATUS hash_log_extend(EFI_TCG2_PROTOCOL*, uint64_t flags, EFI_PHYSICAL_ADDRESS data,
                           uint64_t size, EFI_TCG2_EVENT* event) {
    ENTER("HashLogExtendEvent");
    require(flags == 0, "HashLogExtendEvent: flags");
    // Copies the data and the event during the call, as the stub may free both afterwards. The
    // event's length is that of its pool block and not the one it states, so the two can be
    // compared; an event from elsewhere makes at() throw.
    firmware.tpm.measurements.push_back(
        {bytes_at(pointer_to(data), size),
         bytes_at(event, firmware.pools.at(address_of(event)).size)});
    return EFI_SUCCESS;
}

EFI_STATUS get_random(EFI_RNG_PROTOCOL*, const EFI_GUID* algorithm, UINTN size, uint8_t* buffer) {
    ENTER("GetRNG");
    // Noted before the algorithm is judged, so a refused request for raw entropy shows up in the
    // notes as well.
    firmware.notes.emplace_back(algorithm != nullptr ? "raw" : "default");
    if (algorithm != nullptr &&
        (bytes_at(algorithm, 16) != guid_bytes(guid::RNG_RAW) || !firmware.rng_has_raw))
        return EFI_UNSUPPORTED;
    // Counts up from 1, so a test knows each byte in advance.
    std::iota(buffer, buffer + size, 1);
    return EFI_SUCCESS;
}

// Shared by the three calls below. Clearing bits 0x4000 on a page at 0x40008000 is noted as "Clear
// 40008000+1000 4000".
EFI_STATUS note_attributes(const std::string& call, uint64_t base, uint64_t size, uint64_t bits) {
    ENTER(call + "MemoryAttributes");
    firmware.notes.push_back(call + " " + hex(base) + "+" + hex(size) + " " + hex(bits));
    return EFI_SUCCESS;
}

} // namespace

fake_volume& fake_firmware::add_volume(char16_t letter) {
    fake_volume& volume = volumes.emplace_back(fake_volume{{1, open_volume}, {}});
    // The handle keeps the volume's address, so `volumes` must not move its elements either.
    add_handle(guid::FILE_SYSTEM, &volume).device_path = volume_node(letter);
    return volume;
}

void fake_firmware::add_text_converter() {
    // Can be static and shared between fakes because it has no state; convert_text finds the
    // current firmware by itself.
    static EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL converter = {nullptr, convert_text};
    add_handle(guid::PATH_FROM_TEXT, &converter);
}

fake_initrd_provider& fake_firmware::add_initrd_provider(const bytes& disk) {
    // There is one provider, and a further call replaces it. The announced size starts out true,
    // and a test can change it through the reference.
    provider = {{load_file}, disk, static_cast<uint32_t>(disk.size())};
    // A vendor-defined media node of 20 bytes: four of header and the 16 of the GUID by which the
    // stub finds the disk.
    add_handle(guid::LOAD_FILE2, &provider).device_path =
        bytes{4, 3, 20, 0} + guid_bytes(guid::INITRD);
    return provider;
}

fake_display&
fake_firmware::add_display(const std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION>& modes,
                           uint32_t current, bool has_console) {
    fake_display& display =
        displays.emplace_back(fake_display{{query_mode, set_mode, nullptr, nullptr}, modes, {}});
    // Filled in after the display is in its container, since Info and Mode point into the stored
    // object and would be wrong for the temporary one.
    display.current = {static_cast<uint32_t>(modes.size()), current, &display.modes.at(current),
                       sizeof(modes[0]), 0x80000000};
    display.Mode = &display.current;
    fake_handle& handle = add_handle(guid::GRAPHICS_OUTPUT, &display);
    // A console handle is told by having the protocol at all, so the interface can be null.
    if (has_console)
        handle.protocols[guid_bytes(guid::CONSOLE_OUT)] = nullptr;
    return display;
}

fake_pci_device& fake_firmware::add_pci_device(uint32_t bus, uint16_t device_class,
                                               uint16_t command) {
    fake_pci_device& device = pci_devices.emplace_back(fake_pci_device{
        {{}, {read_config, write_config}, {}, get_location}, bus, device_class, command});
    add_handle(guid::PCI_IO, &device);
    return device;
}

fake_tpm& fake_firmware::add_tpm() {
    // Replaces the whole TPM, with its logs and measurements; what a test sets has to come after
    // this.
    tpm = {{nullptr, get_event_log, hash_log_extend}, {}, {}};
    add_handle(guid::TCG2, &tpm);
    return tpm;
}

void fake_firmware::add_rng() {
    static EFI_RNG_PROTOCOL rng = {nullptr, get_random};
    add_handle(guid::RNG, &rng);
}

void fake_firmware::add_memory_attributes() {
    static EFI_MEMORY_ATTRIBUTE_PROTOCOL protocol = {
        [](auto*, uint64_t base, uint64_t size, uint64_t* bits) {
            // The argument is evaluated before the call, so the attributes are written and noted
            // even when the call is told to fail.
            return note_attributes("Get", base, size, *bits = the_firmware().image_attributes);
        },
        [](auto*, uint64_t base, uint64_t size, uint64_t bits) {
            return note_attributes("Set", base, size, bits);
        },
        [](auto*, uint64_t base, uint64_t size, uint64_t bits) {
            return note_attributes("Clear", base, size, bits);
        }};
    add_handle(guid::MEMORY_ATTRIBUTE, &protocol);
}
