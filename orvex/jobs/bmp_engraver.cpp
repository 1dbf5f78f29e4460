#include "orvex/jobs/bmp_engraver.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/path_geometry.h"
#include "platform/dib.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool isGreyDepth(int bits) { return bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits.
int widen(unsigned v, int bits) { return bits == 5 ? static_cast<int>((v << 3) | (v >> 2)) : static_cast<int>((v << 2) | (v >> 4)); }

int mean3(int b, int g, int r) { return static_cast<int>(std::trunc((b + g + r) / 3.0 + 0.5)); }

} // namespace

CKBmpEngraver::CKBmpEngraver(CKBitmap* bitmap, CKTransformer* t, double dotPitch, double sampleStep, bool negative,
                             int mode)
    : m_dDotPitch(dotPitch), m_dSampleStep(sampleStep), m_pBitmap(bitmap), m_pTransformer(t),
      m_spanPool(PER_BLOCK), m_runPool(sizeof(CKGreyRun), PER_BLOCK), m_bNegative(negative), m_iMode(mode)
{
    platform::DibView view;
    const BYTE* image = bitmap != nullptr ? bitmap->getImage() : nullptr;
    if (image != nullptr && bitmap->getByteCount() > 0 && view.parse(image, static_cast<size_t>(bitmap->getByteCount()))) {
        m_pBits = view.bits();
        m_iWidth = view.width();
        m_iHeight = view.height();
        m_iBitCount = view.bitCount();
        m_bTopDown = view.topDown();
        m_nRowBytes = view.rowBytes();
        if (view.compression() == BI_BITFIELDS && m_iBitCount == 16) {
            DWORD masks[3];
            std::memcpy(masks, image + view.headerSize(), sizeof(masks));
            m_b565 = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
        }
        // Palette entry 0: a 12-byte header has 3-byte entries.
        if (view.colorCount() > 0 && view.compression() != BI_BITFIELDS) {
            const BYTE* entry = image + view.headerSize();
            m_bDarkZero = entry[0] < 128 && entry[1] < 128 && entry[2] < 128;
        }
        // The brightness of every palette index: a picture of 2, 4 or 8 bits
        // keeps its colours in the table, which need not be sorted nor hold
        // all 2^bits entries (an index beyond it reads black).
        if (m_iBitCount <= 8 && view.compression() != BI_BITFIELDS) {
            const size_t entrySize = view.headerSize() == 12 ? 3 : 4;
            const BYTE* table = image + view.headerSize();
            const int count = std::min(view.colorCount(), 256);
            m_paletteBrightness.fill(0);
            for (int i = 0; i < count; ++i) {
                const BYTE* entry = table + static_cast<size_t>(i) * entrySize;
                m_paletteBrightness[static_cast<size_t>(i)] = static_cast<uint8_t>(mean3(entry[0], entry[1], entry[2]));
            }
        }
    }
    m_iOutOfRange = (m_bDarkZero && m_iBitCount == 1) ? 1 : 0;

    // Without any transformer the identity stands in, so that the inset
    // paths still clip.
    CKTransformer combinedStore;
    CKTransformer* combined =
        CKTransformer::getCombinedTransformer(bitmap != nullptr ? bitmap->getTransformer() : nullptr, t, combinedStore);
    CKTransformer identity;
    CKTransformer* placement = combined != nullptr ? combined : &identity;
    CKObList* insets = bitmap != nullptr ? bitmap->getInsertList() : nullptr;
    if (insets != nullptr && !insets->IsEmpty()) {
        m_pClip = new CKCompound;
        for (POSITION pos = insets->GetHeadPosition(); pos != nullptr;) {
            auto* inset = static_cast<CKElement*>(insets->GetNext(pos));
            if (inset == nullptr)
                continue;
            CKElement* copy = inset->duplicate();
            pathsToCurves(copy);
            m_pClip->addChildElement(copy);
        }
        m_pClip->applyTransformer(placement);
    }

    if (combined != nullptr) {
        try {
            m_pixelTransformer = combined->getCounterTransformer();
        } catch (const CKException&) {
            // A placement that folds the bitmap flat: nothing maps back.
            m_pixelTransformer.set(0, 0, -1e9, 0, 0, -1e9);
        }
    }
    m_pixelTransformer.setInnerTransformer(nullptr);
    if (bitmap != nullptr && bitmap->getWidth() > 0 && bitmap->getHeight() > 0) {
        const double sx = m_iWidth / bitmap->getWidth();
        const double sy = m_iHeight / bitmap->getHeight();
        const CKPoint o = bitmap->getOrigin();
        CKTransformer scale;
        scale.set(sx, 0, -o.x * sx, 0, sy, -o.y * sy);
        m_pixelTransformer.transformedBy(&scale);
    }

    CKRect box;
    getBBox(box);
    m_iDotsPerRow = m_dDotPitch > 0 ? static_cast<int>(std::lround(box.width() / m_dDotPitch)) : 0;
    m_iDotsPerRow = std::max(m_iDotsPerRow, 0);
    m_iBytesPerBandRow = m_iDotsPerRow / 8 + 2;
    m_band.assign(static_cast<size_t>(N) * static_cast<size_t>(m_iBytesPerBandRow), 0);
    m_matrix = buildThresholdMatrix();
}

