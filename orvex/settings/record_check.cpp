#include "orvex/settings/record_check.h"

#include "orvex/settings/ini_values.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "platform/registry.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace {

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

namespace {

// A text file's lines as byte ranges, by code unit (2 for UTF-16).
struct TextLayout {
    size_t begin = 0;  // after the byte-order mark
    size_t unit = 1;
    bool utf8 = false;  // a UTF-8 byte-order mark
};

TextLayout layoutOf(const std::string& bytes)
{
    TextLayout t;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        t.begin = 2;
        t.unit = 2;
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        t.begin = 3;
        t.utf8 = true;
    }
    return t;
}

// The code unit at i (UTF-16 little-endian or a byte).
unsigned unitAt(const std::string& bytes, size_t i, size_t unit)
{
    const auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    return unit == 2 ? b(i) | (b(i + 1) << 8) : b(i);
}

bool isBlankUnit(unsigned c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The text of a line for a message: decoded as the ini layer decodes it,
// control characters shown as '?', shortened.
CString lineText(const std::string& bytes, size_t from, size_t to, const TextLayout& t)
{
    std::wstring text;
    if (t.unit == 2) {
        for (size_t i = from; i + 2 <= to; i += 2)
            text += static_cast<wchar_t>(unitAt(bytes, i, 2));
    } else if (t.utf8) {
        text = platform::fromUtf8(std::string_view(bytes).substr(from, to - from));
    } else {
        text = platform::fromNarrow(std::string_view(bytes).substr(from, to - from));
    }
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    std::wstring shown;
    for (wchar_t c : text)
        shown += (c < 0x20 && c != L'\t') || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) ? L'?' : c;
    while (!shown.empty() && (shown.back() == L' ' || shown.back() == L'\t'))
        shown.pop_back();
    return shortened(shown);
}

} // namespace

CString textBytesDamage(const std::string& bytes, std::string* readable)
{
    const TextLayout t = layoutOf(bytes);
    if (readable != nullptr)
        readable->assign(bytes, 0, std::min(t.begin, bytes.size()));
    if (bytes.size() <= t.begin)
        return bytes.empty() ? L"it is empty" : L"it holds nothing but its byte-order mark";
    CString reason;
    const auto note = [&reason](const CString& why) {
        if (!reason.IsEmpty())
            reason += L"; ";
        reason += why;
    };
    // An odd byte at the end of UTF-16 text is half a character.
    const size_t end = t.begin + (bytes.size() - t.begin) / t.unit * t.unit;
    bool halfAtEnd = end != bytes.size();
    size_t line = t.begin;
    bool lineBad = false;     // the line holds bytes that are no text
    bool anyText = halfAtEnd; // a unit that is neither blank nor a line end
    unsigned highSurrogate = 0;
    CString badLine;
    size_t badLines = 0;
    for (size_t i = t.begin; i < end; i += t.unit) {
        const unsigned c = unitAt(bytes, i, t.unit);
        // A line ends at an LF, as the ini layer reads it. The CRs before
        // it belong to the line end (a text-mode writer turns the "\r\n"
        // of a table row into CR CR LF), and so do CRs that end the file:
        // it was cut between CR and LF, its value is whole. A CR that no LF
        // follows inside the text ends no line: the line holding it does
        // not read as written. A run of CRs is taken at once, up to its
        // last.
        if (c == '\r') {
            size_t next = i + t.unit;
            while (next < end && unitAt(bytes, next, t.unit) == '\r')
                next += t.unit;
            if (next < end && unitAt(bytes, next, t.unit) != '\n')
                lineBad = true;
            i = next - t.unit;
        }
        const bool lastUnit = i + t.unit >= end;
        if (c == 0) {
            lineBad = true;
        } else if (t.unit == 2) {
            const bool high = c >= 0xD800 && c <= 0xDBFF;
            const bool low = c >= 0xDC00 && c <= 0xDFFF;
            if ((highSurrogate != 0 && !low) || (highSurrogate == 0 && low))
                lineBad = true;
            highSurrogate = high ? c : 0;
        }
        if (c != '\n' && !isBlankUnit(c))
            anyText = true;
        if (c == '\n' || (c == '\r' && lastUnit)) {
            if (highSurrogate != 0)
                lineBad = true;
            highSurrogate = 0;
            if (lineBad) {
                if (badLines++ == 0)
                    badLine = lineText(bytes, line, i, t);
            } else if (readable != nullptr) {
                readable->append(bytes, line, i + t.unit - line);
            }
            line = i + t.unit;
            lineBad = false;
        }
    }
    // A file of nothing but blank lines holds no record, as an empty one.
    if (!anyText)
        return L"it holds nothing but blank lines";
    if (badLines > 0) {
        CString why;
        if (badLines == 1)
            why.Format(L"the line \"%s\" holds bytes that are no text", badLine.GetString());
        else
            why.Format(L"%d lines, the first \"%s\", hold bytes that are no text", static_cast<int>(badLines),
                       badLine.GetString());
        note(why);
    }
    // What follows the last line end: blanks are no line; anything else is
    // a line the writer would have ended.
    bool cut = halfAtEnd || lineBad || highSurrogate != 0;
    for (size_t i = line; i < end && !cut; i += t.unit)
        cut = !isBlankUnit(unitAt(bytes, i, t.unit));
    if (cut) {
        const CString last = lineText(bytes, line, end, t);
        CString why;
        if (halfAtEnd && CString(last).Trim().IsEmpty())
            why = L"it ends in half a character";
        else
            why.Format(L"the last line, \"%s\", has no line end", last.GetString());
        note(why);
    }
    return reason;
}

