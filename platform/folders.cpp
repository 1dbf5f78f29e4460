/*
 * Carries out Windows-style file and folder calls on a POSIX system. Names are first mapped to
 * host paths, system calls such as stat, open and rename do the work, and the fail helpers turn
 * errno values into last-error codes. A listing is read and sorted whole by FindFirstFileW,
 * stepped through by FindNextFileW and freed by FindClose. Recursive copy and deletion work on
 * paths already mapped, and file copies are written beside the target before they take its place.
 * Between calls, the state kept here is the open find handles and the counter for temporary names.
 */
#include "platform/folders.h"

#include "platform/atomic_file.h"

#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/path_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What a find handle points to: a snapshot of the listing and the index of the entry to hand out
// next. Files made or removed after FindFirstFileW do not change a listing already begun.
struct FindState {
    static constexpr uint32_t kMagic = 0x46494E44;  // "FIND"
    uint32_t magic = kMagic;
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// The added seconds are the span from 1601 to 1970, so the Unix epoch itself gives
// 116444736000000000 units. Nanoseconds are cut to whole units (250 ns gives 2), and the 64-bit
// count is split into a low and a high half.
FILETIME fileTime(const timespec& ts)
{
    // 100-ns intervals since 1601-01-01.
    uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
                 static_cast<uint64_t>(ts.tv_nsec) / 100u;
    return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

DWORD attributesOf(const struct stat& st, std::wstring_view name)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    // The owner's write bit alone decides: mode 0444 is read-only, 0644 is not, whichever user the
    // process runs as.
    if ((st.st_mode & S_IWUSR) == 0)
        a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == L'.' && name != L"." && name != L"..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL stands alone and is never combined with another bit.
    return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

// stat, or lstat for a link that leads nowhere.
bool statEntry(const std::string& path, struct stat& st)
{
    return ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
}

WIN32_FIND_DATAW findData(const struct stat& st, const std::wstring& name)
{
    WIN32_FIND_DATAW d{};
    d.dwFileAttributes = attributesOf(st, name);
    d.ftCreationTime = fileTime(st.st_ctim);
    d.ftLastAccessTime = fileTime(st.st_atim);
    d.ftLastWriteTime = fileTime(st.st_mtim);
    // Folders report size 0. A file of 5 GiB (0x140000000 bytes) gives high 1 and low 0x40000000.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    // A longer name is cut to 259 characters, which leaves room for the closing zero.
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy(name.begin(), name.begin() + static_cast<long>(n), d.cFileName);
    d.cFileName[n] = 0;
    return d;
}

bool listingLess(const std::wstring& a, const std::wstring& b)
{
    auto rank = [](const std::wstring& n) { return n == L"." ? 0 : n == L".." ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    int c = platform::compareNamesNoCase(a, b);
    // Names that differ only in letter case fall back to the plain comparison, so "A" and "a" in
    // one folder keep a fixed order.
    return c != 0 ? c < 0 : a < b;
}

// Matches the pattern from pi against the name from ni; both must be upper-cased already. A '*'
// tries each remaining start in turn by recursion: for "*.C" against "A.B.C" the rest ".C" fails
// at 0, 1 and 2 and matches at 3.
bool matchFrom(const std::wstring& p, size_t pi, const std::wstring& n, size_t ni)
{
    while (pi < p.size()) {
        if (p[pi] == L'*') {
            // A run of stars means the same as one, and skipping it spares nested searches.
            while (pi < p.size() && p[pi] == L'*')
                ++pi;
            if (pi == p.size())
                return true;
            for (size_t k = ni; k <= n.size(); ++k)
                if (matchFrom(p, pi, n, k))
                    return true;
            return false;
        }
        if (ni >= n.size())
            return false;
        if (p[pi] != L'?' && p[pi] != n[ni])
            return false;
        ++pi;
        ++ni;
    }
    // The pattern is used up, so the name must be too: "A?" does not match "ABC".
    return ni == n.size();
}

// Splits at the last separator of either kind, which stays with the folder: "dir\*.ini" gives
// "dir\" and the name "*.ini". Without a separator the folder is empty, which mappedFolder takes
// as the current one.
std::wstring_view folderPart(std::wstring_view path, std::wstring_view& name)
{
    size_t sep = path.find_last_of(L"\\/");
    if (sep == std::wstring_view::npos) {
        name = path;
        return {};
    }
    name = path.substr(sep + 1);
    return path.substr(0, sep + 1);
}

// The result ends in a slash, so that an entry name can be appended directly.
std::string mappedFolder(std::wstring_view folder)
{
    if (folder.empty())
        return "./";
    std::string mapped = platform::mapPathForRead(folder);
    if (mapped.empty() || mapped.back() != '/')
        mapped.push_back('/');
    return mapped;
}

// Returns false so that a caller can set the error and leave in one statement; as a BOOL it
// becomes FALSE.
bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// Sets the last error from an errno value, errno staying that value for
// callers that tell the reason.
bool failErrno(int err, bool creating = false)
{
    // When something is being made, ENOENT or ENOTDIR points at the folder that should hold it,
    // hence "path not found" instead of the general translation.
    const bool result = creating && (err == ENOENT || err == ENOTDIR) ? fail(ERROR_PATH_NOT_FOUND)
                                                                      : fail(platform::errorFromErrno(err));
    // Set last, in case the calls above changed errno.
    errno = err;
    return result;
}

// Copies a file whole or not at all: the bytes go to a new file beside the
// target, which replaces it only once they are all there, so a copy that
// fails (a full disk) leaves an earlier file at the target as it was.
bool copyFileBytes(const std::string& from, const std::string& to, bool failIfExists)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failErrno(errno);
    struct stat st;
    // Opening a folder for reading succeeds, so folders must be turned away here.
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        return fail(ERROR_ACCESS_DENIED);
    }
    struct stat existing;
    const bool exists = ::stat(to.c_str(), &existing) == 0;
    // stat follows links and so misses one that leads nowhere; lstat makes such a link count as an
    // existing target too.
    if (failIfExists && (exists || ::lstat(to.c_str(), &existing) == 0)) {
        ::close(in);
        return fail(ERROR_FILE_EXISTS);
    }
    // A new file takes the source's permissions (less the umask); a file
    // replaced keeps its own.
    int mode = -1;
    // The umask can be read only by setting it, so it is put back at once. A source of mode 0664
    // under umask 022 gives 0644.
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<int>(st.st_mode & 0777 & ~mask);
    }
    platform::ReplacingFile out;
    if (!out.open(to, mode)) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(in);
        return failErrno(err, true);
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the source, a negative count a read error.
            ok = n == 0;
            break;
        }
        if (!out.write(buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    int err = errno;
    ::close(in);
    // Commit is tried only when the whole source has been read and written. Any failure, of commit
    // too, ends in abandon and is reported with the errno saved at that point.
    if (ok && !out.commit()) {
        ok = false;
        err = errno;
    }
    if (!ok)
        out.abandon();
    return ok ? true : failErrno(err);
}

// A path that is already missing counts as deleted. Children go before their folder, and a failure
// does not stop the rest from being tried, but the result is then false.
bool deleteTreeAt(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))  // files and links (never followed)
        return ::unlink(path.c_str()) == 0;
    bool ok = true;
    if (DIR* dir = ::opendir(path.c_str())) {
        // The names are gathered and the folder closed before recursing, so the listing is not
        // changed while being read and deep trees do not hold one descriptor per level.
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
            ok = deleteTreeAt(path + "/" + name) && ok;
    }
    return ::rmdir(path.c_str()) == 0 && ok;
}

