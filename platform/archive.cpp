// CArchive: buffered little-endian I/O over a CFile, string forms and the
// persistent-object form with its maps of stored objects and classes.
#include "platform/archive.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace {

// The leading WORD decides how the rest of an entry is read, so the ranges must not overlap: 0 is
// null, 1 to 0x7FFE an object index, 0x7FFF announces a DWORD tag, 0x8001 to 0xFFFE is a class
// index with the top bit set, and 0xFFFF is a new class. Changing one value makes existing
// archives unreadable.
constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
// The class bit of a DWORD tag. ReadClass also widens the short form to this layout, so both forms
// go through the same index checks.
constexpr DWORD kBigClassTag = 0x80000000u;
// The framework's limit on the number of mapped objects and classes.
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;
// Objects nest through Serialize calls; a damaged archive could nest them
// until the stack runs out, so nesting deeper than any drawing does is refused.
constexpr int kMaxObjectDepth = 1000;
// Strings of a length read from the archive arrive in pieces of this size,
// so a damaged length fails at the archive's end instead of allocating.
constexpr size_t kStringChunk = 64 * 1024;

} // namespace

// ---------------------------------------------------------------- CArchiveException

IMPLEMENT_DYNAMIC(CArchiveException, CException)

CArchiveException::CArchiveException(int cause, LPCTSTR fileName) : m_cause(cause), m_strFileName(fileName) {}

BOOL CArchiveException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    // Stays in place for genericException and for a cause outside the enum, so the message always
    // has a first part.
    const wchar_t* what = L"An unexpected error occurred while reading or writing";
    switch (m_cause) {
    case none: what = L"No error occurred in"; break;
    case readOnly: what = L"An attempt was made to write to the loading archive of"; break;
    case endOfFile: what = L"Unexpected end of file while reading"; break;
    case writeOnly: what = L"An attempt was made to read from the storing archive of"; break;
    case badIndex: what = L"The file has an invalid format (bad object reference)"; break;
    case badClass: what = L"The file holds an object of an unexpected or unknown class"; break;
    case badSchema: what = L"The file holds an object of an unsupported version"; break;
    case bufferFull: what = L"The archive buffer is full in"; break;
    default: break;
    }
    CString text(what);
    text += L": ";
    // With badIndex and a file named a.dat the result reads "The file has an invalid format (bad
    // object reference): a.dat."
    text += m_strFileName.IsEmpty() ? CString(L"an unnamed file") : m_strFileName;
    text += L".";
    return CopyErrorText(text.GetString(), error, maxChars, helpContext);
}

// The exception is thrown as a heap pointer, so a handler catches CArchiveException* or
// CException* and releases it with Delete().
void AfxThrowArchiveException(int cause, LPCTSTR fileName) { throw new CArchiveException(cause, fileName); }

CObject* AfxReadObject(CArchive& ar, const CRuntimeClass* expected) { return ar.ReadObject(expected); }

// ---------------------------------------------------------------- CArchive basics

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_bLoading((nMode & load) != 0), m_bNoFlushOnDelete((nMode & bNoFlushOnDelete) != 0)
{
    // The file pointer doubles as the open/closed flag: null means closed. A null file is
    // therefore refused here instead of producing an archive that looks closed from the start.
    if (pFile == nullptr)
        AfxThrowInvalidArgException();
    // Sizes below 128, negative ones included, are raised to 128, which also keeps the cast to
    // size_t from turning a negative number into a huge one.
    m_buffer.resize(static_cast<size_t>(std::max(nBufSize, 128)));
    // Occupies index 0, the null object, so that the first class or object read lands at index 1.
    // This matches m_nMapCount, which starts at 1 on the storing side.
    if (m_bLoading)
        m_loadArray.push_back(LoadEntry{nullptr, false, 0});
}

