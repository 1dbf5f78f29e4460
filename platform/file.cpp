// CFile on POSIX descriptors, CMemFile on a malloc'd block, CStdioFile on stdio.
#include "platform/file.h"

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_map.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"

// ---------------------------------------------------------------- CFileException

IMPLEMENT_DYNAMIC(CFileException, CException)

CFileException::CFileException(int cause, LONG osError, LPCTSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
{
}

// Builds "<what>: <name>[ (<reason>)]." and leaves the copying into the caller's buffer to
// CopyErrorText. The cause picks the phrase; the stored system error is consulted only for the two
// causes whose phrase says too little.
BOOL CFileException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    const wchar_t* what = L"An unexpected error occurred while accessing";
    switch (m_cause) {
    case none: what = L"No error occurred while accessing"; break;
    case fileNotFound: what = L"The file was not found"; break;
    case badPath: what = L"The path is invalid"; break;
    case tooManyOpenFiles: what = L"Too many files are open to open"; break;
    case accessDenied: what = L"Access was denied to"; break;
    case invalidFile: what = L"An invalid file handle was used with"; break;
    case removeCurrentDir: what = L"The current folder cannot be removed"; break;
    case directoryFull: what = L"The folder is full and cannot hold"; break;
    case badSeek: what = L"An attempt was made to move outside"; break;
    case hardIO: what = L"A hardware I/O error occurred while accessing"; break;
    case sharingViolation: what = L"A sharing violation occurred while accessing"; break;
    case lockViolation: what = L"A locking violation occurred while accessing"; break;
    case diskFull: what = L"The disk is full while writing"; break;
    case endOfFile: what = L"An attempt was made to read past the end of"; break;
    default: break;
    }
    CString text(what);
    text += L": ";
    text += m_strFileName.IsEmpty() ? CString(L"an unnamed file") : m_strFileName;
    // Where the cause alone does not say why (a pipe whose reader has gone,
    // a folder that is not there), the system's reason follows.
    if (m_cause == genericException || m_cause == badPath) {
        const CString reason = fileErrorReason(m_lOsError);
        if (!reason.IsEmpty())
            text += L" (" + reason + L")";
    }
    text += L".";
    return CopyErrorText(text.GetString(), error, maxChars, helpContext);
}

// Many system errors fold into one cause, so the original number is kept beside it in the
// exception for fileErrorReason. An unlisted number becomes genericException, and only 0 gives
// none.
int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    default: return genericException;
    }
}

void CFileException::ThrowOsError(LONG osError, LPCTSTR fileName)
{
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

// Unlike ThrowOsError, the caller picks the cause itself and osError is only carried along. The
// exception is made with new, so whoever catches the pointer must end it with Delete.
void CFileException::ThrowErrno(int cause, LONG osError, LPCTSTR fileName)
{
    throw new CFileException(cause, osError, fileName);
}

void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName)
{
    throw new CFileException(cause, osError, fileName);
}

CString earlierFileNote(const CString& path, const wchar_t* kept)
{
    // Only a regular file is kept: a device, a FIFO or a pipe is written
    // into directly and has no earlier version.
    struct stat st {};
    // stat follows links, so a link to a regular file counts as one. A path that cannot be
    // examined gives the empty note, the same as a device.
    return ::stat(CFile::SystemPath(path.GetString()).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? CString(kept)
                                                                                               : CString();
}

CString fileErrorReason(LONG osError)
{
    switch (osError) {
    // 0 and -1 mean that no system error stands behind the exception; CMemFile throws with -1. The
    // empty string makes GetErrorMessage leave out the parentheses.
    case 0:
    case -1:
        return CString();
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return CString(L"the disk is full");
    case EFBIG:
        return CString(L"the file is too large for the disk");
    case EACCES:
    case EPERM:
        return CString(L"the file is read-only or its folder may not be written");
    case EROFS:
        return CString(L"the disk is read-only");
    case ENOENT:
    case ENOTDIR:
        return CString(L"its folder does not exist");
    case EISDIR:
        return CString(L"it is a folder");
    case EPIPE:
        return CString(L"the pipe's reader has closed it");
    case EIO:
        return CString(L"an input/output error occurred");
    default:
        return CString::FromNarrow(std::strerror(static_cast<int>(osError)));
    }
}

// ---------------------------------------------------------------- CFile

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

// The low two bits hold the access mode. modeCreate empties an existing file unless modeNoTruncate
// is given, so modeCreate | modeWrite becomes O_CREAT | O_TRUNC | O_WRONLY. O_CLOEXEC keeps the
// descriptor from leaking into programs started later.
int posixOpenFlags(UINT openFlags)
{
    int flags = O_CLOEXEC;
    switch (openFlags & 3) {
    case CFile::modeWrite: flags |= O_WRONLY; break;
    case CFile::modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (openFlags & CFile::modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & CFile::modeNoTruncate))
            flags |= O_TRUNC;
    }
    return flags;
}