CKBmpEngraver::~CKBmpEngraver()
{
    releaseResult();
    delete m_pClip;
}

CKRect& CKBmpEngraver::getBBox(CKRect& box)
{
    if (!m_bBoxValid) {
        m_box = m_pBitmap != nullptr ? m_pBitmap->getBBox() : CKRect();
        if (m_pTransformer != nullptr)
            m_pTransformer->transform(m_box);
        m_bBoxValid = true;
    }
    box = m_box;
    return box;
}

int CKBmpEngraver::getBitCount() const { return m_iBitCount; }

bool CKBmpEngraver::isGrey() const { return m_bResultGrey; }

void CKBmpEngraver::freeEngraveLine(CKSpan* span)
{
    // Grey runs come from the run pool, every other record from the span pool.
    if (m_bResultGrey)
        m_runPool.release(span);
    else
        m_spanPool.release(span);
}

void CKBmpEngraver::releaseResult()
{
    while (!m_result.IsEmpty())
        freeEngraveLine(static_cast<CKSpan*>(m_result.RemoveHead()));
}

CKPoint CKBmpEngraver::toPixel(double x, double y) const
{
    CKPoint p(x, y);
    m_pixelTransformer.transform(p);
    return p;
}

CKBmpEngraver::Matrix CKBmpEngraver::buildThresholdMatrix()
{
    Matrix m{};
    int number = 0;
    const auto put = [&](int row, int column) {
        ++number;
        m[static_cast<size_t>(row)][static_cast<size_t>(column)] = static_cast<uint8_t>(std::min(number, 255));
    };
    const int c = 7;
    for (int r = 0; r <= 7; ++r) {
        for (int i = 0; i <= 2 * r - 1; ++i) {
            const int e = (i % 2 == 1) ? (i + 1) / 2 : -i / 2;
            put(c - r, c + e);
            put(c + e, c + 1 + r);
            put(c + 1 + r, c + 1 - e);
            put(c + 1 - e, c - r);
        }
        put(c + 1 + r, c - r);
        put(c - r, c - r);
        put(c - r, c + 1 + r);
        put(c + 1 + r, c + 1 + r);
    }
    return m;
}

int CKBmpEngraver::level(int column, int row) const
{
    if (m_pBits == nullptr || column < 0 || column >= m_iWidth || row < 0 || row >= m_iHeight)
        return m_iOutOfRange;
    const size_t stored = m_bTopDown ? static_cast<size_t>(row) : static_cast<size_t>(m_iHeight - 1 - row);
    const uint8_t* line = m_pBits + stored * m_nRowBytes;
    const auto col = static_cast<size_t>(column);
    switch (m_iBitCount) {
    case 1:
        return (line[col / 8] & (0x80 >> (col % 8))) == 0 ? 1 : 0;
    case 2:
        return (line[col / 4] >> (6 - 2 * (col % 4))) & 3;
    case 4:
        return (col % 2 == 0) ? line[col / 2] >> 4 : line[col / 2] & 0x0F;
    case 8:
        return line[col];
    case 16: {
        const unsigned v = static_cast<unsigned>(line[col * 2]) | (static_cast<unsigned>(line[col * 2 + 1]) << 8);
        if (m_b565)
            return mean3(widen(v & 0x1F, 5), widen((v >> 5) & 0x3F, 6), widen((v >> 11) & 0x1F, 5));
        return mean3(widen(v & 0x1F, 5), widen((v >> 5) & 0x1F, 5), widen((v >> 10) & 0x1F, 5));
    }
    case 24:
        return mean3(line[col * 3], line[col * 3 + 1], line[col * 3 + 2]);
    case 32:
        return mean3(line[col * 4], line[col * 4 + 1], line[col * 4 + 2]);
    default:
        return 0;
    }
}

