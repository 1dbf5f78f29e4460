#include "platform/profile_ini.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/path_map.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Encoding { Narrow, Utf8, Utf16 };

enum class Kind { Other, Section, Key };

struct Line {
    std::string raw;   // the bytes as read, line end included
    std::wstring text; // decoded, without the line end
    // What the text is, worked out once (classify): a settings save reads
    // and writes a file key by key, and each key looks at every line.
    Kind kind = Kind::Other;
    uint32_t nameAt = 0, nameLength = 0, valueAt = 0, valueLength = 0;
};

struct IniFile {
    Encoding encoding = Encoding::Narrow;
    std::string bom;
    std::vector<Line> lines;
};

// Plain ASCII reads and writes the same in every narrow encoding; the
// settings are almost all ASCII, and a save converts every line it writes.
bool isAscii(std::wstring_view text)
{
    for (wchar_t c : text)
        if (static_cast<uint32_t>(c) >= 0x80)
            return false;
    return true;
}

bool isAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::wstring decode(Encoding e, std::string_view bytes)
{
    if (e != Encoding::Utf16 && isAscii(bytes))
        return std::wstring(bytes.begin(), bytes.end());
    switch (e) {
    case Encoding::Utf16:
        return platform::fromUtf16le(bytes);
    case Encoding::Utf8:
        return platform::fromUtf8(bytes);
    case Encoding::Narrow:
        break;
    }
    return platform::fromNarrow(bytes);
}

std::string encode(Encoding e, std::wstring_view text)
{
    if (e != Encoding::Utf16 && isAscii(text))
        return std::string(text.begin(), text.end());
    switch (e) {
    case Encoding::Utf16:
        return platform::toUtf16le(text);
    case Encoding::Utf8:
        return platform::toUtf8(text);
    case Encoding::Narrow:
        break;
    }
    return platform::toNarrow(text);
}

void classifyLine(Line& line);

IniFile parse(const std::string& bytes)
{
    IniFile f;
    size_t pos = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        f.encoding = Encoding::Utf16;
        f.bom = bytes.substr(0, 2);
        pos = 2;
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        f.encoding = Encoding::Utf8;
        f.bom = bytes.substr(0, 3);
        pos = 3;
    }
    const size_t unit = f.encoding == Encoding::Utf16 ? 2 : 1;
    while (pos < bytes.size()) {
        // The LF that ends the line (a whole unit in UTF-16).
        size_t lf = std::string::npos;
        for (size_t i = pos; i + unit <= bytes.size(); i += unit) {
            if (bytes[i] == '\n' && (unit == 1 || bytes[i + 1] == 0)) {
                lf = i;
                break;
            }
        }
        size_t next = lf == std::string::npos ? bytes.size() : lf + unit;
        size_t textEnd = lf == std::string::npos ? bytes.size() : lf;
        if (lf != std::string::npos && textEnd >= pos + unit && bytes[textEnd - unit] == '\r' &&
            (unit == 1 || bytes[textEnd - unit + 1] == 0))
            textEnd -= unit;
        Line line;
        line.raw = bytes.substr(pos, next - pos);
        line.text = decode(f.encoding, std::string_view(bytes).substr(pos, textEnd - pos));
        f.lines.push_back(std::move(line));
        classifyLine(f.lines.back());
        pos = next;
    }
    return f;
}

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