// Opens a descriptor; on failure answers -1 with errno set. A folder is
// refused (as the platform refuses to open one as a file).
int openDescriptor(const std::string& path, int flags)
{
    int fd;
    // A signal can interrupt open before it has done anything, so the call is simply repeated.
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    // POSIX lets a folder be opened for reading, so the type has to be checked on the open
    // descriptor.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself; the callers read errno to learn why
        // the open failed.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Accepts a null pError, so callers that do not want the details need no check of their own. A
// failure must not be reported as none, hence the switch to genericException when err is 0.
void fillOpenError(CFileException* pError, int err, LPCTSTR fileName)
{
    if (pError == nullptr)
        return;
    pError->m_cause = CFileException::OsErrorToException(err);
    if (pError->m_cause == CFileException::none)
        pError->m_cause = CFileException::genericException;
    pError->m_lOsError = err;
    pError->m_strFileName = fileName;
}

// The same for a file opened to be written: a name that leads nowhere is a
// path that cannot be made (its folder is not there), not a file to find.
void fillWriteOpenError(CFileException* pError, int err, LPCTSTR fileName)
{
    fillOpenError(pError, err, fileName);
    // OsErrorToException would turn ENOENT into fileNotFound, which misleads for a file that was
    // about to be created.
    if (pError != nullptr && (err == ENOENT || err == ENOTDIR))
        pError->m_cause = CFileException::badPath;
}

// modeCreate counts as writing even with read access, since it can make or empty a file. openPath
// applies the same test when it chooses between the two path mappings.
bool opensForWriting(UINT openFlags)
{
    return (openFlags & (CFile::modeWrite | CFile::modeReadWrite | CFile::modeCreate)) != 0;
}

// Answers a pointer into path's own buffer, valid only while that string lives unchanged. The
// colon counts as a separator, so "C:a.txt" gives "a.txt"; a path ending in a separator gives an
// empty name.
const wchar_t* lastComponent(const CString& path)
{
    const wchar_t* s = path.GetString();
    const wchar_t* name = s;
    for (const wchar_t* p = s; *p != 0; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    }
    return name;
}

} // namespace

// A file opened for reading only may come from beside the executable.
static std::string openPath(LPCTSTR fileName, UINT openFlags)
{
    if ((openFlags & (CFile::modeWrite | CFile::modeReadWrite | CFile::modeCreate)) == 0)
        return platform::mapPathForRead(fileName);
    return CFile::SystemPath(fileName);
}

std::string CFile::SystemPath(LPCTSTR fileName)
{
    return platform::mapPath(fileName == nullptr ? L"" : fileName);
}

CFile::CFile() = default;

// A constructor has no result to answer, so a failed Open becomes a thrown copy of the local
// error. While this constructor runs, the virtual call reaches CFile's own Open, not that of a
// derived class.
CFile::CFile(LPCTSTR fileName, UINT openFlags)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        throw new CFileException(error);
}

CFile::CFile(const char* utf8FileName, UINT openFlags)
{
    CFileException error;
    if (!Open(utf8FileName, openFlags, &error))
        throw new CFileException(error);
}

// Closing errors go unreported, as a destructor should not throw; call Close to learn of them. A
// replacing file that was never closed is abandoned, so its target keeps the old content.
CFile::~CFile()
{
    if (m_pReplacing != nullptr)
        abandonReplacing();
    else if (m_hFile != hFileNull && m_bCloseOnDelete)
        ::close(m_hFile);
    m_hFile = hFileNull;
}

