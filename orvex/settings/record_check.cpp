#include "orvex/settings/record_check.h"

#include "orvex/settings/settings_write.h"
#include "orvex/settings/text_table_file.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwctype>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace {

// A number as the writers write them: a sign, digits, and a decimal point
// with digits after it. Answers the value and the digits after the point.
struct Number {
    double value = 0.0;
    int decimals = 0;
};

template <class C>
std::optional<Number> parseNumber(const C* text, size_t length)
{
    size_t i = 0;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        ++i;
    const size_t digitsStart = i;
    while (i < length && text[i] >= '0' && text[i] <= '9')
        ++i;
    bool digits = i > digitsStart;
    int decimals = 0;
    if (i < length && text[i] == '.') {
        ++i;
        const size_t fraction = i;
        while (i < length && text[i] >= '0' && text[i] <= '9')
            ++i;
        decimals = static_cast<int>(i - fraction);
        digits = digits || decimals > 0;
    }
    if (!digits || i != length)
        return std::nullopt;
    std::string narrow;
    for (size_t k = 0; k < length; ++k)
        narrow += static_cast<char>(text[k]);
    Number n;
    n.value = platform::parseDouble(narrow.c_str(), nullptr);
    n.decimals = decimals;
    if (!std::isfinite(n.value))
        return std::nullopt;
    return n;
}

// Whether a number read from a file is the value the writer wrote: equal to
// the precision written (an integer written takes any fraction of the same
// whole part, as the number rule reads it).
bool sameNumber(const Number& file, const Number& written)
{
    if (written.decimals == 0)
        return std::fabs(file.value - written.value) < 1.0;
    const double tolerance = 0.5 * std::pow(10.0, -written.decimals) * (1.0 + 1e-9) +
                             1e-12 * std::max(1.0, std::fabs(written.value));
    return std::fabs(file.value - written.value) <= tolerance;
}

bool sameValue(const std::wstring& file, const std::wstring& written)
{
    const auto w = parseNumber(written.data(), written.size());
    if (!w)
        return file == written;
    const auto f = parseNumber(file.data(), file.size());
    return f && sameNumber(*f, *w);
}

std::wstring lower(const std::wstring& s)
{
    std::wstring l = s;
    for (wchar_t& c : l)
        c = static_cast<wchar_t>(std::towlower(c));
    return l;
}

CString shortened(const std::wstring& text)
{
    constexpr size_t MAX = 40;
    return CString(text.size() <= MAX ? text.c_str() : (text.substr(0, MAX) + L"...").c_str());
}

std::mutex reporterLock;
CKDamageReporter& reporter()
{
    static CKDamageReporter* r = new CKDamageReporter;
    return *r;
}
std::atomic<size_t> reportCount{0};

} // namespace

bool iniEndsInsideAValue(const std::string& bytes)
{
    const bool wide =
        bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
    const size_t unit = wide ? 2 : 1;
    const auto is = [&](size_t i, char c) { return bytes[i] == c && (unit == 1 || bytes[i + 1] == 0); };
    size_t lastLine = wide ? 2 : 0;
    for (size_t i = lastLine; i + unit <= bytes.size(); i += unit) {
        if (is(i, '\n') || is(i, '\r'))
            lastLine = i + unit;
    }
    for (size_t i = lastLine; i + unit <= bytes.size(); i += unit) {
        if (is(i, '='))
            return true;
    }
    return false;
}

CString iniTextDamage(const std::string& file, const std::string& written, const CKMissingKeyTolerance& tolerated)
{
    if (iniEndsInsideAValue(file))
        return L"its last line has no line end (the file was cut inside a value)";
    std::map<std::wstring, std::wstring> values;
    for (const platform::IniEntry& e : platform::listIniEntries(file))
        values.emplace(lower(e.section) + L'\n' + lower(e.key), e.value);
    CString reason;
    for (const platform::IniEntry& e : platform::listIniEntries(written)) {
        if (tolerated && tolerated(e.section, e.key))
            continue;
        const auto it = values.find(lower(e.section) + L'\n' + lower(e.key));
        if (it == values.end()) {
            reason.Format(L"it has no \"%s\" in [%s] (the file was cut short)", e.key.c_str(), e.section.c_str());
            return reason;
        }
        if (!sameValue(it->second, e.value)) {
            reason.Format(L"its \"%s\" in [%s] is \"%s\", not a value it can hold", e.key.c_str(), e.section.c_str(),
                          shortened(it->second).GetString());
            return reason;
        }
    }
    return reason;
}

