// The framework's binary archive over a CFile: fixed-width little-endian
// numbers, counts, the narrow and wide string forms and persistent objects
// with class tags and back-references.
//
// Persistent-object form (all WORDs and DWORDs little endian):
//   0x0000                      a null object
//   0xFFFF, WORD schema, WORD name length, name bytes
//                               a class seen the first time, then the object's data
//   0x8000 | class index        a class seen before, then the object's data
//   object index (< 0x7FFF)     an object stored before
//   0x7FFF, DWORD tag           the same with a big index (bit 31 set for a class)
// Classes and objects share one index sequence starting at 1, in the order
// they were first written.
//
// A damaged archive throws CArchiveException* (endOfFile, badIndex, badClass,
// badSchema, generic); nothing is read past the data and no size read from
// the archive is allocated before the bytes behind it have arrived.
#pragma once

#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/object.h"

class CDocument;

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        bufferFull,
    };

    explicit CArchiveException(int cause = none, LPCTSTR fileName = nullptr);
    BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR fileName = nullptr);

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // The archive does not own the file; closing the archive leaves it open.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // Closes an archive that was not closed (unless bNoFlushOnDelete): a
    // storing one writes its buffer, a loading one gives the bytes read
    // ahead back to the file; errors at that point are dropped.
    ~CArchive();

    BOOL IsLoading() const { return m_bLoading; }
    BOOL IsStoring() const { return !m_bLoading; }
    BOOL IsBufferEmpty() const;
    CFile* GetFile() const { return m_pFile; }

    // The schema of the object being loaded, for the Serialize of a class
    // with VERSIONABLE_SCHEMA; answers (UINT)-1 after the first call.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Raw bytes. Read answers fewer than count only at the end of the file.
    UINT Read(void* lpBuf, UINT nMax);
    // Reads exactly count bytes or throws endOfFile.
    void EnsureRead(void* lpBuf, UINT count);
    void Write(const void* lpBuf, UINT nMax);

    // Storing: writes the buffer to the file. Loading: puts the file's
    // position back to the first byte not yet consumed.
    void Flush();
    // Flushes and detaches from the file.
    void Close();
    // Detaches without writing what is buffered; never throws.
    void Abort();

    // Text lines in UTF-16LE, as the framework's wide archive does:
    // WriteString writes the text as given (no line end is added);
    // ReadString reads a line and consumes its end ("\n", "\r\n" or "\r"),
    // which is not stored. The buffer form stores at most nMax-1 characters
    // and the terminator; both answer null/FALSE at the end of the archive.
    void WriteString(LPCTSTR lpsz);
    LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    BOOL ReadString(CString& rString);

    // Counts: WORD; 0xFFFF then DWORD for 0xFFFF and above.
    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);

    // The framework's string forms. Narrow: length prefix (BYTE; 0xFF then
    // WORD; 0xFFFF then DWORD) and CP936 bytes. Wide: BYTE 0xFF, WORD 0xFFFE,
    // the length prefix counting UTF-16 units, and UTF-16LE data.
    void WriteWideString(const wchar_t* text, size_t length);
    void WriteNarrowString(const char* bytes, size_t length);
    // Reads either form; the narrow form's bytes are returned undecoded
    // in `narrow` with `wasWide` false, the wide form decoded in `wide`.
    void ReadStringForm(std::wstring& wide, std::string& narrow, bool& wasWide);
    // Reads either form as wide text (narrow bytes decoded from CP936).
    std::wstring ReadWideString();

    // Persistent objects.
    void WriteObject(const CObject* pOb);
    // Reads an object (or null, or a back-reference). When pClassRefRequested
    // is given, the object's class must derive from it (else badClass).
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    // Reads a class tag; with pObTag, an object tag instead of a class
    // answers null and the tag (0 for null, else the object index).
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    void SerializeClass(const CRuntimeClass* pClassRef);
    // Enters an object into the map without storing it, so that later
    // references to it are written (or read) as back-references.
    void MapObject(const CObject* pOb);

    // Numbers: little endian, fixed widths (bool one byte, wchar_t one
    // UTF-16 unit, long and long long 8 bytes).
    CArchive& operator<<(BYTE by) { return writeValue(by); }
    CArchive& operator<<(WORD w) { return writeValue(w); }
    CArchive& operator<<(DWORD dw) { return writeValue(dw); }
    CArchive& operator<<(int i) { return writeValue(static_cast<int32_t>(i)); }
    CArchive& operator<<(short w) { return writeValue(w); }
    CArchive& operator<<(char ch) { return writeValue(ch); }
    CArchive& operator<<(signed char ch) { return writeValue(ch); }
    CArchive& operator<<(wchar_t ch);
    CArchive& operator<<(float f) { return writeValue(f); }
    CArchive& operator<<(double d) { return writeValue(d); }
    CArchive& operator<<(bool b) { return writeValue(static_cast<BYTE>(b ? 1 : 0)); }
    CArchive& operator<<(long l) { return writeValue(static_cast<int64_t>(l)); }
    CArchive& operator<<(unsigned long l) { return writeValue(static_cast<uint64_t>(l)); }
    CArchive& operator<<(long long l) { return writeValue(static_cast<int64_t>(l)); }
    CArchive& operator<<(unsigned long long l) { return writeValue(static_cast<uint64_t>(l)); }
    // Text literals: the wide string form and the narrow string form.
    CArchive& operator<<(const wchar_t* text);
    CArchive& operator<<(const char* text);

    CArchive& operator>>(BYTE& by) { return readValue(by); }
    CArchive& operator>>(WORD& w) { return readValue(w); }
    CArchive& operator>>(DWORD& dw) { return readValue(dw); }
    CArchive& operator>>(int& i) { return readValue(i); }
    CArchive& operator>>(short& w) { return readValue(w); }
    CArchive& operator>>(char& ch) { return readValue(ch); }
    CArchive& operator>>(signed char& ch) { return readValue(ch); }
    CArchive& operator>>(wchar_t& ch);
    CArchive& operator>>(float& f) { return readValue(f); }
    CArchive& operator>>(double& d) { return readValue(d); }
    CArchive& operator>>(bool& b);
    CArchive& operator>>(long& l);
    CArchive& operator>>(unsigned long& l);
    CArchive& operator>>(long long& l);
    CArchive& operator>>(unsigned long long& l);

    // The document being loaded or stored (set by the document framework).
    CDocument* m_pDocument = nullptr;

