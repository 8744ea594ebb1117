#include "stub/support/options.h"

#include <string.h>

#include "include/option_state.h"
#include "stub/services/display_options.h"
#include "stub/support/command_line.h"
#include "stub/support/firmware.h"
#include "stub/support/text.h"

int32_t console_level = CONSOLE_LEVEL_NORMAL;
bool noinitrd_flag;
bool novamap_flag;
bool disable_early_pci_dma_flag;
bool efi_option_reset_flag;

namespace {

void apply_efi_items(const char* items) {
    efi_option_reset_flag = false;
    if (option_list_contains(items, "novamap"))
        novamap_flag = true;
    if (option_list_contains(items, "disable_early_pci_dma"))
        disable_early_pci_dma_flag = true;
    if (option_list_contains(items, "no_disable_early_pci_dma"))
        disable_early_pci_dma_flag = false;
    if (option_list_contains(items, "debug"))
        console_level = CONSOLE_LEVEL_ALL;
}

void apply_arguments(char* cursor) {
    while (*cursor != '\0') {
        const char* param;
        const char* value;
        cursor = cut_one_argument(cursor, param, value);
        if (value == nullptr && strcmp(param, "--") == 0)
            return;
        if (strcmp(param, "quiet") == 0)
            console_level = CONSOLE_LEVEL_ERRORS_ONLY;
        else if (strcmp(param, "noinitrd") == 0)
            noinitrd_flag = true;
        else if (value != nullptr && strcmp(param, "efi") == 0)
            apply_efi_items(value);
        else if (value != nullptr && strcmp(param, "video") == 0 && skip_prefix(value, "efifb:"))
            parse_display_option(value);
    }
}

} // namespace

EFI_STATUS apply_command_line_options(const char* line) {
    if (line == nullptr)
        return EFI_SUCCESS;
    const uint32_t length = strnlen(line, COMMAND_LINE_MAX_LENGTH);
    char* copy;
    const EFI_STATUS status = allocate_pool(EfiLoaderData, length + 1, copy);
    if (status != EFI_SUCCESS)
        return status;
    memcpy(copy, line, length);
    copy[length] = '\0';
    apply_arguments(skip_whitespace(copy));
    free_pool(copy);
    return EFI_SUCCESS;
}

char* cut_one_argument(char* text, const char*& param, const char*& value) {
    bool opened_by_quote = *text == '"';
    char* const start = text + opened_by_quote;
    char* split = nullptr;
    char* end = start;
    for (bool quoted = opened_by_quote;
         *end != '\0' && (quoted || !has_class(*end, CHAR_CLASS_SPACE)); end++) {
        if (*end == '=' && split == nullptr)
            split = end;
        if (*end == '"')
            quoted = !quoted;
    }

    param = start;
    value = nullptr;
    if (split != nullptr) {
        *split = '\0';
        value = split + 1;
        if (*value == '"') {
            value++;
            opened_by_quote = true;
        }
    }
    if (opened_by_quote && end != start && end[-1] == '"')
        end[-1] = '\0';
    if (*end != '\0')
        *end++ = '\0';
    return skip_whitespace(end);
}

bool option_list_contains(const char* list, const char* item) {
    for (; *list != '\0'; list = next_item(list)) {
        if (item_equals(list, item))
            return true;
    }
    return false;
}

[[gnu::used]] bool inverted_flag_getter() {
    return !efi_option_reset_flag;
}
