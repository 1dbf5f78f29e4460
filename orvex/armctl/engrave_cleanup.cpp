// Clean-up of one engraving scan line, the row pitch of bitmaps and the
// 1-bit engraving record.
#include "orvex/armctl/engrave_cleanup.h"

#include "orvex/jobs/engraver.h"
#include "orvex/jobs/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Walks the list once: each record is taken off the head and either given
// back through `drop` or appended at the tail, where the kept ones gather.
// `step` (p, q the last kept or null, r the next or null) answers whether p
// is kept.
template <typename Record, typename Step, typename Drop>
void rebuild(CPtrList& list, Step step, Drop drop)
{
    // The count is taken before the loop because kept records are appended to the same list;
    // walking until the list is empty would visit them again. After count steps the list holds the
    // kept records in their old order.
    const INT_PTR count = list.GetCount();
    INT_PTR kept = 0;
    for (INT_PTR remaining = count; remaining > 0; --remaining) {
        auto* p = static_cast<Record*>(list.RemoveHead());
        Record* q = kept > 0 ? static_cast<Record*>(list.GetTail()) : nullptr;
        // With one record remaining, the head of the list is already a kept record, so there is no
        // next one to offer.
        Record* r = remaining > 1 ? static_cast<Record*>(list.GetHead()) : nullptr;
        if (step(p, q, r)) {
            list.AddTail(p);
            ++kept;
        } else {
            // The step has already passed the extent of p on to q or r where it wanted to, so p is
            // no longer needed when it is given back.
            drop(p);
        }
    }
}

template <typename Drop> void mergeSpans(CPtrList& spans, double maxLen, Drop drop)
{
    if (maxLen <= 0.0 || spans.IsEmpty())
        return;
    rebuild<CKSpan>(
        spans,
        [maxLen](CKSpan* p, CKSpan* q, CKSpan* r) {
            // A span's length is taken at its turn, after earlier spans may have grown it.
            // Touching means exactly equal ends: with maxLen 0.5, spans 0 to 2 and 2 to 2.3 become
            // one span 0 to 2.3.
            if (p->end - p->start <= maxLen) {
                if (q != nullptr && q->end == p->start)
                    q->end = p->end;
                else if (r != nullptr && r->start == p->end)
                    r->start = p->start;
                return false;
            }
            // The long span is folded into the next one, not the reverse, so the joined span is
            // examined again at its own turn and a chain of small gaps closes step by step. With
            // maxLen 0.5, 0 to 2 and 2.3 to 5 become 0 to 5.
            if (r != nullptr && r->start > p->end && r->start - p->end <= maxLen) {
                r->start = p->start;
                return false;
            }
            return true;
        },
        drop);
}

template <typename Drop> void mergePowerRuns(CPtrList& runs, int maxLen, Drop drop)
{
    if (maxLen <= 0 || runs.IsEmpty())
        return;
    rebuild<CKLineElement>(
        runs,
        [maxLen](CKLineElement* p, CKLineElement* q, CKLineElement* r) {
            // The filled gap takes the lower of the two levels. With maxLen 3 and a run 0 to 10 at
            // level 80, a next run 12 to 20 becomes 0 to 20 at level 80, 10 to 20 at level 40, and
            // at level 100 the first run grows to 0 to 12.
            if (p->end - p->start > maxLen) {
                if (r != nullptr && r->start > p->end && r->start - p->end <= maxLen) {
                    if (r->level == p->level) {
                        r->start = p->start;
                        return false;
                    }
                    if (r->level < p->level)
                        r->start = p->end;
                    else
                        p->end = r->start;
                }
                return true;
            }
            // A short run is absorbed whatever its level, and its pixels take the level of the
            // neighbour that grows over them.
            if (q != nullptr && q->end == p->start)
                q->end = p->end;
            else if (r != nullptr && r->start == p->end)
                r->start = p->start;
            return false;
        },
        drop);
}

// The two overloads let dropRuns read a level from either record type; for a span the data word is
// cast to int.
int levelOf(const CKLineElement* r) { return r->level; }
int levelOf(const CKSpan* s) { return static_cast<int>(s->data); }

template <typename Record, typename Length, typename Drop>
void dropRuns(CPtrList& runs, Length maxLen, int power, Drop drop)
{
    if (maxLen <= 0 || runs.IsEmpty())
        return;
    rebuild<Record>(
        runs,
        [maxLen, power](Record* p, Record* q, Record* r) {
            // The length counts what earlier short runs have handed over. With maxLen 3 and
            // nothing before them, runs 0 to 2 and 2 to 4 become 0 to 4, which is long enough to
            // stay.
            if (p->end - p->start > maxLen)
                return true;
            const bool before = q != nullptr && q->end == p->start;
            const bool after = r != nullptr && r->start == p->end;
            if (before && after) {
                // With power 50, a previous level of 40 is 10 away and a next level of 80 is 30
                // away, so the previous run grows over the short one.
                if (std::abs(levelOf(q) - power) <= std::abs(levelOf(r) - power))
                    q->end = p->end;
                else
                    r->start = p->start;
            } else if (before) {
                q->end = p->end;
            } else if (after) {
                r->start = p->start;
            }
            return false;
        },
        drop);
}

} // namespace