bool holdsNoText(const std::string& bytes)
{
    const TextLayout t = layoutOf(bytes);
    const size_t end = t.begin + (bytes.size() > t.begin ? (bytes.size() - t.begin) / t.unit * t.unit : 0);
    if (end != bytes.size() && bytes.size() > t.begin)
        return false;  // half a character
    for (size_t i = t.begin; i < end; i += t.unit) {
        const unsigned c = unitAt(bytes, i, t.unit);
        if (c != '\n' && !isBlankUnit(c))
            return false;
    }
    return true;
}

namespace {

// The sections of another version noted while a judged read runs.
thread_local std::vector<CString>* versionNotes = nullptr;

// Gathers the notes of one read: an inner judged read (a record read
// inside another's) keeps its own.
class VersionNotes {
public:
    VersionNotes() : m_outer(versionNotes) { versionNotes = &m_notes; }
    ~VersionNotes() { versionNotes = m_outer; }
    VersionNotes(const VersionNotes&) = delete;
    VersionNotes& operator=(const VersionNotes&) = delete;
    CString joined() const
    {
        CString out;
        for (const CString& n : m_notes)
            out += (out.IsEmpty() ? L"" : L"; ") + n;
        return out;
    }

private:
    std::vector<CString> m_notes;
    std::vector<CString>* m_outer;
};

// Reads the record as readIniRecordWhole does, without gathering the notes.
CString readIniRecordJudged(const CString& file, const CKIniRecordIo& io);

} // namespace

namespace {

std::wstring lowerText(std::wstring_view s)
{
    std::wstring l(s);
    for (wchar_t& c : l)
        c = static_cast<wchar_t>(std::towlower(c));
    return l;
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    return lowerText(a) == lowerText(b);
}

// Whether a value text is a number as the writers and listings write them
// ("12", "-0.500", "5e-05").
bool isNumberText(const std::wstring& text)
{
    if (text.empty())
        return false;
    size_t i = text[0] == L'-' || text[0] == L'+' ? 1 : 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= L'0' && text[i] <= L'9') {
            digits = true;
        } else if ((text[i] == L'e' || text[i] == L'E') && digits) {
            size_t k = i + 1 < text.size() && (text[i + 1] == L'-' || text[i + 1] == L'+') ? i + 2 : i + 1;
            if (k >= text.size())
                return false;
            for (; k < text.size(); ++k)
                if (text[k] < L'0' || text[k] > L'9')
                    return false;
            return true;
        } else if (text[i] != L'.') {
            return false;
        }
    }
    return digits;
}

// What the record holds as its writer (or its own listing) puts it.
std::vector<platform::IniEntry> writtenEntries(const CString& file, const CKIniRecordIo& io)
{
    if (io.entries)
        return io.entries(file.GetString());
    return io.write ? iniEntriesWritten(file, io.write) : std::vector<platform::IniEntry>();
}

bool isTextKey(const CKIniRecordIo& io, const std::wstring& key)
{
    return std::any_of(io.textKeys.begin(), io.textKeys.end(), [&key](const wchar_t* k) { return sameName(key, k); });
}

