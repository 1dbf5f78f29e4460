#include "orvex/settings/settings_write.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

struct FailureLog {
    std::mutex mutex;
    std::vector<CString> files;
    size_t count = 0;
    // Why each file could not be written (the errno of its last failure;
    // 0 when none was known), kept after the files are taken so that the
    // message can name the cause.
    std::map<std::wstring, int> causes;
};

FailureLog& failureLog()
{
    static FailureLog* log = new FailureLog;  // lives to the end of the process (saves run at exit)
    return *log;
}

bool noted(const std::vector<CString>& files, const CString& file)
{
    return std::find(files.begin(), files.end(), file) != files.end();
}

void noteLocked(FailureLog& log, const CString& path, int cause = 0)
{
    ++log.count;
    if (!noted(log.files, path))
        log.files.push_back(path);
    if (cause != 0 || log.causes.count(path.GetString()) == 0)
        log.causes[path.GetString()] = cause;
}

// The cause noted with a file's failure; 0 when none is known.
int noteCause(const CString& path)
{
    FailureLog& log = failureLog();
    std::lock_guard lock(log.mutex);
    const auto it = log.causes.find(path.GetString());
    return it == log.causes.end() ? 0 : it->second;
}

// A change of the registry store that could not be written counts as a
// failure of its file.
void takeRegistryFailure(FailureLog& log)
{
    if (platform::takeRegistrySaveFailure())
        noteLocked(log, CString::FromUtf8(platform::registryFilePath().c_str()));
}

} // namespace

CString systemPath(const CString& file)
{
    return file.IsEmpty() ? file : CString::FromUtf8(platform::mapPath(file.GetString()).c_str());
}

void noteSettingsWriteFailure(const CString& file)
{
    // The failed write's errno, taken before anything else can change it,
    // where it is one a write gives (a missing folder is seen from the
    // file's place when the message is made: a stale ENOENT of an earlier
    // lookup would name a wrong cause).
    int cause = errno;
    switch (cause) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EPIPE:
    case EIO:
    case ENXIO:
    case ENAMETOOLONG:
        break;
    default:
        cause = 0;
    }
    const CString path = systemPath(file);
    FailureLog& log = failureLog();
    std::lock_guard lock(log.mutex);
    noteLocked(log, path, cause);
}

size_t settingsWriteFailureCount()
{
    FailureLog& log = failureLog();
    std::lock_guard lock(log.mutex);
    takeRegistryFailure(log);
    return log.count;
}

std::vector<CString> takeSettingsWriteFailures()
{
    // Files whose flush to the disk waits for the end of a save are flushed
    // now, so that one that fails there is told too.
    const std::vector<std::string> unflushed = platform::flushPendingFiles();
    FailureLog& log = failureLog();
    std::lock_guard lock(log.mutex);
    for (const std::string& file : unflushed)
        noteLocked(log, CString::FromUtf8(file.c_str()));
    takeRegistryFailure(log);
    std::vector<CString> files;
    files.swap(log.files);
    return files;
}

bool rebuildSettingsFile(const CString& file, const std::function<bool(const CString& fresh)>& write)
{
    static std::atomic<unsigned> serial{0};
    CString fresh;
    fresh.Format(L"%s.%d-%u.new", file.GetString(), static_cast<int>(getpid()), serial.fetch_add(1));
    DeleteFileW(fresh.GetString());
    bool ok = write(fresh);
    // Failures noted while the fresh file was written (its name is new)
    // fail the rebuild; they are told as a failure of the file itself.
    {
        const CString freshPath = systemPath(fresh);
        FailureLog& log = failureLog();
        std::lock_guard lock(log.mutex);
        auto it = std::find(log.files.begin(), log.files.end(), freshPath);
        if (it != log.files.end()) {
            ok = false;
            log.files.erase(it);
        }
    }
    // The fresh file's bytes replace the file through the one writer: a link
    // keeps leading to it, its permissions stay, a file that holds them
    // already is not touched and a read-only one is refused.
    std::string bytes;
    if (ok && !platform::readWholeFile(platform::mapPath(fresh.GetString()), bytes))
        ok = false;
    DeleteFileW(fresh.GetString());
    if (ok && !platform::replaceFile(platform::mapPath(file.GetString()), bytes))
        ok = false;
    if (!ok)
        noteSettingsWriteFailure(file);
    return ok;
}

bool replaceSettingsFile(const CString& file, std::string_view bytes)
{
    if (platform::replaceFile(platform::mapPath(file.GetString()), bytes))
        return true;
    noteSettingsWriteFailure(file);
    return false;
}

CString settingsWriteFailureText(const std::vector<CString>& files)
{
    if (files.empty())
        return CString();
    CString text = L"These settings files could not be written (is the disk full, or the file or its folder read-only?). "
                   L"Each keeps what it held before; what could not be written is not saved:";
    // A file its user made read-only is named as such: it was left alone on
    // purpose, and only making it writable lets the changes be saved.
    for (const CString& f : files) {
        text += L"\n" + f;
        if (platform::isReadOnlyFile(f.ToUtf8())) {
            text += L" (read-only: make it writable to save into it)";
            continue;
        }
        // The cause, where the failed write gave one or the file's place
        // shows it.
        int cause = noteCause(f);
        std::error_code ec;
        if (cause == 0 && !std::filesystem::is_directory(std::filesystem::path(f.ToUtf8()).parent_path(), ec))
            cause = ENOENT;
        const CString reason = fileErrorReason(cause);
        if (!reason.IsEmpty())
            text += L" (" + reason + L")";
    }
    return text;
}

CString keepDamagedCopy(const CString& file, const wchar_t* tag)
{
    std::string bytes;
    const std::string path = platform::mapPath(file.GetString());
    if (!platform::readWholeFile(path, bytes))
        return CString();
    const std::string copy = platform::keepCopyAside(path, bytes, CString(tag).ToUtf8());
    if (copy.empty())
        return CString();
    // Named as the file was named, beside it.
    CString named = file;
    const int cut = std::max(named.ReverseFind(L'\\'), named.ReverseFind(L'/'));
    return named.Left(cut + 1) + CString::FromUtf8(std::filesystem::path(copy).filename().string().c_str());
}