CArchive::~CArchive()
{
    if (m_pFile == nullptr)
        return;
    // Leaves the buffer unwritten, or the file position where read-ahead put it. An explicit
    // Close() still flushes in this mode.
    if (m_bNoFlushOnDelete) {
        m_pFile = nullptr;
        return;
    }
    // A destructor must not let an exception out, since that would end the program. Code that has
    // to know whether the last bytes reached the file must call Close() itself.
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    m_pFile = nullptr;
}

// The file name can be fetched only while the archive is attached. After Close() or Abort() it
// stays empty and GetErrorMessage puts "an unnamed file" in its place.
void CArchive::throwArchive(int cause) const
{
    CString name;
    if (m_pFile != nullptr)
        name = m_pFile->GetFilePath();
    throw new CArchiveException(cause, name);
}

// Detachment is tested before direction, so a closed archive reports genericException whichever
// way it was opened. The cause writeOnly means that a read was tried on a storing archive.
void CArchive::checkLoading() const
{
    if (m_pFile == nullptr)
        throwArchive(CArchiveException::genericException);
    if (!m_bLoading)
        throwArchive(CArchiveException::writeOnly);
}

void CArchive::checkStoring() const
{
    if (m_pFile == nullptr)
        throwArchive(CArchiveException::genericException);
    if (m_bLoading)
        throwArchive(CArchiveException::readOnly);
}

// For a loading archive this says only that no read-ahead is left; the file itself may still hold
// more data.
BOOL CArchive::IsBufferEmpty() const { return m_bLoading ? m_nBufCur == m_nBufMax : m_nBufCur == 0; }

UINT CArchive::GetObjectSchema()
{
    UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return schema;
}

void CArchive::fillBuffer(UINT)
{
    // Keeps the unread bytes and tops the buffer up from the file.
    size_t left = m_nBufMax - m_nBufCur;
    // Source and destination can overlap when more than half of the buffer is unread, hence
    // memmove and not memcpy.
    if (left > 0 && m_nBufCur > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + m_nBufCur, left);
    m_nBufCur = 0;
    m_nBufMax = left;
    // One file read may deliver less than asked, so the loop goes on until the buffer is full or a
    // read returns 0. Only a 0 counts as the end of the file.
    while (m_nBufMax < m_buffer.size() && !m_bEndOfFile) {
        UINT n = m_pFile->Read(m_buffer.data() + m_nBufMax, static_cast<UINT>(m_buffer.size() - m_nBufMax));
        if (n == 0)
            m_bEndOfFile = true;
        m_nBufMax += n;
    }
}

// Drains the buffer first, then either reads directly or refills. With a 4096-byte buffer holding
// 100 unread bytes, a request for 5000 copies 100 and reads the remaining 4900 directly; a request
// for 4000 copies 100 and takes 3900 from a refilled buffer.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    checkLoading();
    if (nMax == 0)
        return 0;
    if (lpBuf == nullptr)
        AfxThrowInvalidArgException();
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (m_nBufCur == m_nBufMax) {
            // The end-of-file mark sticks, so later reads do not ask the file again until Flush()
            // clears it.
            if (m_bEndOfFile)
                break;
            UINT want = nMax - done;
            if (want >= m_buffer.size()) {
                // Large reads go straight to the caller's memory.
                UINT n = m_pFile->Read(out + done, want);
                if (n == 0)
                    m_bEndOfFile = true;
                done += n;
                continue;
            }
            fillBuffer(want);
            if (m_nBufCur == m_nBufMax)
                break;
        }
        size_t n = std::min<size_t>(nMax - done, m_nBufMax - m_nBufCur);
        std::memcpy(out + done, m_buffer.data() + m_nBufCur, n);
        m_nBufCur += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

