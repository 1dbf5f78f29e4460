// Whole-file reading and replacing for every file the program writes (the
// settings files, their tables, the registry store, the password file,
// documents, exports, jobs and pictures): a file is never seen half-written, because the new content goes to a file
// beside it that is then renamed over it; writers in this and other
// processes take a lock on the folder first. A target that is no regular
// file (the null device, a FIFO, a pipe or terminal behind standard output)
// is written into directly and never replaced.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace platform {

// An exclusive lock on a folder (shared by every process that takes it);
// released by the destructor.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The folder part of a path ("." for a bare name).
std::string parentFolder(const std::string& path);
// Reads the whole file; false with errno set when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);
// Where a write of `path` lands: the file the chain of symbolic links of
// its name leads to (each relative link read from its own folder), the name
// itself when it is no link. A write keeps the links and replaces that file,
// whether or not it exists yet. False with errno ELOOP when the chain does
// not end within 40 links (`target` is then the last link reached).
bool writeTargetOf(const std::string& path, std::string& target);
// Whether the file a write of `path` would replace exists and was made
// read-only: a file without its owner's write permission (read from the mode
// bits, since a process of the superuser may write any file) or one this
// user may not write.
bool isReadOnlyFile(const std::string& path);

// Whether a write of `path` goes straight into what it names (see
// ReplacingFile): a target that is there and is neither a regular file nor
// a folder (a device, a FIFO, a socket), or one reached through a link
// naming an open file (/dev/stdout, /dev/fd/N). Such a name is written as
// given, before any rule that adds an extension to a name without one.
bool writesDirectly(const std::string& path);

struct ReplaceOptions {
    // Permissions of the file written; -1 keeps those of the file replaced
    // (a new file gets 0666 less the umask).
    int mode = -1;
    // Whether the bytes reach the disk before the file is replaced (inside
    // a DeferredFileSync scope the flush waits for the scope's end).
    bool flush = true;
    // Whether a FIFO without a reader is waited for (as any writer of it
    // waits); without, such a write fails at once with ENXIO, for a writer
    // that must not stop (one that writes again a moment later).
    bool waitForReader = true;
};

// The one writer of whole files. Replaces the file a write of `path` lands
// on (see writeTargetOf) by the bytes: they go to a new file in that file's
// folder, which takes the old file's permissions (and owner and group where
// this user may set them), is flushed to the disk and renamed over it. A
// file that already holds exactly these bytes is left untouched (its time
// stays), read-only or not. A file made read-only (isReadOnlyFile) that
// would change is refused with EACCES, a folder with EISDIR. Every failure
// (a full disk or quota, an input/output error on write, flush, close or
// rename) answers false with errno set, and the old file is then untouched.
// A target written directly (see ReplacingFile) is never read, replaced or
// changed in its permissions: the bytes are written into it.
bool replaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options);
// The same with the permissions `mode` (see ReplaceOptions), flushed.
bool replaceFile(const std::string& path, std::string_view bytes, int mode = -1);

// Keeps `bytes`, what the file at `path` holds, in a copy beside it named
// "<name>.<tag>-YYYYMMDD-HHMMSS" ("-2", "-3", ... added when that name is
// taken), so that what a damaged file (or one of another version) held
// outlives the writes that follow.
// One copy per damage: a copy beside it that holds the same bytes (made at
// an earlier start) is the copy. Answers the copy's path; empty with errno
// set when none could be made.
std::string keepCopyAside(const std::string& path, const std::string& bytes, const std::string& tag = "damaged");
// The copies keepCopyAside has kept beside the file at `path` with `tag`, in
// no particular order.
std::vector<std::string> copiesAside(const std::string& path, const std::string& tag);

