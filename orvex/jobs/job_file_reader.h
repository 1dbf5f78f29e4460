// CKJobFileReader: the base of the readers that dump a compiled job file as
// text, one line per command, for diagnosis. It owns the two files, reads
// bytes while keeping a running byte sum and the last byte read (the
// readers compare them with the sums stored in the file), and runs the
// parse with uniform error reporting.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>

class CFile;
class CStdioFile;

class CKJobFileReader {
public:
    // The paths are kept as given (not copied), so they must outlive the
    // reader.
    CKJobFileReader(const wchar_t* inputPath, const wchar_t* outputPath);
    CKJobFileReader(const CKJobFileReader&) = delete;
    CKJobFileReader& operator=(const CKJobFileReader&) = delete;
    // Deletes both file objects, which closes them.
    virtual ~CKJobFileReader();

    // Opens the input for reading and starts the output text file (beside
    // an existing dump, which it replaces whole at close). False on a file
    // error.
    bool open();
    // Reads up to n bytes; each byte read is added to the byte sum and
    // becomes the last byte. True when exactly n bytes arrived. A file error
    // throws CKException "CFileException caught.".
    bool read(void* buffer, int n);
    // Closes both files; false on a file error. The dump then replaces an
    // earlier one, unless a write of it failed (the earlier dump stays);
    // a dump that cannot be completed is told, the file named.
    bool close();
    // open, parse, close. A CKException out of parse shows "Failed to parse
    // the job file with error: " and its message (a failed write of the
    // dump names the file and why); the answer is then false, as when open
    // or close fails.
    virtual bool run();

    uint32_t getByteSum() const { return m_nByteSum; }
    // The errno of the last run's failure to open the job file, and of its
    // failure to open, write or complete the dump (0 when there was none):
    // a caller tells these apart from a damaged job.
    int inputError() const { return m_iInputError; }
    int outputError() const { return m_iOutputError; }
    BYTE getLastByte() const { return m_byLastByte; }

protected:
    // Reads the job and writes the dump.
    virtual void parse() = 0;
    // The command's name for the dump.
    virtual CString getOpcodeName(BYTE opcode) = 0;

    // Appends text to the dump.
    void writeLine(const CString& text);

    const wchar_t* m_pInputPath;
    const wchar_t* m_pOutputPath;
    CFile* m_pInputFile = nullptr;
    CStdioFile* m_pOutputFile = nullptr;
    bool m_bWriteFailed = false;
    int m_iInputError = 0;
    int m_iOutputError = 0;
    BYTE m_byLastByte = 0;
    uint32_t m_nByteSum = 0;
};