// A short read has already consumed the bytes it got; the position is not put back before the
// throw.
void CArchive::EnsureRead(void* lpBuf, UINT count)
{
    if (Read(lpBuf, count) != count)
        throwArchive(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    checkStoring();
    if (nMax == 0)
        return;
    if (lpBuf == nullptr)
        AfxThrowInvalidArgException();
    const auto* in = static_cast<const BYTE*>(lpBuf);
    // Small writes only collect in the buffer and reach the file with a later Flush(), so a disk
    // error may surface at a later call than the one that supplied the data.
    if (m_nBufCur + nMax <= m_buffer.size()) {
        std::memcpy(m_buffer.data() + m_nBufCur, in, nMax);
        m_nBufCur += nMax;
        return;
    }
    // Buffered bytes must go out before a direct write or the file order would be wrong. With 4000
    // of 4096 bytes used, a write of 200 flushes the 4000 and then starts the buffer again with
    // 200.
    Flush();
    if (nMax >= m_buffer.size()) {
        m_pFile->Write(in, nMax);
        return;
    }
    std::memcpy(m_buffer.data(), in, nMax);
    m_nBufCur = nMax;
}

void CArchive::Flush()
{
    if (m_pFile == nullptr)
        return;
    if (m_bLoading) {
        // Gives the bytes read ahead back to the file.
        size_t unread = m_nBufMax - m_nBufCur;
        // The file stands past the bytes read ahead. If 4096 were read and 1000 consumed, it moves
        // back 3096, so whoever uses the CFile next starts at the first unconsumed byte.
        if (unread > 0)
            m_pFile->Seek(-static_cast<LONGLONG>(unread), CFile::current);
        m_nBufCur = m_nBufMax = 0;
        // After the file is repositioned or used directly there may be data again, so the end has
        // to be found anew.
        m_bEndOfFile = false;
    } else if (m_nBufCur > 0) {
        size_t n = m_nBufCur;
        // Emptied before the write, so that a write that throws is not repeated with the same
        // bytes by a later Flush().
        m_nBufCur = 0;
        m_pFile->Write(m_buffer.data(), static_cast<UINT>(n));
    }
}

void CArchive::Close()
{
    if (m_pFile == nullptr)
        return;
    // The archive is detached even when the flush fails, so the caller sees the error once and the
    // destructor does not try again. A second Close() does nothing.
    try {
        Flush();
    } catch (...) {
        m_pFile = nullptr;
        throw;
    }
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_nBufCur = m_nBufMax = 0;
    m_pFile = nullptr;
}

// ---------------------------------------------------------------- numbers

CArchive& CArchive::operator<<(wchar_t ch)
{
    // One UTF-16 unit; a character beyond the first plane cannot be one.
    auto unit = static_cast<uint32_t>(ch);
    // Where wchar_t is 32 bits wide, U+1F600 is stored as the replacement character 0xFFFD. Text
    // that may hold such characters belongs in the string forms, which use UTF-16.
    return writeValue(static_cast<WORD>(unit > 0xFFFF ? 0xFFFD : unit));
}

CArchive& CArchive::operator>>(wchar_t& ch)
{
    WORD unit = 0;
    readValue(unit);
    ch = static_cast<wchar_t>(unit);
    return *this;
}

CArchive& CArchive::operator>>(bool& b)
{
    BYTE by = 0;
    // Read through a BYTE because a bool object may hold only 0 or 1, while the archive can supply
    // another byte; 2 is accepted as true.
    readValue(by);
    b = by != 0;
    return *this;
}

CArchive& CArchive::operator>>(long& l)
{
    int64_t v = 0;
    // Eight bytes are consumed whatever the width of long, which keeps the layout equal across
    // platforms. A 32-bit long keeps the low half.
    readValue(v);
    l = static_cast<long>(v);
    return *this;
}

CArchive& CArchive::operator>>(unsigned long& l)
{
    uint64_t v = 0;
    readValue(v);
    l = static_cast<unsigned long>(v);
    return *this;
}

CArchive& CArchive::operator>>(long long& l)
{
    int64_t v = 0;
    readValue(v);
    l = v;
    return *this;
}

CArchive& CArchive::operator>>(unsigned long long& l)
{
    uint64_t v = 0;
    readValue(v);
    l = v;
    return *this;
}

// ---------------------------------------------------------------- counts and strings

DWORD_PTR CArchive::ReadCount()
{
    WORD w = 0;
    *this >> w;
    // 0xFFFF is the escape and not a count, which is why WriteCount sends the count 65535 itself
    // through the DWORD form.
    if (w != 0xFFFF)
        return w;
    DWORD dw = 0;
    *this >> dw;
    return dw;
}

void CArchive::WriteCount(DWORD_PTR dwCount)
{
    // 65534 is written as FE FF, and 65535 as FF FF followed by FF FF 00 00.
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
        return;
    }
    if (dwCount > 0xFFFFFFFFu)
        throwArchive(CArchiveException::genericException);
    *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(dwCount);
}

