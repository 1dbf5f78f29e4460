/*
 * Sends a job or a stored file to an ARM controller and turns the outcome into message boxes and a
 * yes or no. Control runs in a fixed order over one connected sink: the axis records (download
 * only), then the create request, the stream and the controller's verdict, with these last three
 * repeated after a bad transfer. The exchange functions report failures by throwing CKException;
 * the entry points download and sendStoredFile catch it, show its text and close the connection. A
 * cancel takes the same path with an empty text, so it ends the transfer without a box.
 */
#include "orvex/armctl/arm_output_data.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/link_texts.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

#include <cstring>

namespace {

const char* const kConnectFailed = "Connections is failed,please check the communication setting is all right.";
const char* const kCreateFailed = "Fail to create file";
// transferFile compares the exchange's message with this text to recognise a damaged verdict, so
// it must match the wording CKArmCmdIO reports, letter for letter.
const char* const kCheckCodeError = "Check code error";

// Sends the float's bit pattern, not its rounded value: 1.0f is 0x3F800000 and goes out as 00 00
// 80 3F. The memcpy reads the bits without breaking the aliasing rules.
void putFloat(BYTE* at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    armPutU32(std::span<BYTE>(at, 4), 0, bits);
}

void putU32(BYTE* at, uint32_t value) { armPutU32(std::span<BYTE>(at, 4), 0, value); }

// Passes the job sink's progress on to its listener and notes whether the
// listener asked to cancel, so a stopped stream can tell a cancel from a
// failure.
class CancelWatch : public CKProgress {
public:
    explicit CancelWatch(CKProgress* inner) : m_pInner(inner) {}
    void setText(CString text) override
    {
        if (m_pInner != nullptr)
            m_pInner->setText(text);
    }
    int setPercent(int percent) override
    {
        // An answer of 1 is the request to cancel. It is remembered for good, even if later
        // answers differ, and still handed back so that the sink can stop. Without a listener the
        // answer is 0 and nothing can cancel.
        const int answer = m_pInner != nullptr ? m_pInner->setPercent(percent) : 0;
        if (answer == 1)
            m_bCancelled = true;
        return answer;
    }
    bool cancelled() const { return m_bCancelled; }

private:
    CKProgress* m_pInner;
    bool m_bCancelled = false;
};

// Paths may mix both separators, so the later one wins. With neither present both searches give
// -1, and the caller's -1 + 1 = 0 then takes the whole path as the name.
int lastSeparator(const CString& path)
{
    const int slash = path.ReverseFind(L'/');
    const int backslash = path.ReverseFind(L'\\');
    return slash > backslash ? slash : backslash;
}

} // namespace

// ------------------------------------------------------------ packets

void CKArmOutputData::buildAxisRecord(BYTE* r, const CKMotorSetting& motor)
{
    // The fields below do not cover the whole record: bytes 6 and 7, after the 16-bit Rp, and 32
    // to 35 at the end are sent as the zeros written here.
    std::memset(r, 0, AXIS_RECORD_SIZE);
    putU32(r + 0, motor.m_iMotorType == 1 ? 1u : 0u);
    armPutU16(std::span<BYTE>(r + 4, 2), 0, static_cast<uint16_t>(motor.m_uiRp & 0xFFFF));
    putFloat(r + 8, static_cast<float>(motor.m_dRl));
    putFloat(r + 12, static_cast<float>(motor.m_dShiftUnit));
    putU32(r + 16, static_cast<uint32_t>(motor.m_iHandShiftSpeed));
    putU32(r + 20, static_cast<uint32_t>(motor.m_iShiftAccel));
    // The work area is a whole number of mm already.
    putU32(r + 24, motor.m_uiWorkArea);
    putFloat(r + 28, static_cast<float>(motor.m_dOrig));
}

void CKArmOutputData::buildSystemParameters(BYTE* packet, const CKDevice* device)
{
    std::span<BYTE> p(packet, SYSTEM_PARAMETERS_SIZE);
    initArmShortPacket(p, ARM_LINK_AXIS_RECORDS.group, ARM_LINK_AXIS_RECORDS.length);
    armPutU16(p, 6, 1);
    // Stands in for a missing device or a missing axis, so the packet always carries two complete
    // records.
    const CKMotorSetting defaults;
    const CKMotorSetting* x = device != nullptr ? device->getMotor(CKDevice::AXIS_X) : nullptr;
    const CKMotorSetting* y = device != nullptr ? device->getMotor(CKDevice::AXIS_Y) : nullptr;
    buildAxisRecord(packet + 8, x != nullptr ? *x : defaults);
    // The second record starts at 8 + 36 = 44 and ends at byte 79, which leaves byte 80 of the 81
    // for the sum.
    buildAxisRecord(packet + 8 + AXIS_RECORD_SIZE, y != nullptr ? *y : defaults);
    fillChecksum(packet, SYSTEM_PARAMETERS_SIZE);
}

