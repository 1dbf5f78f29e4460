// CKArmOutputData: carries a compiled job into an ARM controller's file
// store. The download connects, sends the machine's X and Y axis records
// (the controller refuses a job made for other axes), creates the file,
// streams the job's bytes in blocks and waits for the controller's verdict
// (group 4), sending the whole file again while the controller reports a bad
// transfer (up to five passes). When it fails the operator is offered to keep
// the job as an offline file. A job file stored on disk is sent the same way,
// without the axis records.
//
// The temporary job file of a download lives until the download ends: it is
// what a failed download offers to save, and no path leaves it behind.
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/res/string_ids.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <vector>

class CKDevice;
class CKFileCachedJobExporter;
class CKMotorSetting;
class CKSocketIOJobExporter;

class CKArmOutputData {
public:
    static constexpr int SYSTEM_PARAMETERS_SIZE = ARM_LINK_AXIS_RECORDS.length;
    static constexpr int AXIS_RECORD_SIZE = 36;
    static constexpr int CREATE_FILE_SIZE = ARM_LINK_CREATE_FILE.length;
    static constexpr int END_OF_TRANSFER_SIZE = ARM_LINK_VERDICT_LENGTH;
    static constexpr int NAME_FIELD_SIZE = 20;
    static constexpr int NAME_BYTES = 19; // the field's last byte stays 0
    static constexpr int BLOCK_SIZE = 409600;
    static constexpr int PASSES = 5;
    static constexpr int CREATE_TRIES = 4;
    static constexpr int16_t CODE_PARAMETERS_OK = 120;
    static constexpr int16_t CODE_CREATE_REFUSED = -1047;
    static constexpr int16_t CODE_BAD_TRANSFER = 1;

    CKArmOutputData() = default;
    CKArmOutputData(const CKArmOutputData&) = delete;
    CKArmOutputData& operator=(const CKArmOutputData&) = delete;
    virtual ~CKArmOutputData() = default;

    // The whole download of the closed job sink (a temporary file) under
    // `name`, `length` bytes, with its messages and the offline fallback.
    // True only when the controller took the file. The socket sink is the
    // caller's (made from the device's network setting); it is connected
    // here and closed before the call returns. The temporary file is gone
    // when the call returns (sent, saved as an offline file, or dropped).
    bool download(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job, CKDevice* device, const CString& name,
                  uint32_t length);
    // Sends the job file at `path` (its name without the folder, its
    // length) streamed from `stored`, a sink on that same file. Failures are
    // shown in a message box; true when the controller took the file.
    bool sendStoredFile(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* stored, CKDevice* device,
                        const CString& path);

    // The steps, open to tests.
    // The 36-byte record of one axis.
    static void buildAxisRecord(BYTE* record, const CKMotorSetting& motor);
    // The 81-byte group 7 request: the X axis record, then the Y axis
    // record (a device without a motor record of an axis sends the defaults).
    static void buildSystemParameters(BYTE* packet, const CKDevice* device);
    // Sends the axis records; the reply code (120, or -1015 when the
    // controller's axes differ). A link failure throws CKException.
    int sendSystemParameters(CKSocketIOJobExporter* sink, CKDevice* device);
    // The 33-byte group 1 request: the name in the narrow code page, cut to
    // at most 19 bytes at a character boundary and zero-padded, and the length.
    static void buildCreateFileRequest(BYTE* packet, const CString& name, uint32_t length);
    // One create exchange: true when created, false when refused with
    // -1047; any other failure throws CKException with the link's message.
    bool createFile(CKSocketIOJobExporter* sink, BYTE* packet);
    // How a file's transfer ended (see transferFile).
    enum class TransferEnd { TAKEN, BAD_TRANSFER, STREAM_FAILED, CANCELLED };
    // The one transfer of a file into the controller, a job's or firmware's,
    // after its create: streams `file` from its start in blocks of
    // `blockSize` bytes and waits for the controller's verdict; a damaged
    // verdict is asked for again once (requestResend). The verdict's code
    // goes to `code` when one came. A stream that failed, or that the file's
    // progress listener cancelled, ends without a verdict; a lost verdict
    // throws CKException with the link's message.
    static TransferEnd transferFile(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* file, int blockSize,
                                    int* code = nullptr);
    // Streams the job and waits for the verdict: true when the controller
    // took the file, false when it reports a bad transfer. A failed or
    // cancelled stream and a lost verdict throw CKException (a cancel with
    // an empty text and the cancel type). A damaged verdict is asked for
    // again once (requestResend).
    bool transferJob(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job);
    // Group 3 carrying the damaged verdict's code field as received; the
    // fresh verdict's code. A link failure throws CKException.
    static int requestResend(CKSocketIOJobExporter* sink, uint16_t code);
    // The axis records (asking string 63547 when the controller's differ),
    // then up to five passes of create and stream. True when the file was
    // taken, false when the operator declined on 63547; failures, five bad
    // transfers among them (string 63529), throw CKException.
    bool transferWithRetries(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job, CKDevice* device,
                             const CString& name, uint32_t length);
    // The whole file into memory, its name without the folder and its length.
    static bool readStoredFile(const CString& path, CString& name, uint32_t& length, std::vector<BYTE>& contents);
    // The save dialog for an offline job file; OK copies the temporary file
    // there (and deletes it). False when cancelled or the copy failed ("Fail
    // to save" shown).
    bool saveOfflineFile(CKFileCachedJobExporter* job);

private:
    // Create (up to four tries on -1047) and stream, up to five passes.
    void sendFilePasses(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job, const CString& name,
                        uint32_t length);
    // Asks 63662 and saves the offline file on OK.
    void offerOfflineFile(CKFileCachedJobExporter* job);
};