bool writes(const std::vector<platform::IniEntry>& written, const std::wstring& section, const std::wstring& key)
{
    return std::any_of(written.begin(), written.end(), [&](const platform::IniEntry& e) {
        return sameName(e.key, key) && sameName(e.section, section);
    });
}

bool writesNumber(const std::vector<platform::IniEntry>& written, const std::wstring& section, const std::wstring& key)
{
    for (const platform::IniEntry& e : written) {
        if (sameName(e.key, key) && sameName(e.section, section))
            return isNumberText(e.value);
    }
    return false;
}

} // namespace

std::vector<CKUnusableValue> unusableIniValues(
    const std::string& bytes, const std::vector<CKKeyRange>& ranges,
    const std::function<bool(const std::wstring& section, const std::wstring& key, const std::wstring& text)>& numeric,
    bool versioned)
{
    const std::vector<platform::IniEntry> entries = platform::listIniEntries(bytes);
    // The version of a section: its own "Version", else the file's first.
    const auto versionOf = [&entries](const std::wstring& section) {
        const platform::IniEntry* first = nullptr;
        for (const platform::IniEntry& e : entries) {
            if (!sameName(e.key, L"Version"))
                continue;
            if (sameName(e.section, section))
                return e.value;
            if (first == nullptr)
                first = &e;
        }
        return first != nullptr ? first->value : std::wstring();
    };
    std::vector<CKUnusableValue> out;
    for (const platform::IniEntry& e : entries) {
        if (versioned && !sameName(e.key, L"Version")) {
            const std::wstring version = versionOf(e.section);
            if (!version.empty() && iniRuleInt(version.c_str()) != 1)
                continue;
        }
        const CKKeyRange* ranged = nullptr;
        for (const CKKeyRange& r : ranges) {
            if (sameName(e.key, r.key) && (r.section == nullptr || sameName(e.section, r.section))) {
                ranged = &r;
                break;
            }
        }
        // Empty or text: the number rule would read 0, whatever the range.
        if (!iniHoldsNumber(e.value.c_str())) {
            if (ranged != nullptr || (numeric && numeric(e.section, e.key, e.value)))
                out.push_back({e.section, e.key, e.value, ranged != nullptr ? ranged->range : nullptr});
            continue;
        }
        if (ranged == nullptr)
            continue;
        // The value as the record reads it: a whole number where it keeps
        // one as the page shows it, else a decimal fraction.
        const CKRange& range = *ranged->range;
        const double value = range.whole && range.scale == 1.0
                                 ? static_cast<double>(iniDetail::toInt(e.value.c_str(), ranged->conv))
                                 : iniDetail::toDouble(e.value.c_str(), ranged->conv);
        if (!insideRange(range, value))
            out.push_back({e.section, e.key, e.value, &range});
    }
    return out;
}

std::string iniBytesWithout(const CString& file, const std::string& bytes, const std::vector<CKUnusableValue>& values)
{
    platform::IniOverlay copy(file.GetString(), bytes);
    for (const CKUnusableValue& v : values)
        WritePrivateProfileStringW(v.section.c_str(), v.key.c_str(), nullptr, file.GetString());
    return copy.bytes();
}

std::vector<platform::IniEntry> iniEntriesWritten(const CString& file, const std::function<void(const wchar_t*)>& write)
{
    platform::IniOverlay scratch(file.GetString());
    write(file.GetString());
    return platform::listIniEntries(scratch.bytes());
}

CString unusableValuesText(const std::string& bytes, const std::vector<CKUnusableValue>& values,
                           const std::vector<platform::IniEntry>& used)
{
    const std::vector<platform::IniEntry> entries = platform::listIniEntries(bytes);
    CString out;
    for (const CKUnusableValue& v : values) {
        CString why;
        const bool number = iniHoldsNumber(v.text.c_str());
        if (v.text.empty())
            why.Format(L"its \"%s\" is empty", v.key.c_str());
        else if (!number)
            why.Format(L"its \"%s\" is \"%s\", not a number", v.key.c_str(), shortened(v.text).GetString());
        else
            why.Format(L"its \"%s\" is %s", v.key.c_str(), shortened(v.text).GetString());
        if (v.range != nullptr)
            why += (number ? L", outside " : L" (it takes ") + rangeText(*v.range) + (number ? L"" : L")");
        // A key that stands in several sections (the motor axes) names its own.
        const auto sections = std::count_if(entries.begin(), entries.end(),
                                            [&v](const platform::IniEntry& e) { return sameName(e.key, v.key); });
        if (sections > 1)
            why += CString(L" in [") + v.section.c_str() + L"]";
        const auto instead = std::find_if(used.begin(), used.end(), [&v](const platform::IniEntry& e) {
            return sameName(e.key, v.key) && sameName(e.section, v.section);
        });
        if (instead != used.end() && !instead->value.empty())
            why += CString(L"; ") + instead->value.c_str() + L" is used";
        out += (out.IsEmpty() ? L"" : L"; ") + why;
    }
    return out;
}

