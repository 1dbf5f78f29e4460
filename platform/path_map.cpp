#include "platform/path_map.h"

#include "platform/codepage.h"
#include "platform/library_loader.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::string withTrailingSlash(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty() || dir.back() != '/')
        dir.push_back('/');
    return dir;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void makeFolder(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != 0)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/tmp";
}

wchar_t upperChar(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return static_cast<wchar_t>(c - L'a' + L'A');
    if (c < 0x80)
        return c;
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

// The entry of `folder` that matches `name` without regard to letter case,
// or an empty text. Among several, the first in listing order.
bool isAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Two ASCII names equal without regard to letter case (their upper case is
// ASCII's own, as upperChar gives it).
bool equalAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperChar(static_cast<unsigned char>(a[i])) != upperChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string findNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return {};
    // Plain ASCII names (nearly all) are compared in place; only a name
    // with other characters is upper-cased as a whole (a non-ASCII letter
    // may have an ASCII upper case).
    const bool asciiName = isAscii(name);
    std::u16string want;
    bool wantMade = false;
    std::string best;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view entry = e->d_name;
        bool same = false;
        if (asciiName && isAscii(entry)) {
            same = equalAsciiNoCase(entry, name);
        } else {
            if (!wantMade) {
                want = toUtf16(upperName(fromUtf8(name)));
                wantMade = true;
            }
            same = toUtf16(upperName(fromUtf8(entry))) == want;
        }
        if (!same)
            continue;
        // Equal upper-cased names: the raw bytes decide, so the choice does
        // not depend on the order the folder happens to list them in.
        if (best.empty() || entry < best)
            best = std::string(entry);
    }
    ::closedir(dir);
    return best;
}

// Whether `folder` ("/"-ended) holds `path`, a name taken from the working
// folder when relative.
bool isUnder(const std::string& path, const std::string& folder)
{
    if (folder.size() <= 1)
        return false;
    if (!path.empty() && path[0] == '/')
        return path.compare(0, folder.size(), folder) == 0;
    std::error_code ec;
    const std::string here = withTrailingSlash(std::filesystem::current_path(ec).string());
    return !ec && (here + path).compare(0, folder.size(), folder) == 0;
}

// Whether a name that does not exist as written is looked up without regard
// to letter case: only the program's own files are, those of the program
// folder (its settings, logs, dump folder) and, for reading, the shipped
// files beside the executable. Any other name is the operator's and is used
// as written, so that an output never lands on another file whose name
// differs only in case.
bool foldsCase(const std::string& path, bool forRead)
{
    if (isUnder(path, programFolder()))
        return true;
    if (!forRead)
        return false;
    const std::string beside = executableFolder();
    return !beside.empty() && isUnder(path, withTrailingSlash(beside));
}

std::string resolveCase(const std::string& path, bool forRead)
{
    if (path.empty() || exists(path) || !foldsCase(path, forRead))
        return path;
    std::string out;
    size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool walking = true;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string comp = path.substr(pos, end - pos);
        bool last = end >= path.size();
        if (!comp.empty()) {
            std::string candidate = out + comp;
            if (walking && comp != "." && comp != ".." && !exists(candidate)) {
                std::string found = findNoCase(out, comp);
                if (found.empty())
                    walking = false;  // new names are spelled as written
                else
                    candidate = out + found;
            }
            out = candidate;
        }
        if (last)
            break;
        out.push_back('/');
        pos = end + 1;
    }
    return out;
}

} // namespace

std::wstring upperName(std::wstring_view name)
{
    std::wstring out(name);
    for (wchar_t& c : out)
        c = upperChar(c);
    return out;
}

int compareNamesNoCase(std::wstring_view a, std::wstring_view b)
{
    std::u16string ua = toUtf16(upperName(a));
    std::u16string ub = toUtf16(upperName(b));
    return ua.compare(ub) < 0 ? -1 : (ua == ub ? 0 : 1);
}

std::string programFolder()
{
    std::string dir;
    if (const char* h = std::getenv("ORVEX_HOME"); h != nullptr && *h != 0)
        dir = h;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x != 0)
        dir = std::string(x) + "/orvex";
    else
        dir = homeFolder() + "/.local/share/orvex";
    dir = withTrailingSlash(dir);

    static std::mutex mutex;
    static std::string made;
    std::lock_guard lock(mutex);
    if (made != dir) {
        makeFolder(dir);
        made = dir;
    }
    return dir;
}

namespace {

std::string mapPathAs(std::wstring_view path, bool forRead)
{
    std::wstring p(path);
    for (wchar_t& c : p)
        if (c == L'\\')
            c = L'/';

    std::string prefix;
    if (p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'))) {
        // A drive path: the program keeps such files in its dump folder.
        prefix = programFolder() + "dump/";
        makeFolder(prefix);
        p.erase(0, 2);
        while (!p.empty() && p[0] == L'/')
            p.erase(0, 1);
    }

    std::wstring collapsed;
    collapsed.reserve(p.size());
    for (wchar_t c : p) {
        if (c == L'/' && !collapsed.empty() && collapsed.back() == L'/')
            continue;
        collapsed.push_back(c);
    }
    return resolveCase(prefix + toUtf8(collapsed), forRead);
}

} // namespace

std::string mapPath(std::wstring_view path)
{
    return mapPathAs(path, false);
}

std::string mapPathUtf8(std::string_view utf8Path)
{
    return mapPath(fromUtf8(utf8Path));
}

std::string mapPathForRead(std::wstring_view path)
{
    std::string mapped = mapPathAs(path, true);
    if (exists(mapped))
        return mapped;
    const std::string home = programFolder();
    if (mapped.compare(0, home.size(), home) == 0) {
        std::string beside = resolveCase(withTrailingSlash(executableFolder()) + mapped.substr(home.size()), true);
        if (exists(beside))
            return beside;
    }
    return mapped;
}

} // namespace platform