void CKArmOutputData::buildCreateFileRequest(BYTE* packet, const CString& name, uint32_t length)
{
    std::span<BYTE> p(packet, CREATE_FILE_SIZE);
    initArmShortPacket(p, ARM_LINK_CREATE_FILE.group, ARM_LINK_CREATE_FILE.length);
    // Character by character, so a double-byte character that does not fit
    // whole is left out rather than cut in half.
    int used = 0;
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t ch = name[i];
        char bytes[8];
        const int n = WideCharToMultiByte(CP_ACP, 0, &ch, 1, bytes, sizeof bytes, nullptr, nullptr);
        // Stops at the first character that does not fit instead of skipping it, so the stored
        // name is always a prefix of the given one. With 18 of the 19 bytes used, a two-byte
        // character would need 20 and ends the loop, and byte 27 stays 0 as the terminator.
        if (n <= 0 || used + n > NAME_BYTES)
            break;
        std::memcpy(packet + 8 + used, bytes, static_cast<size_t>(n));
        used += n;
    }
    armPutU32(p, 28, length);
    fillChecksum(packet, CREATE_FILE_SIZE);
}

// ------------------------------------------------------------ exchanges

int CKArmOutputData::sendSystemParameters(CKSocketIOJobExporter* sink, CKDevice* device)
{
    BYTE request[SYSTEM_PARAMETERS_SIZE];
    buildSystemParameters(request, device);
    BYTE reply[ARM_LINK_AXIS_RECORDS.replyLength];
    initArmShortPacket(reply, ARM_LINK_AXIS_RECORDS.replyGroup, ARM_LINK_AXIS_RECORDS.replyLength);
    CKArmCmdIO io(ArmShortReplyHandler{replySystemParameters}, static_cast<UINT>(sink->getTimeout()));
    if (!io.exchangeRetryShort(sink, request, reply, 1))
        throw CKException(io.getMessage());
    // A code other than CODE_PARAMETERS_OK is an answer, not a failure: it is returned for
    // transferWithRetries to put to the operator. Only an exchange that fails throws.
    return armS16(reply, ARM_OFFSET_SHORT_CODE);
}

// Has three outcomes: true when the file was created, false when the controller refused, which
// sendFilePasses may try again, and an exception for anything else, which ends the whole transfer.
bool CKArmOutputData::createFile(CKSocketIOJobExporter* sink, BYTE* packet)
{
    BYTE reply[ARM_LINK_CREATE_FILE.replyLength];
    initArmShortPacket(reply, ARM_LINK_CREATE_FILE.replyGroup, ARM_LINK_CREATE_FILE.replyLength);
    CKArmCmdIO io(ArmShortReplyHandler{replyCreateJobFile}, static_cast<UINT>(sink->getTimeout()));
    if (io.exchangeRetryShort(sink, std::span<BYTE>(packet, CREATE_FILE_SIZE), reply, 1))
        return true;
    // Only a reply that arrived whole says "refused"; the template's code
    // field is 0 otherwise.
    if (armS16(reply, ARM_OFFSET_SHORT_CODE) == CODE_CREATE_REFUSED)
        return false;
    throw CKException(io.getMessage());
}

// Asks for the verdict once more. The reply is accepted on transport grounds alone, so the
// returned code may be good or bad and the caller must judge it.
int CKArmOutputData::requestResend(CKSocketIOJobExporter* sink, uint16_t code)
{
    const CKArmShortCommand& c = ARM_LINK_RESEND_VERDICT;
    BYTE request[c.length];
    initArmShortPacket(request, c.group, c.length);
    armPutU16(request, ARM_OFFSET_SHORT_CODE, code);
    BYTE reply[c.replyLength];
    initArmShortPacket(reply, c.replyGroup, c.replyLength);
    CKArmCmdIO io(ArmShortReplyHandler{replyTransportOnly}, static_cast<UINT>(sink->getTimeout()));
    if (!io.exchangeRetryShort(sink, request, reply, 1))
        throw CKException(io.getMessage());
    return armS16(reply, ARM_OFFSET_SHORT_CODE);
}

