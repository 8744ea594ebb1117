// Secure Boot, PCI bus masters and page permissions.
#include <gmock/gmock.h>

#include "stub/services/memory_protection.h"
#include "stub/services/pci.h"
#include "stub/services/secure_boot.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"

namespace {

TEST(SecureBoot, FollowsItsThreeVariables) {
    constexpr int UNKNOWN = 1, DISABLED = 2, ENABLED = 3;
    const struct {
        bytes secure_boot, setup_mode, mok; ///< empty if absent
        uint32_t mok_attributes;
        int state;
    } cases[] = {
        {{}, {}, {}, 0, DISABLED},      {{0, 0}, {}, {}, 0, UNKNOWN},
        {{0}, {0}, {}, 0, DISABLED},    {{1}, {1}, {}, 0, DISABLED},
        {{1}, {}, {}, 0, ENABLED},      {{0xff}, {2}, {}, 0, ENABLED},
        {{1}, {1, 0}, {}, 0, ENABLED},  {{1}, {0}, {1}, 6, DISABLED},
        {{1}, {0}, {1}, 7, ENABLED},    {{1}, {0}, {2}, 6, ENABLED},
        {{1}, {0}, {1, 0}, 6, ENABLED},
    };
    const std::string messages[] = {"", said("ERROR: Could not determine UEFI Secure Boot status."),
                                    "", said("UEFI Secure Boot is enabled.")};
    for (const auto& test : cases) {
        fake_firmware firmware;
        firmware.variables = {
            {{guid_bytes(guid::GLOBAL_VARIABLE), u"SecureBoot"}, {test.secure_boot}},
            {{guid_bytes(guid::GLOBAL_VARIABLE), u"SetupMode"}, {test.setup_mode}},
            {{guid_bytes(guid::MOK_VARIABLE), u"MokSBStateRT"}, {test.mok, test.mok_attributes}}};
        std::erase_if(firmware.variables,
                      [](const auto& entry) { return entry.second.data.empty(); });
        EXPECT_EQ(query_secure_boot_state(), test.state) << "row " << &test - cases;
        EXPECT_EQ(firmware.console, messages[test.state]);
    }
}

TEST(Pci, DisconnectsDevicesBehindBridgesAndThenStopsTheBridges) {
    const std::string untouched = "ffff 0007 0003 0007 0007 0007";
    const std::string no_handles = said("ERROR: Failed to locate PCI I/O handles'");
    const struct {
        fake_firmware::failure failure;
        std::string devices; ///< each one's command register, behind an 'x' if it is disconnected
        std::string message = {};
    } cases[] = {
        {{"", 0, 0}, "fffb x0003 0003 0007 0007 x0007"},
        {{"LocateHandle", EFI_NOT_FOUND, 1}, untouched},
        {{"LocateHandle", EFI_SUCCESS, 1}, untouched},
        {{"LocateHandle", EFI_DEVICE_ERROR, 1}, untouched, no_handles},
        {{"LocateHandle", EFI_NOT_FOUND, 2}, untouched, no_handles},
        {{"AllocatePool", EFI_DEVICE_ERROR, 1},
         untouched,
         said("ERROR: Failed to allocate memory for 'pci_handle'")},
        {{"HandleProtocol", EFI_DEVICE_ERROR, 0}, untouched},
        {{"Pci.Read", EFI_DEVICE_ERROR, 0}, untouched},
        {{"Pci.Read", EFI_DEVICE_ERROR, 5}, "ffff x0003 0003 0007 0007 x0007"}, // a command
        {{"GetLocation", EFI_DEVICE_ERROR, 2}, "fffb 0003 0003 0007 0007 x0007"},
        {{"Pci.Write", EFI_DEVICE_ERROR, 1},
         "ffff x0003 0003 0007 0007 x0007",
         said("ERROR: Failed to disable PCI busmastering")},
    };
    for (const auto& [failure, devices, message] : cases) {
        fake_firmware firmware;
        firmware.add_pci_device(0, 0x0604, 0xffff);
        firmware.add_pci_device(1, 0x0604, 7);
        firmware.add_pci_device(0, 0x0604, 3);
        firmware.add_pci_device(0, 0x0200, 7);
        firmware.add_pci_device(2, 0x0300, 7);
        firmware.add_pci_device(2, 0x0380, 7);
        firmware.add_handle(guid::PCI_IO, nullptr);
        firmware.failures = {failure};
        stop_pci_bridge_dma();

        std::string state;
        for (const fake_pci_device& device : firmware.pci_devices)
            state += (device.connected ? " " : " x") + hex(0x10000 + device.command).substr(1);
        EXPECT_EQ(state.substr(1), devices) << failure.name;
        EXPECT_EQ(firmware.console, message);
        EXPECT_EQ(firmware.leftovers(), "");
        EXPECT_LE(firmware.count("Pci.Write"), 2u);
        const auto first_write =
            std::find(firmware.calls.begin(), firmware.calls.end(), "Pci.Write");
        EXPECT_EQ(std::count(first_write, firmware.calls.end(), "DisconnectController"), 0);
    }
}

TEST(MemoryProtection, MakesCodeReadOnlyAndOnlyCodeExecutable) {
    constexpr uint64_t XP = 0x4000;
    constexpr uint64_t RO = 0x20000;
    const std::string read_only = "Set 80001000+3000 20000";
    const struct {
        uint64_t attributes;
        fake_firmware::failure failure;
        std::vector<std::string> changes;
        std::string warning = {};
    } cases[] = {
        {XP, {"", 0, 0}, {read_only, "Clear 80001000+3000 4000"}},
        {RO, {"", 0, 0}, {read_only, "Set 80004000+2001 4000"}},
        {0, {"LocateProtocol", EFI_NOT_FOUND, 0}, {}},
        {0,
         {"GetMemoryAttributes", EFI_UNSUPPORTED, 0},
         {},
         "Failed to retrieve memory attributes for image region: 0x80000003"},
        {XP,
         {"SetMemoryAttributes", EFI_UNSUPPORTED, 1},
         {},
         "Failed to remap code region read-only"},
        {XP,
         {"ClearMemoryAttributes", EFI_UNSUPPORTED, 1},
         {read_only},
         "Failed to remap code region executable"},
        {0,
         {"SetMemoryAttributes", EFI_UNSUPPORTED, 2},
         {read_only},
         "Failed to remap data region non-executable"},
    };
    for (const auto& [attributes, failure, changes, warning] : cases) {
        fake_firmware firmware;
        firmware.add_memory_attributes();
        firmware.image_attributes = attributes;
        firmware.failures = {failure};
        protect_image_memory(0x80001000, 0x5001, 0x3000);
        std::erase(firmware.notes, "Get 80001000+5001 " + hex(attributes));
        EXPECT_EQ(firmware.notes, changes);
        EXPECT_EQ(firmware.console, warning.empty() ? "" : said("WARNING: " + warning));
    }
}

} // namespace
