/*
 * Writes an RD job through the RD library, either straight out or into a file, and can send a
 * finished file to the machine as a named document. An output runs from open() to close(), or to
 * abandon() when it is given up, and m_bOpen records whether one is under way. An offline file is
 * written beside its target and takes the target's place only when close() succeeds, while a
 * temporary file is written under its own path. downloadJob() does not use that state: it checks
 * the machine, settles the document name and copies the bytes at m_sPath to the port.
 */
#include "orvex/rdctl/rd_job_exporter.h"

#include "orvex/res/string_ids.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/debug_output.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/narrow_path.h"
#include "platform/path_map.h"
#include "rdcam/rdcam.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Plain ASCII ranges, so the answer does not depend on the locale and a byte from 0x80 up never
// counts as a name byte.
bool isNameByte(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

} // namespace

CKRdlcJobExporter::CKRdlcJobExporter(const CString& jobName, const CString& path, bool useTempFile, bool direct)
    : CKFileCachedJobExporter(path, useTempFile), m_sJobName(jobName), m_bUseTemp(useTempFile), m_bDirect(direct)
{
}

// A temporary file goes with its exporter even after a good close(), so it has to be downloaded
// while the exporter still exists.
CKRdlcJobExporter::~CKRdlcJobExporter()
{
    if (m_bOpen)
        abandon();
    if (m_bUseTemp && m_bTempMade && !m_bDirect && PathFileExistsW(m_sPath))
        DeleteFileW(m_sPath);
}

bool CKRdlcJobExporter::open()
{
    m_sFailedCall.Empty();
    m_sFailure.Empty();
    if (m_bDirect) {
        if (RD_StrtWFile(nullptr) != RD_OK) {
            m_sFailedCall = L"RD_StrtWFile";
            return false;
        }
    } else {
        if (m_bUseTemp) {
            if (!makeTempFile(L"kelm"))
                return false;
            // Set only once the file has been made: after a failed makeTempFile the destructor
            // leaves whatever is at m_sPath alone.
            m_bTempMade = true;
        }
        if (m_sPath.IsEmpty())
            return false;
        std::wstring written = m_sPath.GetString();
        if (!m_bUseTemp) {
            // An offline file: the library writes a new file beside it,
            // which replaces it when the job is ended.
            m_pReplacing = std::make_unique<platform::ReplacingFile>();
            if (!m_pReplacing->open(platform::mapPath(m_sPath.GetString()))) {
                noteFailure(errno, m_sPath);
                m_pReplacing.reset();
                return false;
            }
            written = platform::fromUtf8(m_pReplacing->temporaryPath());
        }
        // The library takes the path in the narrow code page, which cannot
        // carry every name (a folder "ünï"): such a file, made already, is
        // passed by another name of it.
        const platform::NarrowFilePath narrow(written);
        if (!narrow.ok()) {
            noteFailure(errno, m_sPath);
            m_pReplacing.reset();
            return false;
        }
        if (RD_StrtWFile(narrow.c_str()) != RD_OK) {
            // errno is copied first, because the string assignment below may allocate and change
            // it.
            const int error = errno;
            m_sFailedCall = L"RD_StrtWFile";
            if (!m_bUseTemp)
                noteFailure(error, m_sPath);
            m_pReplacing.reset();
            return false;
        }
    }
    // Set before the reference point call: if that fails, open() returns false but the output
    // still counts as begun, and abandon() or the destructor cleans it up.
    m_bOpen = true;
    if (RD_wSetRefPointMode(0) != RD_OK) {
        m_sFailedCall = L"RD_wSetRefPointMode";
        return false;
    }
    return true;
}

bool CKRdlcJobExporter::close()
{
    if (!m_bOpen)
        return false;
    // Cleared before the end call, so that whatever its outcome a second close() returns false and
    // the destructor does not end the job again.
    m_bOpen = false;
    if (RD_wSetFileEnd() != RD_OK) {
        const int error = errno;
        m_sFailedCall = L"RD_wSetFileEnd";
        if (m_pReplacing) {
            // The library could not write the job whole: the earlier file
            // stays as it was.
            noteFailure(error, m_sPath);
            m_pReplacing.reset();
        }
        return false;
    }
    if (m_pReplacing) {
        // The target is replaced only here, after the library has ended the file. A failed commit
        // makes close() fail although the job itself was written.
        const bool replaced = m_pReplacing->commit();
        if (!replaced)
            noteFailure(errno, m_sPath);
        m_pReplacing.reset();
        return replaced;
    }
    return true;
}

// The first failure noted is kept; a later write error does not overwrite it. A direct job has no
// file to report on.
void CKRdlcJobExporter::noteWriteFailure(int error)
{
    if (!m_bDirect && getFailure().IsEmpty())
        noteFailure(error, m_sPath);
}

void CKRdlcJobExporter::abandon()
{
    if (m_bOpen && !m_bDirect)
        RD_wSetFileEnd(); // the library lets the file go; it is deleted below
    m_bOpen = false;
    // An offline job's new file goes and the file at the path stays as it
    // was; a temporary file of the program's own is deleted.
    m_pReplacing.reset();
    if (m_bUseTemp && !m_bDirect && !m_sPath.IsEmpty() && PathFileExistsW(m_sPath))
        DeleteFileW(m_sPath);
}

