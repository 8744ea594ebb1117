/*
 * The kernel that the image carries. tools/pack-image assembles this once for each image, beside
 * the stream, and defines KERNEL_SIZE and KERNEL_ZERO_FILL.
 */
        .global    packed_kernel, kernel_unpacked_size, packed_kernel_end, kernel_zero_fill
        .set       kernel_zero_fill, KERNEL_ZERO_FILL

        .section   .payload, "a", %progbits
packed_kernel:
        .incbin    "kernel.xz"
kernel_unpacked_size:
        .4byte     KERNEL_SIZE
packed_kernel_end:
