// Whole-file reading and replacing for the settings files: a file is never
// seen half-written, because the new content goes to a file beside it that is
// then renamed over it; writers in this and other processes take a lock on
// the folder first.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
// Writes the bytes to a new file beside `path`, flushes it to the disk and
// renames it over `path`, keeping the permissions of a file that was there.
// False with errno set on failure; the old file is then untouched. A `mode`
// of 0 or more gives the file those permissions instead (set before any byte
// is written).
bool replaceFile(const std::string& path, std::string_view bytes, int mode = -1);

// A seam for tests of a full disk: while a fault is set, every replaceFile,
// file copy and CFile write to a path for which it answers an errno other
// than 0 fails with that errno, as the disk would. An empty function removes
// it.
void setWriteFault(std::function<int(const std::string& path)> fault);
// The errno the fault answers for a path (0 without a fault).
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

} // namespace platform
