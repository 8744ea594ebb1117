#include "stub/services/volumes.h"

#include <string.h>

#include "stub/support/console.h"
#include "stub/support/firmware.h"

EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* device_path_text_converter;

namespace {

EFI_STATUS open_root(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL& volume, EFI_FILE_PROTOCOL*& root) {
    const EFI_STATUS status = volume.OpenVolume(&volume, &root);
    if (status != EFI_SUCCESS)
        print_console_message(AS_ERROR "ERROR: Failed to open volume\n");
    return status;
}

EFI_STATUS copy_path_name(const EFI_DEVICE_PATH_PROTOCOL& node, file_name& name) {
    if (node.Type != MEDIA_DEVICE_PATH || node.SubType != MEDIA_FILEPATH_DP) {
        print_console_message(AS_WARNING "WARNING: Unexpected device path node type: (%x, %x)\n",
                              node.Type, node.SubType);
        return EFI_LOAD_ERROR;
    }
    // A name that does not fit is refused, because a cut one could be another file's.
    const uint32_t size = node.Length - sizeof(node);
    if (size > sizeof(name))
        return EFI_LOAD_ERROR;
    memset(name, 0, sizeof(name));
    memcpy(name, &node + 1, size);
    return name[FILE_NAME_CAPACITY - 1] == 0 ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

/// Splits a path into the volume that it starts with and the name of the file behind that.
EFI_STATUS split_path(const EFI_DEVICE_PATH_PROTOCOL* path,
                      EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*& volume, file_name& name) {
    const EFI_GUID& file_system = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
    EFI_HANDLE device;
    if (boot_services().LocateDevicePath(&file_system, &path, &device) != EFI_SUCCESS ||
        handle_protocol(device, file_system, volume) != EFI_SUCCESS)
        return EFI_NOT_FOUND;
    return copy_path_name(*path, name);
}

EFI_STATUS open_named_volume(file_name& name, EFI_FILE_PROTOCOL*& root) {
    EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* converter = device_path_text_converter;
    if (converter == nullptr &&
        locate_protocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, converter) != EFI_SUCCESS)
        return EFI_UNSUPPORTED;
    device_path_text_converter = converter;

    EFI_DEVICE_PATH_PROTOCOL* path = converter->ConvertTextToDevicePath(name);
    if (path == nullptr)
        return EFI_NOT_FOUND;
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* volume;
    const EFI_STATUS status = split_path(path, volume, name);
    free_pool(path);
    return status == EFI_SUCCESS ? open_root(*volume, root) : status;
}

} // namespace

EFI_STATUS open_volume_of(file_name& name, const EFI_LOADED_IMAGE_PROTOCOL& image,
                          EFI_FILE_PROTOCOL*& root) {
    EFI_STATUS status = open_named_volume(name, root);
    if (status != EFI_NOT_FOUND && status != EFI_UNSUPPORTED)
        return status;
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fs_proto;
    status = handle_protocol(image.DeviceHandle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, fs_proto);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: Failed to handle fs_proto\n");
    return open_root(*fs_proto, root);
}