int CKBmpEngraver::brightness(int column, int row) const
{
    if (m_pBits == nullptr || column < 0 || column >= m_iWidth || row < 0 || row >= m_iHeight)
        return m_iOutOfRange;
    switch (m_iBitCount) {
    case 2:
    case 4:
    case 8:
        // The pixel's colour through the palette: the index itself is no
        // brightness (a grey picture's table may be in any order).
        return m_paletteBrightness[static_cast<size_t>(level(column, row) & 0xFF)];
    default:
        return level(column, row);
    }
}

namespace {

// The bilinear blend of the four pixels around p; read takes a column and
// a row already held to the picture.
template <typename Reader>
double bilinear(const CKPoint& p, Reader read)
{
    const double fx0 = std::trunc(p.x), fy0 = std::trunc(p.y);
    const int X = static_cast<int>(std::clamp(fx0, -1e9, 1e9));
    const int Y = static_cast<int>(std::clamp(fy0, -1e9, 1e9));
    const double fx = p.x - fx0, fy = p.y - fy0;
    return (1 - fy) * ((1 - fx) * read(X, Y) + fx * read(X + 1, Y)) +
           fy * ((1 - fx) * read(X, Y + 1) + fx * read(X + 1, Y + 1));
}

} // namespace

int CKBmpEngraver::heldColumn(int column) const { return std::clamp(column, 0, std::max(m_iWidth - 1, 0)); }

int CKBmpEngraver::heldRow(int row) const { return std::clamp(row, 0, std::max(m_iHeight - 1, 0)); }

int CKBmpEngraver::brightnessSample(const CKPoint& p) const
{
    return static_cast<int>(
        std::trunc(bilinear(p, [this](int c, int r) { return brightness(heldColumn(c), heldRow(r)); }) + 0.5));
}

int CKBmpEngraver::greySample(const CKPoint& p) const
{
    const double tx = std::trunc(p.x + 1e-7), ty = std::trunc(p.y + 1e-7);
    const int X = static_cast<int>(std::clamp(tx, -1e9, 1e9));
    const int Y = static_cast<int>(std::clamp(ty, -1e9, 1e9));
    const double fx = p.x - tx, fy = p.y - ty;
    const int c0 = heldColumn(X), c1 = heldColumn(X + 1), r0 = heldRow(Y), r1 = heldRow(Y + 1);
    const double f = level(c0, r0), g = level(c1, r0), h = level(c0, r1), l = level(c1, r1);
    double top = f;
    if (std::fabs(f - g) >= 0.001)
        top = ((std::fabs(f - g) - fx) * f + fx * g) / std::fabs(f - g);
    double bottom = h;
    if (std::fabs(h - l) >= 0.001)
        bottom = ((std::fabs(h - l) - fx) * h + fx * l) / std::fabs(h - l);
    const double u = std::fabs(top - bottom);
    if (u >= 0.001)
        return static_cast<int>(std::trunc((top * (u - fy) + bottom * fy) / u + 0.5));
    return static_cast<int>(std::trunc(top + 0.5));
}

