// The TPM protocol and its event logs. Events follow each other at any alignment.
#pragma once

#include "include/efi/base.h"

inline constexpr uint32_t EV_NO_ACTION = 3;
inline constexpr uint32_t EV_EVENT_TAG = 6;

/// An event of a TCG 1.2 log, and the first of a TCG2 log. Its data follows.
struct [[gnu::packed]] TCG_PCR_EVENT {
    uint32_t PCRIndex;
    uint32_t EventType;
    uint8_t Digest[20];
    uint32_t EventSize;
};

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
    uint16_t algorithmId;
    uint16_t digestSize;
};

/// The data of a TCG2 log's first event.
struct [[gnu::packed]] TCG_EfiSpecIDEventStruct {
    char signature[16];
    uint8_t unused[8];
    uint32_t numberOfAlgorithms;
    TCG_EfiSpecIdEventAlgorithmSize digestSizes[];
};

/// Each digest is a 16-bit algorithm ID and its bytes. A 32-bit EventSize and the data follow them.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
    uint32_t PCRIndex;
    uint32_t EventType;
    uint32_t DigestCount;
    uint8_t Digests[];
};

/// Its data follows.
struct [[gnu::packed]] TCG_PCClientTaggedEvent {
    uint32_t taggedEventID;
    uint32_t taggedEventDataSize;
};

inline constexpr uint16_t EFI_TCG2_EVENT_HEADER_VERSION = 1;

struct [[gnu::packed]] EFI_TCG2_EVENT_HEADER {
    uint32_t HeaderSize;
    uint16_t HeaderVersion;
    uint32_t PCRIndex;
    uint32_t EventType;
};

/// Its data follows.
struct [[gnu::packed]] EFI_TCG2_EVENT {
    uint32_t Size;
    EFI_TCG2_EVENT_HEADER Header;
};

inline constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID =
    make_guid(0x1e2ed096, 0x30e2, 0x4254, 0xbd89, 0x863bbef82325);

struct EFI_TCG2_FINAL_EVENTS_TABLE {
    uint64_t Version;
    uint64_t NumberOfEvents;
    uint8_t Events[];
};

inline constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID =
    make_guid(0x607f766c, 0x7455, 0x42be, 0x930b, 0xe4d76db2720f);
inline constexpr uint8_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
inline constexpr uint8_t EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

struct EFI_TCG2_PROTOCOL {
    void* unused;
    EFI_STATUS (*GetEventLog)(EFI_TCG2_PROTOCOL*, uint32_t Format, EFI_PHYSICAL_ADDRESS* Location,
                              EFI_PHYSICAL_ADDRESS* LastEntry, BOOLEAN* Truncated);
    EFI_STATUS (*HashLogExtendEvent)(EFI_TCG2_PROTOCOL*, uint64_t Flags,
                                     EFI_PHYSICAL_ADDRESS DataToHash, uint64_t DataToHashLen,
                                     EFI_TCG2_EVENT* Event);
};
