// Records the program writes, read as their readers read them, and the
// damage a file's bytes show.
//
// A settings file is read key by key: a key, block or row that is missing
// takes its reader's default without a word, a value is read as its reader
// reads it ("0.25xyz" reads 0.25 where a number is wanted), and keys the
// program does not know stay in the file when it is written again. So a
// file made by hand, by a tool or by an older program is no damaged file.
// A file is damaged only where its bytes show damage:
// - its last line ends with no line end (the program's writers end every
//   line, so the file was cut inside that line); an LF ends a line, as the
//   ini layer reads it, and a last line cut between its CR and LF is whole;
// - it holds bytes that are no text (a NUL, half of a UTF-16 character, a
//   CR that ends no line);
// - it holds no text at all (no bytes, a byte-order mark, blank lines),
//   where the program always writes a record (a table may hold no rows);
// - it is a table that lacks rows its writer always writes.
// A damaged file is read for every value that is whole: the cut last line
// and the lines that are no text are left out, and only their values and
// what the file lacks take the defaults. A value outside what the record's
// dialogs accept is told too (file, key and range), and costs only itself;
// so does a number left empty or holding text ("abc"), which the number rule
// would read as 0.
//
// A damaged file is told to the operator once (a message box naming the
// file and why), a copy of it is kept beside it (one copy per damage, not
// one per start), and the file itself is left as it is: its owner (the
// settings store, a device) marks it and does not write it back at the end
// or on any save, until the operator saves that record deliberately (a
// dialog confirmed).
#pragma once

#include "orvex/settings/device_ranges.h"
#include "platform/afx.h"
#include "platform/profile_ini.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {
struct RegistryDamage;
}

// ---- Judging ----------------------------------------------------------------

// The damage a text file's bytes show, or empty when they show none: a last
// line without a line end (the reason quotes it), bytes that are no text,
// or no text at all. `readable` (may be null) gets the bytes that read
// whole: the file without its cut last line and without the lines that are
// no text. UTF-16 text (byte-order mark FF FE) is looked at by code unit;
// blanks after the last line end are no line.
CString textBytesDamage(const std::string& bytes, std::string* readable = nullptr);

// Whether a file's bytes hold no text at all: none, a byte-order mark,
// blanks and line ends (a list of any length holds no entries then).
bool holdsNoText(const std::string& bytes);

// How an ini record reads itself; the path given is always the record's own
// file (it may be held in memory while the record reads, so the function
// may take the file's name apart or build it from its folder).
struct CKIniRecordIo {
    std::function<void(const wchar_t* file)> read;
    // How the record writes itself into its file (for the tools and tests
    // that compare a record with its file; the read does not use it).
    std::function<void(const wchar_t* file)> write;
    // Values outside what the record's dialogs accept, after the read: each
    // such value is set back to its default here, and the answer names the
    // key and its range (several joined by "; "), or is empty. May be empty.
    std::function<CString()> check;
    // The keys whose values the record's pages bound. A value outside its
    // range is told (key, range and the value used) and the record reads as
    // if the key were missing: that value takes its default, every other the
    // file's.
    std::vector<CKKeyRange> ranges;
    // A value left empty, or holding no number ("abc": the number rule
    // would read it as 0), where the record keeps a number (its writer
    // writes one) is told and read as missing too. Not for records whose
    // readers give such a value a meaning of their own; see also
    // judgedByReader.
    bool numbersTold = false;
    // The keys whose values the record's reader judges itself (a count
    // that, when it holds no number, gives the blocks the file holds; a
    // colour left empty, which skips its block): left alone by the rule
    // above. May be empty.
    std::function<bool(const std::wstring& section, const std::wstring& key, const std::wstring& text)> judgedByReader;
    // The keys whose values are texts (a name, a path), in any section: no
    // number is looked for in them, and no writer is asked about them.
    std::vector<const wchar_t*> textKeys;
    // The record's keys with the values it holds, for a record whose writer
    // leaves some out (keys its reader writes into the file when they are
    // missing): asked in place of the writer which keys keep a number and
    // what is used in place of a value. May be empty.
    std::function<std::vector<platform::IniEntry>(const wchar_t* file)> entries;
    // The record reads a section only when its "Version" is 1 (a section
    // without one takes the file's first): the values of another version's
    // sections are not judged, as they are not read.
    bool versioned = false;
};

