// Values of the program's ini files: the number rule every settings reader
// uses, and the field tables that let a record read, write and list its keys
// from one description (key, member, write format, read default, conversion)
// in the order its file keeps them.
//
// The number rule (isIntegerText): a value text without '.' is read as a
// decimal integer (leading blanks and a sign allowed, reading stops at the
// first other character); a text with '.' is read as a decimal fraction and
// an integer field takes its whole part, truncated toward zero.
#pragma once

#include "platform/afx.h"
#include "platform/profile_ini.h"

#include <utility>
#include <variant>
#include <vector>

// True when the text holds no '.'.
bool isIntegerText(const wchar_t* text);

// Integer reading: the leading integer of the text (0 when there is none),
// clamped to the 32-bit range.
int iniPlainInt(const wchar_t* text);
// Decimal reading: the leading decimal number of the text; 0.0 when there is
// none or when it is not finite ("nan", "inf", out of range).
double iniPlainDecimal(const wchar_t* text);
// A double's whole part as an int, truncated toward zero; clamped to the int
// range, NaN gives 0.
int iniTruncate(double value);
// The number rule for an integer field and for a decimal field.
int iniRuleInt(const wchar_t* text);
double iniRuleDecimal(const wchar_t* text);

// Reads one value with the platform's profile function into a buffer of
// bufferChars characters (so at most bufferChars - 1 are kept).
CString readIniText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def,
                    int bufferChars);
// Reads one value whatever its length.
CString readIniTextWhole(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def);
void writeIniText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* value);

// How a field's text becomes its value.
enum class IniConv : uint8_t {
    Rule,       // the number rule above
    Integer,    // always integer reading (a "." ends the number)
    Decimal,    // always decimal reading
    NoPoint,    // integer reading, but a text holding '.' reads as 0
};

// What a field's value becomes after conversion (flags are stored as 0 or 1).
enum class IniFlag : uint8_t {
    None,
    NonZero,  // on for any non-zero value
    One,      // on only when the value equals 1
};

// Extra handling of a key.
enum IniOption : uint8_t {
    INI_NOT_LOADED = 0x1,          // the bulk load skips the key (it has its own reader)
    INI_WRITE_WHEN_MISSING = 0x2,  // read without a default: a missing key gets the
                                   // default text written into the file at once
    INI_KEEP_THOUSANDTHS = 0x4,    // a value whose thousandths the format's fewer
                                   // decimals would lose (a page takes three) is
                                   // written with three
};

// One key of a record's table. A text member is read whole (no length
// limit), with its current value as the default when readDefault is null.
template <class R>
struct IniField {
    using Member = std::variant<int R::*, UINT R::*, double R::*, float R::*, bool R::*, CString R::*>;

    const wchar_t* key;
    Member member;
    const wchar_t* format;       // write format; null: the key is never written
    const wchar_t* readDefault;  // null: a missing (or empty) key leaves the member as it is
    IniConv conv = IniConv::Rule;
    IniFlag flag = IniFlag::None;
    const wchar_t* section = nullptr;  // null: the record's section
    uint8_t options = 0;               // IniOption bits
};

// One key of a listing: section, key and the value as text.
struct CKIniEntry {
    CString section;
    CString key;
    CString text;
};
using CKIniEntries = std::vector<CKIniEntry>;

// A number as the listings print it: "%d" for integers, the shortest text
// that reads back to the same double for floating-point values.
CString iniNumberText(int value);
CString iniNumberText(UINT value);
CString iniNumberText(double value);

namespace iniDetail {
// Converts text into a number as the conversion asks; integers and doubles.
int toInt(const wchar_t* text, IniConv conv);
double toDouble(const wchar_t* text, IniConv conv);
// Whether `text` reads back as `value` to the thousandth.
bool keepsThousandths(const CString& text, double value);
} // namespace iniDetail

// Reads one field into the record.
template <class R>
void readIniField(R& record, const IniField<R>& f, const wchar_t* file, const wchar_t* section, int bufferChars)
{
    const wchar_t* sec = f.section != nullptr ? f.section : section;
    if (std::holds_alternative<CString R::*>(f.member)) {
        CString& target = record.*std::get<CString R::*>(f.member);
        target = readIniTextWhole(file, sec, f.key, f.readDefault != nullptr ? f.readDefault : target.GetString());
        return;
    }
    const bool writeWhenMissing = (f.options & INI_WRITE_WHEN_MISSING) != 0;
    CString text = readIniText(file, sec, f.key,
                               f.readDefault != nullptr && !writeWhenMissing ? f.readDefault : L"", bufferChars);
    if (text.IsEmpty() && writeWhenMissing && f.readDefault != nullptr) {
        writeIniText(file, sec, f.key, f.readDefault);
        text = f.readDefault;
    }
    if (f.readDefault == nullptr && text.IsEmpty())
        return;
    std::visit(
        [&](auto m) {
            using T = std::remove_reference_t<decltype(record.*m)>;
            if constexpr (std::is_same_v<T, CString>) {
                // handled above
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
                record.*m = static_cast<T>(iniDetail::toDouble(text.GetString(), f.conv));
            } else {
                int v = iniDetail::toInt(text.GetString(), f.conv);
                if (f.flag == IniFlag::NonZero)
                    v = v != 0 ? 1 : 0;
                else if (f.flag == IniFlag::One)
                    v = v == 1 ? 1 : 0;
                record.*m = static_cast<T>(v);
            }
        },
        f.member);
}

// Writes one field of the record with its format.
template <class R>
void writeIniField(const R& record, const IniField<R>& f, const wchar_t* file, const wchar_t* section)
{
    if (f.format == nullptr)
        return;
    CString text;
    std::visit(
        [&](auto m) {
            using T = std::remove_cv_t<std::remove_reference_t<decltype(record.*m)>>;
            if constexpr (std::is_same_v<T, bool>)
                text.Format(f.format, record.*m ? 1 : 0);
            else if constexpr (std::is_same_v<T, CString>)
                text = record.*m;
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                const double v = static_cast<double>(record.*m);
                text.Format(f.format, v);
                if ((f.options & INI_KEEP_THOUSANDTHS) != 0 && !iniDetail::keepsThousandths(text, v))
                    text.Format(L"%.3f", v);
            } else {
                text.Format(f.format, record.*m);
            }
        },
        f.member);
    writeIniText(file, f.section != nullptr ? f.section : section, f.key, text.GetString());
}

// The field's value as a listing prints it (flags 0 or 1).
template <class R>
CString iniFieldText(const R& record, const IniField<R>& f)
{
    return std::visit(
        [&](auto m) -> CString {
            using T = std::remove_cv_t<std::remove_reference_t<decltype(record.*m)>>;
            if constexpr (std::is_same_v<T, bool>)
                return iniNumberText(record.*m ? 1 : 0);
            else if constexpr (std::is_same_v<T, CString>)
                return record.*m;
            else if constexpr (std::is_same_v<T, float>)
                return iniNumberText(static_cast<double>(record.*m));
            else
                return iniNumberText(record.*m);
        },
        f.member);
}

template <class R, size_t N>
void readIniFields(R& record, const IniField<R> (&fields)[N], const wchar_t* file, const wchar_t* section,
                   int bufferChars)
{
    for (const IniField<R>& f : fields) {
        if ((f.options & INI_NOT_LOADED) == 0)
            readIniField(record, f, file, section, bufferChars);
    }
}

template <class R, size_t N>
void writeIniFields(const R& record, const IniField<R> (&fields)[N], const wchar_t* file, const wchar_t* section)
{
    for (const IniField<R>& f : fields)
        writeIniField(record, f, file, section);
}

// Appends the written fields to a listing, in table order.
template <class R, size_t N>
void listIniFields(const R& record, const IniField<R> (&fields)[N], const wchar_t* section, CKIniEntries& out)
{
    for (const IniField<R>& f : fields) {
        if (f.format != nullptr)
            out.push_back({f.section != nullptr ? f.section : section, f.key, iniFieldText(record, f)});
    }
}

// The "Version" key of a parameter record's section. A record reads nothing
// else when its section's version is not 1, and then leaves the section as it
// is when it is saved: writing the record from memory would replace the
// file's unread values with defaults. Once the operator changes such a
// record and confirms it, its owner adopts it: it is then saved as a record
// of version 1 with the values it holds.
struct CKIniVersion {
    int value = 1;
    bool unread = false;  // the last load found a version other than 1

    // Reads "Version" (default "1") with the number rule; true when it is 1.
    bool load(const wchar_t* file, const wchar_t* section, int bufferChars);
    // The record is one of version 1 from now on (saved as such).
    void adopt()
    {
        value = 1;
        unread = false;
    }
    // Writes "Version" with "%d".
    void save(const wchar_t* file, const wchar_t* section) const;
};
