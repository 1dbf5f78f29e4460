// Writes of the settings files that must never leave a file half written,
// and the record of writes that failed, so that the operator is told.
//
// A file the program rebuilds as a whole (a layer table, a scrambled record,
// a table of lines) is written into a fresh file beside it whose bytes then
// replace it, through the platform's one writer, only when every write
// succeeded; otherwise the old one stays as it was. Key-by-key ini writes
// replace their file at each key (the platform's ini layer does so), so a
// key that cannot be written keeps its old value. Either way a link is
// written through to its file, the file keeps its mode, a file whose content
// would not change is not touched and a read-only file is not replaced.
// Every failure is noted here.
#pragma once

#include "platform/afx.h"

#include <functional>
#include <string_view>
#include <vector>

// A file as the system names it, for messages: the program's paths mix '\'
// and '/' (and may double a separator); the operator is shown one kind.
CString systemPath(const CString& file);

// Notes that a settings file could not be written (once per file, named as
// the system names it, with one kind of separator).
void noteSettingsWriteFailure(const CString& file);
// How many failures were noted so far (grows only).
size_t settingsWriteFailureCount();
// The files noted since the last call, in the order first noted; clears them.
// A change of the registry store that could not be written since then adds
// the store's file. Files whose flush to the disk was deferred are flushed
// first; one whose flush failed is added.
std::vector<CString> takeSettingsWriteFailures();

// Builds `file` anew through `write`, which writes the whole content into the
// path it is given (a fresh file beside `file`) and returns false when a
// write failed. Ini writes into that path count as failed too when the ini
// layer refused one. Then the fresh file's bytes replace `file` (see
// platform::replaceFile) and the fresh file is removed; on any failure
// `file` is left untouched and the failure noted. True when `file` now holds
// the new content.
bool rebuildSettingsFile(const CString& file, const std::function<bool(const CString& fresh)>& write);

// Replaces `file` by the bytes through the platform's one writer (see
// rebuildSettingsFile); a failure is noted. True when `file` holds them.
bool replaceSettingsFile(const CString& file, std::string_view bytes);

// The message that tells the operator which files could not be written
// (empty for none); a file left alone because it is read-only is marked so.
CString settingsWriteFailureText(const std::vector<CString>& files);

// Copies a damaged settings file aside, beside it, under its name followed
// by ".damaged-YYYYMMDD-HHMMSS" (and "-N" when that exists), so that a
// later save cannot lose what it held. One copy per damage: a copy of the
// same bytes already beside it is answered instead of a new one. Answers
// the copy's path, empty when no copy could be made. `tag` names why the
// copy is kept in place of "damaged" (a file of another version).
CString keepDamagedCopy(const CString& file, const wchar_t* tag = L"damaged");
