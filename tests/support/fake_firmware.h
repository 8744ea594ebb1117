// A strict UEFI firmware for the stub's sources on the host. Its memory lies below 4 GiB and is
// poisoned unless handed out. It throws at any misuse, and any call can be told to fail.
// fake_firmware.cpp has the boot and runtime services, fake_devices.cpp the protocols.
#pragma once

#include <list>
#include <map>
#include <optional>
#include <set>

#include "include/efi/graphics.h"
#include "include/efi/media.h"
#include "include/efi/platform.h"
#include "include/efi/system_table.h"
#include "include/efi/tcg.h"
#include "tests/support/data.h"

inline constexpr EFI_STATUS EFI_DEVICE_ERROR = 0x80000007;
inline constexpr uint32_t FAKE_RAM = 0x40000000;
inline constexpr uint32_t FAKE_RAM_SIZE = 128 * MIB;
inline constexpr uint32_t FAKE_DESCRIPTOR_SIZE = 48;

EFI_MEMORY_DESCRIPTOR free_region(uint64_t start, uint64_t size, uint64_t attributes = 0);
EFI_MEMORY_DESCRIPTOR runtime_region(uint64_t start, uint64_t size);

struct fake_handle {
    std::map<bytes, void*> protocols;
    bytes device_path; ///< without its end node
};

struct fake_file {
    bytes contents;
    std::optional<uint64_t> claimed_size = {};
    bool is_directory = false;
};

struct fake_volume : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    std::map<std::u16string, fake_file> files;
};

struct fake_file_object : EFI_FILE_PROTOCOL {
    fake_volume* volume;
};

struct fake_initrd_provider : EFI_LOAD_FILE2_PROTOCOL {
    bytes disk;
    uint32_t announced_size;
};

struct fake_display : EFI_GRAPHICS_OUTPUT_PROTOCOL {
    std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE current;
};

struct fake_pci_device : EFI_PCI_IO_PROTOCOL {
    uint32_t bus;
    uint16_t device_class;
    uint16_t command;
    bool connected = true;
};

struct fake_tpm : EFI_TCG2_PROTOCOL {
    struct log_bounds {
        uint64_t location, last_entry;
    };
    struct measurement {
        bytes data, event;
    };
    std::map<uint32_t, log_bounds> logs; ///< by format
    std::vector<measurement> measurements;
};

/// What the stub passes to the boot wrapper.
struct handover {
    uint32_t kernel_dest;
    bytes tree;
};

struct fake_firmware {
    // The machine.
    uint32_t cpsr = 0x600001d3, sctlr = 0x00c5187d, hsctlr = 0x30c5187d, id_mmfr0 = 0x10201105;
    std::vector<EFI_MEMORY_DESCRIPTOR> regions;      ///< the memory map, before any pages are taken
    std::vector<EFI_MEMORY_DESCRIPTOR> late_regions; ///< appear in ExitBootServices: a stale key
    struct variable {
        bytes data;
        uint32_t attributes = 0;
        std::optional<uint32_t> claimed_size = {};
    };
    std::map<std::pair<bytes, std::u16string>, variable> variables; ///< by vendor and name
    bool key_pressed = false;
    uint32_t read_limit = 1000;          ///< a file gives no more at a time
    std::optional<bytes> converted_path; ///< what every text converts to
    bool rng_has_raw = true;
    uint64_t image_attributes = 0;

    // What the stub did.
    std::string console; ///< its ASCII, without carriage returns
    std::vector<std::u16string> console_writes;
    std::vector<std::string> calls;
    std::vector<std::string> notes; ///< the arguments that show nowhere else
    struct pool {
        EFI_MEMORY_TYPE type;
        uint32_t size;
    };
    std::map<uint32_t, pool> pools;     ///< by address
    std::vector<bytes> freed_pools;     ///< what each held at the time
    std::map<uint64_t, uint64_t> pages; ///< start and end
    std::set<void*> events;
    std::map<EFI_FILE_PROTOCOL*, std::pair<const fake_file*, size_t>> open_files;
    bytes virtual_map;
    bool exited = false;
    std::optional<handover> handed_over;

    EFI_SYSTEM_TABLE& system_table;
    EFI_LOADED_IMAGE_PROTOCOL image = {};

    /// Also puts the stub's globals back as the image has them. There is one firmware at a time.
    fake_firmware();
    fake_firmware(const fake_firmware&) = delete;
    ~fake_firmware();

    // Equipment. At first there is only the image, on an empty volume.
    fake_volume& boot_volume() { return volumes.front(); }
    fake_volume& add_volume(char16_t letter); ///< its text device paths are "X:name"
    void add_text_converter();
    fake_initrd_provider& add_initrd_provider(const bytes& disk);
    fake_display& add_display(const std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION>& modes,
                              uint32_t current = 0, bool has_console = false);
    fake_pci_device& add_pci_device(uint32_t bus, uint16_t device_class, uint16_t command);
    fake_tpm& add_tpm();
    void add_rng(); ///< gives the bytes 1, 2, 3 and so on
    void add_memory_attributes();
    void set_load_options(const bytes& options);
    void set_load_options(const std::u16string& options) { set_load_options(utf16(options)); }

    /// Memory that is the firmware's own, and so never to be freed.
    void* place(const bytes& data);
    /// Installs a table: the firmware's own, or in pool memory as an earlier loader would.
    void* add_table(const std::string& guid, const bytes& data, bool in_pool = false);

    /// Makes the nth call of this name, from 1, return `status` without any effect; or all, with 0.
    /// The name "any" counts every call. Calls that give something back still do so.
    void fail(const std::string& name, EFI_STATUS status = EFI_DEVICE_ERROR, size_t nth = 0);

    /// Runs the stub from its entry point. EFI_SUCCESS if it hands over.
    EFI_STATUS boot();

    void* table_address(const std::string& guid) const;
    /// The whole pool block of an installed table, which must be of this type; empty if none.
    bytes table(const std::string& guid, EFI_MEMORY_TYPE type) const;
    size_t count(const std::string& call) const;
    /// Lists the pages, the pool blocks but for installed tables, the events and the open files.
    std::string leftovers() const;

    // The rest is between the fake's two files.
    struct failure {
        std::string name;
        EFI_STATUS status;
        size_t nth;
    };
    std::vector<failure> failures;
    std::vector<EFI_CONFIGURATION_TABLE> tables;
    std::list<fake_handle> handles;
    std::list<fake_volume> volumes;
    std::list<fake_display> displays;
    std::list<fake_pci_device> pci_devices;
    std::list<fake_file_object> file_objects;
    fake_initrd_provider provider = {};
    fake_tpm tpm = {};
    uint32_t map_key = 1;
    bool libfdt_is_unguarded = false;

    /// Notes a boot service's or a protocol's call, and returns what it was told to report, if
    /// anything.
    std::optional<EFI_STATUS> enter(const std::string& name);
    void* new_pool(EFI_MEMORY_TYPE type, const bytes& data);
    fake_handle& add_handle(const std::string& protocol, void* interface);
};

/// The one that exists.
fake_firmware& the_firmware();

/// Ends a service of the fake with the status that it was told to report, if any.
#define ENTER(name)                                                                                \
    fake_firmware& firmware = the_firmware();                                                      \
    if (const auto injected = firmware.enter(name))                                                \
    return *injected

/// How the stub prints a message that has a level.
inline std::string said(const std::string& line) {
    return "EFI stub: " + line + "\n";
}