CKArmOutputData::TransferEnd CKArmOutputData::transferFile(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* file,
                                                           int blockSize, int* code)
{
    CKProgress* listener = file->getProgress();
    CancelWatch watch(listener);
    // The watch lives in this stack frame, so the file must not keep pointing to it; the listener
    // is put back before the result is looked at.
    file->setProgress(&watch);
    const bool streamed = file->transferTo(0, 100, blockSize, sink, false);
    file->setProgress(listener);
    // transferTo gives only false for both cases, and the watch tells them apart: a cancel must
    // not be shown to the operator as a failed send.
    if (!streamed)
        return watch.cancelled() ? TransferEnd::CANCELLED : TransferEnd::STREAM_FAILED;

    BYTE end[ARM_LINK_VERDICT_LENGTH];
    initArmShortPacket(end, ARM_LINK_VERDICT_GROUP, ARM_LINK_VERDICT_LENGTH);
    CKArmCmdIO io(ArmShortReplyHandler{replyTransportOnly}, static_cast<UINT>(sink->getTimeout()));
    int verdict = 0;
    // A verdict that arrives whole is used as it is, and a damaged one is asked for again with the
    // code field it brought. Any other failure, such as no reply, leaves the outcome unknown and
    // throws.
    if (io.waitReply(sink, end))
        verdict = armS16(end, ARM_OFFSET_SHORT_CODE);
    else if (io.getMessage() == CString(kCheckCodeError))
        verdict = requestResend(sink, armU16(end, ARM_OFFSET_SHORT_CODE));
    else
        throw CKException(io.getMessage());
    if (code != nullptr)
        *code = verdict;
    // Only CODE_BAD_TRANSFER counts as a bad transfer. Any other verdict is reported as TAKEN, so
    // a caller that cares about the difference has to pass code and read it.
    return verdict == CODE_BAD_TRANSFER ? TransferEnd::BAD_TRANSFER : TransferEnd::TAKEN;
}

bool CKArmOutputData::transferJob(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job)
{
    // The temporary file is kept: a bad transfer sends it again, a failure
    // offers it as an offline file.
    switch (transferFile(sink, job, BLOCK_SIZE)) {
    case TransferEnd::TAKEN:
        return true;
    case TransferEnd::BAD_TRANSFER:
        return false;
    case TransferEnd::CANCELLED:
        // The empty text is what keeps download from showing a box for a cancel; the exception
        // still makes it treat the transfer as failed and offer the offline file.
        throw CKException("", CKException::TYPE_CANCELLED);
    case TransferEnd::STREAM_FAILED:
        break;
    }
    throw CKException(armLinkString(IDS_SEND_FILE_FAILED));
}

// A pass is one create request that is accepted, followed by one full stream. A bad transfer
// starts again from the create request, while a refusal repeats only that request, up to
// CREATE_TRIES times within the pass. Exceptions from either step leave both loops at once, so a
// lost link or a cancel is not retried.
void CKArmOutputData::sendFilePasses(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job, const CString& name,
                                     uint32_t length)
{
    for (int pass = 0; pass < PASSES; ++pass) {
        BYTE request[CREATE_FILE_SIZE];
        buildCreateFileRequest(request, name, length);
        bool created = false;
        for (int attempt = 0; attempt < CREATE_TRIES && !created; ++attempt)
            created = createFile(sink, request);
        if (!created)
            throw CKException(kCreateFailed);
        if (transferJob(sink, job))
            return;
    }
    // Five bad transfers: the controller never took the file.
    throw CKException(armLinkString(IDS_SEND_FILE_FAILED));
}

// False means only that the operator declined after a parameter mismatch. It is returned rather
// than thrown, so download neither shows an error nor offers the offline file. The question comes
// before the first create request, so declining leaves no file begun on the controller.
bool CKArmOutputData::transferWithRetries(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job, CKDevice* device,
                                          const CString& name, uint32_t length)
{
    if (sendSystemParameters(sink, device) != CODE_PARAMETERS_OK &&
        AfxMessageBox(armLinkString(IDS_PARAMETERS_MISMATCH), MB_OKCANCEL) != IDOK)
        return false;
    sendFilePasses(sink, job, name, length);
    return true;
}