void mergeShortSpans(CPtrList& spans, double maxLen, IKEngraver* owner)
{
    // Without an owner a dropped span merely leaves the list, and releasing it stays with whoever
    // allocated it. The other wrappers below treat a null pool or owner the same way.
    mergeSpans(spans, maxLen, [owner](CKSpan* s) {
        if (owner != nullptr)
            owner->freeEngraveLine(s);
    });
}

void mergeShortPoolSpans(CPtrList& spans, double maxLen, CKSpanPool* pool)
{
    mergeSpans(spans, maxLen, [pool](CKSpan* s) {
        if (pool != nullptr)
            pool->release(s);
    });
}

void mergeShortPowerRuns(CPtrList& runs, int maxLen, CKLineElementPool* pool)
{
    mergePowerRuns(runs, maxLen, [pool](CKLineElement* r) {
        if (pool != nullptr)
            pool->release(r);
    });
}

void mergeShortPowerRuns(CPtrList& runs, int maxLen, CKRasterizer* owner)
{
    mergePowerRuns(runs, maxLen, [owner](CKLineElement* r) {
        if (owner != nullptr)
            owner->releaseRun(r);
    });
}

void dropShortRuns(CPtrList& runs, int maxLen, int power, CKLineElementPool* pool)
{
    dropRuns<CKLineElement>(runs, maxLen, power, [pool](CKLineElement* r) {
        if (pool != nullptr)
            pool->release(r);
    });
}

void dropShortRuns(CPtrList& runs, int maxLen, int power, CKRasterizer* owner)
{
    dropRuns<CKLineElement>(runs, maxLen, power, [owner](CKLineElement* r) {
        if (owner != nullptr)
            owner->releaseRun(r);
    });
}

void dropShortSpanRuns(CPtrList& spans, double maxLen, int power, CKSpanPool* pool)
{
    dropRuns<CKSpan>(spans, maxLen, power, [pool](CKSpan* s) {
        if (pool != nullptr)
            pool->release(s);
    });
}

int rowPitchPulses(int dpi, double pulsesPerMm)
{
    if (dpi <= 0)
        return 0;
    // At 300 dpi and 100 pulses per mm this is 8.47 + 0.5, cut to 8 pulses; rowPitchMm then
    // answers 0.08 mm, the distance the motor really makes, instead of 0.0847.
    return static_cast<int>(std::trunc(25.4 / dpi * pulsesPerMm + 0.5));
}

double rowPitchMm(int dpi, double pulsesPerMm)
{
    return pulsesPerMm > 0.0 ? rowPitchPulses(dpi, pulsesPerMm) / pulsesPerMm : 0.0;
}

// A width of 32 gives 4 bytes and a width of 33 gives 8, since rows end on a 32-bit boundary.
int monoRowBytes(int width) { return (width + 31) / 32 * 4; }

void initMonoBitmapInfo(int width, int height, CKMonoBitmapInfo& info)
{
    info = CKMonoBitmapInfo{};
    BITMAPINFOHEADER& h = info.header;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biCompression = BI_RGB;
    // The positive height declares the rows as stored bottom-up, which is the order fillRowBits
    // writes them in.
    h.biSizeImage = static_cast<DWORD>(monoRowBytes(width)) * static_cast<DWORD>(height);
    h.biXPelsPerMeter = 11811;
    h.biYPelsPerMeter = 11811;
    h.biClrUsed = 2;
    h.biClrImportant = 2;
    info.colors[0] = RGBQUAD{0, 0, 0, 0};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
}

// Bits are set and never cleared, so the caller must zero the row first, and spans that overlap do
// no harm.
void fillRowBits(BYTE* bits, int width, int height, const CPtrList& spans, int row, double origin, double pitch)
{
    if (bits == nullptr || width <= 0 || row < 0 || row >= height || pitch <= 0.0)
        return;
    BYTE* line = bits + static_cast<size_t>(height - row - 1) * static_cast<size_t>(monoRowBytes(width));
    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
        const auto* s = static_cast<const CKSpan*>(spans.GetNext(pos));
        const double a = std::round((s->start - origin) / pitch);
        const double b = std::round((s->end - origin) / pitch);
        // Spans wholly left or right of the row are skipped, and the rest are clamped while still
        // doubles, so the casts to int cannot overflow on far-off coordinates.
        if (b < 0.0 || a > width - 1.0)
            continue;
        const int first = static_cast<int>(std::max(a, 0.0));
        const int last = static_cast<int>(std::min(b, width - 1.0));
        if (last < first)
            continue;
        int x = first;
        // Single bits up to a byte boundary, whole bytes, then the remaining bits. For pixels 3 to
        // 20 this sets 3 to 7 one by one, 8 to 15 as one byte and 16 to 20 one by one.
        for (; x <= last && (x & 7) != 0; ++x)
            line[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        for (; x + 7 <= last; x += 8)
            line[x >> 3] = 0xFF;
        for (; x <= last; ++x)
            line[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
}