// Reads an ini record from its file. A missing file is read as before
// (defaults) and is no damage; a whole file is read as it is (a reader
// that writes a missing key's default into the file does so). A damaged
// file is read from the bytes that read whole, in memory, so that nothing
// is written into it; so is a file with values the record cannot use (see
// CKIniRecordIo::ranges). Answers why the file is damaged (its bytes, the
// values it cannot use, then the values the check set back), empty when it
// read whole. `otherVersions` (may be null) gets the sections of the file
// the record did not read for their version ("[S] holds version 2", several
// joined by "; "), or empty.
CString readIniRecordWhole(const CString& file, const CKIniRecordIo& io, CString* otherVersions = nullptr);

// A record reads nothing of a section whose "Version" is not the one it
// knows (its values are not used); its reader notes each such section here.
// While readIniRecordWhole runs on this thread the notes are gathered for
// its answer; at any other time they go nowhere.
void noteSectionOfAnotherVersion(const wchar_t* section, int version);

// How a table of lines reads itself: `read` takes the file's lines (line
// ends cut off). `rowsAlwaysWritten` is the number of rows the writer
// writes whatever the record holds (0 for a table of any length): a file
// with fewer rows is damaged, the rows it lacks taking their defaults.
struct CKTableIo {
    std::function<void(const std::vector<CString>& lines)> read;
    // The texts the writer writes, each with its line end (not used by the
    // read).
    std::function<std::vector<CString>()> write;
    std::function<CString()> check;
    size_t rowsAlwaysWritten = 0;
};

// One value of an ini text that its record cannot use: outside the range its
// page accepts (range set), or holding no number (empty or text) where a
// number is kept.
struct CKUnusableValue {
    std::wstring section;
    std::wstring key;
    std::wstring text;  // as the file has it (trimmed)
    const CKRange* range = nullptr;
};
// The values of the bytes outside their ranges, or holding no number where
// a range is kept; and those holding no number whose key `numeric` answers
// true for (given the value's text; may be empty: none). With `versioned`,
// sections of a version other than 1 are left alone (see
// CKIniRecordIo::versioned).
std::vector<CKUnusableValue> unusableIniValues(
    const std::string& bytes, const std::vector<CKKeyRange>& ranges,
    const std::function<bool(const std::wstring& section, const std::wstring& key, const std::wstring& text)>& numeric =
        {},
    bool versioned = false);
// The bytes without those keys, as the ini layer writes them.
std::string iniBytesWithout(const CString& file, const std::string& bytes, const std::vector<CKUnusableValue>& values);
// The keys `write` writes into the file, with their values, written into
// memory in place of the file (nothing reaches the disk).
std::vector<platform::IniEntry> iniEntriesWritten(const CString& file, const std::function<void(const wchar_t*)>& write);
// What is told of them: "its "Xaccel" is 0, outside 100 to 20000; 3000 is
// used", "its "Port" is "abc", not a number (it takes 0 to 65535); 5000 is
// used", joined by "; "; `used` is what the record writes now (see
// iniEntriesWritten): its value of each key is said as the one taken in
// its place (none said where it has none). A key that stands in several
// sections names its own.
CString unusableValuesText(const std::string& bytes, const std::vector<CKUnusableValue>& values,
                           const std::vector<platform::IniEntry>& used);

// Reads a table file as readIniRecordWhole does an ini file (a missing file
// is not read: `missing` is set, and the caller decides). Empty when it read
// whole. An empty file is a table of no rows.
CString readTableWhole(const CString& file, const CKTableIo& io, bool* missing = nullptr);

// The damage a record's text shows beyond what its reader said: the class
// words and list names of `file` (the text as read) that the record, as
// its writer writes it again (`written`), no longer holds; such a word
// means a step or a list the reader could not take in. A property the
// reader did not know or did not find is no damage. Empty when none.
CString recordTextDamage(const std::string& file, const std::string& written);

// ---- Telling and keeping ------------------------------------------------------

// Tells the operator that a file is damaged and keeps a copy of it beside
// it (one per damage: a copy of the same bytes already there is reused).
// `what` names the record ("motor settings of the device"), `plural` picks
// "are" over "is", `consequence` says what the program does instead (when
// empty: its defaults are used and the file is left as it is). Answers the
// copy's path (empty when none could be made).
CString reportDamagedFile(const CString& what, bool plural, const CString& file, const CString& reason,
                          const CString& consequence = CString());