// On success m_hFile is borrowed from the ReplacingFile, which owns that descriptor; it must end
// through commitReplacing or abandonReplacing and never through a direct close. m_strFileName gets
// the name the caller gave, so messages and GetFilePath speak of the target.
BOOL CFile::openReplacing(LPCTSTR fileName, CFileException* pError)
{
    auto* file = new platform::ReplacingFile;
    if (!file->open(SystemPath(fileName))) {
        // Saved before the delete, whose cleanup may overwrite errno.
        const int err = errno;
        delete file;
        fillWriteOpenError(pError, err, fileName);
        return FALSE;
    }
    m_pReplacing = file;
    m_hFile = file->descriptor();
    m_bCloseOnDelete = TRUE;
    m_strFileName = fileName;
    return TRUE;
}

// Ends the replacing write, whether or not the commit works: the object is deleted and the handle
// cleared before the throw, so a later Abort or destructor finds nothing to do. The name comes as
// a parameter because Close has already emptied m_strFileName.
void CFile::commitReplacing(const CString& name)
{
    const bool ok = m_pReplacing->commit();
    const int err = errno;
    delete m_pReplacing;
    m_pReplacing = nullptr;
    m_hFile = hFileNull;
    if (!ok)
        throw new CFileException(CFileException::OsErrorToException(err), err, name);
}

// May be called with no replacing file at hand: deleting null does nothing. CStdioFile::Close
// relies on this after a successful commit.
void CFile::abandonReplacing()
{
    if (m_pReplacing != nullptr)
        m_pReplacing->abandon();
    delete m_pReplacing;
    m_pReplacing = nullptr;
    m_hFile = hFileNull;
}

int CFile::writeFaultNow() const
{
    // With no fault set the answer is 0 at once, sparing each write the path mapping below.
    if (!platform::writeFaultSet())
        return 0;
    return platform::writeFault(m_pReplacing != nullptr ? m_pReplacing->target() : SystemPath(m_strFileName));
}

// Each object holds one open file at a time, and a second Open is refused without disturbing the
// first. Members change only once a descriptor is at hand, so a failed Open leaves the object
// closed and ready for another try.
BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* pError)
{
    if (m_hFile != hFileNull) {
        fillOpenError(pError, EBUSY, fileName);
        // EBUSY alone would be translated to sharingViolation, but here the object is in use, not
        // the file, so the cause is replaced.
        if (pError != nullptr)
            pError->m_cause = CFileException::genericException;
        return FALSE;
    }
    if (fileName == nullptr || *fileName == 0) {
        fillOpenError(pError, ENOENT, fileName);
        if (pError != nullptr)
            pError->m_cause = CFileException::badPath;
        return FALSE;
    }
    // Replacing comes before the ordinary open, so the target is not truncated by O_TRUNC; the
    // remaining flags are not looked at on this path.
    if ((openFlags & modeReplace) != 0)
        return openReplacing(fileName, pError);
    int fd = openDescriptor(openPath(fileName, openFlags), posixOpenFlags(openFlags));
    if (fd < 0) {
        if (opensForWriting(openFlags))
            fillWriteOpenError(pError, errno, fileName);
        else
            fillOpenError(pError, errno, fileName);
        return FALSE;
    }
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    m_strFileName = fileName;
    return TRUE;
}

BOOL CFile::Open(const char* utf8FileName, UINT openFlags, CFileException* pError)
{
    // A null name becomes an empty one, which the wide Open refuses as badPath. That call is
    // virtual, so a derived class's Open also serves UTF-8 names.
    CString name = CString::FromUtf8(utf8FileName == nullptr ? "" : utf8FileName);
    return Open(name.GetString(), openFlags, pError);
}

// Guards the operations that need a handle. After Close the stored name is empty, so the error
// message then speaks of an unnamed file.
void CFile::checkOpen() const
{
    if (m_hFile == hFileNull)
        throw new CFileException(CFileException::invalidFile, EBADF, m_strFileName);
}

// A cause of 0 or more is used as given; a negative one is derived from errno. errno is read
// first, before any call that could change it, so callers must not do other work between the
// failing call and this one.
void CFile::throwErrno(int cause) const
{
    int err = errno;
    // A file cut short by the failure never replaces its target.
    if (m_pReplacing != nullptr)
        m_pReplacing->setFailed(err);
    throw new CFileException(cause >= 0 ? cause : CFileException::OsErrorToException(err), err, m_strFileName);
}

