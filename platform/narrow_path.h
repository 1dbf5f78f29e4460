// A file's path for a library that takes its paths as narrow text in the
// system code page (the RD controller library). Such text cannot carry
// every name the file system takes ("ï", "😀" have no place in the code
// page). A path the code page carries whole is passed as it stands; any
// other is passed as a name of the same file that the code page does carry:
// "/proc/self/fd/N", a descriptor this object holds on the file, which the
// library opens as the file itself, to read it or to write it. The file
// must therefore exist (a file the caller writes is made first) and the
// object must outlive the library's use of the name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class NarrowFilePath {
public:
    NarrowFilePath() = default;
    // set(path); check ok().
    explicit NarrowFilePath(std::wstring_view path);
    ~NarrowFilePath();
    NarrowFilePath(const NarrowFilePath&) = delete;
    NarrowFilePath& operator=(const NarrowFilePath&) = delete;

    // Takes the path (a name of the program's file calls, mapped as they
    // map names); false with errno set when the code page cannot carry it
    // and the file cannot be opened to be named otherwise (it is not there).
    bool set(std::wstring_view path);
    bool ok() const { return m_ok; }
    // The narrow text to pass; empty before a successful set.
    const std::string& text() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    // Whether the path is passed through a descriptor (the code page could
    // not carry it).
    bool throughDescriptor() const { return m_fd >= 0; }

private:
    void release();

    std::string m_text;
    int m_fd = -1;
    bool m_ok = false;
};

} // namespace platform