// Each width gives up its top values as escapes, and the WORD form also gives up 0xFFFE, the mark
// of a wide string. So 254 is FE, 255 is FF FF 00, 65533 is FF FD FF, and 65534 already needs FF
// FF FF FE FF 00 00.
void CArchive::writeLength(size_t length)
{
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        if (length > 0xFFFFFFFEu)
            throwArchive(CArchiveException::genericException);
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
    }
}

void CArchive::WriteWideString(const wchar_t* text, size_t length)
{
    // A null pointer is stored as an empty string, so loading cannot tell the two apart. The text
    // "A" becomes FF FE FF 01 41 00: the wide mark, one unit, then the unit.
    std::string bytes = platform::toUtf16le(std::wstring_view(text == nullptr ? L"" : text, text == nullptr ? 0 : length));
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    // Counts UTF-16 units after conversion, not wchar_t elements; where wchar_t is 32 bits the two
    // differ for characters beyond the first plane.
    writeLength(bytes.size() / 2);
    Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

void CArchive::WriteNarrowString(const char* bytes, size_t length)
{
    // A null pointer is stored as length 0, whatever length the caller passed.
    if (bytes == nullptr)
        length = 0;
    writeLength(length);
    if (length > 0xFFFFFFFFu)
        throwArchive(CArchiveException::genericException);
    Write(bytes, static_cast<UINT>(length));
}

void CArchive::ReadStringForm(std::wstring& wide, std::string& narrow, bool& wasWide)
{
    wide.clear();
    narrow.clear();
    wasWide = false;
    // The length prefix: BYTE, or 0xFF and a WORD, or 0xFF 0xFFFF and a
    // DWORD; the wide form puts 0xFF 0xFFFE before it.
    uint64_t length = 0;
    BYTE b = 0;
    *this >> b;
    if (b < 0xFF) {
        length = b;
    } else {
        WORD w = 0;
        *this >> w;
        // Only the first WORD after 0xFF can be the wide mark. When it is, the length prefix
        // starts afresh with its own BYTE.
        if (w == 0xFFFE) {
            wasWide = true;
            *this >> b;
            if (b < 0xFF) {
                length = b;
            } else {
                *this >> w;
                // The wide mark has no special meaning here, so 0xFFFE is taken as a plain length,
                // although writeLength uses the DWORD form for it.
                if (w < 0xFFFF) {
                    length = w;
                } else {
                    DWORD dw = 0;
                    *this >> dw;
                    length = dw;
                }
            }
        } else if (w < 0xFFFF) {
            length = w;
        } else {
            DWORD dw = 0;
            *this >> dw;
            length = dw;
        }
    }
    // Computed in 64 bits because a DWORD length of 0x80000000 units is already 4 GiB of data,
    // which would wrap to 0 in 32 bits.
    uint64_t bytesLeft = wasWide ? length * 2 : length;
    std::string data;
    while (bytesLeft > 0) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(bytesLeft, kStringChunk));
        size_t at = data.size();
        data.resize(at + piece);
        // Each piece must arrive before the next is allocated, so a false length of 4 GB in a
        // short file costs at most about one extra piece before endOfFile is thrown.
        EnsureRead(data.data() + at, static_cast<UINT>(piece));
        bytesLeft -= piece;
    }
    if (wasWide)
        wide = platform::fromUtf16le(data);
    else
        narrow.swap(data);
}