void noteSectionOfAnotherVersion(const wchar_t* section, int version)
{
    if (versionNotes == nullptr)
        return;
    CString note;
    note.Format(L"[%s] holds version %d", section, version);
    // A section read twice (a record that reads a key of it again) is one.
    if (std::find(versionNotes->begin(), versionNotes->end(), note) == versionNotes->end())
        versionNotes->push_back(note);
}

CString readIniRecordWhole(const CString& file, const CKIniRecordIo& io, CString* otherVersions)
{
    VersionNotes notes;
    const CString reason = readIniRecordJudged(file, io);
    if (otherVersions != nullptr)
        *otherVersions = notes.joined();
    return reason;
}

namespace {

CString readIniRecordJudged(const CString& file, const CKIniRecordIo& io)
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
    std::string readable;
    CString reason = textBytesDamage(bytes, &readable);
    const std::string& usable = reason.IsEmpty() ? bytes : readable;
    // Values the record cannot use are left out of what it reads, so each
    // takes the default a missing key gets. A value outside its range, or
    // holding no number where a range is kept, is known from its text.
    std::vector<CKUnusableValue> unusable = unusableIniValues(usable, io.ranges, {}, io.versioned);
    const auto readWithout = [&](const std::vector<CKUnusableValue>& without) {
        // In memory: nothing is written into a damaged file, nor into one
        // whose values are judged.
        const std::string text = without.empty() ? usable : iniBytesWithout(file, usable, without);
        platform::IniOverlay whole(file.GetString(), text);
        io.read(file.GetString());
    };
    if (io.numbersTold) {
        // Whether a value holding no number is a number the record keeps is
        // asked of its writer before the read: a key it writes as a number
        // keeps one, a key it writes as text (a name, a path) keeps text.
        // A key it does not write then (a block a table's read adds) is asked
        // of it after a read in memory that leaves out the values known
        // unusable; that read changes no record whose keys are all written
        // before (a read of a key that is missing may leave its value as it
        // was).
        const std::vector<platform::IniEntry> entries = platform::listIniEntries(usable);
        std::vector<platform::IniEntry> writtenBefore;
        bool before = false; // writtenBefore is known
        bool askAfter = false;
        for (const platform::IniEntry& e : entries) {
            if (iniHoldsNumber(e.value.c_str()) || isTextKey(io, e.key) ||
                (io.judgedByReader && io.judgedByReader(e.section, e.key, e.value)))
                continue;
            if (!before)
                writtenBefore = writtenEntries(file, io);
            before = true;
            askAfter = askAfter || !writes(writtenBefore, e.section, e.key);
        }
        std::vector<platform::IniEntry> writtenAfter;
        if (askAfter) {
            // What this read notes (a section of another version) is not the
            // record's: the values it left in may go.
            VersionNotes scratch;
            readWithout(unusable);
            writtenAfter = writtenEntries(file, io);
        }
        if (before) {
            const std::vector<CKUnusableValue> more = unusableIniValues(
                usable, io.ranges,
                [&](const std::wstring& section, const std::wstring& key, const std::wstring& text) {
                    if (isTextKey(io, key) || (io.judgedByReader && io.judgedByReader(section, key, text)))
                        return false;
                    return writes(writtenBefore, section, key) ? writesNumber(writtenBefore, section, key)
                                                               : writesNumber(writtenAfter, section, key);
                },
                io.versioned);
            for (const CKUnusableValue& v : more) {
                const bool known = std::any_of(unusable.begin(), unusable.end(), [&v](const CKUnusableValue& u) {
                    return sameName(u.key, v.key) && sameName(u.section, v.section);
                });
                if (!known)
                    unusable.push_back(v);
            }
        }
    }
    if (reason.IsEmpty() && unusable.empty())
        io.read(file.GetString()); // the file itself (a reader may write a missing key's default into it)
    else
        readWithout(unusable);
    if (!unusable.empty()) {
        const CString values = unusableValuesText(usable, unusable, writtenEntries(file, io));
        reason = reason.IsEmpty() ? values : reason + L"; " + values;
    }
    if (io.check) {
        const CString outside = io.check();
        if (!outside.IsEmpty())
            reason = reason.IsEmpty() ? outside : reason + L"; " + outside;
    }
    return reason;
}