// Loops because read may deliver less than asked, as pipes often do. A result below count
// therefore means the end of the file was reached: asking for 100 bytes with 60 left gives 60, and
// the next call gives 0.
UINT CFile::Read(void* buffer, UINT count)
{
    checkOpen();
    if (count == 0)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::read(m_hFile, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno();
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    checkOpen();
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    const auto* in = static_cast<const BYTE*>(buffer);
    const int fault = writeFaultNow();
    // A disk that fills up takes part of the bytes first.
    const UINT want = fault != 0 ? count / 2 : count;
    UINT done = 0;
    while (done < want) {
        ssize_t n = ::write(m_hFile, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno();
        }
        // A write that takes nothing without an error would loop forever; it is treated as a full
        // disk instead.
        if (n == 0) {
            errno = ENOSPC;
            throwErrno();
        }
        done += static_cast<UINT>(n);
    }
    if (fault != 0) {
        errno = fault;
        throwErrno();
    }
}

// Answers the new position counted from the file's start. from must be one of the three origins,
// and values above end are refused before the descriptor is moved. Only start allows the offset to
// be read as an absolute position.
ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    checkOpen();
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    if (from > end)
        AfxThrowInvalidArgException();
    off_t pos = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (pos < 0)
        throwErrno(CFileException::badSeek);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const
{
    checkOpen();
    off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        throwErrno(CFileException::badSeek);
    return static_cast<ULONGLONG>(pos);
}

// Asks the system for the size instead of seeking to the end, so the file position stays where it
// is.
ULONGLONG CFile::GetLength() const
{
    checkOpen();
    struct stat st {};
    if (::fstat(m_hFile, &st) != 0)
        throwErrno();
    return static_cast<ULONGLONG>(st.st_size);
}

// Cuts the file or extends it with zero bytes. The position does not move, so after a cut it may
// lie past the new end. The limit keeps the value from turning negative in the signed off_t.
void CFile::SetLength(ULONGLONG newLength)
{
    checkOpen();
    if (newLength > static_cast<ULONGLONG>(INT64_MAX))
        AfxThrowInvalidArgException();
    int rc;
    do {
        rc = ::ftruncate(m_hFile, static_cast<off_t>(newLength));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throwErrno();
}

void CFile::Flush()
{
    // Writes go straight to the operating system; nothing is held here.
    checkOpen();
}

// The object is reset before an error is thrown, so it counts as closed either way and can be
// opened again. Closing an object with nothing open does nothing.
void CFile::Close()
{
    if (m_pReplacing != nullptr) {
        // Copied because the member is emptied first, yet a failed commit must still name the file
        // in its exception.
        const CString name = m_strFileName;
        m_bCloseOnDelete = FALSE;
        m_strFileName.Empty();
        commitReplacing(name);
        return;
    }
    int err = 0;
    if (m_hFile != hFileNull) {
        // EINTR is not taken as a failure, and close is not repeated: on Linux the descriptor is
        // already released and its number may belong to another file.
        if (::close(m_hFile) != 0 && errno != EINTR)
            err = errno;
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (err != 0)
        throw new CFileException(CFileException::OsErrorToException(err), err, name);
}

// Drops the file without reporting errors, which lets catch blocks call it freely.
// abandonReplacing clears m_hFile, so the close below is skipped for a replacing file and its
// descriptor is not closed twice.
void CFile::Abort()
{
    if (m_pReplacing != nullptr)
        abandonReplacing();
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFilePath() const { return m_strFileName; }

CString CFile::GetFileName() const { return CString(lastComponent(m_strFileName)); }

// Cuts at the last dot only: "a.tar.gz" gives "a.tar". A dot in first place is part of the name,
// so ".profile" stays whole.
CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot > 0 ? name.Left(dot) : name;
}

// Changes only the stored name used by the getters and messages; an open descriptor and the file
// on disk are untouched.
void CFile::SetFilePath(LPCTSTR newName) { m_strFileName = newName; }

void CFile::Remove(LPCTSTR fileName)
{
    if (::unlink(SystemPath(fileName).c_str()) != 0)
        CFileException::ThrowOsError(errno, fileName);
}

// POSIX rename puts the file in place of an existing newName. On failure the exception carries
// oldName, even when the trouble lies with the new one.
void CFile::Rename(LPCTSTR oldName, LPCTSTR newName)
{
    if (::rename(SystemPath(oldName).c_str(), SystemPath(newName).c_str()) != 0)
        CFileException::ThrowOsError(errno, oldName);
}

// ---------------------------------------------------------------- CMemFile

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes == 0 ? 1024 : nGrowBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT bufferSize, UINT nGrowBytes) { Attach(buffer, bufferSize, nGrowBytes); }

CMemFile::~CMemFile() { release(); }

// Frees the block only when this object owns it; an attached buffer is just forgotten. Ownership
// goes back to true so that the next block growTo allocates is freed. m_nGrowBytes keeps its
// value.
void CMemFile::release()
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = true;
}

// The caller keeps ownership and must keep the buffer alive while it is attached. With nGrowBytes
// 0 a 100-byte buffer is a 100-byte file that cannot grow; with 16 it is an empty file with room
// for 100 bytes.
void CMemFile::Attach(BYTE* buffer, UINT bufferSize, UINT nGrowBytes)
{
    release();
    if (buffer == nullptr)
        bufferSize = 0;
    m_lpBuffer = buffer;
    m_nBufferSize = bufferSize;
    m_nGrowBytes = nGrowBytes;
    // A fixed buffer is the file's content; a growable one starts empty.
    m_nFileSize = nGrowBytes == 0 ? bufferSize : 0;
    m_nPosition = 0;
    m_bAutoDelete = false;
}

// Hands the block over and leaves an empty file. A block allocated here must be released by the
// caller with free, as it comes from malloc or realloc. The length is lost too, so read it
// beforehand.
BYTE* CMemFile::Detach()
{
    BYTE* bytes = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = true;
    return bytes;
}

std::vector<BYTE> CMemFile::GetBytes() const
{
    if (m_nFileSize == 0)
        return {};
    return std::vector<BYTE>(m_lpBuffer, m_lpBuffer + m_nFileSize);
}

// Ensures capacity only; m_nFileSize and m_nPosition are the caller's business. A fixed buffer
// that is too small counts as a full disk.
void CMemFile::growTo(size_t size)
{
    if (size <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        throw new CFileException(CFileException::diskFull, -1, nullptr);
    // Grows in whole steps and at least by half, so that writing a large
    // file piecewise does not copy it over and over.
    size_t step = m_nGrowBytes;
    // Rounds up to a multiple of step. With step 1024 and a full 4096-byte buffer, one more byte
    // gives want 5120, but half gives 6144 and wins.
    size_t want = (size + step - 1) / step * step;
    size_t half = m_nBufferSize + m_nBufferSize / 2;
    if (want < half)
        want = half;
    BYTE* grown;
    if (m_bAutoDelete) {
        grown = static_cast<BYTE*>(std::realloc(m_lpBuffer, want));
    } else {
        // The caller's buffer stays the caller's; continue in a copy.
        grown = static_cast<BYTE*>(std::malloc(want));
        if (grown != nullptr && m_nFileSize > 0)
            std::memcpy(grown, m_lpBuffer, m_nFileSize);
    }
    // The old block is still valid and still held at this point, because realloc leaves it alone
    // on failure; the file's content survives the exception.
    if (grown == nullptr)
        AfxThrowMemoryException();
    m_lpBuffer = grown;
    m_nBufferSize = want;
    m_bAutoDelete = true;
}

// Starting at or past the end gives 0 bytes and is no error. Otherwise the count is cut to what is
// left: position 90 in a 100-byte file delivers at most 10.
UINT CMemFile::Read(void* buffer, UINT count)
{
    if (count == 0 || m_nPosition >= m_nFileSize)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    size_t n = m_nFileSize - m_nPosition;
    if (n > count)
        n = count;
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    size_t end = m_nPosition + count;
    // Growing comes first, so when it throws, content, size and position are still as they were.
    growTo(end);
    // A position past the end leaves a gap of zero bytes.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    // With size 10 and position 15, writing 5 bytes zeroes bytes 10 to 14, fills 15 to 19 and
    // makes the size 20.
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    if (end > m_nFileSize)
        m_nFileSize = end;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == current ? static_cast<LONGLONG>(m_nPosition)
                    : from == end   ? static_cast<LONGLONG>(m_nFileSize)
                                    : 0;
    if (from > end)
        AfxThrowInvalidArgException();
    // Refuses a position before the start, then tests for 64-bit overflow before the sum is
    // formed, then refuses results beyond 32 bits. Moving past the end is allowed and allocates
    // nothing until a Write. In a 100-byte file, -10 from end gives 90.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset) ||
        static_cast<ULONGLONG>(base + offset) > 0xFFFFFFFFull)
        throw new CFileException(CFileException::badSeek, -1, nullptr);
    m_nPosition = static_cast<size_t>(base + offset);
    return m_nPosition;
}

ULONGLONG CMemFile::GetPosition() const { return m_nPosition; }

ULONGLONG CMemFile::GetLength() const { return m_nFileSize; }

void CMemFile::SetLength(ULONGLONG newLength)
{
    if (newLength > 0xFFFFFFFFull)
        throw new CFileException(CFileException::diskFull, -1, nullptr);
    size_t len = static_cast<size_t>(newLength);
    growTo(len);
    if (len > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, len - m_nFileSize);
    m_nFileSize = len;
    // Unlike CFile, a position beyond the new end is pulled back to it, so the next Write appends
    // without a gap.
    if (m_nPosition > len)
        m_nPosition = len;
}

void CMemFile::Flush() {}

// Closing discards the content, so take it with GetBytes or Detach first.
void CMemFile::Close() { release(); }

void CMemFile::Abort() { release(); }

// ---------------------------------------------------------------- CStdioFile

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(LPCTSTR fileName, UINT openFlags)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        throw new CFileException(error);
}