void CKBmpEngraver::binaryRow(double y, CPtrList& list, CKSpanPool& pool)
{
    // The part of the line over the picture, walked pixel by pixel: along
    // the line the position in the picture moves linearly with x, and stays
    // in one pixel between the x where its column or its row changes. Each
    // piece is engraved as the pixel under it is, so the spans end where
    // the picture's pixels end, as placed, at any angle: not on a grid of
    // samples, and not half a pixel off as a blend of the pixels' corners
    // would put them.
    double from = 0.0, to = 0.0;
    if (!pictureSpan(y, from, to) || !(to > from))
        return;
    const CKPoint a = toPixel(from, y), b = toPixel(to, y);
    const double length = to - from;
    // The x where the coordinate (column or row) running from u0 to u1
    // crosses each whole number, in order along the line.
    std::vector<double> cuts;
    const auto crossings = [&](double u0, double u1) {
        if (!(std::fabs(u1 - u0) > 1e-12))
            return;
        const double lo = std::min(u0, u1), hi = std::max(u0, u1);
        const size_t at = cuts.size();
        for (double k = std::floor(lo) + 1.0; k < hi; k += 1.0)
            cuts.push_back(from + (k - u0) / (u1 - u0) * length);
        if (u1 < u0)
            std::reverse(cuts.begin() + static_cast<std::ptrdiff_t>(at), cuts.end());
        std::inplace_merge(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(at), cuts.end());
    };
    crossings(a.x, b.x);
    crossings(a.y, b.y);
    cuts.push_back(to);
    bool open = false;
    double start = from, previous = from;
    for (const double cut : cuts) {
        if (!(cut > previous))
            continue;
        // The pixel under the middle of the piece, held to the picture
        // against the rounding at its ends.
        const double mid = (previous + cut) / 2;
        const double f = (mid - from) / length;
        const double px = a.x + (b.x - a.x) * f, py = a.y + (b.y - a.y) * f;
        const int column = heldColumn(static_cast<int>(std::clamp(std::floor(px), -1.0, 1e9)));
        const int row = heldRow(static_cast<int>(std::clamp(std::floor(py), -1.0, 1e9)));
        const bool engraved = ((level(column, row) == 1) != m_bDarkZero) != m_bNegative;
        if (engraved && !open) {
            open = true;
            start = previous;
        } else if (!engraved && open) {
            open = false;
            list.AddTail(makeSpan(start, previous, &pool, 0));
        }
        previous = cut;
    }
    if (open)
        list.AddTail(makeSpan(start, to, &pool, 0));
}

void CKBmpEngraver::greyRow(double y)
{
    const double left = m_box.left;
    if (!(m_dSampleStep > 0))
        return;
    // The runs keep to the part of the line over the picture: the first
    // starts where the line enters it and the last ends where it leaves
    // (the corners of a turned picture's box have no level).
    double from = 0.0, to = 0.0;
    if (!pictureSpan(y, from, to))
        return;
    double start = from;
    int value = greySample(toPixel(from, y));
    const auto emit = [&](double end) {
        auto* run = static_cast<CKGreyRun*>(m_runPool.allocate());
        run->start = start;
        run->end = end;
        run->value = value;
        m_result.AddTail(run);
    };
    for (long i = 0;; ++i) {
        const double x = left + static_cast<double>(i) * m_dSampleStep;
        if (x <= from)
            continue;
        // The picture's far edge itself starts no run: it would be empty.
        if (x >= to)
            break;
        const int v = greySample(toPixel(x, y));
        if (v != value) {
            emit(x);
            start = x;
            value = v;
        }
    }
    emit(to);
}

bool CKBmpEngraver::pictureSpan(double y, double& from, double& to) const
{
    from = m_box.left;
    to = m_box.right;
    if (!(m_box.left <= m_box.right))
        return false;
    // Along the line the pixel position moves linearly with x: each of its
    // coordinates keeps within the picture over one interval of x.
    const CKPoint a = toPixel(0.0, y), b = toPixel(1.0, y);
    const double start[2] = {a.x, a.y}, slope[2] = {b.x - a.x, b.y - a.y};
    const double limit[2] = {static_cast<double>(m_iWidth), static_cast<double>(m_iHeight)};
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    for (int k = 0; k < 2; ++k) {
        if (std::fabs(slope[k]) < 1e-12) {
            // Constant along the line: inside as a binary sample is.
            if (!(start[k] >= 0.0 && start[k] < limit[k]))
                return false;
            continue;
        }
        const double t0 = -start[k] / slope[k], t1 = (limit[k] - start[k]) / slope[k];
        lo = std::max(lo, std::min(t0, t1));
        hi = std::min(hi, std::max(t0, t1));
    }
    // Within a rounding of the box's edges the box's own edges stand.
    const double eps = 1e-9;
    if (lo > from + eps)
        from = lo;
    if (hi < to - eps)
        to = hi;
    return from <= to;
}