namespace {

struct Token {
    enum Kind { Word, Number, String, Mark } kind = Mark;
    std::string text;
    ::Number number;
};

bool isWordStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The tokens of a record's text; false when it ends inside a string.
bool tokenize(const std::string& text, std::vector<Token>& out)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token t;
        const size_t start = i;
        if (isWordStart(c)) {
            while (i < n && (isWordStart(text[i]) || isDigit(text[i])))
                ++i;
            t.kind = Token::Word;
        } else if (isDigit(c) || ((c == '-' || c == '+' || c == '.') && i + 1 < n &&
                                  (isDigit(text[i + 1]) || (text[i + 1] == '.' && i + 2 < n && isDigit(text[i + 2]))))) {
            ++i;
            while (i < n && (isDigit(text[i]) || text[i] == '.'))
                ++i;
            t.kind = Token::Number;
            const auto number = parseNumber(text.data() + start, i - start);
            if (!number) {
                t.kind = Token::Word;  // "1.2.3": compared as it stands
            } else {
                t.number = *number;
            }
        } else if (c == '"') {
            ++i;
            while (i < n && text[i] != '"')
                ++i;
            if (i >= n)
                return false;
            ++i;
            t.kind = Token::String;
        } else {
            ++i;
            t.kind = Token::Mark;
        }
        t.text = text.substr(start, i - start);
        out.push_back(std::move(t));
    }
    return true;
}

} // namespace

CString recordTextDamage(const std::string& file, const std::string& written)
{
    std::vector<Token> f;
    std::vector<Token> w;
    if (!tokenize(file, f))
        return L"it ends inside a name (the file was cut short)";
    tokenize(written, w);
    for (size_t i = 0; i < w.size(); ++i) {
        if (i >= f.size())
            return L"it ends early (the file was cut short)";
        const bool same = f[i].kind == w[i].kind &&
                          (w[i].kind == Token::Number ? sameNumber(f[i].number, w[i].number) : f[i].text == w[i].text);
        if (!same)
            return L"part of it could not be read";
    }
    if (f.size() > w.size())
        return L"part of it could not be read";
    return CString();
}

CString readIniRecordWhole(const CString& file, const CKIniRecordIo& io)
{
    if (!PathFileExistsW(file.GetString()) || PathIsDirectoryW(file.GetString())) {
        // Read as a missing file (a reader that writes a missing key's
        // default makes the file with those keys, as a first start does).
        io.read(file.GetString());
        return CString();
    }
    std::string bytes;
    if (!platform::readWholeFile(platform::mapPathForRead(file.GetString()), bytes))
        return L"it cannot be read";
    std::string before;
    bool hadBefore = false;
    {
        platform::IniOverlay scratch(file.GetString());
        io.write(file.GetString());
        before = scratch.bytes();
        hadBefore = scratch.exists();
    }
    bool readerWrote = false;
    {
        platform::IniOverlay copy(file.GetString(), bytes);
        io.read(file.GetString());
        readerWrote = copy.bytes() != bytes;
    }
    std::string written;
    {
        platform::IniOverlay scratch(file.GetString());
        io.write(file.GetString());
        written = scratch.bytes();
    }
    CString reason = iniTextDamage(bytes, written, io.tolerated);
    if (reason.IsEmpty() && io.check)
        reason = io.check();
    if (!reason.IsEmpty() && !iniEndsInsideAValue(bytes)) {
        // A file that holds nothing but what the reader writes into a
        // missing file by itself is a first start's file, not a damaged one.
        std::string stub;
        {
            platform::IniOverlay none(file.GetString());
            io.read(file.GetString());
            stub = none.bytes();
        }
        // It holds those bytes exactly: a file cut short just after them
        // (they are written first) holds the same keys but not the same
        // bytes, and an empty file is a cut one.
        if (!stub.empty() && bytes == stub) {
            io.read(file.GetString());
            return CString();
        }
    }
    if (!reason.IsEmpty()) {
        // The values held before the read come back.
        std::optional<platform::IniOverlay> held;
        if (hadBefore)
            held.emplace(file.GetString(), before);
        else
            held.emplace(file.GetString());
        io.read(file.GetString());
        return reason;
    }
    // A reader that writes a missing key's default into its file does so
    // now that the file is known whole.
    if (readerWrote)
        io.read(file.GetString());
    return reason;
}

namespace {

std::vector<CString> splitLines(const std::vector<CString>& texts)
{
    CString all;
    for (const CString& t : texts)
        all += t;
    std::vector<CString> lines;
    int start = 0;
    for (int i = 0; i < all.GetLength(); ++i) {
        if (all[i] == L'\n') {
            CString line = all.Mid(start, i - start);
            line.TrimRight(L"\r");
            lines.push_back(line);
            start = i + 1;
        }
    }
    if (start < all.GetLength())
        lines.push_back(all.Mid(start));
    return lines;
}

std::string narrowText(const std::vector<CString>& texts)
{
    std::string out;
    for (const CString& t : texts)
        out += t.ToUtf8();
    return out;
}

} // namespace

CString readTableWhole(const CString& file, const CKTableIo& io, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    std::string bytes;
    std::vector<CString> lines;
    if (!platform::readWholeFile(platform::mapPathForRead(file.GetString()), bytes) ||
        !readTextLines(file.GetString(), lines)) {
        if (missing != nullptr)
            *missing = true;
        return CString();
    }
    const std::vector<CString> before = io.write();
    io.read(lines);
    CString reason;
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r')
        reason = L"its last line has no line end (the file was cut inside a value)";
    else
        reason = recordTextDamage(bytes, narrowText(io.write()));
    if (reason.IsEmpty() && io.check)
        reason = io.check();
    if (!reason.IsEmpty())
        io.read(splitLines(before));
    return reason;
}

