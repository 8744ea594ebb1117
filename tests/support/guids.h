// GUIDs as their owners publish them, written apart from the stub's own definitions.
#pragma once

namespace guid {

// Texts that name configuration tables, variables and protocols, so that a test can look for each
// by its published value. They are plain text in the usual notation, while memory holds sixteen
// bytes with the first three fields low byte first: 8be4df61 is stored as 61 df e4 8b. Code that
// compares with memory therefore converts them first, as kernel_view does with guid_bytes(). A
// wrong digit here shows up as a table that cannot be found.
inline constexpr char MEMORY_MAP[] = "800f683f-d08b-423a-a293-965c3c6fe2b4";
inline constexpr char RESERVED_REGIONS[] = "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2";
inline constexpr char PROCESSOR_MODE[] = "ef79e4aa-3c3d-4989-b902-07a943e550d2";
inline constexpr char SCREEN[] = "e03fc20a-85dc-406e-b90e-4ab502371d95";
inline constexpr char INITRD[] = "5568e427-68fc-4f3d-ac74-ca555231cc68";
inline constexpr char TCG_LOG[] = "b7799cb0-eca2-4943-9667-1fae07b747fa";
inline constexpr char ENTROPY[] = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b";

inline constexpr char DEVICE_TREE[] = "b1b621d5-f19c-41a5-830b-d9152c69aae0";
inline constexpr char RT_PROPERTIES[] = "eb66918a-7eef-402a-842e-931d21c38ae9";
inline constexpr char FINAL_EVENTS[] = "1e2ed096-30e2-4254-bd89-863bbef82325";
// The vendor under which UEFI keeps its own boot variables, such as BootNext.
inline constexpr char GLOBAL_VARIABLE[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
inline constexpr char MOK_VARIABLE[] = "605dab50-e046-4300-abb6-3dd810dd8b23";

inline constexpr char LOADED_IMAGE[] = "5b1b31a1-9562-11d2-8e3f-00a0c969723b";
inline constexpr char PATH_FROM_TEXT[] = "05c99a21-c70f-4ad2-8a5f-35df3343f51e";
inline constexpr char FILE_SYSTEM[] = "964e5b22-6459-11d2-8e39-00a0c969723b";
// No protocol: it names the kind of information asked of an open file.
inline constexpr char FILE_INFO[] = "09576e92-6d3f-11d2-8e39-00a0c969723b";
inline constexpr char LOAD_FILE2[] = "4006c0c1-fcb3-403e-996d-4a6c8724e06d";
inline constexpr char GRAPHICS_OUTPUT[] = "9042a9de-23dc-4a38-96fb-7aded080516a";
inline constexpr char CONSOLE_OUT[] = "d3b36f2c-d551-11d4-9a46-0090273fc14d";
inline constexpr char PCI_IO[] = "4cf5b200-68b8-4ca5-9eec-b23e3f50029a";
inline constexpr char TCG2[] = "607f766c-7455-42be-930b-e4d76db2720f";
inline constexpr char RNG[] = "3152bca5-eade-433d-862e-c01cdc291f44";
inline constexpr char RNG_RAW[] = "e43176d7-b6e8-4827-b784-7ffdc4b68561";
inline constexpr char MEMORY_ATTRIBUTE[] = "f4560cf6-40ec-4b4a-a192-bf1d57d0b189";

} // namespace guid