std::wstring CArchive::ReadWideString()
{
    std::wstring wide;
    std::string narrow;
    bool wasWide = false;
    ReadStringForm(wide, narrow, wasWide);
    return wasWide ? wide : platform::fromNarrow(narrow);
}

CArchive& CArchive::operator<<(const wchar_t* text)
{
    WriteWideString(text, text == nullptr ? 0 : std::wcslen(text));
    return *this;
}

CArchive& CArchive::operator<<(const char* text)
{
    WriteNarrowString(text, text == nullptr ? 0 : std::strlen(text));
    return *this;
}

CArchive& operator<<(CArchive& ar, const CString& str)
{
    ar.WriteWideString(str.GetString(), static_cast<size_t>(str.GetLength()));
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& str)
{
    str = CString(ar.ReadWideString());
    return ar;
}

// ---------------------------------------------------------------- text lines

void CArchive::WriteString(LPCTSTR lpsz)
{
    if (lpsz == nullptr)
        AfxThrowInvalidArgException();
    std::string bytes = platform::toUtf16le(lpsz);
    Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// A line longer than nMax-1 units is handed out in parts: with nMax 5, "abcdef" gives "abcd" and
// the next call continues with "ef". When null is returned, lpsz is left untouched.
LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax)
{
    checkLoading();
    if (lpsz == nullptr || nMax == 0)
        AfxThrowInvalidArgException();
    // Reads UTF-16 units up to a line end ("\n", "\r\n" or a lone "\r"),
    // which is consumed and not stored; at most nMax-1 characters, so the
    // terminator always fits.
    std::u16string units;
    bool any = false;
    while (units.size() + 1 < nMax) {
        BYTE two[2];
        if (Read(two, 2) != 2)
            break;
        // Set as soon as a unit arrives, even a line end. This tells an empty line, which succeeds
        // with empty text, from the end of the archive.
        any = true;
        char16_t u = static_cast<char16_t>(two[0] | (two[1] << 8));
        if (u == u'\n')
            break;
        if (u == u'\r') {
            BYTE next[2];
            UINT n = Read(next, 2);
            if (n == 2 && static_cast<char16_t>(next[0] | (next[1] << 8)) != u'\n') {
                m_nBufCur -= 2;  // the two bytes just read are still in the buffer
            }
            break;
        }
        units.push_back(u);
    }
    if (!any)
        return nullptr;
    std::wstring text = platform::fromUtf16(units);
    size_t n = std::min<size_t>(text.size(), nMax - 1);
    std::wmemcpy(lpsz, text.data(), n);
    lpsz[n] = 0;
    return lpsz;
}

// The line may have any length here. At the end of the archive rString is set to empty and FALSE
// is returned, so a loop must test the result and not the text.
BOOL CArchive::ReadString(CString& rString)
{
    checkLoading();
    std::u16string units;
    bool any = false;
    for (;;) {
        BYTE two[2];
        if (Read(two, 2) != 2)
            break;
        any = true;
        char16_t u = static_cast<char16_t>(two[0] | (two[1] << 8));
        if (u == u'\n')
            break;
        if (u == u'\r') {
            BYTE next[2];
            UINT n = Read(next, 2);
            if (n == 2 && static_cast<char16_t>(next[0] | (next[1] << 8)) != u'\n')
                m_nBufCur -= 2;
            break;
        }
        units.push_back(u);
    }
    rString = CString(platform::fromUtf16(units));
    return any ? TRUE : FALSE;
}

// ---------------------------------------------------------------- persistent objects