CStdioFile::CStdioFile(const char* utf8FileName, UINT openFlags)
{
    CFileException error;
    if (!Open(utf8FileName, openFlags, &error))
        throw new CFileException(error);
}

// fclose also closes the descriptor that m_hFile holds. Clearing m_hFile stops the base destructor
// from closing that number again; a replacing file left over is abandoned there.
CStdioFile::~CStdioFile()
{
    if (m_pStream != nullptr)
        std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
}

// Ends with m_pStream and m_hFile naming the same descriptor, owned by the stream, so from then on
// it must be closed with fclose alone. The stream is always binary; line ends are handled in this
// class according to m_bText.
BOOL CStdioFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* pError)
{
    if (m_pStream != nullptr || m_hFile != hFileNull) {
        fillOpenError(pError, EBUSY, fileName);
        if (pError != nullptr)
            pError->m_cause = CFileException::genericException;
        return FALSE;
    }
    if (fileName == nullptr || *fileName == 0) {
        fillOpenError(pError, ENOENT, fileName);
        if (pError != nullptr)
            pError->m_cause = CFileException::badPath;
        return FALSE;
    }
    if ((openFlags & modeReplace) != 0) {
        // The stream writes through a duplicate of the new file's
        // descriptor; the new file's own is flushed and closed at Close.
        if (!openReplacing(fileName, pError))
            return FALSE;
        // Duplicated because fclose closes its descriptor, while the ReplacingFile still needs its
        // own to finish the commit.
        const int fd = ::fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
        FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (stream == nullptr) {
            // Saved because the cleanup calls may overwrite errno before it is reported.
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            abandonReplacing();
            m_strFileName.Empty();
            m_bCloseOnDelete = FALSE;
            fillOpenError(pError, err, fileName);
            return FALSE;
        }
        m_pStream = stream;
        m_hFile = fd;
        m_bText = (openFlags & typeBinary) == 0;
        return TRUE;
    }
    // As the platform's stdio file: writing to an existing file without
    // emptying it appends.
    UINT access = openFlags & 3;
    bool create = (openFlags & modeCreate) != 0;
    // modeWrite alone appends ("ab"), modeCreate | modeWrite starts empty ("wb"), and adding
    // modeNoTruncate appends again. modeReadWrite without modeCreate updates in place ("r+b").
    bool append = access != modeRead && ((create && (openFlags & modeNoTruncate)) || !create);
    if (access == modeReadWrite && !create)
        append = false;  // "r+": update in place
    int flags = posixOpenFlags(openFlags);
    if (append)
        flags |= O_APPEND;
    // fdopen does not truncate, not even for "wb"; emptying the file is left to O_TRUNC in flags.
    // The mode only has to agree with the access the descriptor was opened with.
    const char* mode = access == modeRead ? "rb" : access == modeWrite ? (append ? "ab" : "wb") : (append ? "a+b" : "r+b");
    int fd = openDescriptor(openPath(fileName, openFlags), flags);
    if (fd < 0) {
        if (opensForWriting(openFlags))
            fillWriteOpenError(pError, errno, fileName);
        else
            fillOpenError(pError, errno, fileName);
        return FALSE;
    }
    FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        int err = errno;
        ::close(fd);
        fillOpenError(pError, err, fileName);
        return FALSE;
    }
    m_pStream = stream;
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    m_strFileName = fileName;
    m_bText = (openFlags & typeBinary) == 0;
    return TRUE;
}

