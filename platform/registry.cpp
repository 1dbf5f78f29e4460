#include "platform/registry.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/path_map.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kRootNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr int kRoots = 2;

struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::string bytes;
};

struct Key {
    std::wstring name;
    std::vector<Value> values;
    std::map<std::u16string, std::unique_ptr<Key>> children;  // by upper-cased name
};

struct Handle {
    int root = 0;
    std::vector<std::u16string> path;  // upper-cased names
    REGSAM access = 0;
};

struct FileStamp {
    bool exists = false;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0;
    bool operator==(const FileStamp&) const = default;
};

std::u16string keyOf(std::wstring_view name)
{
    return platform::toUtf16(platform::upperName(name));
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && platform::compareNamesNoCase(a, b) == 0;
}

FileStamp stampOf(const std::string& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return s;
}

// ---- the file's text ------------------------------------------------------

std::string quote(std::wstring_view text)
{
    std::string out = "\"";
    for (char c : platform::toUtf8(text)) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string hexList(std::string_view bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0)
            out.push_back(',');
        out += buf;
    }
    return out;
}

// A REG_SZ value the quoted form holds exactly: UTF-16 text ending in one
// NUL, no other NUL, no line break, and that reads back to the same bytes.
bool quotable(const std::string& bytes, std::wstring& text)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0)
        return false;
    text = platform::fromUtf16le(std::string_view(bytes).substr(0, bytes.size() - 2));
    if (text.find_first_of(std::wstring_view(L"\0\r\n", 3)) != std::wstring::npos)
        return false;
    return platform::toUtf16le(text) + std::string(2, '\0') == bytes;
}

std::string valueLine(const Value& v)
{
    std::string line = v.name.empty() ? std::string("@") : quote(v.name);
    line.push_back('=');
    std::wstring text;
    char buf[32];
    if (v.type == REG_SZ && quotable(v.bytes, text)) {
        line += quote(text);
    } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
        uint32_t d = 0;
        for (int i = 3; i >= 0; --i)
            d = (d << 8) | static_cast<unsigned char>(v.bytes[static_cast<size_t>(i)]);
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        line += buf;
    } else if (v.type == REG_BINARY) {
        line += "hex:" + hexList(v.bytes);
    } else {
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        line += buf + hexList(v.bytes);
    }
    return line;
}

void writeKey(std::string& out, const Key& key, const std::string& path, bool isRoot)
{
    if (!isRoot || !key.values.empty()) {
        out += "[" + path + "]\r\n";
        for (const Value& v : key.values)
            out += valueLine(v) + "\r\n";
        out += "\r\n";
    }
    for (const auto& [upper, child] : key.children)
        writeKey(out, *child, path + "\\" + platform::toUtf8(child->name), false);
}

