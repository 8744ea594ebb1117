#pragma once

/// Takes the items behind "video=efifb:" into `display_option`: "mode=" and a number, a resolution
/// such as 1024x768, 1024x768-bgr or 1024x768-16, "auto" or "list". The last that it knows holds.
void parse_display_option(const char* text);