// Copies one entry according to its own type, taken with lstat so that links show as links. A
// failed child does not stop its siblings; it only makes the result false.
bool copyTreeAt(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        // The link's text is copied unresolved, so a relative link is then resolved from its new
        // place.
        std::filesystem::path target = std::filesystem::read_symlink(from, ec);
        if (ec)
            return false;
        ::unlink(to.c_str());
        // symlink refuses a name that exists, which is why the target was unlinked first.
        return ::symlink(target.c_str(), to.c_str()) == 0;
    }
    if (S_ISREG(st.st_mode))
        return copyFileBytes(from, to, false);
    if (!S_ISDIR(st.st_mode))
        return true;  // devices, pipes and sockets are not copied
    // An existing folder is accepted, so the copy merges into it and files found only there stay.
    if (::mkdir(to.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    bool ok = true;
    if (DIR* dir = ::opendir(from.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            // The call stands left of && so that it runs even when ok is already false.
            ok = copyTreeAt(from + "/" + e->d_name, to + "/" + e->d_name) && ok;
        }
        ::closedir(dir);
    } else {
        ok = false;
    }
    return ok;
}

// With a slash at the end the system would follow a final link, and the text after the last slash
// would be empty. "dir//" becomes "dir", while "/" stays.
std::string stripSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool platform::matchWildcard(std::wstring_view pattern, std::wstring_view name)
{
    std::wstring p = upperName(pattern);
    // Just this exact pattern is widened: "A*.*" still asks for a dot and does not match "ABC".
    if (p == L"*.*")
        p = L"*";  // every name, with or without a dot
    return matchFrom(p, 0, upperName(name), 0);
}

// On success the handle owns a FindState, which the caller must give back through FindClose. On
// failure there is no handle and nothing to close.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data)
{
    if (pattern == nullptr || data == nullptr || *pattern == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring_view namePattern;
    std::wstring_view folder = folderPart(pattern, namePattern);
    auto state = std::make_unique<FindState>();
    if (namePattern.find_first_of(L"*?") == std::wstring_view::npos) {
        // No wildcard: the one entry of that name, whatever its letter case.
        std::string path = stripSlash(platform::mapPathForRead(pattern));
        struct stat st;
        // A pattern ending in a separator has an empty name part and finds nothing.
        if (!namePattern.empty() && statEntry(path, st)) {
            // The name is taken from the mapped path and not from the pattern. Without a slash,
            // npos + 1 wraps to 0 and the whole path is the name.
            size_t slash = path.find_last_of('/');
            state->entries.push_back(findData(st, platform::fromUtf8(path.substr(slash + 1))));
        }
    } else {
        std::string dirPath = mappedFolder(folder);
        DIR* dir = ::opendir(dirPath.c_str());
        if (dir == nullptr) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        std::vector<std::wstring> names;
        while (const dirent* e = ::readdir(dir)) {
            std::wstring name = platform::fromUtf8(e->d_name);
            if (platform::matchWildcard(namePattern, name))
                names.push_back(std::move(name));
        }
        ::closedir(dir);
        // readdir promises no order, so the listing order is made here.
        std::sort(names.begin(), names.end(), listingLess);
        for (const std::wstring& name : names) {
            struct stat st;
            // An entry that has vanished since the folder was read fails here and is left out.
            if (statEntry(dirPath + platform::toUtf8(name), st))
                state->entries.push_back(findData(st, name));
        }
    }
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = state->entries[0];
    state->next = 1;
    SetLastError(ERROR_SUCCESS);
    return state.release();
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data)
{
    auto* state = static_cast<FindState*>(find);
    // Null and INVALID_HANDLE_VALUE are tested before magic is read, since neither points to a
    // FindState.
    if (find == nullptr || find == INVALID_HANDLE_VALUE || state->magic != FindState::kMagic || data == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    // The index stays at the end, so further calls keep giving this error and leave data
    // untouched.
    if (state->next >= state->entries.size())
        return fail(ERROR_NO_MORE_FILES);
    *data = state->entries[state->next++];
    return TRUE;
}

// Frees the listing; the handle must not be used afterwards.
BOOL FindClose(HANDLE find)
{
    auto* state = static_cast<FindState*>(find);
    if (find == nullptr || find == INVALID_HANDLE_VALUE || state->magic != FindState::kMagic)
        return fail(ERROR_INVALID_HANDLE);
    state->magic = 0;
    delete state;
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string mapped = stripSlash(platform::mapPathForRead(path));
    struct stat st;
    // A link reports what it leads to. One that cannot be followed reports itself, so
    // PathFileExistsW finds it too.
    if (!statEntry(mapped, st)) {
        SetLastError(platform::errorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only the last component matters to the hidden rule, so a dot folder higher up does not hide
    // the entry.
    size_t slash = mapped.find_last_of('/');
    return attributesOf(st, platform::fromUtf8(slash == std::string::npos ? mapped : mapped.substr(slash + 1)));
}

BOOL PathFileExistsW(LPCWSTR path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL PathIsDirectoryW(LPCWSTR path)
{
    DWORD a = GetFileAttributesW(path);
    // Both tests are needed: INVALID_FILE_ATTRIBUTES has every bit set, the directory bit
    // included.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL CreateDirectoryW(LPCWSTR path, void*)
{
    if (path == nullptr || *path == 0)
        return fail(ERROR_PATH_NOT_FOUND);
    if (::mkdir(stripSlash(platform::mapPath(path)).c_str(), 0777) != 0)
        return failErrno(errno, true);
    return TRUE;
}

// The error number is the return value here, unlike in CreateDirectoryW, which returns FALSE and
// sets the last error.
int SHCreateDirectoryExW(HWND, LPCWSTR path, void*)
{
    if (path == nullptr || *path == 0)
        return static_cast<int>(ERROR_BAD_PATHNAME);
    std::string mapped = stripSlash(platform::mapPath(path));
    struct stat st;
    // Tested first because create_directories reports no error for a folder that is already there.
    if (::stat(mapped.c_str(), &st) == 0)
        return static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
    std::error_code ec;
    std::filesystem::create_directories(mapped, ec);
    if (ec) {
        int err = ec.value();
        return static_cast<int>(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                : platform::errorFromErrno(err));
    }
    return 0;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    if (path == nullptr || *path == 0)
        return fail(ERROR_PATH_NOT_FOUND);
    if (::rmdir(stripSlash(platform::mapPath(path)).c_str()) != 0)
        return errno == ENOTDIR ? fail(ERROR_DIRECTORY) : failErrno(errno);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    if (path == nullptr || *path == 0)
        return fail(ERROR_PATH_NOT_FOUND);
    std::string mapped = platform::mapPath(path);
    struct stat st;
    // Systems differ in the errno unlink gives for a folder, so that case is settled beforehand.
    // lstat lets a link to a folder be deleted as a link.
    if (::lstat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(ERROR_ACCESS_DENIED);
    if (::unlink(mapped.c_str()) != 0)
        return failErrno(errno);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (from == nullptr || to == nullptr || *from == 0 || *to == 0)
        return fail(ERROR_INVALID_PARAMETER);
    std::string a = stripSlash(platform::mapPath(from));
    std::string b = stripSlash(platform::mapPath(to));
    struct stat st;
    if (::lstat(a.c_str(), &st) != 0)
        return failErrno(errno);
    // rename would replace an existing file without asking, so the target is tested first. Moving
    // a folder onto an existing name is refused even with the replace flag. The source's type must
    // be read before st is reused for the target; a == b lets a move onto itself pass.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 || S_ISDIR(st.st_mode)) {
        if (::lstat(b.c_str(), &st) == 0 && a != b)
            return fail(ERROR_ALREADY_EXISTS);
    }
    if (::rename(a.c_str(), b.c_str()) != 0)
        return failErrno(errno, true);
    return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to)
{
    return MoveFileExW(from, to, 0);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    if (from == nullptr || to == nullptr || *from == 0 || *to == 0)
        return fail(ERROR_INVALID_PARAMETER);
    return copyFileBytes(platform::mapPathForRead(from), platform::mapPath(to), failIfExists != FALSE) ? TRUE : FALSE;
}

DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer)
{
    std::string folder = platform::programFolder() + "Tmp/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::wstring wide = platform::fromUtf8(folder);
    // A missing or short buffer gets nothing written and the answer counts the closing zero;
    // success leaves it out. For "/p/Tmp/" a buffer of 7 answers 8, and one of 8 answers 7.
    if (buffer == nullptr || bufferChars < wide.size() + 1)
        return static_cast<DWORD>(wide.size() + 1);
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR tempFileName)
{
    if (folder == nullptr || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base.push_back(L'\\');
    std::wstring pre = prefix == nullptr ? std::wstring() : std::wstring(prefix).substr(0, 3);
    // Only the low 16 bits go into the name: prefix "abcd" and number 0x1A2B end in "abc1A2B.tmp".
    auto nameFor = [&](UINT n) {
        wchar_t hex[16];
        std::swprintf(hex, 16, L"%X", n & 0xFFFFu);
        return base + pre + hex + L".tmp";
    };
    // Hands the name out if it fits into MAX_PATH with its closing zero, so the caller's buffer
    // must have that much room.
    auto hand = [&](const std::wstring& name, UINT n) -> UINT {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::copy(name.begin(), name.end(), tempFileName);
        tempFileName[name.size()] = 0;
        return n;
    };
    if (unique != 0)
        return hand(nameFor(unique), unique & 0xFFFFu);

    // Shared by the threads, and started from the process number so that processes running
    // together tend to try different names.
    static std::atomic<UINT> counter{static_cast<UINT>(::getpid()) * 7919u};
    for (int tries = 0; tries < 65535; ++tries) {
        UINT n = (counter++ & 0xFFFFu);
        // Zero means failure to the caller, so it is never used as a number.
        if (n == 0)
            continue;
        std::wstring name = nameFor(n);
        // Tested before the file is made, so that no file is left behind whose name cannot be
        // returned.
        if (name.size() >= MAX_PATH)
            return hand(name, n);
        // O_EXCL tests and creates in one step, so two callers cannot both get the same name.
        int fd = ::open(platform::mapPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return hand(name, n);
        }
        // Only a name already taken is worth another try; other errors would meet the next name as
        // well.
        if (errno != EEXIST) {
            failErrno(errno, true);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

bool platform::deleteTree(std::wstring_view path)
{
    if (path.empty())
        return false;
    return deleteTreeAt(stripSlash(mapPath(path)));
}

bool platform::copyTree(std::wstring_view from, std::wstring_view to)
{
    if (from.empty() || to.empty())
        return false;
    std::string a = stripSlash(mapPathForRead(from));
    std::string b = stripSlash(mapPath(to));
    // The added slash keeps siblings apart: "/a/b" may be copied to "/a/bc" but not to "/a/b/c".
    if (b == a || b.rfind(a + "/", 0) == 0)
        return false;  // into itself: it would never end
    return copyTreeAt(a, b);
}

bool platform::appendUtf16Text(std::wstring_view path, std::wstring_view text)
{
    const std::string mapped = mapPath(path);
    struct stat before;
    const bool existed = ::stat(mapped.c_str(), &before) == 0;
    // A file made read-only is not added to, as the writers that replace
    // files refuse it (also for the superuser, whom the system would let).
    if (existed && isReadOnlyFile(mapped))
        return failErrno(EACCES);
    int fd = ::open(mapped.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return failErrno(errno, true);
    // The lock comes before the size is read, so among writers using this function the size holds
    // until the write ends, and two of them cannot both find the file empty and both add the mark.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string bytes;
    struct stat st;
    // -1 means the length is unknown: then no mark is written and nothing is cut back.
    const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    if (size == 0)
        bytes = "\xFF\xFE";
    bytes += toUtf16le(text);
    bool ok = true;
    size_t want = bytes.size();
    // A nonzero value is the errno to fail with: half the bytes are written, then the failure is
    // reported, which takes the cut-back path below.
    const int fault = platform::writeFault(mapped);
    if (fault != 0)
        want /= 2; // a disk that fills up takes part of the text first
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    for (size_t done = 0; done < want;) {
        ssize_t n = ::write(fd, bytes.data() + done, want - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            // A write of zero bytes sets no errno, so one is supplied.
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fault != 0) {
        ok = false;
        errno = fault;
    }
    // Saved before the clean-up calls, which may change errno.
    int err = errno;
    // The text is added whole or not at all: a part written is cut off
    // again, and a file this call made is removed.
    if (!ok && size >= 0) {
        (void)::ftruncate(fd, size);
        // The size test spares a file that another writer created and filled between the first
        // stat and the lock.
        if (!existed && size == 0)
            ::unlink(mapped.c_str());
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok ? true : failErrno(err);
}