std::vector<CString> splitLines(const CString& all)
{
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
    if (start < all.GetLength()) {
        CString line = all.Mid(start);
        line.TrimRight(L"\r");
        lines.push_back(line);
    }
    return lines;
}

CString decodedText(const std::string& bytes)
{
    const TextLayout t = layoutOf(bytes);
    if (t.unit == 2)
        return CString(platform::fromUtf16le(std::string_view(bytes).substr(t.begin)).c_str());
    if (t.begin == 3)
        return CString::FromUtf8(bytes.substr(3).c_str());
    return CString(platform::fromNarrow(bytes).c_str());
}

size_t rowCount(const std::vector<CString>& lines)
{
    size_t rows = 0;
    for (CString line : lines) {
        line.Trim();
        if (!line.IsEmpty())
            ++rows;
    }
    return rows;
}

} // namespace

CString readTableWhole(const CString& file, const CKTableIo& io, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    std::string bytes;
    if (PathIsDirectoryW(file.GetString()) ||
        !platform::readWholeFile(platform::mapPathForRead(file.GetString()), bytes)) {
        if (missing != nullptr)
            *missing = true;
        return CString();
    }
    std::string readable;
    // A table holding no text (no bytes, a byte-order mark, blank lines) is
    // a table of no rows; its writer's rows decide.
    CString reason = holdsNoText(bytes) ? CString() : textBytesDamage(bytes, &readable);
    const std::vector<CString> lines = splitLines(decodedText(readable));
    io.read(lines);
    const size_t rows = rowCount(lines);
    if (rows < io.rowsAlwaysWritten) {
        CString why;
        why.Format(L"it holds %d of the %d rows its writer always writes", static_cast<int>(rows),
                   static_cast<int>(io.rowsAlwaysWritten));
        reason = reason.IsEmpty() ? why : reason + L"; " + why;
    }
    if (io.check) {
        const CString outside = io.check();
        if (!outside.IsEmpty())
            reason = reason.IsEmpty() ? outside : reason + L"; " + outside;
    }
    return reason;
}

