// An output file of a shapetool command, written whole or not at all: its
// stream writes a new file beside the path (platform::ReplacingFile), which
// replaces the file only when finish succeeds. A command that fails or stops
// part-way leaves an earlier file at the path exactly as it was. A path that
// is a device, a FIFO or standard output gets the whole output written into
// it at finish. Without a path the stream is standard output.
#pragma once

#include "platform/atomic_file.h"

#include <cstdio>
#include <string>

class WholeOutput {
public:
    explicit WholeOutput(const char* path);
    // A file not finished is abandoned.
    ~WholeOutput();
    WholeOutput(const WholeOutput&) = delete;
    WholeOutput& operator=(const WholeOutput&) = delete;

    // Null when the new file could not be made (errno set).
    std::FILE* stream() const { return m_stream; }
    // Flushes the stream and, for a file, replaces it. False when a write
    // failed (`written` false: the caller's writes through the stream failed,
    // and errno says why) or the file cannot be completed: the earlier file
    // stays.
    bool finish(bool written = true);
    // Why the last failure happened, in a few words ("the disk is full").
    std::string reason() const;

private:
    platform::ReplacingFile m_file;
    std::FILE* m_stream = nullptr;
    bool m_toFile = false;
    int m_errno = 0;
};