// The text reportDamagedFile shows.
CString damagedFileText(const CString& what, bool plural, const CString& file, const CString& reason,
                        const CString& consequence, const CString& copy);

// Tells the operator that a file holds sections of another version
// (`sections` as readIniRecordWhole answers them): the record's values
// there are not used. `consequence` says what the program does instead.
// With `keepCopy` a copy of the file is kept beside it (one per content, as
// of a damaged file; for a file that a deliberate save may replace).
// Answers the copy's path (empty when none).
CString reportOtherVersion(const CString& what, bool plural, const CString& file, const CString& sections,
                           const CString& consequence, bool keepCopy);
// The text reportOtherVersion shows.
CString otherVersionText(const CString& what, bool plural, const CString& file, const CString& sections,
                         const CString& consequence, bool keepCopy, const CString& copy);

// While one lives (a start-up of the settings, on its thread), the files
// told of another version are gathered and told when it ends in one
// message that lists them (a single file in its own message).
class CKOtherVersionsTogether {
public:
    CKOtherVersionsTogether();
    ~CKOtherVersionsTogether();
    CKOtherVersionsTogether(const CKOtherVersionsTogether&) = delete;
    CKOtherVersionsTogether& operator=(const CKOtherVersionsTogether&) = delete;

private:
    std::vector<CString> m_texts;
    std::vector<CString>* m_outer;
};

// Where the tell goes: a message box by default; a tool sends it to its
// standard error. Answers the previous one; an empty function restores the
// message box.
using CKDamageReporter = std::function<void(const CString& text)>;
CKDamageReporter setDamageReporter(CKDamageReporter reporter);
// Each damage is told once a run: a file read again (a device reloaded, a
// dialog's record read anew) whose bytes are those already told is not told
// again, but it is still counted and listed; changed bytes are a new damage.
// A start-up of the settings (CKSetting::loadAll) begins a run, so a process
// that starts more than once (a tool, a test) tells each start's damage.
void beginDamageRun();
// Tells what the registry store found damaged in its file and what it does
// about it (see platform::RegistryDamage): the lines that read are used,
// the damaged ones are kept in the store's copy and left out of the file,
// every change is stored (or, without a copy, none is). `asFile`: the file
// is noted among those told (a command whose result used the registry
// values); otherwise the text alone is told.
void tellRegistryDamage(const platform::RegistryDamage& damage, bool asFile);
// Tells a damage text as reportDamagedFile does (no copy is made).
void tellDamage(const CString& text);
// The same, of a damage in `file` (noted among the files told).
void tellDamage(const CString& text, const CString& file);
// How many damaged files were told since the process started (grows only).
size_t damagedFileReportCount();
// The files told damaged since the process started, as the system names
// them, each once, in the order first told.
std::vector<CString> damagedFilesTold();
// Whether `file` was told only for sections of another version (never as
// damaged).
bool toldOnlyOfAnotherVersion(const CString& file);

// ---- What a command's result used -------------------------------------------

// A tool ends a command with status 2 for a damaged record only when the
// command's result took a default in place of a damaged value, that is when
// a file told damaged lies in the records the command used. The records are
// noted as they are taken up, by the command and by their owners (the
// settings note their current device whenever it is asked for): a file, or a
// folder (every file under it). A command says once that its use is noted
// this way; until it does, every record counts as used.
void noteRecordUsed(const CString& fileOrFolder);
void noteRecordUseKnown();
// The files told damaged that lie in what the command used (every told file
// while its use is not known).
std::vector<CString> damagedFilesUsed();

// The files of an owner (the settings store, a device) found damaged at
// their last read and not saved deliberately since: none of them is written.
class CKDamagedFiles {
public:
    void mark(const CString& file, const CString& reason);
    // The file was saved deliberately (or read whole): it may be written.
    void release(const CString& file);
    void clear() { m_files.clear(); }
    // The files of a folder that moved keep their marks under the new name.
    void moveFolder(const CString& from, const CString& to);
    // A file renamed: its mark (if any) follows it, and the name it took
    // holds no other mark.
    void moveFile(const CString& from, const CString& to);
    bool has(const CString& file) const;
    bool empty() const { return m_files.empty(); }
    // The files, as the system names them, with their reasons.
    const std::map<std::string, CString>& files() const { return m_files; }

private:
    std::map<std::string, CString> m_files;
};