namespace {

// The class words of a record's text (a word followed by "("), outside
// quoted strings, in the order they stand.
std::vector<std::string> classWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = text.size();
    const auto wordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            const size_t close = text.find('"', i + 1);
            i = close == std::string::npos ? n : close + 1;
            continue;
        }
        if (!wordChar(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && wordChar(text[i]))
            ++i;
        size_t k = i;
        while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n'))
            ++k;
        if (k < n && text[k] == '(' && !(text[start] >= '0' && text[start] <= '9'))
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace

CString recordTextDamage(const std::string& file, const std::string& written)
{
    std::map<std::string, int> kept;
    for (const std::string& word : classWords(written))
        ++kept[word];
    // The first word of the file, in its order, that the record no longer
    // holds: the step or list the reader could not take in (and with it the
    // words inside it).
    for (const std::string& word : classWords(file)) {
        if (kept[word]-- <= 0) {
            CString reason;
            reason.Format(L"a \"%s\" in it could not be read", CString::FromUtf8(word.c_str()).GetString());
            return reason;
        }
    }
    return CString();
}

CString damagedFileText(const CString& what, bool plural, const CString& file, const CString& reason,
                        const CString& consequence, const CString& copy)
{
    CString text;
    text.Format(L"The %s in %s %s damaged (%s). ", what.GetString(), systemPath(file).GetString(),
                plural ? L"are" : L"is", reason.IsEmpty() ? L"it does not read to its end" : reason.GetString());
    text += consequence.IsEmpty() ? CString(L"Every value that reads whole is used and the rest take their defaults; the "
                                            L"file is left as it is until that record is saved again.")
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

CString otherVersionText(const CString& what, bool plural, const CString& file, const CString& sections,
                         const CString& consequence, bool keepCopy, const CString& copy)
{
    CString text;
    text.Format(L"The %s in %s %s of a version this program does not read (%s): the values there are not used. ",
                what.GetString(), systemPath(file).GetString(), plural ? L"are" : L"is", sections.GetString());
    text += consequence;
    if (!keepCopy)
        return text;
    if (copy.IsEmpty())
        text += L" No copy of it could be kept.";
    else
        text += L" A copy of the file as it is is kept as " + systemPath(copy) + L".";
    return text;
}

namespace {

// What was told, and what the command used (see noteRecordUsed).
struct DamageLog {
    std::mutex mutex;
    std::vector<CString> files;        // as the system names them, once each
    std::set<std::string> told;        // each damage told: its file and bytes, or its text
    std::vector<std::string> used;     // files and folders, as the system names them
    std::set<std::string> damaged;     // files told damaged (as the system names them)
    std::set<std::string> otherVersion; // files told of another version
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
// `otherVersion`: the file is told for sections of another version, not for
// damage.
bool noteTold(const CString& text, const CString& file, bool otherVersion = false)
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
        (otherVersion ? log.otherVersion : log.damaged).insert(path.ToUtf8());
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

void tellRegistryDamage(const platform::RegistryDamage& damage, bool asFile)
{
    const CString file = CString::FromUtf8(platform::registryFilePath().c_str());
    CString text;
    text.Format(L"The program's registry values in %s are damaged (%s). ", systemPath(file).GetString(),
                CString::FromUtf8(damage.reason.c_str()).GetString());
    if (damage.copyFailed)
        text += L"Every value that reads is used, but no copy of the file could be kept, so it is not written over: "
                L"changes to these values are not stored, and each is told, until the file is repaired or removed.";
    else if (damage.copy.empty())
        text += L"The values take their defaults, and the file is written anew with every change.";
    else
        text += L"Every other line is read and used, and every change is stored with those values; when the file is "
                L"next written the lines that do not read are left out, the values under a key line that does not read "
                L"written under the key they are used as. A copy of the file as it was is kept as " +
                systemPath(CString::FromUtf8(damage.copy.c_str())) + L".";
    if (asFile)
        tellDamage(text, file);
    else
        tellDamage(text);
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

namespace {

// The texts gathered by the CKOtherVersionsTogether that lives on this
// thread; null when none does.
thread_local std::vector<CString>* otherVersionTexts = nullptr;

} // namespace

CKOtherVersionsTogether::CKOtherVersionsTogether() : m_outer(otherVersionTexts)
{
    otherVersionTexts = &m_texts;
}

CKOtherVersionsTogether::~CKOtherVersionsTogether()
{
    otherVersionTexts = m_outer;
    if (m_texts.size() == 1) {
        tell(m_texts.front());
    } else if (m_texts.size() > 1) {
        CString text;
        text.Format(L"%d files are of a version this program does not read; the values there are not used:",
                    static_cast<int>(m_texts.size()));
        for (const CString& t : m_texts)
            text += L"\n\n" + t;
        tell(text);
    }
}

CString reportOtherVersion(const CString& what, bool plural, const CString& file, const CString& sections,
                           const CString& consequence, bool keepCopy)
{
    const CString copy = keepCopy ? keepDamagedCopy(file, L"other-version") : CString();
    ++reportCount;
    const CString text = otherVersionText(what, plural, file, sections, consequence, keepCopy, copy);
    if (noteTold(text, file, true)) {
        if (otherVersionTexts != nullptr)
            otherVersionTexts->push_back(text);
        else
            tell(text);
    }
    return copy;
}

std::vector<CString> damagedFilesTold()
{
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    return log.files;
}

bool toldOnlyOfAnotherVersion(const CString& file)
{
    const std::string path = systemPath(file).ToUtf8();
    DamageLog& log = damageLog();
    std::lock_guard lock(log.mutex);
    return log.otherVersion.count(path) != 0 && log.damaged.count(path) == 0;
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

void CKDamagedFiles::moveFile(const CString& from, const CString& to)
{
    const auto found = m_files.find(systemPath(from).ToUtf8());
    if (found == m_files.end()) {
        m_files.erase(systemPath(to).ToUtf8());
        return;
    }
    const CString reason = found->second;
    m_files.erase(found);
    m_files[systemPath(to).ToUtf8()] = reason;
}