void CKBmpEngraver::computeBand(double y)
{
    std::fill(m_band.begin(), m_band.end(), 0);
    m_dBandStart = y;
    m_bHasBand = true;
    ++m_iBands;
    const double cell = N * m_dDotPitch;
    if (!(cell > 0))
        return;
    // A cell samples the picture at its centre; a cell cut by the box's
    // right or bottom edge at the centre of its part inside the box, and a
    // sample beside the picture (a turned picture's corners) at the
    // nearest point of the picture: a cell never reads what lies beyond
    // the picture.
    const double sampleY = y + cell <= m_box.bottom ? y + cell / 2 : (y + std::max(y, m_box.bottom)) / 2;
    for (int m = 0; m * N < m_iDotsPerRow; ++m) {
        const double cellLeft = m_box.left + m * cell;
        const double x = cellLeft + cell <= m_box.right ? m_box.left + cell / 2 + m * cell
                                                        : (cellLeft + std::max(cellLeft, m_box.right)) / 2;
        CKPoint p = toPixel(x, sampleY);
        p.x = std::clamp(p.x, 0.0, static_cast<double>(m_iWidth));
        p.y = std::clamp(p.y, 0.0, static_cast<double>(m_iHeight));
        const int s = brightnessSample(p);
        for (int i = 0; i < N; ++i) {
            uint8_t* row = &m_band[static_cast<size_t>(i) * static_cast<size_t>(m_iBytesPerBandRow)];
            for (int j = 0; j < N; ++j) {
                const int d = m * N + j;
                if (d >= m_iDotsPerRow)
                    break;
                const bool set = (s >= m_matrix[static_cast<size_t>(i)][static_cast<size_t>(j)]) != m_bNegative;
                if (set)
                    row[d / 8] |= static_cast<uint8_t>(0x80 >> (d % 8));
            }
        }
    }
}

void CKBmpEngraver::emitBandRow(int k, double from, double to, CPtrList& list, CKSpanPool& pool)
{
    const uint8_t* row = &m_band[static_cast<size_t>(k) * static_cast<size_t>(m_iBytesPerBandRow)];
    const auto xOf = [this](int d) { return m_box.left + d * m_dDotPitch; };
    bool open = false;
    double start = 0.0;
    // A span keeps to the picture's part of the line [from, to]: the dots
    // beside the picture are not engraved, whatever the dither set there.
    const auto put = [&](double end) {
        const double s = std::max(start, from), e = std::min(end, to);
        if (s < e || (s == e && s == start && e == end))
            list.AddTail(makeSpan(s, e, &pool, 0));
        open = false;
    };
    const int bytes = (m_iDotsPerRow + 7) / 8;
    for (int b = 0; b < bytes; ++b) {
        const uint8_t v = row[b];
        if (v == 0) {
            if (open)
                put(xOf(8 * b - 1));
        } else if (v == 255) {
            if (!open) {
                open = true;
                start = xOf(8 * b);
            }
        } else {
            for (int bit = 0; bit < 8; ++bit) {
                const int d = 8 * b + bit;
                // The bits after the row's last dot are no dots: a span
                // holding the last dot runs on to the right edge, as one
                // does when the row fills its last byte.
                if (d >= m_iDotsPerRow)
                    break;
                if ((v & (0x80 >> bit)) != 0) {
                    if (!open) {
                        open = true;
                        start = xOf(d);
                    }
                } else if (open) {
                    put(xOf(d - 1));
                }
            }
        }
    }
    if (open)
        put(m_box.right);
}

void CKBmpEngraver::ditherRow(double y, CPtrList& list, CKSpanPool& pool)
{
    double from = 0.0, to = 0.0;
    if (!pictureSpan(y, from, to))
        return;
    if (m_bHasBand && m_dDotPitch > 0) {
        // Rounded down, not toward zero: a row just above the band held is
        // no row of it.
        const double k = std::floor((y - m_dBandStart) / m_dDotPitch + 0.5);
        if (k >= 0 && k < N) {
            emitBandRow(static_cast<int>(k), from, to, list, pool);
            return;
        }
    }
    // Bands lie on a grid of 16 dot rows from the box's top, so that rows
    // asked from the bottom up (or in any order) fall into the same bands,
    // and so the same dots, as rows asked from the top down.
    if (!(m_dDotPitch > 0)) {
        computeBand(y);
        emitBandRow(0, from, to, list, pool);
        return;
    }
    const double dot = std::floor((y - m_box.top) / m_dDotPitch + 0.5);
    const double band = std::floor(dot / N);
    computeBand(m_box.top + band * N * m_dDotPitch);
    emitBandRow(static_cast<int>(dot - band * N), from, to, list, pool);
}

