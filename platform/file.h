// Files: CFile (unbuffered binary file on a POSIX descriptor), CMemFile (a
// growable file in memory) and CStdioFile (buffered, with text lines in the
// narrow code page). File names are wide text and go to the operating
// system as UTF-8, mapped as in platform/path_map.h.
// Failures throw CFileException* (heap pointer) except from Open, which
// answers FALSE and fills an optional exception object instead.
// A file opened with modeReplace is written whole or not at all: see there.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/object.h"

#include "platform/cstring.h"

namespace platform {
class ReplacingFile;
}

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr);

    // "<what happened>: <file name>" in English.
    BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const override;

    // Maps an errno value to a cause.
    static int OsErrorToException(LONG osError);
    [[noreturn]] static void ThrowOsError(LONG osError, LPCTSTR fileName = nullptr);
    [[noreturn]] static void ThrowErrno(int cause, LONG osError, LPCTSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;  // errno, or -1
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCTSTR fileName = nullptr);

// Why a file could not be written, in a few words for a message ("the disk
// is full", "the file is read-only", ...), from an errno value; empty for 0
// or -1.
CString fileErrorReason(LONG osError);

// What a message about a write that failed says of the file's earlier
// version: `kept` (the writers replace a file only once the new one is
// whole) when a regular file of that name is there, else nothing (a device
// or a FIFO written into directly keeps no earlier version).
CString earlierFileNote(const CString& path, const wchar_t* kept);

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // With modeCreate | modeWrite: the file is written beside the one
        // the name leads to and replaces it whole when Close succeeds
        // (platform::ReplacingFile: links kept, permissions kept, a
        // read-only file refused with accessDenied). A failed write, a
        // failed Close, Abort or destruction without Close leave the old
        // file exactly as it was and nothing beside it.
        modeReplace = 0x100000,
    };
    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    static constexpr int hFileNull = -1;

    CFile();
    // Opens the file or throws CFileException*.
    CFile(LPCTSTR fileName, UINT openFlags);
    CFile(const char* utf8FileName, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes an open file; errors at that point are dropped. A file opened
    // with modeReplace and not closed is abandoned (its target untouched).
    ~CFile() override;

    // modeCreate empties an existing file unless modeNoTruncate is given.
    // Share modes are accepted and not enforced. Returns FALSE on failure
    // and, when pError is given, fills it with the cause.
    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* pError = nullptr);
    BOOL Open(const char* utf8FileName, UINT openFlags, CFileException* pError = nullptr);

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual UINT Read(void* buffer, UINT count);
    // Writes all bytes or throws (diskFull, accessDenied, ...).
    virtual void Write(const void* buffer, UINT count);
    // Moves the position; a position before the start throws badSeek.
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual void Flush();
    // Closes the file; a failure throws after the descriptor is released.
    // With modeReplace this is where the target is replaced; a failure
    // leaves it as it was.
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    BOOL IsOpen() const { return m_hFile != hFileNull; }
    // The full path as given to Open, its last component, and that without
    // the extension.
    virtual CString GetFilePath() const;
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR newName);
    static void Remove(LPCTSTR fileName);
    static void Rename(LPCTSTR oldName, LPCTSTR newName);

    // The operating system's form of a file name: mapped as the file calls
    // map names (platform/path_map.h). Files opened for reading only that are
    // missing in the program folder are read from beside the executable.
    static std::string SystemPath(LPCTSTR fileName);

    int m_hFile = hFileNull;  // the POSIX descriptor

protected:
    void checkOpen() const;
    [[noreturn]] void throwErrno(int cause = -1) const;

    // With modeReplace: the new file beside the target, until Close or
    // Abort. Its descriptor is m_hFile (a stdio file writes through its own
    // duplicate of it).
    platform::ReplacingFile* m_pReplacing = nullptr;
    // Opens the new file of a modeReplace open; FALSE with the error filled.
    BOOL openReplacing(LPCTSTR fileName, CFileException* pError);
    // Replaces the target (the descriptor is closed by the commit); throws
    // on failure, the target untouched.
    void commitReplacing(const CString& name);
    void abandonReplacing();
    // The errno the write seam answers for this file (0 without a fault):
    // a writer then writes part of its bytes, as a filling disk takes them,
    // and throws.
    int writeFaultNow() const;

    CString m_strFileName;
    BOOL m_bCloseOnDelete = FALSE;
};

// A file held in memory; it grows in steps of nGrowBytes as it is written.
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    // Works on the caller's buffer; with nGrowBytes 0 the file cannot grow
    // past it (writes beyond throw diskFull).
    CMemFile(BYTE* buffer, UINT bufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // Attaches a buffer as above, releasing any buffer the file owned.
    void Attach(BYTE* buffer, UINT bufferSize, UINT nGrowBytes = 0);
    // Hands the bytes to the caller (release with free()) and empties the
    // file. The first GetLength() bytes are the file's content.
    BYTE* Detach();
    // A copy of the file's content.
    std::vector<BYTE> GetBytes() const;

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG newLength) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

private:
    void growTo(size_t size);
    void release();

    BYTE* m_lpBuffer = nullptr;
    size_t m_nBufferSize = 0;  // allocated
    size_t m_nFileSize = 0;    // content
    size_t m_nPosition = 0;
    UINT m_nGrowBytes = 1024;
    bool m_bAutoDelete = true;  // buffer allocated here (malloc)
};

// A buffered file with text lines. In text mode (the default unless
// typeBinary is given) WriteString turns "\n" into "\r\n" and ReadString
// drops the "\r" before "\n". Text is stored in the narrow code page.
class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    CStdioFile(LPCTSTR fileName, UINT openFlags);
    CStdioFile(const char* utf8FileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* pError = nullptr) override;
    using CFile::Open;

    // Writes the text (no line end is added).
    virtual void WriteString(LPCTSTR text);
    // Reads one line without its line end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& line);
    // Reads at most maxChars-1 characters up to and including "\n" (kept,
    // as "\n" in text mode); null at the end of the file.
    virtual LPTSTR ReadString(LPTSTR buffer, UINT maxChars);

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG newLength) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    FILE* m_pStream = nullptr;

private:
    // One line of narrow bytes without the "\n"; false at the end.
    bool readLineBytes(std::string& bytes, bool& hadNewline, size_t maxBytes);
    bool m_bText = true;
};
