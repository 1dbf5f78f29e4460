// CKOpUsp: a system-parameter file (".USP") as a byte sink. The file is a
// plain sequence of request packets exactly as the controller link frames
// them (marker, group, length, sub-command, payload, sum), written by the
// settings pages' "Output" instead of the controller and searched by their
// "Readin". It is a job sink, so the link's packet writer appends to it as
// it writes into a socket, and an open packet file for that writer. A file
// created for writing is written whole or not at all: beside its path,
// replacing an earlier file when it is closed.
#pragma once

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/jobs/job_exporter.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <memory>
#include <span>

class CFile;

class CKOpUsp : public CKJobExporter, public IKPacketFile {
public:
    // The smallest record: an 8-byte head and the sum.
    static constexpr int MIN_RECORD = 9;

    CKOpUsp();
    // A file created for writing and not closed is abandoned.
    ~CKOpUsp() override;

    // Closes the file; one created for writing then replaces an earlier
    // file whole. A write that failed or a file that cannot be completed is
    // told (the file named) and answers false; the earlier file stays.
    bool close() override;
    // Drops what was written; an earlier file stays as it was.
    void abandon() override;
    uint64_t getLength() override;
    bool seek(int offset, int origin) override;
    bool seekToEnd() override;
    bool write(const void* bytes, int length) override;

    // The Open dialog ("*.USP", the file must exist); true with the file open
    // for reading, false on Cancel or a file error (nothing left open).
    bool openForRead();
    // The Save dialog ("*.USP"); true with the chosen file started (an
    // existing one is replaced at close), false on Cancel or a file error
    // (told, the file named).
    bool create();
    // The same without a dialog (tools and tests).
    bool openPathForRead(const CString& path);
    bool createPath(const CString& path);
    // How many files created for writing this process could not write (each
    // told in a box): a tool that drives the pages fails when any was lost.
    static int filesNotWritten();

    // Copies the first record of that group and sub-command, whole, into
    // `buffer`. False when there is none, when a record's length field is
    // below 9 or runs past the end of the file (the search cannot go on),
    // and when the first match is not exactly `buffer.size()` bytes long (a
    // foreign or damaged record: nothing is copied).
    bool findRecord(std::span<BYTE> buffer, uint16_t group, uint16_t sub);

    bool isFileOpen() const override;
    // Appends through writeAndCount, so the byte count grows by the record.
    bool appendPacket(const BYTE* packet, int length) override;

    CString getPath() const { return m_sPath; }

private:
    bool openPath(const CString& path, bool forWrite);
    // Tells that the file could not be written, and why.
    void tellNotWritten(LONG osError) const;

    std::unique_ptr<CFile> m_pFile;
    bool m_bWriting = false;
    CString m_sPath;
    uint64_t m_uPosition = 0;
};
