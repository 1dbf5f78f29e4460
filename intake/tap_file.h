// G-code files (".tap"): the paths of a drawing as numbered records of rapid
// moves (G00), lines (G01) and circular arcs (G02 clockwise, G03 counter-
// clockwise), every coordinate an incremental offset from the position
// before. No header, no trailer, no mode word: other CNC programs must be set
// to incremental mode to run them.
//
// A record is "\r\nN<number> G0<n> X<+|-><mm> Y<+|-><mm>", arcs followed by
// " I.. J..", the centre minus the arc's start. Numbers have three decimals.
// Each offset is taken against the position the file has already reached
// (the sum of the offsets written before), so the rounding never adds up
// over many records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cstring.h"
#include "shapecore/model/point.h"

class CKCompound;
class CKRootCompound;
class IKColorPalette;

// The two words of the offset of point from reference, " X+1.000 Y-2.500"
// (" I.. J.." with centre set); both are rounded to thousandths first, so
// offsets between rounded positions add up exactly. "+" for zero.
std::string formatTapDelta(const CKPoint& point, const CKPoint& reference, bool centre);

// Writes the paths of the drawing under their effective transformers (see
// export_paths.h); Bezier curves become lines within sqrt(0.002). A null root
// writes an empty file. The file is written beside its target and replaces
// it whole (CFile's modeReplace). Throws CFileException* when the file cannot
// be created or written; an earlier file at the path then stays as it was.
void writeTapFile(const CString& path, CKCompound* root);

// The signed value of the first address word of that letter in the text: an
// optional "+" or "-", then a decimal number ("X12.5", "X+12.5", "X-.5").
// Nothing when the letter does not occur or no number follows it.
std::optional<double> readTapWord(std::string_view text, char letter);

// Reads the records into paths of colour index 0 (curves come back as lines).
// Null when the file cannot be opened or holds no segment. A record that
// lacks a word it needs ends the reading: the paths read so far are kept,
// and one message box names the record.
CKRootCompound* readTapFile(IKColorPalette* palette, const CString& path);
// The same on bytes already in memory.
CKRootCompound* readTapBytes(std::string_view bytes);