// Turns a job name into at most DOCUMENT_NAME_BYTES narrow bytes, with a dot for each ASCII byte
// that is no letter or digit: "job 1-a" becomes "job.1.a". Bytes from 0x80 up become dots too when
// special is set; otherwise they are kept and counted.
std::string CKRdlcJobExporter::documentName(const CString& jobName, bool special)
{
    unsigned char buffer[256] = {};
    const std::string narrow = platform::toNarrow(jobName.GetString());
    const size_t n = std::min(narrow.size(), sizeof buffer - 1);
    std::memcpy(buffer, narrow.data(), n);
    // The count includes the terminator: a name of 7 bytes gives 8, if the limit allows, and the
    // loop writes the zero at index 7. An empty name gives 1 and so an empty string.
    const int c = static_cast<int>(std::min<size_t>(n + 1, DOCUMENT_NAME_BYTES + 1));
    int high = 0;
    for (int i = 0; i < c; ++i) {
        if (i == c - 1) {
            buffer[i] = 0;
        } else if (!isNameByte(buffer[i])) {
            if (special || buffer[i] < 0x80)
                buffer[i] = '.';
            else
                ++high;
        }
    }
    // An odd count of high bytes leaves half a double-byte character.
    if (high % 2 != 0)
        buffer[DOCUMENT_NAME_BYTES - 1] = '.';
    return std::string(reinterpret_cast<const char*>(buffer));
}

// Every return of false leaves a text beginning with "Fail " in result. The checks of status,
// document count and name all come before the first byte is sent.
bool CKRdlcJobExporter::downloadJob(double from, double to, int blockSize, CString& result, CKSetting* settings,
                                    bool deleteFile)
{
    (void)from;
    (void)to;
    (void)blockSize;
    unsigned char status[RD_STATUS_BLOCK_SIZE] = {};
    if (RD_GetMachineStauts(status) != RD_OK) {
        result = L"Fail RD_GetMachineStauts";
        return false;
    }
    if ((status[0] | status[1] | status[2] | status[3]) != 0) {
        AfxMessageBox(L"Systems is running");
        result = L"Fail Systems is running";
        return false;
    }
    int count = 0;
    if (RD_GetTotalDocNum(&count) != RD_OK) {
        result = L"Fail RD_GetTotalDocNum";
        return false;
    }
    if (count >= MAX_DOCUMENTS) {
        AfxMessageBox(223u);
        result = L"Fail The number of files is full";
        return false;
    }
    // Without settings the stricter choice holds in both places: high bytes become dots, and
    // stored names are searched for a duplicate.
    const bool special = settings == nullptr || settings->m_iSpecialFileName != 0;
    const std::string name = documentName(m_sJobName, special);
    if (settings == nullptr || settings->m_iSameFileName == 0) {
        for (int i = 1; i <= count; ++i) {
            char stored[RD_TEXT_BUFFER] = {};
            if (RD_GetDocumentName(i, stored) != RD_OK) {
                result = L"Fail RD_GetDocumentName";
                return false;
            }
            if (name == stored) {
                if (AfxMessageBox(200u, MB_OKCANCEL) != IDOK) {
                    result = L"Fail Cancel overwrite";
                    return false;
                }
                if (RD_DeleteDocument(i) != RD_OK) {
                    result = L"Fail RD_DeleteDocument";
                    return false;
                }
                // The search must end here, since count and the numbering were read before the
                // deletion.
                break;
            }
        }
    }
    // From here result holds the document name, which the later messages are built around.
    result = platform::fromNarrow(name).c_str();
    const CString prefix = CString(L"Fail ") + m_sPath;
    std::FILE* file = std::fopen(platform::mapPath(m_sPath.GetString()).c_str(), "rb");
    if (file == nullptr) {
        result = prefix + result + L" Cfile open";
        return false;
    }
    // The null path starts output without a file, as in a direct open(); the document is begun
    // only if that succeeds.
    if (RD_StrtWFile(nullptr) != RD_OK || RD_StrtDownFile(name.c_str()) != RD_OK) {
        result = prefix + result + L" RD_StrtDownFile";
        std::fclose(file);
        return false;
    }
    unsigned char piece[DOWNLOAD_PIECE];
    for (;;) {
        const size_t got = std::fread(piece, 1, sizeof piece, file);
        if (got == 0)
            break;
        if (RD_WritePort(piece, static_cast<int>(got)) != RD_OK) {
            result = prefix + result + L" RD_WritePort";
            std::fclose(file);
            return false;
        }
    }
    // fread returns 0 at the end and on an error alike, so the stream is asked which it was,
    // before fclose makes it unusable.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        result = prefix + result + L" Cfile read";
        return false;
    }
    // Reached only when the whole file was sent and the stream closed. A failed deletion does not
    // fail the download, which still returns true.
    if (deleteFile && !DeleteFileW(m_sPath)) {
        OutputDebugStringW(L"Failed to delete tmp file.\n");
        result = prefix + result + L" delete tmp file.";
    }
    AfxMessageBox(IDS_SEND_SUCCESSFULLY, MB_ICONINFORMATION);
    result = CString(L"Success ") + result;
    return true;
}
