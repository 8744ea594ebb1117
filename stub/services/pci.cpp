#include "stub/services/pci.h"

#include <span>

#include "include/efi/platform.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

constexpr uint32_t PCI_COMMAND = 0x04;
constexpr uint16_t PCI_COMMAND_BUS_MASTER = 0x0004;
constexpr uint32_t PCI_CLASS = 0x0a;
constexpr uint16_t PCI_CLASS_VGA = 0x0300;
constexpr uint16_t PCI_CLASS_BRIDGE = 0x0604;

EFI_PCI_IO_PROTOCOL* device_of(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci;
    return handle_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID, pci) == EFI_SUCCESS ? pci : nullptr;
}

bool read_config(EFI_PCI_IO_PROTOCOL& pci, uint32_t offset, uint16_t& value) {
    return pci.Pci.Read(&pci, EfiPciIoWidthUint16, offset, 1, &value) == EFI_SUCCESS;
}

/// A VGA display is spared, because the framebuffer would go with its driver.
void disconnect_if_behind_bridge(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = device_of(handle);
    UINTN segment, bus, device, function;
    if (pci == nullptr || pci->GetLocation(pci, &segment, &bus, &device, &function) != EFI_SUCCESS)
        return;
    uint16_t device_class;
    if (bus != 0 && read_config(*pci, PCI_CLASS, device_class) && device_class != PCI_CLASS_VGA)
        boot_services().DisconnectController(handle, nullptr, nullptr);
}

void stop_mastering_if_bridge(EFI_HANDLE handle) {
    EFI_PCI_IO_PROTOCOL* pci = device_of(handle);
    uint16_t device_class;
    if (pci == nullptr || !read_config(*pci, PCI_CLASS, device_class) ||
        device_class != PCI_CLASS_BRIDGE)
        return;
    uint16_t command;
    if (!read_config(*pci, PCI_COMMAND, command) || !(command & PCI_COMMAND_BUS_MASTER))
        return;
    command &= ~PCI_COMMAND_BUS_MASTER;
    if (pci->Pci.Write(pci, EfiPciIoWidthUint16, PCI_COMMAND, 1, &command) != EFI_SUCCESS)
        print_console_message(AS_ERROR "ERROR: Failed to disable PCI busmastering\n");
}

/// The drivers go first: they may need DMA to shut their devices down.
void stop_dma(std::span<EFI_HANDLE> handles) {
    for (EFI_HANDLE handle : handles)
        disconnect_if_behind_bridge(handle);
    for (EFI_HANDLE handle : handles)
        stop_mastering_if_bridge(handle);
}

void report_no_handles() {
    print_console_message(AS_ERROR "ERROR: Failed to locate PCI I/O handles'\n");
}

} // namespace

void stop_pci_bridge_dma() {
    UINTN size = 0;
    const EFI_STATUS status = locate_handles(EFI_PCI_IO_PROTOCOL_GUID, size, nullptr);
    if (status != EFI_BUFFER_TOO_SMALL) {
        if (status != EFI_SUCCESS && status != EFI_NOT_FOUND)
            report_no_handles();
        return;
    }
    EFI_HANDLE* pci_handle;
    if (allocate_pool(EfiLoaderData, size, pci_handle) != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Failed to allocate memory for 'pci_handle'\n");
        return;
    }
    if (locate_handles(EFI_PCI_IO_PROTOCOL_GUID, size, pci_handle) == EFI_SUCCESS)
        stop_dma({pci_handle, size / sizeof(EFI_HANDLE)});
    else
        report_no_handles();
    free_pool(pci_handle);
}
