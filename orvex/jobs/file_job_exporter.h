// Byte sinks on files: CKFileJobExporter writes a job into a file, whole or
// not at all (beside it, replacing an earlier file when it closes);
// CKFileCachedJobExporter writes it into a temporary file of the program's
// "Tmp" folder, which is afterwards copied to an offline job file (again
// whole or not at all) or streamed in blocks into another sink (the
// controller connection).
#pragma once

#include "orvex/jobs/job_exporter.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <vector>

class CFile;

class CKFileJobExporter : public CKJobExporter {
public:
    explicit CKFileJobExporter(const CString& path);
    // A file still open is abandoned: an earlier file stays as it was.
    ~CKFileJobExporter() override;

    // False, path unchanged, while a file is open.
    bool setPath(const CString& path);
    const CString& getPath() const { return m_sPath; }

    // Starts the file: a new file beside the path (an existing file is left
    // as it is until close). A read-only file is refused.
    bool open() override;
    // Closes the file, which then replaces an earlier one whole; true also
    // when none is open. False when a write had failed or the file cannot
    // be completed: the earlier file stays as it was.
    bool close() override;
    // Drops what was written; an earlier file stays as it was.
    void abandon() override;
    // The last failure, naming the file and why (a full disk ...).
    CString getFailure() const override { return m_sFailure; }
    // Seeks to the start and answers the file's length (0 on an error).
    uint64_t getLength() override;
    bool seek(int offset, int origin) override;
    bool seekToEnd() override;
    bool write(const void* bytes, int length) override;

protected:
    // Whether the file is written beside its path and replaces it at close
    // (a temporary file of the program's own is written in place).
    virtual bool replacesWhole() const { return true; }
    // Keeps the failure's text for getFailure: the file and why.
    void noteFailure(LONG osError, const CString& path);

    CString m_sPath;
    CFile* m_pFile = nullptr;
    CString m_sFailure;
};

class CKFileCachedJobExporter : public CKFileJobExporter {
public:
    CKFileCachedJobExporter(const CString& path, bool useTempFile);

    // With a temporary file, each open makes a new one (its name starts
    // with "Kel") in the program's temporary folder and writes there.
    bool open() override;

    // Copies the closed temporary file to the target (replacing a file
    // there whole, or leaving it as it was when the copy fails) and deletes
    // the temporary file in every case; true when the copy succeeded (a
    // failure is kept for getFailure). Without a temporary file: false,
    // nothing done.
    bool copyTo(const CString& target);
    // Deletes the temporary file; true without one.
    bool removeTempFile();
    // Streams the file in blocks into the port sink: opens the port, passes
    // each block to its writeAndCount, reports progress from `from` to `to`
    // percent to this sink's listener, closes the port, and deletes the
    // temporary file when deleteTemp is set. A file whose length is a whole
    // number of blocks ends with an empty write. A failed port, a file error
    // or a cancel answers false (the temporary file is still deleted when
    // asked).
    bool transferTo(double from, double to, int blockSize, CKJobExporter* port, bool deleteTemp);

    bool usesTempFile() const { return m_bUseTempFile; }

protected:
    bool replacesWhole() const override { return !m_bUseTempFile; }
    // Makes an empty file in the program's temporary folder, its name
    // starting with the prefix's first three characters, and takes it as
    // the path; false when none could be made.
    bool makeTempFile(const wchar_t* prefix);

private:
    void deleteTempFile();

    bool m_bUseTempFile;
    std::vector<BYTE> m_transferBuffer;
};