CString damagedFileText(const CString& what, bool plural, const CString& file, const CString& reason,
                        const CString& consequence, const CString& copy)
{
    CString text;
    text.Format(L"The %s in %s %s damaged (%s). ", what.GetString(), systemPath(file).GetString(),
                plural ? L"are" : L"is", reason.IsEmpty() ? L"it does not read to its end" : reason.GetString());
    text += consequence.IsEmpty()
                ? CString(plural ? L"The defaults are used in their place" : L"The defaults are used in its place") +
                      L", and the file is left as it is until that record is saved again."
                : consequence;
    if (copy.IsEmpty())
        text += L" No copy of it could be kept.";
    else
        text += L" A copy of the file as it was is kept as " + systemPath(copy) + L".";
    return text;
}

CString reportDamagedFile(const CString& what, bool plural, const CString& file, const CString& reason,
                          const CString& consequence)
{
    const CString copy = keepDamagedCopy(file);
    tellDamage(damagedFileText(what, plural, file, reason, consequence, copy), file);
    return copy;
}

namespace {

// What was told, and what the command used (see noteRecordUsed).
struct DamageLog {
    std::mutex mutex;
    std::vector<CString> files;        // as the system names them, once each
    std::set<std::string> told;        // each damage told: its file and bytes, or its text
    std::vector<std::string> used;     // files and folders, as the system names them
    bool useKnown = false;
};

DamageLog& damageLog()
{
    static DamageLog* log = new DamageLog;
    return *log;
}

// Whether `file` is `used` or lies under it (both as the system names them).
bool liesIn(const std::string& file, const std::string& used)
{
    if (file.size() == used.size())
        return file == used;
    const std::string folder = !used.empty() && used.back() == '/' ? used : used + "/";
    return file.compare(0, folder.size(), folder) == 0;
}

// Notes the tell; false when that damage was told already this run.
bool noteTold(const CString& text, const CString& file)
{
    std::string key;
    if (file.IsEmpty()) {
        key = "text\n" + text.ToUtf8();
    } else {
        std::string bytes;
        if (!platform::readWholeFile(platform::mapPathForRead(file.GetString()), bytes))
            bytes = text.ToUtf8();  // unreadable: the reason tells one damage from another
        key = systemPath(file).ToUtf8() + '\n' + bytes;
    }
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    if (!file.IsEmpty()) {
        const CString path = systemPath(file);
        if (std::find(log.files.begin(), log.files.end(), path) == log.files.end())
            log.files.push_back(path);
    }
    return log.told.insert(key).second;
}

void tell(const CString& text)
{
    CKDamageReporter current;
    {
        std::lock_guard lock(reporterLock);
        current = reporter();
    }
    if (current)
        current(text);
    else
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONWARNING);
}

} // namespace

void beginDamageRun()
{
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    log.told.clear();
}

void tellDamage(const CString& text)
{
    ++reportCount;
    if (noteTold(text, CString()))
        tell(text);
}

void tellDamage(const CString& text, const CString& file)
{
    ++reportCount;
    if (noteTold(text, file))
        tell(text);
}

std::vector<CString> damagedFilesTold()
{
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    return log.files;
}

void noteRecordUsed(const CString& fileOrFolder)
{
    if (fileOrFolder.IsEmpty())
        return;
    const std::string path = systemPath(fileOrFolder).ToUtf8();
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    if (std::find(log.used.begin(), log.used.end(), path) == log.used.end())
        log.used.push_back(path);
}

void noteRecordUseKnown()
{
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    log.useKnown = true;
}

std::vector<CString> damagedFilesUsed()
{
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    if (!log.useKnown)
        return log.files;
    std::vector<CString> out;
    for (const CString& file : log.files) {
        const std::string name = file.ToUtf8();
        if (std::any_of(log.used.begin(), log.used.end(), [&](const std::string& u) { return liesIn(name, u); }))
            out.push_back(file);
    }
    return out;
}

CKDamageReporter setDamageReporter(CKDamageReporter next)
{
    std::lock_guard lock(reporterLock);
    CKDamageReporter previous = std::move(reporter());
    reporter() = std::move(next);
    return previous;
}

size_t damagedFileReportCount()
{
    return reportCount.load();
}

void CKDamagedFiles::mark(const CString& file, const CString& reason)
{
    m_files[systemPath(file).ToUtf8()] = reason;
}

void CKDamagedFiles::release(const CString& file)
{
    m_files.erase(systemPath(file).ToUtf8());
}

bool CKDamagedFiles::has(const CString& file) const
{
    return !m_files.empty() && m_files.count(systemPath(file).ToUtf8()) != 0;
}

void CKDamagedFiles::moveFolder(const CString& from, const CString& to)
{
    const std::string old = systemPath(from).ToUtf8() + "/";
    const std::string now = systemPath(to).ToUtf8() + "/";
    std::map<std::string, CString> moved;
    for (auto& [file, reason] : m_files)
        moved[file.rfind(old, 0) == 0 ? now + file.substr(old.size()) : file] = reason;
    m_files.swap(moved);
}
