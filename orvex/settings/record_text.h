// Shared pieces of the layer records' text and ini forms.
//
// CKRecordTextReader reads a record's property list from "(" to ")": each
// property named in a comma-separated list goes to its slot, whose type
// says how its value is read (a quoted string, an integer word or a number
// word); unknown properties are skipped with their values, one "," after a
// property is skipped, absent properties keep their values.
//
// CKIniKeptSection holds a section's keys and values exactly as read, for a
// record whose section carries a version it does not know: such a record
// keeps the section and writes it back unchanged instead of its own fields.
#pragma once

#include "platform/afx.h"
#include "shapecore/model/textable.h"

#include <utility>
#include <variant>
#include <vector>

class CKRecordTextReader : public IKTextable {
public:
    using Slot = std::variant<int*, UINT*, float*, double*, CString*>;

    // Reads "(" and the properties up to ")"; 1, or the first error's code
    // with its message in err. `slots` has one entry per name, in order.
    static int read(const char* className, const char* names, const Slot* slots, IKTextFeeder* f, char* err);

    // Writes a name as a quoted string in the narrow code page (backslashes
    // and double quotes escaped so that the reader takes them back).
    static void writeName(IKTextFeeder* f, const CString& name);

    // A string value of any length: written whole in the narrow code page
    // with the string escapes (backslash before each backslash and double
    // quote), and read back whole ("=" first), unlike a token of at most
    // 255 characters. Reading fails with "Wrong value" (-10) when the value
    // is no string or the text ends inside it.
    static void writeWholeString(IKTextFeeder* f, const CString& text);
    static int readWholeString(const char* className, IKTextFeeder* f, char* tok, char* err, CString& out);
    // "=" and a value that must begin with the class word ("Wrong value",
    // -10, otherwise); then the member reads the rest, when one is given
    // (its errors passed on).
    static int readMember(const char* className, const char* word, IKTextable* member, IKTextFeeder* f, char* tok,
                          char* err, IKClassFactory* factory);
};

inline void writeTextString(IKTextFeeder* f, const CString& text) { CKRecordTextReader::writeWholeString(f, text); }
inline int readTextString(const char* className, IKTextFeeder* f, char* tok, char* err, CString& out)
{
    return CKRecordTextReader::readWholeString(className, f, tok, err, out);
}

class CKIniKeptSection {
public:
    // Replaces the kept entries with every key of the section and its value.
    void read(const wchar_t* file, const wchar_t* section);
    // Writes the kept entries into the section, in their order.
    void write(const wchar_t* file, const wchar_t* section) const;
    void clear() { m_entries.clear(); }
    const std::vector<std::pair<CString, CString>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<CString, CString>> m_entries;
};

// The number rule of the ini readers on a value read as text of at most 127
// characters (a buffer of 128): an integer for a text without ".", else the
// whole part of a decimal fraction.
int readIniRuleInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def);
double readIniRuleDouble(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def);
// The ini forms' speed: mm/s written as mm/min, x 60 + 0.5 truncated.
int speedToIniMinutes(double mmPerSecond);