std::wstring_view trim(std::wstring_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

struct Parsed {
    Kind kind = Kind::Other;
    std::wstring_view name;
    std::wstring_view value;
};

Parsed classify(std::wstring_view text)
{
    Parsed p;
    std::wstring_view t = trim(text);
    if (t.empty() || t[0] == L';')
        return p;
    if (t[0] == L'[') {
        size_t close = t.find(L']');
        p.kind = Kind::Section;
        p.name = trim(t.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
        return p;
    }
    size_t eq = t.find(L'=');
    if (eq == std::wstring_view::npos)
        return p;
    p.kind = Kind::Key;
    p.name = trim(t.substr(0, eq));
    std::wstring_view v = trim(t.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    p.value = v;
    return p;
}

// Fills the line's kind and the places of its name and value.
void classifyLine(Line& line)
{
    const Parsed p = classify(line.text);
    line.kind = p.kind;
    const wchar_t* base = line.text.data();
    line.nameAt = p.name.empty() ? 0 : static_cast<uint32_t>(p.name.data() - base);
    line.nameLength = static_cast<uint32_t>(p.name.size());
    line.valueAt = p.value.empty() ? 0 : static_cast<uint32_t>(p.value.data() - base);
    line.valueLength = static_cast<uint32_t>(p.value.size());
}

Parsed parsedOf(const Line& line)
{
    Parsed p;
    p.kind = line.kind;
    const std::wstring_view text(line.text);
    p.name = text.substr(line.nameAt, line.nameLength);
    p.value = text.substr(line.valueAt, line.valueLength);
    return p;
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && platform::compareNamesNoCase(a, b) == 0;
}

// The index of the first section header of that name, or -1.
long findSection(const IniFile& f, std::wstring_view section)
{
    for (size_t i = 0; i < f.lines.size(); ++i) {
        Parsed p = parsedOf(f.lines[i]);
        if (p.kind == Kind::Section && sameName(p.name, section))
            return static_cast<long>(i);
    }
    return -1;
}

// One past the last line of the section whose header is at `header`.
size_t sectionEnd(const IniFile& f, size_t header)
{
    size_t i = header + 1;
    while (i < f.lines.size() && parsedOf(f.lines[i]).kind != Kind::Section)
        ++i;
    return i;
}

long findKey(const IniFile& f, size_t header, std::wstring_view key)
{
    size_t end = sectionEnd(f, header);
    for (size_t i = header + 1; i < end; ++i) {
        Parsed p = parsedOf(f.lines[i]);
        if (p.kind == Kind::Key && sameName(p.name, key))
            return static_cast<long>(i);
    }
    return -1;
}

bool readIni(const std::string& path, IniFile& f, std::string* bytesRead = nullptr)
{
    std::string bytes;
    if (!platform::readWholeFile(path, bytes))
        return false;
    f = parse(bytes);
    if (bytesRead != nullptr)
        *bytesRead = std::move(bytes);
    return true;
}

// A file read for its values, parsed once for as long as its bytes stay
// the same: the settings read a file key by key, and each key would
// otherwise decode and parse the whole file again. The bytes are read
// every time and compared, so a file changed in any way is parsed afresh.
// The last few files are kept.
std::shared_ptr<const IniFile> readIniForValues(const std::string& path)
{
    struct Parsed {
        std::string path;
        std::string bytes;
        std::shared_ptr<const IniFile> file;
    };
    static std::mutex lock;
    static std::deque<Parsed> recent;
    constexpr size_t kept = 8;
    std::string bytes;
    if (!platform::readWholeFile(path, bytes))
        return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    for (const Parsed& p : recent)
        if (p.path == path && p.bytes == bytes)
            return p.file;
    auto file = std::make_shared<const IniFile>(parse(bytes));
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->path == path) {
            recent.erase(it);
            break;
        }
    if (recent.size() >= kept)
        recent.pop_back();
    recent.push_front(Parsed{path, std::move(bytes), file});
    return file;
}

DWORD copyOut(std::wstring_view text, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n > 0)
        std::memcpy(buffer, text.data(), n * sizeof(wchar_t));
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// Names, each NUL-ended, and one more NUL; cut lists end in two NULs.
DWORD copyList(const std::vector<std::wstring_view>& names, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    size_t pos = 0;
    for (std::wstring_view name : names) {
        if (pos + name.size() + 1 > size - 1) {
            // Does not fit: cut it so that two NULs end the buffer. The names
            // before may already fill it to size - 1 (the last one's NUL
            // then stands at size - 2): nothing of this one is copied.
            const size_t room = pos < size - 2 ? size - 2 - pos : 0;
            if (room > 0)
                std::memcpy(buffer + pos, name.data(), room * sizeof(wchar_t));
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        if (!name.empty())
            std::memcpy(buffer + pos, name.data(), name.size() * sizeof(wchar_t));
        pos += name.size();
        buffer[pos++] = 0;
    }
    buffer[pos] = 0;
    if (pos == 0 && size >= 2)
        buffer[1] = 0;
    return static_cast<DWORD>(pos);
}

std::wstring_view textOf(LPCWSTR s)
{
    return s == nullptr ? std::wstring_view() : std::wstring_view(s);
}

bool hasLineBreak(std::wstring_view s)
{
    return s.find_first_of(L"\r\n") != std::wstring_view::npos;
}

// Appends a line end to the last line when it has none, so that a line can
// follow it.
void terminateLastLine(IniFile& f)
{
    if (f.lines.empty())
        return;
    Line& last = f.lines.back();
    // A UTF-16 file cut after an odd number of bytes ends in half a code
    // unit, which the reader skips. It is dropped, never completed into a
    // character: completed, it would join the line's text (a section name
    // cut inside a character whose low byte is 0 would gain a U+0000 and no
    // longer match, so a key written under it would be lost).
    if (f.encoding == Encoding::Utf16 && last.raw.size() % 2 != 0)
        last.raw.pop_back();
    const auto endsWith = [&](const wchar_t* text) {
        const std::string tail = encode(f.encoding, text);
        return last.raw.size() >= tail.size() &&
               last.raw.compare(last.raw.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(L"\n"))
        return;
    // A line cut between its CR and LF gets its LF back.
    last.raw += encode(f.encoding, endsWith(L"\r") ? L"\n" : L"\r\n");
}

Line makeLine(const IniFile& f, std::wstring text)
{
    Line line;
    line.raw = encode(f.encoding, text + L"\r\n");
    line.text = std::move(text);
    classifyLine(line);
    return line;
}

// A narrow file that cannot hold the new text becomes UTF-16LE with a
// byte-order mark; each line is re-encoded with its own line end.
void widenIfNeeded(IniFile& f, std::wstring_view newText)
{
    if (f.encoding != Encoding::Narrow || isAscii(newText))
        return;
    bool lossy = false;
    platform::toNarrow(newText, lossy);
    if (!lossy)
        return;
    f.encoding = Encoding::Utf16;
    f.bom = "\xFF\xFE";
    for (Line& line : f.lines) {
        std::wstring all = platform::fromNarrow(line.raw);
        line.raw = platform::toUtf16le(all);
    }
}

std::string serialize(const IniFile& f)
{
    std::string out = f.bom;
    for (const Line& line : f.lines)
        out += line.raw;
    return out;
}

// Makes the change in the parsed file: key=value, a key removed (value
// null) or a section removed (key null). False when there was nothing to
// remove.
bool writeInto(IniFile& f, std::wstring_view sec, std::wstring_view k, LPCWSTR key, LPCWSTR value, std::wstring_view v)
{
    long header = findSection(f, sec);
    if (key == nullptr) {
        if (header < 0)
            return false;
        size_t end = sectionEnd(f, static_cast<size_t>(header));
        f.lines.erase(f.lines.begin() + header, f.lines.begin() + static_cast<long>(end));
    } else if (value == nullptr) {
        long at = header >= 0 ? findKey(f, static_cast<size_t>(header), k) : -1;
        if (at < 0)
            return false;
        f.lines.erase(f.lines.begin() + at);
    } else {
        widenIfNeeded(f, std::wstring(sec) + std::wstring(k) + std::wstring(v));
        if (header < 0) {
            terminateLastLine(f);
            f.lines.push_back(makeLine(f, L"[" + std::wstring(sec) + L"]"));
            f.lines.push_back(makeLine(f, std::wstring(k) + L"=" + std::wstring(v)));
        } else {
            long at = findKey(f, static_cast<size_t>(header), k);
            if (at >= 0) {
                // Keep the key as the file spells it.
                std::wstring name(parsedOf(f.lines[static_cast<size_t>(at)]).name);
                f.lines[static_cast<size_t>(at)] = makeLine(f, name + L"=" + std::wstring(v));
            } else {
                size_t end = sectionEnd(f, static_cast<size_t>(header));
                size_t last = static_cast<size_t>(header);
                for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
                    if (!trim(f.lines[i].text).empty())
                        last = i;
                if (last + 1 == f.lines.size())
                    terminateLastLine(f);
                f.lines.insert(f.lines.begin() + static_cast<long>(last) + 1,
                               makeLine(f, std::wstring(k) + L"=" + std::wstring(v)));
            }
        }
    }
    return true;
}

} // namespace

struct platform::IniOverlay::State {
    std::wstring given;  // as the caller named it
    std::string path;    // as mapped for writing
    IniFile file;
    bool exists = false;
};

namespace {

// The overlays of this thread, the latest last.
thread_local std::vector<platform::IniOverlay::State*> overlays;

platform::IniOverlay::State* overlayOf(LPCWSTR fileName)
{
    if (overlays.empty() || fileName == nullptr || *fileName == 0)
        return nullptr;
    // The name as given first: a record reads its file key by key under
    // one name, and mapping a name looks at the disk.
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->given == fileName)
            return *it;
    const std::string path = platform::mapPath(fileName);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->path == path)
            return *it;
    return nullptr;
}

} // namespace

platform::IniKeysInto::IniKeysInto(const wchar_t* path) : m_target(platform::mapPath(path))
{
    if (platform::writesDirectly(m_target))
        m_overlay = std::make_unique<IniOverlay>(path);
}

bool platform::IniKeysInto::finish()
{
    if (m_overlay == nullptr)
        return true;
    const std::string bytes = m_overlay->bytes();
    m_overlay.reset();
    return platform::replaceFile(m_target, bytes);
}

platform::IniOverlay::IniOverlay(const wchar_t* path) : m_state(new State)
{
    m_state->given = path;
    m_state->path = platform::mapPath(path);
    overlays.push_back(m_state);
}

platform::IniOverlay::IniOverlay(const wchar_t* path, const std::string& bytes) : IniOverlay(path)
{
    m_state->file = parse(bytes);
    m_state->exists = true;
}

platform::IniOverlay::~IniOverlay()
{
    for (auto it = overlays.begin(); it != overlays.end(); ++it)
        if (*it == m_state) {
            overlays.erase(it);
            break;
        }
    delete m_state;
}

bool platform::IniOverlay::exists() const
{
    return m_state->exists;
}

std::string platform::IniOverlay::bytes() const
{
    return serialize(m_state->file);
}

std::vector<platform::IniEntry> platform::listIniEntries(const std::string& bytes)
{
    const IniFile f = parse(bytes);
    std::vector<IniEntry> out;
    std::vector<std::wstring> sections;  // seen, lower case
    bool skip = true;                    // before the first section, or in a repeated one
    std::vector<std::wstring> keys;
    const auto lower = [](std::wstring_view s) {
        std::wstring l(s);
        for (wchar_t& c : l)
            c = static_cast<wchar_t>(std::towlower(c));
        return l;
    };
    std::wstring section;
    for (const Line& line : f.lines) {
        const Parsed p = parsedOf(line);
        if (p.kind == Kind::Section) {
            const std::wstring name = lower(p.name);
            skip = std::find(sections.begin(), sections.end(), name) != sections.end();
            if (!skip)
                sections.push_back(name);
            section = std::wstring(p.name);
            keys.clear();
        } else if (p.kind == Kind::Key && !skip) {
            const std::wstring name = lower(p.name);
            if (std::find(keys.begin(), keys.end(), name) != keys.end())
                continue;
            keys.push_back(name);
            out.push_back({section, std::wstring(p.name), std::wstring(p.value)});
        }
    }
    return out;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    if (fileName == nullptr || buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static const IniFile none;
    const platform::IniOverlay::State* overlay = overlayOf(fileName);
    const std::shared_ptr<const IniFile> read =
        overlay != nullptr ? nullptr : readIniForValues(platform::mapPathForRead(fileName));
    const bool haveFile = overlay != nullptr ? overlay->exists : read != nullptr;
    const IniFile& f = overlay != nullptr ? overlay->file : haveFile ? *read : none;

    if (section == nullptr) {
        std::vector<std::wstring_view> names;
        for (const Line& line : f.lines) {
            Parsed p = parsedOf(line);
            if (p.kind == Kind::Section)
                names.push_back(p.name);
        }
        SetLastError(haveFile ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return copyList(names, buffer, size);
    }

    long header = haveFile ? findSection(f, section) : -1;
    if (key == nullptr) {
        std::vector<std::wstring_view> names;
        if (header >= 0) {
            size_t end = sectionEnd(f, static_cast<size_t>(header));
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
                Parsed p = parsedOf(f.lines[i]);
                if (p.kind == Kind::Key)
                    names.push_back(p.name);
            }
        }
        SetLastError(header >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return copyList(names, buffer, size);
    }

    long at = header >= 0 ? findKey(f, static_cast<size_t>(header), key) : -1;
    if (at >= 0) {
        SetLastError(ERROR_SUCCESS);
        return copyOut(parsedOf(f.lines[static_cast<size_t>(at)]).value, buffer, size);
    }
    std::wstring_view def = textOf(defaultValue);
    while (!def.empty() && (def.back() == L' ' || def.back() == L'\t'))
        def.remove_suffix(1);
    DWORD n = copyOut(def, buffer, size);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName)
{
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    wchar_t buffer[256];
    DWORD n = GetPrivateProfileStringW(section, key, L"", buffer, 256, fileName);
    if (n == 0 || section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    const wchar_t* p = buffer;
    bool negative = false;
    if (*p == L'-' || *p == L'+') {
        negative = *p == L'-';
        ++p;
    }
    uint32_t value = 0;
    while (*p >= L'0' && *p <= L'9') {
        value = value * 10u + static_cast<uint32_t>(*p - L'0');  // wraps as 32 bits do
        ++p;
    }
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    if (section == nullptr || fileName == nullptr || *fileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring_view sec = section;
    std::wstring_view k = textOf(key);
    std::wstring_view v = textOf(value);
    // Text that would make the line read back as another key or section.
    if (hasLineBreak(sec) || sec.find(L']') != std::wstring_view::npos || hasLineBreak(k) ||
        k.find(L'=') != std::wstring_view::npos || (!trim(k).empty() && trim(k)[0] == L'[') || hasLineBreak(v)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    if (platform::IniOverlay::State* overlay = overlayOf(fileName)) {
        if (writeInto(overlay->file, sec, k, key, value, v))
            overlay->exists = true;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    const std::string path = platform::mapPath(fileName);
    if (platform::writesDirectly(path)) {
        // A target written into directly (a device, a FIFO, standard output)
        // holds no earlier keys to keep, and reading it would take another
        // writer's bytes or wait for one for ever: what is written is the
        // change alone.
        IniFile f;
        writeInto(f, sec, k, key, value, v);
        if (!platform::replaceFile(path, serialize(f))) {
            SetLastError(platform::errorFromErrno(errno));
            return FALSE;
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    const std::string folder = platform::parentFolder(path);
    // A shipped file that is only beside the executable is copied into the
    // program folder by its first change, so its other keys are kept.
    const std::string shipped = platform::mapPathForRead(fileName);
    if (shipped != path) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    platform::FolderLock lock(folder);
    if (!lock.locked()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    IniFile f;
    std::string before;
    bool existed = readIni(path, f, &before);
    const bool inPlace = existed;
    if (!existed && errno == ENOENT && shipped != path)
        existed = readIni(shipped, f);
    if (!existed && errno != ENOENT) {
        SetLastError(platform::errorFromErrno(errno));
        return FALSE;
    }

    if (!writeInto(f, sec, k, key, value, v)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    // A write that leaves the file as it is (a save of unchanged settings)
    // does not touch it.
    std::string after = serialize(f);
    if (inPlace && after == before) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (!platform::replaceFile(path, after)) {
        int err = errno;
        SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : platform::errorFromErrno(err));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