bool CKBmpEngraver::clipSpansAt(double y, CPtrList& clip)
{
    CPtrList points;
    try {
        m_clipper.intersectCompound(m_pClip, y, points);
        m_clipper.buildSpans(points, clip);
    } catch (...) {
        m_clipper.releasePoints(points);
        m_clipper.releaseSpans(clip);
        throw;
    }
    return !clip.IsEmpty();
}

void CKBmpEngraver::clipRow(double y, CPtrList& list, CKSpanPool& pool)
{
    if (m_pClip == nullptr)
        return;
    const bool keepInside = m_pBitmap->getOutSet() == 0;
    CPtrList clip;
    if (!clipSpansAt(y, clip)) {
        if (keepInside)
            releaseSpans(list, &pool);
        return;
    }
    CPtrList out;
    clipSpans(list, clip, &pool, out, keepInside);
    m_clipper.releaseSpans(clip);
    releaseSpans(list, &pool);
    list.AddTail(&out);
}

void CKBmpEngraver::clipGreyRow(double y)
{
    if (m_pClip == nullptr)
        return;
    const bool keepInside = m_pBitmap->getOutSet() == 0;
    CPtrList clip;
    if (!clipSpansAt(y, clip)) {
        if (keepInside)
            releaseResult();
        return;
    }
    // Every piece keeps the value of the run it comes from.
    CPtrList out;
    const auto piece = [&](const CKGreyRun& run, double s, double e) {
        if (!(s < e))
            return;
        auto* r = static_cast<CKGreyRun*>(m_runPool.allocate());
        *r = CKGreyRun{s, e, run.value, 0.0};
        out.AddTail(r);
    };
    for (POSITION pos = m_result.GetHeadPosition(); pos != nullptr;) {
        const CKGreyRun run = *static_cast<CKGreyRun*>(m_result.GetNext(pos));
        double cursor = run.start;
        for (POSITION c = clip.GetHeadPosition(); c != nullptr;) {
            const auto* span = static_cast<CKSpan*>(clip.GetNext(c));
            if (span->end <= run.start || span->start >= run.end)
                continue;
            if (keepInside) {
                piece(run, std::max(run.start, span->start), std::min(run.end, span->end));
            } else {
                piece(run, cursor, span->start);
                cursor = std::max(cursor, span->end);
            }
        }
        if (!keepInside)
            piece(run, cursor, run.end);
    }
    m_clipper.releaseSpans(clip);
    releaseResult();
    m_result.AddTail(&out);
}

void CKBmpEngraver::fail(const CString& text)
{
    if (m_iFailedLines++ == 0) {
        m_sFirstFailure = text;
        CString message = L"Exception caught in CKBmpEngraver::generateScanLines: ";
        message += text;
        AfxMessageBox(message, MB_OK);
    }
}

CPtrList* CKBmpEngraver::generateScanLines(double y)
{
    releaseResult();
    CKRect box;
    getBBox(box);
    if (y < box.top || y > box.bottom)
        return nullptr;
    m_bResultGrey = isGreyDepth(m_iBitCount);
    try {
        if (m_iBitCount == 1) {
            binaryRow(y, m_result, m_spanPool);
            clipRow(y, m_result, m_spanPool);
        } else if (m_bResultGrey) {
            greyRow(y);
            clipGreyRow(y);
        } else {
            ditherRow(y, m_result, m_spanPool);
            clipRow(y, m_result, m_spanPool);
        }
    } catch (const CKException& e) {
        fail(e.getMessage());
    }
    return m_result.IsEmpty() ? nullptr : &m_result;
}

void CKBmpEngraver::generateScanLinesInto(double y, CPtrList& list, CKSpanPool& pool)
{
    CKRect box;
    getBBox(box);
    if (y < box.top || y > box.bottom)
        return;
    try {
        if (m_iBitCount == 1)
            binaryRow(y, list, pool);
        else
            ditherRow(y, list, pool);
        clipRow(y, list, pool);
    } catch (const CKException& e) {
        fail(e.getMessage());
    }
}