DWORD CArchive::nextMapIndex()
{
    // Storing stops at the same limit that ReadClass, ReadObject and MapObject apply to
    // m_loadArray while loading.
    if (m_nMapCount >= kMaxMapCount)
        throwArchive(CArchiveException::genericException);
    // Used only when storing. The loading side takes the size of m_loadArray as its next index, so
    // both sides must add entries in exactly the same order.
    return m_nMapCount++;
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    checkStoring();
    if (pClassRef == nullptr)
        AfxThrowInvalidArgException();
    if (pClassRef->m_wSchema == 0xFFFF)
        AfxThrowNotSupportedException();  // not a serialisable class
    auto it = m_storeMap.find(pClassRef);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        // The short form ends below 0x7FFF: index 5 gives 0x8005, but 0x7FFF would give 0xFFFF,
        // the tag of a new class.
        if (index < kBigObjectTag)
            *this << static_cast<WORD>(kClassTag | index);
        else
            *this << kBigObjectTag << static_cast<DWORD>(kBigClassTag | index);
        return;
    }
    *this << kNewClassTag;
    pClassRef->Store(*this);
    // A new class takes its index before the object that brought it in. The first object of a
    // class gives class 1 and object 2; a second one writes 0x8001 and becomes object 3.
    m_storeMap[pClassRef] = nextMapIndex();
}

void CArchive::WriteObject(const CObject* pOb)
{
    checkStoring();
    if (pOb == nullptr) {
        *this << kNullTag;
        return;
    }
    // Objects are recognised by address. They have to stay alive while the archive is in use,
    // because a new object at a freed address would be written as a reference to the old one.
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        if (index < kBigObjectTag)
            *this << static_cast<WORD>(index);
        else
            *this << kBigObjectTag << index;
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    // Mapped before Serialize, so an object that reaches itself through its members is written as
    // a reference instead of recursing without end. ReadObject assigns its slot at the same point.
    m_storeMap[pOb] = nextMapIndex();
    // Serialize is one non-const method for both directions, so the const has to be cast away even
    // though this call only stores.
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    checkLoading();
    WORD wTag = 0;
    *this >> wTag;
    DWORD obTag;
    if (wTag == kBigObjectTag) {
        *this >> obTag;
    } else {
        // Moves the class bit from bit 15 to bit 31: 0x8005 becomes 0x80000005, while object tag
        // 0x0005 stays 5. The value computed for 0xFFFF is not used, because that tag is tested
        // first below.
        obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);
    }

    CRuntimeClass* cls;
    UINT schema = 0;
    if (wTag == kNewClassTag) {
        cls = CRuntimeClass::Load(*this, &schema);
        if (cls == nullptr || cls->m_wSchema == 0xFFFF)
            throwArchive(CArchiveException::badClass);
        UINT own = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
        // A class without VERSIONABLE_SCHEMA accepts only its own schema number. With the flag,
        // other numbers pass and Serialize has to sort them out through GetObjectSchema().
        if (own != schema && !(cls->m_wSchema & VERSIONABLE_SCHEMA))
            throwArchive(CArchiveException::badSchema);
        if (m_loadArray.size() >= kMaxMapCount)
            throwArchive(CArchiveException::genericException);
        // The schema is kept with the class because it is written only at the first occurrence;
        // later class tags take it from this entry.
        m_loadArray.push_back(LoadEntry{cls, true, schema});
    } else if (obTag & kBigClassTag) {
        DWORD index = obTag & ~kBigClassTag;
        // The entry's kind must be checked before the cast, since ptr is a void* and an object
        // taken for a class would be read as the wrong type.
        if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].isClass)
            throwArchive(CArchiveException::badIndex);
        cls = static_cast<CRuntimeClass*>(m_loadArray[index].ptr);
        schema = m_loadArray[index].schema;
    } else {
        // An object tag where a class was asked for.
        if (pObTag == nullptr)
            throwArchive(CArchiveException::badIndex);
        *pObTag = obTag;
        return nullptr;
    }
    // Applies to new and repeated classes alike. An object tag has returned earlier, so ReadObject
    // makes that check on the object itself.
    if (pClassRefRequested != nullptr && !cls->IsDerivedFrom(pClassRefRequested))
        throwArchive(CArchiveException::badClass);
    if (pSchema != nullptr)
        *pSchema = schema;
    return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    checkLoading();
    UINT schema = 0;
    DWORD obTag = 0;
    CRuntimeClass* cls = ReadClass(pClassRefRequested, &schema, &obTag);
    if (cls == nullptr) {
        if (obTag == 0)
            return nullptr;
        // A null ptr marks an object whose loading failed and which was freed; a reference to it
        // is refused like one out of range.
        if (obTag >= m_loadArray.size() || m_loadArray[obTag].isClass || m_loadArray[obTag].ptr == nullptr)
            throwArchive(CArchiveException::badIndex);
        auto* pOb = static_cast<CObject*>(m_loadArray[obTag].ptr);
        if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested))
            throwArchive(CArchiveException::badClass);
        // The same pointer is returned for every reference, so shared objects stay shared. The
        // caller must take care that only one holder deletes it.
        return pOb;
    }

    if (m_nDepth >= kMaxObjectDepth)
        throwArchive(CArchiveException::genericException);
    // A class that cannot create an instance yields null here, which is reported as badClass.
    CObject* pOb = cls->CreateObject();
    if (pOb == nullptr)
        throwArchive(CArchiveException::badClass);
    if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested)) {
        // The object is not in the map yet and throwArchive does not return, so it has to be freed
        // here.
        delete pOb;
        throwArchive(CArchiveException::badClass);
    }
    if (m_loadArray.size() >= kMaxMapCount) {
        delete pOb;
        throwArchive(CArchiveException::genericException);
    }
    // The object is mapped before its data is read, so that objects inside
    // it may refer back to it.
    size_t slot = m_loadArray.size();
    m_loadArray.push_back(LoadEntry{pOb, false, 0});
    // Nested objects set their own schema, so the outer value is put back afterwards, and the
    // outer Serialize can still ask for it after reading a member object.
    UINT savedSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_nDepth;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // A half-read object is not handed to anybody: it is freed here and
        // later references to it are refused.
        --m_nDepth;
        m_nObjectSchema = savedSchema;
        // Reached by index because nested reads append to the vector and may move its storage. The
        // entry itself stays, so the later indices keep their meaning.
        m_loadArray[slot].ptr = nullptr;
        delete pOb;
        throw;
    }
    --m_nDepth;
    m_nObjectSchema = savedSchema;
    return pOb;
}