// ---- reading it back ---------------------------------------------------------

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parseHexList(std::string_view text, std::string& bytes)
{
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        int hi = hexDigit(text[i]);
        int lo = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i < text.size()) {
            if (text[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

// Reads a quoted text at the start of `text`; `rest` is what follows.
bool parseQuoted(std::string_view text, std::wstring& out, std::string_view& rest)
{
    if (text.empty() || text[0] != '"')
        return false;
    std::string raw;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            raw.push_back(text[++i]);
        } else if (c == '"') {
            out = platform::fromUtf8(raw);
            rest = text.substr(i + 1);
            return true;
        } else {
            raw.push_back(c);
        }
    }
    return false;
}

std::string_view withoutBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A value line. Blanks around the line, around its "=" and after a type's
// ":" are read as an ini file's are (the forms a hand edit leaves); a dword
// may be written with fewer than eight digits.
bool parseValue(std::string_view line, Value& v)
{
    line = withoutBlanks(line);
    std::string_view rest;
    if (!line.empty() && line[0] == '@') {
        v.name.clear();
        rest = withoutBlanks(line.substr(1));
    } else if (!parseQuoted(line, v.name, rest)) {
        return false;
    }
    rest = withoutBlanks(rest);
    if (rest.empty() || rest[0] != '=')
        return false;
    rest = withoutBlanks(rest.substr(1));
    if (!rest.empty() && rest[0] == '"') {
        std::wstring text;
        std::string_view after;
        if (!parseQuoted(rest, text, after) || !withoutBlanks(after).empty())
            return false;
        v.type = REG_SZ;
        v.bytes = platform::toUtf16le(text) + std::string(2, '\0');
        return true;
    }
    if (rest.rfind("dword:", 0) == 0) {
        std::string_view digits = withoutBlanks(rest.substr(6));
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t d = 0;
        for (char c : digits) {
            int h = hexDigit(c);
            if (h < 0)
                return false;
            d = d * 16 + static_cast<uint32_t>(h);
        }
        v.type = REG_DWORD;
        v.bytes.assign({static_cast<char>(d & 0xFF), static_cast<char>((d >> 8) & 0xFF),
                        static_cast<char>((d >> 16) & 0xFF), static_cast<char>((d >> 24) & 0xFF)});
        return true;
    }
    if (rest.rfind("hex:", 0) == 0) {
        v.type = REG_BINARY;
        return parseHexList(withoutBlanks(rest.substr(4)), v.bytes);
    }
    if (rest.rfind("hex(", 0) == 0) {
        size_t close = rest.find("):");
        if (close == std::string_view::npos || close <= 4 || close > 12)
            return false;
        uint32_t type = 0;
        for (char c : rest.substr(4, close - 4)) {
            int h = hexDigit(c);
            if (h < 0)
                return false;
            type = type * 16 + static_cast<uint32_t>(h);
        }
        v.type = type;
        return parseHexList(rest.substr(close + 2), v.bytes);
    }
    return false;
}

std::vector<std::wstring> splitPath(std::wstring_view path)
{
    std::vector<std::wstring> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find(L'\\', pos);
        if (end == std::wstring_view::npos)
            end = path.size();
        if (end > pos)
            parts.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

Key* childOf(Key& key, std::wstring_view name, bool create)
{
    std::u16string k = keyOf(name);
    auto it = key.children.find(k);
    if (it != key.children.end())
        return it->second.get();
    if (!create)
        return nullptr;
    auto made = std::make_unique<Key>();
    made->name = std::wstring(name);
    Key* raw = made.get();
    key.children.emplace(std::move(k), std::move(made));
    return raw;
}

void setValue(Key& key, Value v)
{
    for (Value& old : key.values) {
        if (sameName(old.name, v.name)) {
            old.type = v.type;
            old.bytes = std::move(v.bytes);  // keeps its place and spelling
            return;
        }
    }
    key.values.push_back(std::move(v));
}

// The file's text as UTF-8 without a byte-order mark.
std::string decodedText(std::string bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        bytes = platform::toUtf8(platform::fromUtf16le(std::string_view(bytes).substr(2)));
    else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    return bytes;
}

// A line of the file for a message, shortened.
std::string shortLine(const std::string& line)
{
    constexpr size_t MAX = 40;
    std::string shown = line.size() <= MAX ? line : line.substr(0, MAX) + "...";
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// What a read of the file found that does not read as written.
struct ParseNotes {
    std::string firstBad;              // the first value line (or other line) that does not read
    size_t badLines = 0;               // how many such lines
    std::vector<std::string> keyLines; // each key line that does not read, and what became of its values
    std::string kept;                  // blocks kept as they stand: their lines, each with its line end
    bool any() const { return badLines > 0 || !keyLines.empty(); }
};

// A character a key name holds as text (none of the control characters,
// nor the stand-in for bytes that are no UTF-8).
bool isNameText(wchar_t c)
{
    return !(c < 0x20 || c == 0x7F || c == 0xFFFD);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Letters to change, add or drop to make one name the other, regardless of
// letter case.
size_t editDistance(std::wstring_view a, std::wstring_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            const bool same =
                std::towupper(static_cast<wint_t>(a[i - 1])) == std::towupper(static_cast<wint_t>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The root a key path's first name names, or -1.
int rootOf(std::wstring_view name)
{
    for (int r = 0; r < kRoots; ++r)
        if (sameName(name, platform::fromUtf8(kRootNames[r])))
            return r;
    return -1;
}

// A key line as the writer writes it: "[ROOT\path]" (blanks around it
// allowed), a root this store keeps, names of text.
bool readKeyLine(std::string_view line, int& root, std::vector<std::wstring>& parts)
{
    line = withoutBlanks(line);
    const size_t close = line.rfind(']');
    if (line.empty() || line[0] != '[' || close == std::string_view::npos || close < 2 || line[1] == '-')
        return false;
    const std::wstring path = platform::fromUtf8(line.substr(1, close - 1));
    for (wchar_t c : path)
        if (!isNameText(c))
            return false;
    parts = splitPath(path);
    root = parts.empty() ? -1 : rootOf(parts[0]);
    if (root < 0)
        return false;
    parts.erase(parts.begin());
    return true;
}

// Whether a line that does not read as a value was meant as a key line: it
// opens or closes as one, or begins with a root's name.
bool meantAsKeyLine(std::string_view line)
{
    line = withoutBlanks(line);
    return !line.empty() && (line.front() == '[' || line.back() == ']' || startsWithNoCase(line, "HKEY"));
}

// The key a key line that does not read evidently names: its text without
// the brackets (either may be lost), without the characters that are no
// text, its root read where its name is near one the store keeps (a letter
// or three off) and taken from the key line before it where the path names
// none. False when the line names nothing, or a root the store does not
// keep: then nothing tells which key its values belong to.
bool evidentKey(std::string_view line, int previousRoot, int& root, std::vector<std::wstring>& parts)
{
    line = withoutBlanks(line);
    if (!line.empty() && line.front() == '[')
        line.remove_prefix(1);
    if (!line.empty() && line.front() == '-')
        line.remove_prefix(1);
    const size_t close = line.rfind(']');
    if (close != std::string_view::npos)
        line = line.substr(0, close);
    std::wstring path;
    for (wchar_t c : platform::fromUtf8(line))
        if (isNameText(c))
            path.push_back(c);
    parts.clear();
    for (std::wstring& part : splitPath(path)) {
        while (!part.empty() && (part.back() == L' ' || part.back() == L'\t'))
            part.pop_back();
        while (!part.empty() && (part.front() == L' ' || part.front() == L'\t'))
            part.erase(part.begin());
        if (!part.empty())
            parts.push_back(std::move(part));
    }
    if (parts.empty())
        return false;
    root = rootOf(parts[0]);
    for (int r = 0; r < kRoots && root < 0; ++r)
        if (editDistance(parts[0], platform::fromUtf8(kRootNames[r])) <= 3)
            root = r;
    if (root >= 0) {
        parts.erase(parts.begin());
        return true;
    }
    if (startsWithNoCase(platform::toUtf8(parts[0]), "HKEY"))
        return false;
    root = previousRoot;
    return true;
}

std::string keyPathText(int root, const std::vector<std::wstring>& parts)
{
    std::string path = kRootNames[root];
    for (const std::wstring& part : parts)
        path += "\\" + platform::toUtf8(part);
    return path;
}

// Fills the roots from the text (decoded). A line that does not read costs
// only itself: a value line is left out; the values under a key line that
// does not read are read under the key it evidently names, or, where it
// names none, the block (that line and the lines under it) is kept as it
// stands and its values are not used.
ParseNotes parseFile(const std::string& bytes, Key (&roots)[kRoots])
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }

    ParseNotes notes;
    bool sawHeader = false;
    Key* current = nullptr;
    int previousRoot = 0;
    bool keeping = false; // the lines belong to a block kept as it stands
    const auto unread = [&notes](const std::string& line) {
        if (notes.badLines++ == 0)
            notes.firstBad = line.empty() ? std::string(" ") : line;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string raw = lines[i];
        std::string line(withoutBlanks(raw));
        // Long hex lists continue on the next line after a backslash.
        while (!line.empty() && line.back() == '\\' && line.find("hex") != std::string::npos && i + 1 < lines.size()) {
            line.pop_back();
            raw += "\r\n" + lines[i + 1];
            line += std::string(withoutBlanks(lines[++i]));
        }
        if (line.empty() || line[0] == ';') {
            if (keeping && !line.empty())
                notes.kept += raw + "\r\n";
            continue;
        }
        // A first line that is not the header is told once (as a line that
        // does not read) and read for what it is.
        bool told = false;
        if (!sawHeader) {
            sawHeader = true;
            if (line == kHeader)
                continue;
            unread(line);
            told = true;
        }
        const auto unreadOnce = [&](const std::string& l) {
            if (!told)
                unread(l);
        };
        Value v;
        const bool isValue = line[0] == '"' || line[0] == '@';
        if (isValue && parseValue(line, v)) {
            if (keeping)
                notes.kept += raw + "\r\n";
            else if (current != nullptr)
                setValue(*current, std::move(v));
            else
                unreadOnce(line);
            continue;
        }
        if (isValue || !meantAsKeyLine(line)) {
            if (keeping)
                notes.kept += raw + "\r\n";
            else
                unreadOnce(line);
            continue;
        }
        int root = 0;
        std::vector<std::wstring> parts;
        const bool whole = readKeyLine(line, root, parts);
        if (!whole && !evidentKey(line, previousRoot, root, parts)) {
            // Nothing tells which key its values belong to.
            current = nullptr;
            keeping = true;
            notes.kept += (notes.kept.empty() ? "" : "\r\n") + raw + "\r\n";
            notes.keyLines.push_back("the key line \"" + shortLine(line) +
                                     "\" does not read: it and the lines under it are kept in the file as they stand, "
                                     "and their values are not used");
            continue;
        }
        if (!whole)
            notes.keyLines.push_back("the key line \"" + shortLine(line) +
                                     "\" does not read: the values under it are used as those of [" +
                                     keyPathText(root, parts) + "]");
        keeping = false;
        previousRoot = root;
        current = &roots[root];
        for (const std::wstring& part : parts)
            current = childOf(*current, part, true);
    }
    return notes;
}

// ---- the store -----------------------------------------------------------------

struct Store {
    std::mutex mutex;
    std::string path;
    FileStamp stamp;
    Key roots[kRoots];
    std::string kept;           // blocks of the file kept as they stand (their key lines name no key)
    bool batch = false;         // changes are held until the batch ends
    bool batchChanged = false;  // a change was held
    std::string saved;          // the file's text as last read or written
    bool savedKnown = false;    // whether `saved` is what the file holds
    bool saveFailed = false;    // a change could not be written since the last report
    bool damaged = false;       // the file as read is damaged (until the store writes it anew)
    bool unreadable = false;    // the file is there but could not be read: never written over
    bool hasText = false;       // the damaged file holds text worth a copy
    platform::RegistryDamage damage;  // the last damage found in this process
    bool damageFound = false;
    std::function<void()> failureHandler;
    std::map<uintptr_t, Handle> handles;
    uintptr_t nextHandle = 0x1000;

    void clear()
    {
        kept.clear();
        for (Key& r : roots) {
            r.values.clear();
            r.children.clear();
        }
    }

    // Reads the file again when it is another file or another process
    // changed it.
    void sync()
    {
        std::string want = platform::registryFilePath();
        FileStamp now = stampOf(want);
        if (want == path && now == stamp)
            return;
        path = want;
        clear();
        saved.clear();
        savedKnown = !now.exists;
        std::string bytes;
        damaged = false;
        unreadable = false;
        hasText = false;
        const bool read = now.exists && platform::readWholeFile(path, bytes);
        if (now.exists && !read) {
            // A file that is there but cannot be read is never written over:
            // what it holds is not known.
            const int err = errno;
            unreadable = damaged = true;
            damage = platform::RegistryDamage{"it cannot be read (" + std::string(std::strerror(err)) + ")", "", true};
            damageFound = true;
        }
        if (read) {
            // The writer ends every line: text after the last line end was
            // cut inside a value and is not read. What parses is used, the
            // lines around one that does not read too.
            const std::string text = decodedText(bytes);
            // The lines up to the last LF; a last line that ends in its CR
            // (the file cut between CR and LF) is whole too.
            const size_t end = !text.empty() && text.back() == '\r' ? text.size() - 1 : text.find_last_of('\n');
            const std::string whole = end == std::string::npos ? std::string() : text.substr(0, end + 1);
            std::string reason;
            const ParseNotes notes = parseFile(whole, roots);
            kept = notes.kept;
            if (text.empty()) {
                reason = "it is empty";
            } else if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
                reason = "it holds nothing but blank lines";
            } else if (whole.size() != text.size()) {
                std::string last = text.substr(whole.size());
                while (!last.empty() && (last.back() == '\r' || last.back() == ' ' || last.back() == '\t'))
                    last.pop_back();
                if (!last.empty())
                    reason = "the last line, \"" + shortLine(last) + "\", has no line end";
            }
            const auto note = [&reason](const std::string& why) {
                reason = reason.empty() ? why : reason + "; " + why;
            };
            for (const std::string& why : notes.keyLines)
                note(why);
            if (notes.badLines == 1)
                note("the line \"" + shortLine(notes.firstBad) + "\" does not read");
            else if (notes.badLines > 1)
                note(std::to_string(notes.badLines) + " lines, the first \"" + shortLine(notes.firstBad) +
                     "\", do not read");
            damaged = !reason.empty();
            if (damaged) {
                // What the damaged lines held is kept in a copy beside the
                // file before anything is written over it. A file of no
                // text holds nothing to keep.
                hasText = text.find_first_not_of(" \t\r\n") != std::string::npos;
                damage = platform::RegistryDamage{reason, "", false};
                if (hasText) {
                    damage.copy = platform::keepCopyAside(path, bytes);
                    damage.copyFailed = damage.copy.empty();
                }
                damageFound = true;
            }
            saved = std::move(bytes);
            savedKnown = true;
        }
        stamp = now;
    }

    // Whether the file may be written over: a damaged one only once its
    // copy is kept (made again here when it could not be made before).
    bool mayWrite()
    {
        if (unreadable) {
            errno = EACCES;
            return false;
        }
        if (!damaged || !hasText || !damage.copy.empty())
            return true;
        damage.copy = platform::keepCopyAside(path, saved);
        damage.copyFailed = damage.copy.empty();
        if (damage.copyFailed && errno == 0)
            errno = EIO;
        return !damage.copyFailed;
    }

    bool save()
    {
        // Inside a batch the change is held in memory, written at its end.
        if (batch) {
            batchChanged = true;
            return true;
        }
        std::string text = std::string(kHeader) + "\r\n\r\n";
        for (int r = 0; r < kRoots; ++r)
            writeKey(text, roots[r], kRootNames[r], true);
        text += kept;
        // A change that leaves the text as it is (a value set to what it
        // held) does not touch the file.
        if (savedKnown && stamp.exists && text == saved)
            return true;
        if (!mayWrite() || !platform::replaceFile(path, text)) {
            const int err = errno;
            saveFailed = true;
            savedKnown = false;
            errno = err;
            return false;
        }
        saved = std::move(text);
        savedKnown = true;
        // A block kept as it stands is still damage the file shows.
        damaged = !kept.empty();
        stamp = stampOf(path);
        return true;
    }
};

Store& store()
{
    static Store* s = new Store;  // lives to the end of the process
    return *s;
}

// What a handle stands for, resolved to a key.
struct Resolved {
    LSTATUS status = ERROR_SUCCESS;
    Key* key = nullptr;
    int root = 0;
    std::vector<std::u16string> path;
    REGSAM access = 0;
};

Resolved resolve(Store& s, HKEY hKey)
{
    Resolved r;
    uintptr_t id = reinterpret_cast<uintptr_t>(hKey);
    if (id == 0x80000001u || id == 0x80000002u) {
        r.root = id == 0x80000001u ? 0 : 1;
        r.key = &s.roots[r.root];
        r.access = KEY_ALL_ACCESS;
        return r;
    }
    auto it = s.handles.find(id);
    if (it == s.handles.end()) {
        r.status = ERROR_INVALID_HANDLE;
        return r;
    }
    r.root = it->second.root;
    r.path = it->second.path;
    r.access = it->second.access;
    Key* k = &s.roots[r.root];
    for (const std::u16string& part : r.path) {
        auto child = k->children.find(part);
        if (child == k->children.end()) {
            r.status = ERROR_KEY_DELETED;
            return r;
        }
        k = child->second.get();
    }
    r.key = k;
    return r;
}

bool canWrite(REGSAM access)
{
    return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE)) != 0;
}

bool badName(std::wstring_view name)
{
    return name.find_first_of(L"\r\n") != std::wstring_view::npos;
}

HKEY newHandle(Store& s, int root, std::vector<std::u16string> path, REGSAM access)
{
    uintptr_t id = s.nextHandle++;
    s.handles[id] = Handle{root, std::move(path), access};
    return reinterpret_cast<HKEY>(id);
}

std::wstring_view nameOf(LPCWSTR name)
{
    return name == nullptr ? std::wstring_view() : std::wstring_view(name);
}

const Value* findValue(const Key& key, std::wstring_view name)
{
    for (const Value& v : key.values)
        if (sameName(v.name, name))
            return &v;
    return nullptr;
}

// Tells the program's handler that a change could not be written. Declared
// before the store's locks in a call, it ends after them, so the handler
// runs with no lock held.
struct UnwrittenTeller {
    Store& store;
    bool unwritten = false;
    ~UnwrittenTeller()
    {
        if (!unwritten)
            return;
        std::function<void()> handler;
        {
            std::lock_guard guard(store.mutex);
            handler = store.failureHandler;
        }
        if (handler)
            handler();
    }
};

LSTATUS openOrCreate(HKEY hKey, LPCWSTR subKey, REGSAM access, PHKEY result, DWORD* disposition, bool create)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& s = store();
    UnwrittenTeller teller{s};
    std::lock_guard guard(s.mutex);
    std::unique_ptr<platform::FolderLock> lock;
    if (create)
        lock = std::make_unique<platform::FolderLock>(platform::programFolder());
    s.sync();
    Resolved r = resolve(s, hKey);
    if (r.status != ERROR_SUCCESS)
        return r.status;
    std::vector<std::wstring> parts = splitPath(nameOf(subKey));
    Key* k = r.key;
    std::vector<std::u16string> path = r.path;
    bool made = false;
    for (const std::wstring& part : parts) {
        if (badName(part))
            return ERROR_INVALID_PARAMETER;
        Key* child = childOf(*k, part, false);
        if (child == nullptr) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            if ((r.access & KEY_CREATE_SUB_KEY) == 0)
                return ERROR_ACCESS_DENIED;
            child = childOf(*k, part, true);
            made = true;
        }
        path.push_back(keyOf(child->name));
        k = child;
    }
    if (made && !s.save()) {
        teller.unwritten = true;
        DWORD err = platform::errorFromErrno(errno);
        s.stamp = FileStamp{};  // read the file again next time
        return err;
    }
    if (disposition != nullptr)
        *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(s, r.root, std::move(path), access);
    return ERROR_SUCCESS;
}