UINT CStdioFile::Read(void* buffer, UINT count)
{
    checkOpen();
    if (count == 0)
        return 0;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    // fread gives a short count both at the end of the file and on an error, and only ferror tells
    // them apart. The bytes come as stored: "\r\n" is not translated here, even in text mode.
    size_t n = std::fread(buffer, 1, count, m_pStream);
    if (n < count && std::ferror(m_pStream)) {
        // The stream's error mark is sticky; clearing it keeps a later call from reporting this
        // failure again.
        std::clearerr(m_pStream);
        throwErrno();
    }
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* buffer, UINT count)
{
    checkOpen();
    if (count == 0)
        return;
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    if (const int fault = writeFaultNow()) {
        // A disk that fills up takes part of the bytes first.
        std::fwrite(buffer, 1, count / 2, m_pStream);
        // Pushes the first half through the stream buffer into the file, so that it really holds
        // part of the data. errno is set only afterwards, as these calls may change it.
        std::fflush(m_pStream);
        errno = fault;
        throwErrno();
    }
    if (std::fwrite(buffer, 1, count, m_pStream) != count) {
        std::clearerr(m_pStream);
        throwErrno(errno == 0 ? CFileException::diskFull : -1);
    }
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from)
{
    checkOpen();
    if (from > end)
        AfxThrowInvalidArgException();
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    if (::fseeko(m_pStream, static_cast<off_t>(offset), whence) != 0)
        throwErrno(CFileException::badSeek);
    // Asks the stream for the result, since fseeko only tells success or failure.
    return GetPosition();
}