protected:
    template <class T>
    CArchive& writeValue(T v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Write(&v, sizeof v);  // the host is little endian
        return *this;
    }
    template <class T>
    CArchive& readValue(T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        EnsureRead(&v, sizeof v);
        return *this;
    }

    void fillBuffer(UINT needed);
    void writeLength(size_t length);
    [[noreturn]] void throwArchive(int cause) const;
    void checkLoading() const;
    void checkStoring() const;
    DWORD nextMapIndex();

    CFile* m_pFile;
    bool m_bLoading;
    bool m_bNoFlushOnDelete;
    bool m_bClosed = false;
    UINT m_nObjectSchema = static_cast<UINT>(-1);

    std::vector<BYTE> m_buffer;
    size_t m_nBufCur = 0;  // next byte to consume (load) or free slot (store)
    size_t m_nBufMax = 0;  // valid bytes (load)
    bool m_bEndOfFile = false;

    // Storing: object or class -> index. Loading: index -> entry.
    struct LoadEntry {
        void* ptr;          // CObject* or CRuntimeClass*
        bool isClass;
        UINT schema;        // classes: the schema read
    };
    std::unordered_map<const void*, DWORD> m_storeMap;
    std::vector<LoadEntry> m_loadArray;  // index 0 is the null entry
    DWORD m_nMapCount = 1;
    int m_nDepth = 0;  // objects being loaded inside each other
};

// Persistent objects through the stream operators.
CArchive& operator<<(CArchive& ar, const CObject* pOb);
CArchive& operator>>(CArchive& ar, CObject*& pOb);
CArchive& operator>>(CArchive& ar, const CObject*& pOb);

// A CString is stored in the wide form; either form is accepted on loading.
CArchive& operator<<(CArchive& ar, const CString& str);
CArchive& operator>>(CArchive& ar, CString& str);
