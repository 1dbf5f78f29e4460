/*
 * Output goes to stdout or, given a path, through a stdio stream into a replacement file. The
 * caller writes to the stream, then finish closes it and commits or abandons the file. Failures
 * leave their errno in m_errno, which reason turns into text.
 */
#include "tools/shapetool/whole_output.h"

#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

WholeOutput::WholeOutput(const char* path) : m_toFile(path != nullptr)
{
    if (!m_toFile) {
        m_stream = stdout;
        return;
    }
    if (!m_file.open(path)) {
        m_errno = errno;
        return;
    }
    // The stream writes through its own duplicate of the new file's
    // descriptor; the file's own is flushed and closed by the commit.
    const int fd = ::fcntl(m_file.descriptor(), F_DUPFD_CLOEXEC, 0);
    m_stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (m_stream == nullptr) {
        // Saved first, as the cleanup below may overwrite errno.
        m_errno = errno;
        if (fd >= 0)
            ::close(fd);
        m_file.abandon();
    }
}

WholeOutput::~WholeOutput()
{
    if (m_toFile && m_stream != nullptr)
        std::fclose(m_stream);
}

bool WholeOutput::finish(bool written)
{
    if (!written)
        m_errno = errno != 0 ? errno : EIO;
    if (m_stream == nullptr)
        return false;
    if (!m_toFile) {
        if (!written)
            return false;
        // ferror sets no errno, so a stale value would otherwise be reported instead of EIO.
        errno = 0;
        if (std::fflush(m_stream) == 0 && std::ferror(m_stream) == 0)
            return true;
        m_errno = errno != 0 ? errno : EIO;
        return false;
    }
    bool ok = written && std::ferror(m_stream) == 0;
    // Closing flushes buffered bytes, so a full disk may show only here; it must precede the
    // commit.
    if (std::fclose(m_stream) != 0)
        ok = false;
    // Keeps the destructor from closing the stream twice.
    m_stream = nullptr;
    if (!ok) {
        if (m_errno == 0)
            m_errno = errno != 0 ? errno : EIO;
        m_file.abandon();
        return false;
    }
    if (!m_file.commit()) {
        m_errno = errno;
        return false;
    }
    return true;
}

std::string WholeOutput::reason() const
{
    return fileErrorReason(m_errno).ToUtf8();
}