// The descriptor's own offset would mislead here, because the stream reads ahead and holds back
// writes; ftello accounts for its buffer.
ULONGLONG CStdioFile::GetPosition() const
{
    checkOpen();
    off_t pos = ::ftello(m_pStream);
    if (pos < 0)
        throwErrno(CFileException::badSeek);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CStdioFile::GetLength() const
{
    checkOpen();
    // Bytes still in the stream's buffer are unknown to fstat, so they are pushed out before the
    // size is asked for.
    std::fflush(m_pStream);
    return CFile::GetLength();
}

void CStdioFile::SetLength(ULONGLONG newLength)
{
    checkOpen();
    // Without the flush, buffered bytes would reach the file after the cut and could lengthen it
    // again.
    if (std::fflush(m_pStream) != 0)
        throwErrno();
    CFile::SetLength(newLength);
}

// Hands the buffered bytes to the operating system; it does not wait for them to reach the disk.
void CStdioFile::Flush()
{
    checkOpen();
    if (std::fflush(m_pStream) != 0)
        throwErrno();
}

// fclose writes the last buffered bytes, so a full disk may show only here. As in CFile::Close,
// the object is reset before anything is thrown.
void CStdioFile::Close()
{
    int err = 0;
    if (m_pStream != nullptr && std::fclose(m_pStream) != 0)
        err = errno;
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (m_pReplacing != nullptr) {
        // The stream's bytes are in the new file: it replaces the target
        // unless they could not all be written.
        if (err == 0)
            commitReplacing(name);
        // After a commit there is nothing left and this does nothing; after a failed fclose it
        // drops the new file and the target stays as it was.
        abandonReplacing();
    }
    if (err != 0)
        throw new CFileException(CFileException::OsErrorToException(err), err, name);
}

// fclose still writes out its buffer, so for an ordinary file the bytes already handed over do
// reach it. With a replacing file they go into the new file, which is then abandoned; closing the
// stream first ends all use of it.
void CStdioFile::Abort()
{
    if (m_pStream != nullptr)
        std::fclose(m_pStream);
    if (m_pReplacing != nullptr)
        abandonReplacing();
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

// Reads up to and including a line end but does not store it. An empty line answers true with no
// bytes, and the end of the file answers false. The size is tested before getc, so a byte beyond
// maxBytes stays in the stream.
bool CStdioFile::readLineBytes(std::string& bytes, bool& hadNewline, size_t maxBytes)
{
    bytes.clear();
    hadNewline = false;
    int c = 0;
    while (bytes.size() < maxBytes && (c = std::getc(m_pStream)) != EOF) {
        if (c == '\n') {
            hadNewline = true;
            break;
        }
        bytes.push_back(static_cast<char>(c));
    }
    if (std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        throwErrno();
    }
    // Text mode drops the '\r' of a "\r\n" pair: "ab\r\n" gives "ab". A '\r' elsewhere in the line
    // is kept.
    if (m_bText && hadNewline && !bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    return hadNewline || !bytes.empty();
}

void CStdioFile::WriteString(LPCTSTR text)
{
    checkOpen();
    if (text == nullptr)
        AfxThrowInvalidArgException();
    std::string bytes = platform::toNarrow(text);
    // Each '\n' gets a '\r' before it, including one that already has it, so "a\r\n" is stored as
    // "a\r\r\n". Working on the converted bytes does no harm: a trail byte starts at 0x40 and
    // cannot be '\n'.
    if (m_bText) {
        std::string out;
        out.reserve(bytes.size() + 16);
        for (char c : bytes) {
            if (c == '\n')
                out.push_back('\r');
            out.push_back(c);
        }
        bytes.swap(out);
    }
    Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// The line end is left out of the result, and a last line without one still answers TRUE. An empty
// line also gives TRUE, so test the answer, not the string, to find the end of the file.
BOOL CStdioFile::ReadString(CString& line)
{
    checkOpen();
    std::string bytes;
    bool newline = false;
    bool any = readLineBytes(bytes, newline, static_cast<size_t>(-1));
    line = CString::FromNarrow(bytes);
    return any ? TRUE : FALSE;
}

// Keeps the line end as a single '\n', unlike the CString form. With maxChars 4, "abcdef" gives
// "abc" and the next call goes on at "def". Null means that nothing was read.
LPTSTR CStdioFile::ReadString(LPTSTR buffer, UINT maxChars)
{
    checkOpen();
    if (buffer == nullptr || maxChars == 0)
        AfxThrowInvalidArgException();
    // Characters are taken whole (a CP936 pair is one character) until the
    // buffer holds maxChars-1 of them or a line end was read.
    UINT n = 0;
    bool any = false;
    while (n + 1 < maxChars) {
        int c = std::getc(m_pStream);
        if (c == EOF)
            break;
        any = true;
        char pair[2] = {static_cast<char>(c), 0};
        size_t len = 1;
        if (m_bText && c == '\r') {
            int next = std::getc(m_pStream);
            if (next == '\n') {
                buffer[n++] = L'\n';
                break;
            }
            // A '\r' alone is an ordinary character, so the byte after it goes back and is read in
            // the next round. One pushed-back byte is what the C library guarantees, and no round
            // pushes back more.
            if (next != EOF)
                std::ungetc(next, m_pStream);
        } else if (c == '\n') {
            buffer[n++] = L'\n';
            break;
        } else if (platform::isNarrowLeadByte(static_cast<unsigned char>(c))) {
            // Only a valid trail byte joins the lead byte; anything else
            // (a line end in particular) is read on its own.
            int trail = std::getc(m_pStream);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                pair[1] = static_cast<char>(trail);
                len = 2;
            } else if (trail != EOF) {
                std::ungetc(trail, m_pStream);
            }
        }
        std::wstring wide = platform::fromNarrow(std::string_view(pair, len));
        for (wchar_t w : wide) {
            if (n + 1 < maxChars)
                buffer[n++] = w;
        }
    }
    if (std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        throwErrno();
    }
    // The loops stop at maxChars - 1 characters, which leaves room for this terminator.
    buffer[n] = 0;
    return any ? buffer : nullptr;
}