// A file written in pieces that replaces the file a write of `path` lands
// on (see writeTargetOf) whole, for writers that stream (jobs, exports):
// the pieces go to a new file in that file's folder (named after it, cut
// short where the whole name would be too long), which takes the old
// file's permissions (and owner and group where this user may set them);
// commit flushes it to the disk and renames it over the target. Until then,
// and for good when the write fails or is abandoned, the target stays
// exactly as it was and the new file is removed. A read-only target
// (isReadOnlyFile) is refused with EACCES, a folder with EISDIR.
//
// A target that is there and is neither a regular file nor a folder (a
// character or block device, a FIFO, a socket; the pipe or terminal that
// /dev/stdout leads to), or that is reached through a link naming an open
// file (/dev/stdout, /dev/fd/N), has no earlier file to keep: open opens it
// by its own name for writing (never creating it; a FIFO waits for its
// reader), the pieces gather in a file of the program's own (its Tmp
// folder) and commit writes them into the target (a regular file reached
// so gets them after what it holds), which is never deleted, renamed over
// or changed in its permissions or owner. The process's own standard output
// is written through its descriptor 1, and the program's own lines leave it
// (platform/standard_output.h): a file opened by ">" gets the bytes from
// where the descriptor stands, one opened by ">>" after what it holds.
// Inside a DeferredFileSync scope it is flushed at commit all the same (the
// pipe or terminal that cannot be flushed is no failure). A write that fails
// there (a pipe whose reader has gone: EPIPE) fails the commit as any
// other; a failure before commit leaves the target without a byte.
class ReplacingFile {
public:
    ReplacingFile() = default;
    // A file neither committed nor abandoned is abandoned.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the new file beside the target; false with errno set. `mode` and
    // `waitForReader` as in ReplaceOptions.
    bool open(const std::string& path, int mode = -1, bool waitForReader = true);
    bool isOpen() const { return m_fd >= 0; }
    // The new file's descriptor (seek and write it freely until commit).
    int descriptor() const { return m_fd; }
    // The file replaced at commit (the end of the links of the path), or
    // the path itself for a target written directly.
    const std::string& target() const { return m_target; }
    // The new file's own name, for a writer that opens it by name (a library
    // that takes a path): what it writes there is what commit puts in place.
    const std::string& temporaryPath() const { return m_temp; }
    // Writes all the bytes at the descriptor's position; false with errno
    // set (the write-fault seam is asked for the target: a disk that fills
    // takes part of the bytes first).
    bool write(const void* data, size_t size);
    // Flushes the new file to the disk (put off inside a DeferredFileSync
    // scope, or not done at all without `flush`), closes it and renames it
    // over the target. False with errno set; the target is then untouched.
    bool commit(bool flush = true);
    // Closes and removes the new file; the target stays as it was.
    void abandon();
    // A write the owner made through the descriptor failed with `err`: a
    // later commit abandons the file and fails with that errno, so a file
    // cut short never replaces its target.
    void setFailed(int err) { m_failed = err != 0 ? err : EIO; }

private:
    bool openDirect(const std::string& path, const struct stat& st, bool waitForReader);
    bool commitDirect(bool flush);

    int m_failed = 0;
    int m_fd = -1;
    // The target written directly, open for writing, and whether it is a
    // regular file (reached through a link naming an open file).
    int m_direct = -1;
    bool m_directRegular = false;
    std::string m_target;
    std::string m_temp;
};

// The steps of a write at which the seam below can make it fail.
enum class WriteStage { Write, Flush, Close, Rename };

// A seam for tests of a full disk: while a fault is set, every replaceFile,
// file copy and CFile write to a path for which it answers an errno other
// than 0 fails with that errno, as the disk would. An empty function removes
// it. The path is the file written (the end of its links).
void setWriteFault(std::function<int(const std::string& path)> fault);
// The same seam asked at each step of replaceFile: the write (which then
// fails after half the bytes, as a disk that fills up does), the flush, the
// close and the rename; CFile writes and copies ask it for the write step.
void setWriteStageFault(std::function<int(const std::string& path, WriteStage stage)> fault);
// The errno the fault answers for a write to a path (0 without a fault).
int writeFault(const std::string& path);
// Whether a fault is set (cheap; for writers whose path costs to build).
bool writeFaultSet();

// A save of many keys: inside such a scope replaceFile still replaces each
// file at once (so every reader sees the new content), but the flush to the
// disk waits for the end of the outermost scope, which flushes each file it
// replaced once. A save of hundreds of keys then waits for the disk once per
// file instead of once per key. Scopes nest; they count for the process.
class DeferredFileSync {
public:
    DeferredFileSync();
    ~DeferredFileSync();
    DeferredFileSync(const DeferredFileSync&) = delete;
    DeferredFileSync& operator=(const DeferredFileSync&) = delete;
};
// Files replaced and not yet flushed (for tests).
size_t pendingFileSyncs();
// Flushes at once the files replaced inside the scopes so far (each once;
// the scopes' ends then have nothing left of them) and answers those whose
// flush failed, with those whose flush at an earlier scope's end failed: a
// save that reports its failures before its scope ends calls it first.
std::vector<std::string> flushPendingFiles();

} // namespace platform