// Runs a change on the key of a handle and writes the file.
template <class Change>
LSTATUS change(HKEY hKey, Change&& fn)
{
    Store& s = store();
    UnwrittenTeller teller{s};
    std::lock_guard guard(s.mutex);
    platform::FolderLock lock(platform::programFolder());
    s.sync();
    Resolved r = resolve(s, hKey);
    if (r.status != ERROR_SUCCESS)
        return r.status;
    if (!canWrite(r.access))
        return ERROR_ACCESS_DENIED;
    LSTATUS status = fn(*r.key);
    if (status != ERROR_SUCCESS)
        return status;
    if (!s.save()) {
        teller.unwritten = true;
        DWORD err = platform::errorFromErrno(errno);
        s.stamp = FileStamp{};
        return err;
    }
    return ERROR_SUCCESS;
}

} // namespace

std::string platform::registryFilePath()
{
    return programFolder() + "registry.reg";
}

bool platform::takeRegistrySaveFailure()
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    const bool failed = s.saveFailed;
    s.saveFailed = false;
    return failed;
}

platform::RegistryBatch::RegistryBatch()
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.sync();
    s.batch = true;
    s.batchChanged = false;
}

platform::RegistryBatch::~RegistryBatch()
{
    if (!m_done)
        abandon();
}

