// Records the program writes whole, read whole or reported as damaged.
//
// Every settings file the program writes (an ini record, a table of lines,
// a scrambled step file) is judged when it is read: it is damaged when a key
// its writer writes is missing, when a value is cut or does not read as the
// writer wrote it (a number that is no number, or that reads as another
// value), when its last line ends inside a value (the file was cut there),
// or when a value lies outside what the record's dialogs accept. The judge
// is the writer itself: the record as read is written again (in memory) and
// what it writes is compared with the file, value by value, so a file the
// program wrote reads whole whatever its number forms ("25.5" for "25.500")
// or its last line end.
//
// A damaged file is told to the operator once (a message box naming the
// file and why), a copy of it is kept beside it (one copy per damage, not
// one per start), and the file itself is left as it is: its owner (the
// settings store, a device) marks it and does not write it back at the end
// or on any save, until the operator saves that record deliberately (a
// dialog confirmed). The record meanwhile holds its defaults.
#pragma once

#include "platform/afx.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// ---- Judging ----------------------------------------------------------------

// Whether the text's last line holds a value ('=') without a line end: the
// file was cut inside that line (the writers end every line). UTF-16 text
// (byte-order mark FF FE) is looked at by code unit.
bool iniEndsInsideAValue(const std::string& bytes);

// Why the ini text of a file is not what the writer wrote, comparing it
// with `written` (what the writer writes of the record read from it): a key
// of `written` missing from the file, or a value that differs (numbers
// compared as numbers, to the precision written; other text exactly), or a
// last line cut inside a value. Empty when whole. `tolerated` (may be
// empty) answers true for a key that is not judged: one an older layout
// keeps under another name, or one whose value follows other files.
using CKMissingKeyTolerance = std::function<bool(const std::wstring& section, const std::wstring& key)>;
CString iniTextDamage(const std::string& file, const std::string& written, const CKMissingKeyTolerance& tolerated = {});

// Why a text record (a step file's text, a table of lines) is not what its
// writer wrote: the two texts compared token by token, numbers as numbers
// (so "25.5" equals "25.500"), quoted strings exactly, blanks and line ends
// between tokens ignored. Empty when they agree.
CString recordTextDamage(const std::string& file, const std::string& written);

// How an ini record reads and writes itself; the paths given are always the
// record's own file (they are held in memory while the judge runs, so the
// functions may take the file's name apart or build it from its folder).
struct CKIniRecordIo {
    std::function<void(const wchar_t* file)> read;
    std::function<void(const wchar_t* file)> write;
    // A value outside what the record's dialogs accept, after the read:
    // the reason, or empty. May be empty.
    std::function<CString()> check;
    CKMissingKeyTolerance tolerated;
};

// Reads an ini record from its file and judges it. A missing file is read
// as before (defaults) and is no damage. A file present is read from a copy
// in memory (a reader that writes a missing key's default writes into the
// copy), written again in memory and compared; when it is damaged the record
// gets back the values it held before the read and the reason is answered.
// Empty when it read whole.
CString readIniRecordWhole(const CString& file, const CKIniRecordIo& io);

// How a table of lines reads and writes itself: `read` takes the file's
// lines (line ends cut off), `write` answers the texts the writer writes,
// each with its line end ("\n").
struct CKTableIo {
    std::function<void(const std::vector<CString>& lines)> read;
    std::function<std::vector<CString>()> write;
    std::function<CString()> check;
};

// Reads a table file and judges it as readIniRecordWhole does an ini file
// (a missing file is not read: `missing` is set, and the caller decides).
// Empty when it read whole.
CString readTableWhole(const CString& file, const CKTableIo& io, bool* missing = nullptr);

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
// Tells a damage text as reportDamagedFile does (no copy is made).
void tellDamage(const CString& text);
// The same, of a damage in `file` (noted among the files told).
void tellDamage(const CString& text, const CString& file);
// How many damaged files were told since the process started (grows only).
size_t damagedFileReportCount();
// The files told damaged since the process started, as the system names
// them, each once, in the order first told.
std::vector<CString> damagedFilesTold();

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
    bool has(const CString& file) const;
    bool empty() const { return m_files.empty(); }
    // The files, as the system names them, with their reasons.
    const std::map<std::string, CString>& files() const { return m_files; }

private:
    std::map<std::string, CString> m_files;
};
