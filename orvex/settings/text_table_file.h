// The small text-file tables of a device folder (correction tables, speed
// limits): whole files of lines read and written through text-mode files, and
// the "number<TAB>number" line form. Readers accept LF, CR LF and the CR CR LF
// that a "\r\n" written in text mode leaves on disk.
#pragma once

#include "platform/afx.h"

#include <vector>

// The file's lines without their line ends; false (lines untouched) when the
// file cannot be opened.
bool readTextLines(const wchar_t* file, std::vector<CString>& lines);
// Creates the file and writes the texts as they are ("\n" becomes CR LF);
// false when it cannot be created or written.
bool writeTextLines(const wchar_t* file, const std::vector<CString>& texts);
// Splits a line at its first tab; true when both sides are non-empty and
// each starts with a finite decimal number, which go to first and second.
bool readTabPair(const CString& line, double& first, double& second);
