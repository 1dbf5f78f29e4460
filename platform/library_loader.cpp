/*
 * Opens shared libraries that lie beside the running program and looks up their symbols.
 * LoadLibraryW derives a bare file name, joins it to the executable's folder and gives the result
 * to dlopen; an empty string from either helper stops the load. The handle is the one dlopen
 * returned, so the other calls pass it straight on.
 */
#include "platform/library_loader.h"

#include "platform/codepage.h"
#include "platform/debug_output.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

std::string executableFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink adds no terminator and does not report truncation, so a result filling the
        // whole buffer may be cut short and is read again into one twice the size.
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return std::string();
            // A program directly in the root folder keeps the slash, since an empty string means
            // failure.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        if (buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string libraryFileName(std::wstring_view name)
{
    if (name.empty() || name.find_first_of(L"/\\") != std::wstring_view::npos)
        return std::string();
    std::string file = toUtf8(name);
    // Only the file's letters are lowered, so the suffix must be passed in lower case.
    auto endsWithNoCase = [&file](const char* suffix) {
        const std::string_view s(suffix);
        if (file.size() < s.size())
            return false;
        for (size_t i = 0; i < s.size(); ++i) {
            char c = file[file.size() - s.size() + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != s[i])
                return false;
        }
        return true;
    };
    if (endsWithNoCase(".so"))
        return file;
    if (endsWithNoCase(".dll"))
        file.resize(file.size() - 4);
    // Stripping can leave nothing usable: ".dll" becomes empty and "..dll" becomes ".".
    if (file.empty() || file == "." || file == "..")
        return std::string();
    return "lib" + file + ".so";
}

} // namespace platform

HMODULE LoadLibraryW(const wchar_t* fileName)
{
    const std::string file = platform::libraryFileName(fileName == nullptr ? L"" : fileName);
    if (file.empty() || file == "." || file == "..") {
        DebugTrace("LoadLibrary: refused library name");
        return nullptr;
    }
    const std::string folder = platform::executableFolder();
    if (folder.empty()) {
        DebugTrace("LoadLibrary: the program's folder is unknown");
        return nullptr;
    }
    // The root folder is replaced by nothing to avoid a double slash.
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + file;
    // Only an absolute path reaches dlopen, so the search path never plays a part.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror also clears it, so the text is fetched once and kept.
        const char* reason = ::dlerror();
        DebugTrace("LoadLibrary: %s", reason != nullptr ? reason : path.c_str());
    }
    return handle;
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    if (module == nullptr || procName == nullptr)
        return nullptr;
    ::dlerror();
    void* symbol = ::dlsym(module, procName);
    if (symbol == nullptr)
        return nullptr;
    // An object pointer becomes a function pointer through its bytes: the
    // system's loader gives functions as plain addresses.
    FARPROC function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr)
        return FALSE;
    // dlclose drops one reference; function pointers from this module must not be used once the
    // last one is gone.
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}
