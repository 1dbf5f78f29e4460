#include "platform/narrow_path.h"

#include "platform/codepage.h"
#include "platform/path_map.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

NarrowFilePath::NarrowFilePath(std::wstring_view path)
{
    set(path);
}

NarrowFilePath::~NarrowFilePath()
{
    release();
}

void NarrowFilePath::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_text.clear();
    m_ok = false;
}

bool NarrowFilePath::set(std::wstring_view path)
{
    release();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Carried whole: the library maps it back to the very same name.
    bool lossy = false;
    std::string narrow = toNarrow(path, lossy);
    if (!lossy && fromNarrow(narrow) == path && narrow.find('\0') == std::string::npos) {
        m_text = std::move(narrow);
        m_ok = true;
        return true;
    }
    // Otherwise the file is named through a descriptor of this process,
    // which needs no right to read or write it: the library's own open of
    // the name checks those.
    int fd;
    do {
        fd = ::open(mapPath(path).c_str(), O_PATH | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_text = "/proc/self/fd/" + std::to_string(fd);
    m_ok = true;
    return true;
}

} // namespace platform
