#include "stub/services/files.h"

#include <span>
#include <string.h>

#include "lib/address.h"
#include "stub/services/volumes.h"
#include "stub/support/command_line.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"
#include "stub/support/pages.h"

namespace {

/// The files so far, in the pages that cover `size`.
struct file_buffer {
    uint32_t address;
    uint32_t size;
    uint32_t soft_limit;
    uint32_t hard_limit;
};

/// Steps behind the next `key`, also inside a word. A key with nothing behind it does not count.
bool skip_past_key(std::span<const char16_t>& options, std::u16string_view key) {
    for (; options.size() > key.size(); options = options.subspan(1)) {
        if (memcmp(options.data(), key.data(), key.size() * sizeof(char16_t)) == 0) {
            options = options.subspan(key.size());
            return true;
        }
    }
    return false;
}

void take_name(std::span<const char16_t>& options, file_name& name) {
    uint32_t length = 0;
    while (!options.empty() && length < FILE_NAME_CAPACITY - 1) {
        const char16_t unit = options.front();
        options = options.subspan(1);
        if (unit == ' ' || unit == '\n' || unit == 0)
            break;
        if (length != 0 || (unit != '\\' && unit != '/'))
            name[length++] = unit;
    }
    name[length] = 0;
}

EFI_STATUS allocate_within_limits(const file_buffer& buffer, uint32_t size, uint32_t& address) {
    if (buffer.soft_limit < buffer.hard_limit) {
        const EFI_STATUS status = alloc_pages_below(size, address, buffer.soft_limit);
        if (status != EFI_OUT_OF_RESOURCES)
            return status;
    }
    return alloc_pages_below(size, address, buffer.hard_limit);
}

EFI_STATUS grow(file_buffer& buffer, uint64_t extra) {
    if (extra > UINT32_MAX - buffer.size)
        return EFI_OUT_OF_RESOURCES;
    const uint32_t size = buffer.size + static_cast<uint32_t>(extra);
    if (pages_covering(size) > pages_covering(buffer.size)) {
        uint32_t address;
        const EFI_STATUS status = allocate_within_limits(buffer, size, address);
        if (status != EFI_SUCCESS)
            return status;
        if (buffer.size != 0)
            memcpy(pointer_to(address), pointer_to(buffer.address), buffer.size);
        release_pages(buffer.size, buffer.address);
        buffer.address = address;
    }
    buffer.size = size;
    return EFI_SUCCESS;
}

/// Fills the buffer from `position` to its end.
EFI_STATUS read_rest(EFI_FILE_PROTOCOL& file, const EFI_FILE_INFO& info, const file_buffer& buffer,
                     uint32_t position) {
    while (position < buffer.size) {
        // A directory would give its entries, and EDK II faults when it puts one at an odd place.
        if (info.Attribute & EFI_FILE_DIRECTORY)
            return EFI_LOAD_ERROR;
        UINTN count = buffer.size - position;
        const EFI_STATUS status = file.Read(&file, &count, pointer_to(buffer.address + position));
        if (status != EFI_SUCCESS)
            return status;
        if (count == 0)
            return EFI_LOAD_ERROR;
        position += count;
    }
    return EFI_SUCCESS;
}

EFI_STATUS append_contents(EFI_FILE_PROTOCOL& file, file_buffer& buffer) {
    struct {
        EFI_FILE_INFO info;
        file_name name;
    } record;
    UINTN record_size = sizeof(record);
    EFI_STATUS status = file.GetInfo(&file, &EFI_FILE_INFO_ID, &record_size, &record);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: Failed to get file info\n");

    const uint32_t start = buffer.size;
    status = grow(buffer, record.info.FileSize);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: Failed to allocate memory for files\n");
    status = read_rest(file, record.info, buffer, start);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: Failed to read file\n");
    return EFI_SUCCESS;
}

EFI_STATUS append_file(EFI_FILE_PROTOCOL& root, char16_t* name, file_buffer& buffer) {
    for (char16_t* unit = name; *unit != 0; unit++) {
        if (*unit == '/')
            *unit = '\\';
    }
    EFI_FILE_PROTOCOL* file;
    EFI_STATUS status = root.Open(&root, &file, name, EFI_FILE_MODE_READ, 0);
    if (status != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Failed to open file: %ls\n", name);
        return status;
    }
    status = append_contents(*file, buffer);
    file->Close(file);
    return status;
}

EFI_STATUS append_named_files(const EFI_LOADED_IMAGE_PROTOCOL& image, std::u16string_view key,
                              file_buffer& buffer) {
    const char16_t* text = image.LoadOptions;
    uint32_t text_size = image.LoadOptionsSize;
    adjust_load_options_noop(text, text_size);
    std::span<const char16_t> options = load_option_units(text, text_size);

    EFI_STATUS status = EFI_SUCCESS;
    while (status == EFI_SUCCESS && skip_past_key(options, key)) {
        file_name name;
        take_name(options, name);
        EFI_FILE_PROTOCOL* root;
        status = open_volume_of(name, image, root);
        if (status == EFI_SUCCESS) {
            status = append_file(*root, name, buffer);
            root->Close(root);
        }
    }
    return status;
}

} // namespace

EFI_STATUS load_files_named_in_options(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                       std::u16string_view key, uint32_t soft_limit,
                                       uint32_t hard_limit, uint32_t* out_address,
                                       uint32_t* out_size) {
    if (out_address == nullptr || out_size == nullptr)
        return EFI_INVALID_PARAMETER;
    file_buffer buffer = {0, 0, soft_limit, hard_limit};
    const EFI_STATUS status = append_named_files(image, key, buffer);
    if (status != EFI_SUCCESS) {
        release_pages(buffer.size, buffer.address);
        return status;
    }
    *out_address = buffer.address;
    *out_size = buffer.size;
    return buffer.size != 0 ? EFI_SUCCESS : EFI_NOT_READY;
}