// While loading, the class found may also be derived from pClassRef; an object or null tag in this
// place throws badIndex.
void CArchive::SerializeClass(const CRuntimeClass* pClassRef)
{
    if (IsStoring())
        WriteClass(pClassRef);
    else
        ReadClass(pClassRef);
}

// Uses up one index on either side, so loading must map the matching object at the same point of
// the sequence as storing did; otherwise all later references are shifted. A null object uses no
// index.
void CArchive::MapObject(const CObject* pOb)
{
    if (m_pFile == nullptr)
        throwArchive(CArchiveException::genericException);
    if (pOb == nullptr)
        return;
    if (IsStoring()) {
        if (m_storeMap.find(pOb) == m_storeMap.end())
            m_storeMap[pOb] = nextMapIndex();
    } else {
        if (m_loadArray.size() >= kMaxMapCount)
            throwArchive(CArchiveException::genericException);
        m_loadArray.push_back(LoadEntry{const_cast<CObject*>(pOb), false, 0});
    }
}

CArchive& operator<<(CArchive& ar, const CObject* pOb)
{
    ar.WriteObject(pOb);
    return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& pOb)
{
    // No class is requested, so an object of any loadable class is accepted; the caller must check
    // its type before casting it down.
    pOb = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb)
{
    pOb = ar.ReadObject(nullptr);
    return ar;
}
