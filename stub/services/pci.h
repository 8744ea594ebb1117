#pragma once

/// Keeps PCI devices behind bridges from writing to memory until the kernel has set up its
/// defences.
void stop_pci_bridge_dma();