// ------------------------------------------------------------ files

bool CKArmOutputData::readStoredFile(const CString& path, CString& name, uint32_t& length, std::vector<BYTE>& contents)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    try {
        const ULONGLONG size = file.GetLength();
        // The create request carries the length as an unsigned 32-bit number, so a file of 4 GB or
        // more is turned away before memory is taken for it. An empty file passes with length 0
        // and skips the read.
        if (size > 0xFFFFFFFFull)
            return false;
        contents.resize(static_cast<size_t>(size));
        if (size != 0 && file.Read(contents.data(), static_cast<UINT>(size)) != size)
            return false;
        file.Close();
    } catch (CFileException* e) {
        // CFile throws its exceptions by pointer, and the catcher has to release them with Delete.
        e->Delete();
        return false;
    }
    // These outputs are set only once everything has been read. After a false return contents may
    // already have been resized, so the caller must not use it.
    name = path.Mid(lastSeparator(path) + 1);
    length = static_cast<uint32_t>(contents.size());
    return true;
}

bool CKArmOutputData::saveOfflineFile(CKFileCachedJobExporter* job)
{
    CFileDialog dialog(FALSE, L".VRU", L"File", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"File (*.VRU)|*.VRU|All Files (*.*)|*.*||");
    if (dialog.DoModal() != IDOK)
        return false;
    // The copy may take the temporary file away with it, so the job should not be streamed again
    // after a successful save.
    if (!job->copyTo(dialog.GetPathName())) {
        // "Fail to save", with the file and why when the copy said so.
        const CString failure = job->getFailure();
        AfxMessageBox(failure.IsEmpty() ? L"Fail to save" : (L"Fail to save: " + failure).GetString(), MB_OK);
        return false;
    }
    return true;
}

void CKArmOutputData::offerOfflineFile(CKFileCachedJobExporter* job)
{
    if (AfxMessageBox(armLinkString(IDS_SAVE_OFFLINE), MB_OKCANCEL) == IDOK)
        saveOfflineFile(job);
}

// ------------------------------------------------------------ entry points

bool CKArmOutputData::download(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* job, CKDevice* device,
                               const CString& name, uint32_t length)
{
    // Two flags because there are three endings: taken, failed, and declined by the operator,
    // where both stay false. Only failed leads to the offline offer.
    bool taken = false;
    bool failed = false;
    if (!sink->connectWithWait()) {
        AfxMessageBox(CString(kConnectFailed), MB_OK);
        failed = true;
    } else {
        try {
            taken = transferWithRetries(sink, job, device, name, length);
        } catch (const CKException& e) {
            // A cancel has no text and shows nothing.
            if (!e.getMessage().IsEmpty())
                AfxMessageBox(e.getMessage(), MB_OK);
            failed = true;
        }
    }
    // The controller is let go before the operator is asked.
    sink->closeConnection();
    // Has to come before the temporary file is removed below, since that file is what gets saved.
    if (failed)
        offerOfflineFile(job);
    // Sent, declined, saved or not: the temporary file goes (a saved copy
    // has already taken it away).
    if (job->usesTempFile())
        job->removeTempFile();
    return taken;
}

// Differs from download in sending no axis records and in making no offline offer, as the file is
// already on disk. The name and length come from path but the bytes are streamed from stored, so
// both must stand for the same file.
bool CKArmOutputData::sendStoredFile(CKSocketIOJobExporter* sink, CKFileCachedJobExporter* stored, CKDevice*,
                                     const CString& path)
{
    std::vector<BYTE> contents;
    CString name;
    uint32_t length = 0;
    bool taken = false;
    try {
        if (!readStoredFile(path, name, length, contents))
            throw CKException("fail to get file");
        // Its copy only told the name and the length.
        std::vector<BYTE>().swap(contents);
        if (!sink->connectWithWait())
            throw CKException(kConnectFailed);
        sendFilePasses(sink, stored, name, length);
        taken = true;
    } catch (const CKException& e) {
        if (!e.getMessage().IsEmpty())
            AfxMessageBox(e.getMessage(), MB_OK);
    }
    // Reached on every ending handled above, including a file that could not be read, where no
    // connection was attempted.
    sink->closeConnection();
    return taken;
}
