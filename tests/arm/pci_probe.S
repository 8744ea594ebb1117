/*
 * Stands in front of the sample kernel, and leaves in its own second word the command register of
 * PCI device 5 on bus 0 of QEMU's "virt" board.
 */
#include "lib/arm/macros.inc"

#define DEVICE_5_CONFIG 0x3f028000
#define PCI_COMMAND     4

        .text

        b          1f
command: .word     0
config:  .word     DEVICE_5_CONFIG
1:      ldr        r3, config
        ldrh       r3, [r3, #PCI_COMMAND]
        str        r3, command
