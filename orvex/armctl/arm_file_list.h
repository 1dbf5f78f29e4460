// The controller's list of stored files: the list request (group 11,
// sub-command 1), its 25-byte reply with the number of files at offset 20,
// then that many 72-byte records as raw bytes.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <vector>

class CKArmCmdIO;
class CKSocketIOJobExporter;

inline constexpr int ARM_FILE_RECORD_SIZE = 72;
// The controller stores at most this many files (the delete request has one
// flag byte for each); a list announcing more is refused.
inline constexpr int ARM_MAX_FILES = 99;

struct CKArmFileRecord {
    BYTE bytes[ARM_FILE_RECORD_SIZE] = {};

    // The name: the zero-terminated text of the first 20 bytes (narrow code page).
    CString getName() const;
    uint32_t getIndex() const;
    int32_t getSize() const;
};

// Sends the list request with one try and receives the records in the order
// the controller sends them. False with the engine's message on failure
// ("Get file failed" also for a count above ARM_MAX_FILES).
bool readArmFileList(CKArmCmdIO& io, CKSocketIOJobExporter* sink, std::vector<CKArmFileRecord>& records);
