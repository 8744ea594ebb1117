#include "stub/support/command_line.h"

#include "lib/address.h"
#include "stub/services/measurement.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"
#include "stub/support/format.h"
#include "stub/support/text.h"
#include "stub/support/unicode.h"

namespace {

/// The length of the command line in UTF-8, counted as the formatter will count it.
uint32_t command_line_length(std::span<const char16_t> units) {
    uint32_t length = 0;
    uint32_t safe_length = 0;
    bool quoted = false;
    for (auto next = units.begin(); next != units.end() && *next != 0 && *next != '\n';) {
        char32_t character = *next++;
        if (is_high_surrogate(character)) {
            if (next == units.end())
                break;
            if (is_low_surrogate(*next))
                character = join_surrogates(character, *next++);
        }
        if (character == '"')
            quoted = !quoted;
        if (!quoted && utf8_length(character) == 1 &&
            has_class(static_cast<char>(character), CHAR_CLASS_SPACE))
            safe_length = length;

        length += utf8_length(character);
        if (length > COMMAND_LINE_MAX_LENGTH) {
            print_console_message(
                AS_ERROR "ERROR: Command line is too long: truncated to %d bytes\n", safe_length);
            return safe_length;
        }
    }
    return length;
}

} // namespace

char* build_command_line_from_load_options(const EFI_LOADED_IMAGE_PROTOCOL& image,
                                           int32_t& out_size) {
    const char16_t* options = image.LoadOptions;
    if (options != nullptr && image.LoadOptionsSize != 0)
        tpm_measure_buffer(address_of(options), image.LoadOptionsSize, MEASUREMENT_LOAD_OPTIONS);

    const uint32_t length = command_line_length(load_option_units(options, image.LoadOptionsSize));
    char* line;
    if (allocate_pool(EfiLoaderData, length + 1, line) != EFI_SUCCESS)
        return nullptr;
    format_string(line, length + 1, "%.*ls", length, options);
    out_size = static_cast<int32_t>(length + 1);
    return line;
}

void adjust_load_options_noop(const char16_t*&, uint32_t&) {}
