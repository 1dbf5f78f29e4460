// CKRdlcJobExporter: the sink of RD jobs. It writes no bytes itself: it
// opens and closes the RD library's job writing (into a file, or straight
// into the connected controller) and carries the file's path and the job's
// name to the download, which sends the finished file into the controller
// as a stored document under a name of at most eight bytes.
#pragma once

#include "orvex/jobs/file_job_exporter.h"
#include "platform/cstring.h"

#include <memory>
#include <string>

namespace platform {
class ReplacingFile;
}

class CKSetting;

class CKRdlcJobExporter : public CKFileCachedJobExporter {
public:
    // Bytes of a document name in the controller.
    static constexpr int DOCUMENT_NAME_BYTES = 8;
    // Documents the controller holds at most before a download is refused.
    static constexpr int MAX_DOCUMENTS = 99;
    // Pieces of a download.
    static constexpr int DOWNLOAD_PIECE = 1024;

    // A direct exporter writes into the connected controller and has no
    // file; with a temporary file, open makes one and takes its name. An
    // offline job file (neither) is written whole or not at all: the
    // library writes a new file beside the path, which replaces an earlier
    // file only when the job is ended.
    CKRdlcJobExporter(const CString& jobName, const CString& path, bool useTempFile, bool direct);
    // Deletes a temporary file that is still there.
    ~CKRdlcJobExporter() override;

    // Starts the library's job writing (RD_StrtWFile, then
    // RD_wSetRefPointMode(0)). A path the GBK code page cannot carry is
    // refused rather than written under a changed name, and so is a
    // read-only offline file.
    bool open() override;
    // Ends the job (RD_wSetFileEnd) once; true when it was ended and an
    // offline file replaced. Nothing is called when the job is not open.
    bool close() override;
    // Leaves a failed job unfinished: a file is closed by the library and
    // deleted (an earlier offline file at the path stays as it was); a
    // direct job is not ended, so the controller never runs it.
    void abandon() override;

    // Sends the job file into the controller as a stored document (the
    // connection must be open). The progress window and block size are
    // accepted for the callers but the transfer goes in 1024-byte pieces.
    // `result` gets the text for the communication log. Messages and
    // questions go through the message box.
    bool downloadJob(double from, double to, int blockSize, CString& result, CKSetting* settings, bool deleteFile);

    // The controller's name for a job: GBK bytes of the name, at most eight,
    // with bytes other than 0-9, a-z, A-Z turned into '.' (bytes of 0x80 and
    // above kept unless `special` is set), and a lone half of a double-byte
    // character at the end turned into '.'.
    static std::string documentName(const CString& jobName, bool special);

    const CString& getJobName() const { return m_sJobName; }
    void setJobName(const CString& name) { m_sJobName = name; }
    bool isDirect() const { return m_bDirect; }
    bool isOpen() const { return m_bOpen; }
    // The failing library call of the last open or close, empty when none.
    const CString& getFailedCall() const { return m_sFailedCall; }
    // A library call found that it could not write the job's file (errno
    // `error` says why): the failure names the file and the cause.
    void noteWriteFailure(int error);

private:
    CString m_sJobName;
    bool m_bUseTemp;
    bool m_bDirect;
    bool m_bOpen = false;
    bool m_bTempMade = false;
    CString m_sFailedCall;
    // The offline file's new file while the job is written.
    std::unique_ptr<platform::ReplacingFile> m_pReplacing;
};
