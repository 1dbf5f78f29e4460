// Clean-up of one engraving scan line and the small raster helpers of the
// engraving passes: short spans and gaps merged or dropped (spans in mm,
// power runs in pixels or pulses), the row pitch of bitmaps in whole
// pulses, and the 1-bit engraving record (its header and its rows).
//
// Every clean-up walks the list in order, takes it apart and rebuilds it;
// a record that is dropped goes back to its owner at once.
#pragma once

#include "orvex/document/block_pools.h"
#include "platform/collections.h"
#include "platform/dib.h"

class CKRasterizer;
class CKLineElementPool;
class IKEngraver;

// Spans (CKSpan) no longer than maxLen are joined to a touching neighbour
// (the previous kept one first) or dropped; a gap no longer than maxLen
// before the next span is bridged. Nothing for maxLen <= 0. The first
// gives dropped spans back through the engraver, the second to the pool.
void mergeShortSpans(CPtrList& spans, double maxLen, IKEngraver* owner);
void mergeShortPoolSpans(CPtrList& spans, double maxLen, CKSpanPool* pool);

// Power runs (CKLineElement: start, end, row, level). A run no longer
// than maxLen is joined to a touching neighbour or dropped; a gap no
// longer than maxLen after a long run is filled: by the next run when the
// powers are equal (the two become one) or the next is lower, else by the
// long run. Nothing for maxLen <= 0.
void mergeShortPowerRuns(CPtrList& runs, int maxLen, CKLineElementPool* pool);
void mergeShortPowerRuns(CPtrList& runs, int maxLen, CKRasterizer* owner);
// Runs no longer than maxLen go to a touching neighbour: between two, the
// one whose level is nearer to power (the previous one on a tie); else the
// one they touch; else they are dropped. Nothing for maxLen <= 0.
void dropShortRuns(CPtrList& runs, int maxLen, int power, CKLineElementPool* pool);
void dropShortRuns(CPtrList& runs, int maxLen, int power, CKRasterizer* owner);
// The same for spans in mm whose data word is their level.
void dropShortSpanRuns(CPtrList& spans, double maxLen, int power, CKSpanPool* pool);

// Pulses of one row at dpi lines per inch: round(25.4 / dpi x pulses per
// mm); and the row step in mm, a whole number of those pulses.
int rowPitchPulses(int dpi, double pulsesPerMm);
double rowPitchMm(int dpi, double pulsesPerMm);

// The header and two-colour table of a 1-bit device-independent bitmap:
// size 40, 1 plane, 1 bit, no compression, rows padded to 32 bits,
// 11811 pixels per metre, colour 0 black and colour 1 white.
struct CKMonoBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
};
static_assert(sizeof(CKMonoBitmapInfo) == 48, "a 1-bit bitmap header with its table is 48 bytes");
void initMonoBitmapInfo(int width, int height, CKMonoBitmapInfo& info);
// Bytes of one row of a 1-bit bitmap of the width.
int monoRowBytes(int width);

// Sets, in row (height - row - 1) of 1-bit bits stored bottom-up, the
// pixels of every span (mm): first = round((start - origin) / pitch), at
// least 0; last = round((end - origin) / pitch), at most width - 1;
// nothing when last < first. The leftmost pixel is a byte's highest bit.
void fillRowBits(BYTE* bits, int width, int height, const CPtrList& spans, int row, double origin, double pitch);