bool platform::RegistryBatch::commit()
{
    Store& s = store();
    UnwrittenTeller teller{s};
    std::lock_guard guard(s.mutex);
    platform::FolderLock lock(platform::programFolder());
    m_done = true;
    s.batch = false;
    if (!s.batchChanged)
        return true;
    s.batchChanged = false;
    if (s.save())
        return true;
    teller.unwritten = true;
    const int err = errno;
    s.stamp = FileStamp{}; // the file keeps what it held: read it again next time
    errno = err;
    return false;
}

void platform::RegistryBatch::abandon()
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    m_done = true;
    s.batch = false;
    if (s.batchChanged)
        s.stamp = FileStamp{}; // the changes are given up: the file is read again
    s.batchChanged = false;
}

std::function<void()> platform::setRegistryWriteFailureHandler(std::function<void()> handler)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    std::function<void()> previous = std::move(s.failureHandler);
    s.failureHandler = std::move(handler);
    return previous;
}

bool platform::registryDamage(RegistryDamage& damage)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.sync();
    if (!s.damaged)
        return false;
    damage = s.damage;
    return true;
}

bool platform::registryDamageFound(RegistryDamage& damage)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    if (!s.damageFound)
        return false;
    damage = s.damage;
    return true;
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return openOrCreate(hKey, subKey, access, result, nullptr, false);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, PHKEY result,
                        DWORD* disposition)
{
    return openOrCreate(hKey, subKey, access, result, disposition, true);
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR subKey, PHKEY result)
{
    return RegOpenKeyExW(hKey, subKey, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR subKey, PHKEY result)
{
    return RegCreateKeyExW(hKey, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(hKey);
    if (id == 0x80000001u || id == 0x80000002u)
        return ERROR_SUCCESS;
    Store& s = store();
    std::lock_guard guard(s.mutex);
    return s.handles.erase(id) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataBytes)
{
    if (data == nullptr && dataBytes != 0)
        return ERROR_INVALID_PARAMETER;
    std::wstring_view n = nameOf(name);
    if (badName(n))
        return ERROR_INVALID_PARAMETER;
    return change(hKey, [&](Key& key) {
        Value v;
        v.name = std::wstring(n);
        v.type = type;
        if (dataBytes > 0)
            v.bytes.assign(reinterpret_cast<const char*>(data), dataBytes);
        setValue(key, std::move(v));
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

namespace {

// Copies a value's type and bytes out as the query calls do.
LSTATUS copyValue(const Value& v, DWORD* type, BYTE* data, DWORD* dataBytes)
{
    if (data != nullptr && dataBytes == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (type != nullptr)
        *type = v.type;
    if (dataBytes == nullptr)
        return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(v.bytes.size());
    if (data != nullptr && *dataBytes < size) {
        *dataBytes = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size > 0)
        std::memcpy(data, v.bytes.data(), size);
    *dataBytes = size;
    return ERROR_SUCCESS;
}

LSTATUS copyName(std::wstring_view name, LPWSTR buffer, DWORD* chars)
{
    if (buffer == nullptr || chars == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *chars)
        return ERROR_MORE_DATA;
    if (!name.empty())
        std::memcpy(buffer, name.data(), name.size() * sizeof(wchar_t));
    buffer[name.size()] = 0;
    *chars = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* dataBytes)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.sync();
    Resolved r = resolve(s, hKey);
    if (r.status != ERROR_SUCCESS)
        return r.status;
    if ((r.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const Value* v = findValue(*r.key, nameOf(name));
    if (v == nullptr)
        return ERROR_FILE_NOT_FOUND;
    return copyValue(*v, type, data, dataBytes);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR name)
{
    std::wstring_view n = nameOf(name);
    return change(hKey, [&](Key& key) {
        for (auto it = key.values.begin(); it != key.values.end(); ++it) {
            if (sameName(it->name, n)) {
                key.values.erase(it);
                return static_cast<LSTATUS>(ERROR_SUCCESS);
            }
        }
        return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    });
}

namespace {

LSTATUS deleteKey(HKEY hKey, LPCWSTR subKey, bool tree)
{
    std::vector<std::wstring> parts = splitPath(nameOf(subKey));
    return change(hKey, [&](Key& base) {
        if (parts.empty()) {
            if (!tree)
                return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
            base.values.clear();  // everything below the handle's key
            base.children.clear();
            return static_cast<LSTATUS>(ERROR_SUCCESS);
        }
        Key* parent = &base;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            parent = childOf(*parent, parts[i], false);
            if (parent == nullptr)
                return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        }
        auto it = parent->children.find(keyOf(parts.back()));
        if (it == parent->children.end())
            return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        if (!tree && !it->second->children.empty())
            return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        parent->children.erase(it);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

} // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR subKey)
{
    return deleteKey(hKey, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR subKey)
{
    return deleteKey(hKey, subKey, true);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameChars, DWORD*, LPWSTR keyClass,
                      DWORD* classChars, void*)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.sync();
    Resolved r = resolve(s, hKey);
    if (r.status != ERROR_SUCCESS)
        return r.status;
    if ((r.access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    if (index >= r.key->children.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = r.key->children.begin();
    std::advance(it, index);
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0) {
        keyClass[0] = 0;
        *classChars = 0;
    }
    return copyName(it->second->name, name, nameChars);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameChars, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataBytes)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.sync();
    Resolved r = resolve(s, hKey);
    if (r.status != ERROR_SUCCESS)
        return r.status;
    if ((r.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (index >= r.key->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& v = r.key->values[index];
    LSTATUS status = copyName(v.name, name, nameChars);
    if (status != ERROR_SUCCESS)
        return status;
    return copyValue(v, type, data, dataBytes);
}

std::string platform::registryExport(HKEY root, LPCWSTR subKey)
{
    Store& s = store();
    std::lock_guard guard(s.mutex);
    s.sync();
    Resolved r = resolve(s, root);
    if (r.status != ERROR_SUCCESS || !r.path.empty())
        return {};
    Key* k = r.key;
    std::string path = kRootNames[r.root];
    for (const std::wstring& part : splitPath(nameOf(subKey))) {
        k = childOf(*k, part, false);
        if (k == nullptr)
            return {};
        path += "\\" + toUtf8(k->name);
    }
    std::string text = std::string(kHeader) + "\r\n\r\n";
    writeKey(text, *k, path, k == r.key);
    return text;
}
