// The image operations of CKBitmap: mirroring, rotating, inverting and
// vectorising its DIB. Each builds a new block and hands it to replaceDib.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The picture of a valid block, or false.
bool viewOf(const BYTE* image, int count, platform::DibView& view)
{
    // The count is tested before the cast because a negative int would turn into a huge size_t.
    // The view is used together with the block it was parsed from, so it must not be read after
    // replaceDib has freed that block.
    return image != nullptr && count > 0 && view.parse(image, static_cast<size_t>(count));
}

// The pixels of one byte reversed, for pixels of `bits` bits (1, 2 or 4).
struct ReverseTable {
    // Indexed by the packed byte. With 2-bit pixels 0x1B holds 0, 1, 2, 3 from the left, and
    // t[0x1B] is 0xE4, which holds 3, 2, 1, 0.
    BYTE t[256];
    explicit ReverseTable(int bits)
    {
        const int per = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int i = 0; i < per; ++i)
                r |= ((v >> (i * bits)) & mask) << ((per - 1 - i) * bits);
            t[v] = static_cast<BYTE>(r);
        }
    }
};

// Writes the row `from` (width pixels of `bits` bits, 1, 2 or 4) reversed
// into `to`; the padding after the last pixel stays 0.
void reversePackedRow(const BYTE* from, BYTE* to, int width, int bits, const ReverseTable& table)
{
    // Reversing the byte order and the pixels in each byte leaves the old padding at the front of
    // the row, and the shift moves it out. Ten 1-bit pixels use 2 bytes with 6 bits of padding, so
    // shift is 6. `from` and `to` must be different rows, because from[used - 1 - i] is read after
    // to[i] has been written.
    const int per = 8 / bits;
    const size_t used = (static_cast<size_t>(width) + per - 1) / per;
    const int shift = static_cast<int>((used * per - width) * bits);
    for (size_t i = 0; i < used; ++i)
        to[i] = table.t[from[used - 1 - i]];
    if (shift > 0) {
        // Runs left to right so that to[i + 1] is still unshifted when its top bits are borrowed.
        // The last byte borrows from 0, which is what leaves the new padding zero.
        for (size_t i = 0; i < used; ++i) {
            const BYTE next = i + 1 < used ? to[i + 1] : 0;
            to[i] = static_cast<BYTE>((to[i] << shift) | (next >> (8 - shift)));
        }
    }
}

// Zeroes the bits of a row after its last pixel, so that a picture's bytes
// depend on its pixels alone.
void clearPadding(BYTE* row, int width, int bits, size_t rowBytes)
{
    const uint64_t usedBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
    size_t full = static_cast<size_t>(usedBits / 8);
    const int rest = static_cast<int>(usedBits % 8);
    // A byte shared by pixels and padding keeps only its leading bits. Ten 1-bit pixels give full
    // = 1 and rest = 2, so row[1] is masked with 0xC0 and clearing goes on from row[2].
    if (rest != 0) {
        row[full] = static_cast<BYTE>(row[full] & (0xFF << (8 - rest)));
        ++full;
    }
    if (full < rowBytes)
        std::memset(row + full, 0, rowBytes - full);
}

// The quarter turns (0 to 3, anti-clockwise) of an angle that is a whole
// multiple of 90 degrees within one turn either way; -1 for any other.
int quarterTurns(double angle)
{
    // The comparison is exact, which works because small multiples of 90 have exact double values.
    // An angle of -90 gives k = -1 and so 3, the same turn as 270. Something like 89.9999 or 450
    // answers -1 and takes the general sampling loop in rotate.
    for (int k = -4; k <= 4; ++k)
        if (angle == 90.0 * k)
            return ((k % 4) + 4) % 4;
    return -1;
}

// The leftmost pixel sits in the highest bits of its byte. In a 4-bit row, even x reads the upper
// half of the byte and odd x the lower half.
int getPixel(const BYTE* row, int x, int bits)
{
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2:
        return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
        return row[x];
    }
}

// Clears the pixel's field before writing it, since the destination row may already hold the
// background. v must fit in `bits` bits, or it would spill into the neighbouring pixels.
void setPixel(BYTE* row, int x, int bits, int v)
{
    switch (bits) {
    case 1: {
        const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
        row[x >> 3] = v ? (row[x >> 3] | m) : (row[x >> 3] & ~m);
        break;
    }
    case 2: {
        const int sh = 6 - 2 * (x & 3);
        row[x >> 2] = static_cast<BYTE>((row[x >> 2] & ~(3 << sh)) | (v << sh));
        break;
    }
    case 4: {
        const int sh = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<BYTE>((row[x >> 1] & ~(15 << sh)) | (v << sh));
        break;
    }
    default:
        row[x] = static_cast<BYTE>(v);
        break;
    }
}

// Destination pixel (x, y) of a quarter turn takes source pixel (sx, sy),
// rows counted from the bottom: 1 (anti-clockwise) (y, h-1-x), 2 (w-1-x,
// h-1-y), 3 (w-1-y, x), 0 itself. Tiles keep the source rows in cache.
void permuteQuarter(const BYTE* in, size_t inRow, int w, int h, BYTE* out, size_t outRow, int nw, int nh, int bits,
                    int quarter)
{
    // The caller must pass nw and nh equal to w and h for an even quarter and exchanged for an odd
    // one. The source coordinates are not range checked here, and rotate tests the sizes before it
    // calls.
    constexpr int kTile = 64;
    const size_t pixelBytes = bits >= 8 ? static_cast<size_t>(bits / 8) : 0;
    // A 1-bit anti-clockwise turn moves whole 8 x 8 blocks: eight source
    // bytes of one column byte, transposed, are eight destination bytes.
    int doneRows = 0, doneCols = 0;
    if (bits == 1 && quarter == 1) {
        // The block pass covers just the whole multiples of 8, and the tile loop below fills what
        // is left. With nw = 20 the columns 0 to 15 are done here and 16 to 19 go pixel by pixel.
        doneRows = nh / 8 * 8;
        doneCols = nw / 8 * 8;
        for (int y0 = 0; y0 < doneRows; y0 += 8) {
            for (int x0 = 0; x0 < doneCols; x0 += 8) {
                // The source row for destination column x0 goes into the highest byte. After the
                // transpose the highest byte is therefore destination row y0, with column x0 in
                // its top bit.
                uint64_t m = 0;
                for (int i = 0; i < 8; ++i)
                    m = (m << 8) | in[inRow * static_cast<size_t>(h - 1 - (x0 + i)) + static_cast<size_t>(y0 >> 3)];
                // An 8 x 8 bit transpose in three exchanges across the diagonal: single bits
                // within 2 x 2 squares, then 2 x 2 squares within 4 x 4, then the 4 x 4 squares
                // themselves. Each step swaps the masked bits with those 7, 14 or 28 places
                // higher.
                uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
                m = m ^ t ^ (t << 7);
                t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
                m = m ^ t ^ (t << 14);
                t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
                m = m ^ t ^ (t << 28);
                for (int j = 0; j < 8; ++j)
                    out[outRow * static_cast<size_t>(y0 + j) + static_cast<size_t>(x0 >> 3)] =
                        static_cast<BYTE>(m >> (8 * (7 - j)));
            }
        }
    }
    for (int ty = 0; ty < nh; ty += kTile) {
        for (int tx = 0; tx < nw; tx += kTile) {
            const int yEnd = std::min(nh, ty + kTile), xEnd = std::min(nw, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                BYTE* row = out + outRow * static_cast<size_t>(y);
                for (int x = tx; x < xEnd; ++x) {
                    if (y < doneRows && x < doneCols)
                        continue;
                    int sx = x, sy = y;
                    switch (quarter) {
                    case 1:
                        sx = y;
                        sy = h - 1 - x;
                        break;
                    case 2:
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                        break;
                    case 3:
                        sx = w - 1 - y;
                        sy = x;
                        break;
                    default:
                        break;
                    }
                    const BYTE* src = in + inRow * static_cast<size_t>(sy);
                    if (pixelBytes == 0)
                        setPixel(row, x, bits, getPixel(src, sx, bits));
                    else if (pixelBytes == 1)
                        row[x] = src[sx];
                    else
                        std::memcpy(row + pixelBytes * static_cast<size_t>(x), src + pixelBytes * static_cast<size_t>(sx),
                                    pixelBytes);
                }
            }
        }
    }
}

} // namespace

// Takes no byte count, so the caller must know that the header is complete; the operations here
// run viewOf first. That order also means a block that does not parse makes them return 0 with no
// message, while one that is merely too deep brings up the message box.
bool CKBitmap::checkBitDepth(const BYTE* image, int maxBits)
{
    if (image == nullptr)
        return false;
    DWORD size = 0;
    std::memcpy(&size, image, sizeof size);
    int bits = 0;
    // The 12-byte header keeps its bit count at offset 10 and the 40-byte one at offset 14, so the
    // size field has to be read first. The fields are copied out with memcpy because a BYTE block
    // promises no alignment.
    if (size == sizeof(BITMAPCOREHEADER)) {
        WORD b = 0;
        std::memcpy(&b, image + offsetof(BITMAPCOREHEADER, bcBitCount), sizeof b);
        bits = b;
    } else {
        WORD b = 0;
        std::memcpy(&b, image + offsetof(BITMAPINFOHEADER, biBitCount), sizeof b);
        bits = b;
    }
    if (bits <= maxBits)
        return true;
    CString text;
    text.Format(static_cast<const wchar_t*>(LoadString(IDS_BITMAP_DEPTH)), maxBits);
    AfxMessageBox(text, MB_OK);
    return false;
}

// Each row is reversed in place of itself, so the header, the colour table and the byte count
// carry over unchanged. The order in which the rows are stored makes no difference.
int CKBitmap::mirrorHorizontal()
{
    platform::DibView view;
    if (!viewOf(m_pImage, m_iByteCount, view) || !checkBitDepth(m_pImage, 24))
        return 0;
    const size_t count = static_cast<size_t>(m_iByteCount);
    // Zero-filled because the loops write pixels only; row padding and any bytes after the last
    // row stay 0.
    BYTE* block = new BYTE[count]();
    std::memcpy(block, m_pImage, view.bitsOffset());
    const int w = view.width();
    const int bits = view.bitCount();
    const size_t rowBytes = view.rowBytes();
    // Depths of 8 bits and more do not use the table, and the 1 merely gives the constructor a
    // valid pixel size.
    const ReverseTable table(bits < 8 ? bits : 1);
    for (int y = 0; y < view.height(); ++y) {
        const BYTE* from = view.bits() + rowBytes * static_cast<size_t>(y);
        BYTE* to = block + view.bitsOffset() + rowBytes * static_cast<size_t>(y);
        if (bits < 8) {
            reversePackedRow(from, to, w, bits, table);
        } else {
            // Whole-byte pixels keep their own byte order.
            const size_t pixel = static_cast<size_t>(bits / 8);
            for (int x = 0; x < w; ++x)
                std::memcpy(to + pixel * static_cast<size_t>(w - 1 - x), from + pixel * static_cast<size_t>(x), pixel);
        }
    }
    // replaceDib frees the block that view still points into, so it must come after the last read
    // through the view.
    replaceDib(block, m_iByteCount);
    return 1;
}

// Exchanges whole rows, padding included, so no pixel needs unpacking at any depth. Stored row 0
// goes to h - 1, and the middle row of an odd height is copied onto its own place.
int CKBitmap::mirrorVertical()
{
    platform::DibView view;
    if (!viewOf(m_pImage, m_iByteCount, view) || !checkBitDepth(m_pImage, 24))
        return 0;
    BYTE* block = new BYTE[static_cast<size_t>(m_iByteCount)]();
    std::memcpy(block, m_pImage, view.bitsOffset());
    const size_t rowBytes = view.rowBytes();
    const int h = view.height();
    for (int y = 0; y < h; ++y)
        std::memcpy(block + view.bitsOffset() + rowBytes * static_cast<size_t>(h - 1 - y),
                    view.bits() + rowBytes * static_cast<size_t>(y), rowBytes);
    replaceDib(block, m_iByteCount);
    return 1;
}

// Complements the pixel bits and leaves the colour table alone, so a pixel that showed entry 0 now
// shows entry 1. Padding bits flip along with the pixels, and a second call restores the block
// byte for byte.
int CKBitmap::invert()
{
    platform::DibView view;
    if (!viewOf(m_pImage, m_iByteCount, view) || !checkBitDepth(m_pImage, 1))
        return 0;
    const size_t count = static_cast<size_t>(m_iByteCount);
    BYTE* block = new BYTE[count];
    std::memcpy(block, m_pImage, count);
    const size_t rows = view.rowBytes() * static_cast<size_t>(view.height());
    for (size_t i = 0; i < rows; ++i)
        block[view.bitsOffset() + i] = static_cast<BYTE>(~block[view.bitsOffset() + i]);
    replaceDib(block, m_iByteCount);
    return 1;
}

// Works backwards: for each destination pixel it finds the source pixel beneath it, which leaves
// no holes and blends no colours. The new picture is as large as the box around the turned one.
// Any return of 0 comes before replaceDib, so a refused turn leaves the element as it was.
int CKBitmap::rotate(double angle, COLORREF background)
{
    platform::DibView view;
    if (!viewOf(m_pImage, m_iByteCount, view) || !checkBitDepth(m_pImage, 24))
        return 0;
    // The sampling counts rows from the bottom, and the 16-bit background assumes the uncompressed
    // 5-5-5 layout, so other forms are refused.
    if (view.topDown() || view.compression() != BI_RGB)
        return 0;
    const int w = view.width(), h = view.height();
    const int bits = view.bitCount();
    const double radians = angle / 90.0 * (kPi / 2.0);
    const double c = static_cast<double>(std::cos(static_cast<float>(radians)));
    const double s = static_cast<double>(std::sin(static_cast<float>(radians)));

    // The box of the four turned corners.
    const double xs[4] = {0.0, w * c, -h * s, w * c - h * s};
    const double ys[4] = {0.0, w * s, h * c, w * s + h * c};
    double x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    const double spanX = x1 - x0, spanY = y1 - y0;
    // Written as a negated conjunction so that a NaN span, from an angle that is not finite, is
    // refused as well. The upper bound keeps the casts to int defined and the size computed below
    // within 64 bits.
    if (!(spanX >= 1.0 && spanY >= 1.0 && spanX < 1e9 && spanY < 1e9))
        return 0;
    const int nw = static_cast<int>(spanX);
    const int nh = static_cast<int>(spanY);
    const uint64_t newRow = platform::DibView::rowLength(nw, bits);
    const uint64_t total = view.bitsOffset() + newRow * static_cast<uint64_t>(nh);
    // The byte count is stored as an int, so a block beyond 2^31 - 1 bytes could not be recorded.
    if (total > 0x7FFFFFFFu)
        return 0;

    // Not zero-filled, unlike in the mirror operations. Every byte after the copied header and
    // table has to be written below: pixels by the background fill or the turn, row padding by
    // clearPadding.
    BYTE* block = new BYTE[static_cast<size_t>(total)];
    std::memcpy(block, m_pImage, view.bitsOffset());
    BITMAPINFOHEADER header{};
    const bool core = view.headerSize() == static_cast<int>(sizeof(BITMAPCOREHEADER));
    if (core) {
        BITMAPCOREHEADER ch;
        std::memcpy(&ch, block, sizeof ch);
        ch.bcWidth = static_cast<WORD>(nw);
        ch.bcHeight = static_cast<WORD>(nh);
        // The 12-byte header holds its sides in 16 bits. A larger picture cannot be described by
        // it, so the new block is dropped and the old image stays.
        if (nw > 0xFFFF || nh > 0xFFFF) {
            delete[] block;
            return 0;
        }
        std::memcpy(block, &ch, sizeof ch);
    } else {
        std::memcpy(&header, block, sizeof header);
        header.biWidth = nw;
        header.biHeight = nh;
        // Zero is a permitted value of this field for uncompressed images, so a zero is kept and
        // only a real size is recomputed.
        if (header.biSizeImage != 0)
            header.biSizeImage = static_cast<DWORD>(newRow * static_cast<uint64_t>(nh));
        std::memcpy(block, &header, sizeof header);
    }
    BYTE* out = block + view.bitsOffset();
    const size_t outRow = static_cast<size_t>(newRow);

    // Background.
    BYTE fill[4] = {0, 0, 0, 0};
    int pixelBytes = bits >= 8 ? bits / 8 : 0;
    if (bits == 1) {
        // Exact white fills with 1 bits and every other colour with 0 bits, without a look at the
        // colour table.
        fill[0] = background == RGB(255, 255, 255) ? 0xFF : 0x00;
    } else if (bits <= 8) {
        // Needs an exact match in the colour table; without one the background is entry 0. The
        // index is then repeated across a byte so that memset can fill packed rows: index 3 at 4
        // bits becomes 0x33, index 2 at 2 bits becomes 0xAA.
        int index = 0;
        for (int i = 0; i < view.colorCount(); ++i) {
            const RGBQUAD& q = view.colors()[i];
            if (RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == background) {
                index = i;
                break;
            }
        }
        BYTE pattern = 0;
        for (int k = 0; k < 8 / bits; ++k)
            pattern = static_cast<BYTE>((pattern << bits) | index);
        fill[0] = bits == 8 ? static_cast<BYTE>(index) : pattern;
    } else if (bits == 16) {
        // Uncompressed 16-bit pixels are 5-5-5.
        const WORD v = static_cast<WORD>(((GetRValue(background) >> 3) << 10) | ((GetGValue(background) >> 3) << 5) |
                                         (GetBValue(background) >> 3));
        // Low byte first, as the pixel lies in memory. White is 0x7FFF and is stored as FF 7F.
        fill[0] = static_cast<BYTE>(v & 0xFF);
        fill[1] = static_cast<BYTE>(v >> 8);
    } else {
        fill[0] = GetBValue(background);
        fill[1] = GetGValue(background);
        fill[2] = GetRValue(background);
    }
    if (bits <= 8) {
        std::memset(out, fill[0], outRow * static_cast<size_t>(nh));
    } else {
        for (int y = 0; y < nh; ++y) {
            BYTE* row = out + outRow * static_cast<size_t>(y);
            for (int x = 0; x < nw; ++x)
                std::memcpy(row + static_cast<size_t>(x) * pixelBytes, fill, static_cast<size_t>(pixelBytes));
        }
    }

    // The half-pixel shift by the angle's quadrant.
    int whole = static_cast<int>(std::fmod(std::trunc(angle), 360.0));
    if (whole < 0)
        whole += 360;
    // The signs put the samples of a quarter turn in the middle of a source pixel. At 90 degrees
    // fx comes to y + 0.5 and fy to h - x - 0.5, which truncate to y and h - 1 - x, the same
    // mapping as case 1 of permuteQuarter.
    const double shiftX = whole < 180 ? 0.5 : -0.5;
    const double shiftY = (whole < 90 || whole >= 270) ? 0.5 : -0.5;

    const double halfNw = nw / 2.0, halfNh = nh / 2.0, halfW = w / 2.0, halfH = h / 2.0;
    const BYTE* in = view.bits();
    const size_t inRow = view.rowBytes();
    // Whole quarter turns: the formula maps every destination pixel onto
    // exactly one source pixel (the half-pixel shift keeps the truncation
    // clear of the rounding of the single-precision sine and cosine), so
    // the same permutation is taken directly, tile by tile.
    const int quarter = quarterTurns(angle);
    // nw and nh come from truncated floating-point spans, so the shortcut is taken only when they
    // match the source sides exactly; permuteQuarter relies on that.
    if (quarter >= 0 && ((quarter % 2 == 0 && nw == w && nh == h) || (quarter % 2 == 1 && nw == h && nh == w))) {
        permuteQuarter(in, inRow, w, h, out, outRow, nw, nh, bits, quarter);
        for (int y = 0; y < nh; ++y)
            clearPadding(out + outRow * static_cast<size_t>(y), nw, bits, outRow);
    } else {
    for (int y = 0; y < nh; ++y) {
        const double dy = y - halfNh;
        const double baseX = dy * s + halfW + shiftX;
        const double baseY = dy * c + halfH + shiftY;
        BYTE* row = out + outRow * static_cast<size_t>(y);
        for (int x = 0; x < nw; ++x) {
            const double dx = x - halfNw;
            const double fx = dx * c + baseX;
            const double fy = -dx * s + baseY;
            // The cast below truncates towards zero, so a value between -1 and 0 still lands on
            // pixel 0 and is accepted. Anything further out is skipped and keeps the background.
            if (!(fx > -1.0 && fy > -1.0 && fx < w && fy < h))
                continue;
            const int sx = static_cast<int>(fx);
            const int sy = static_cast<int>(fy);
            if (sx >= w || sy >= h)
                continue;
            const BYTE* src = in + inRow * static_cast<size_t>(sy);
            switch (bits) {
            case 1: {
                const int bit = (src[sx >> 3] >> (7 - (sx & 7))) & 1;
                const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
                row[x >> 3] = bit ? (row[x >> 3] | m) : (row[x >> 3] & ~m);
                break;
            }
            case 2: {
                const int v = (src[sx >> 2] >> (6 - 2 * (sx & 3))) & 3;
                const int sh = 6 - 2 * (x & 3);
                row[x >> 2] = static_cast<BYTE>((row[x >> 2] & ~(3 << sh)) | (v << sh));
                break;
            }
            case 4: {
                const int v = (src[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 15;
                const int sh = (x & 1) ? 0 : 4;
                row[x >> 1] = static_cast<BYTE>((row[x >> 1] & ~(15 << sh)) | (v << sh));
                break;
            }
            default:
                std::memcpy(row + static_cast<size_t>(x) * pixelBytes, src + static_cast<size_t>(sx) * pixelBytes,
                            static_cast<size_t>(pixelBytes));
                break;
            }
        }
        clearPadding(row, nw, bits, outRow);
    }
    }

    // A quarter turn exchanges the sides in millimetres too, now that the
    // pixels have turned; the placement is baked into the origin first.
    if (std::fabs(std::fabs(angle) - 90.0) <= 0.001) {
        // The transformer is applied to the origin and then deleted, because leaving it in place
        // would move the origin a second time.
        if (m_pTransformer != nullptr) {
            m_pTransformer->transform(m_ptOrigin);
            delete m_pTransformer;
            m_pTransformer = nullptr;
        }
        std::swap(m_dWidth, m_dHeight);
        invalidateBBox();
    }
    // Comes last because view and `in` point into the old block, which is freed here. The limit on
    // total makes the cast exact.
    replaceDib(block, static_cast<int>(total));
    return 1;
}

// ---------------------------------------------------------------- vectorize

namespace {

struct Step {
    int dx, dy;
};

// The five neighbours tried after each last step, in order (y grows down).
const Step* neighboursAfter(int dx, int dy)
{
    static const Step right[5] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
    static const Step downRight[5] = {{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    static const Step down[5] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    static const Step downLeft[5] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    static const Step left[5] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
    static const Step upLeft[5] = {{-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const Step up[5] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    static const Step upRight[5] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
    if (dx == 1 && dy == 0)
        return right;
    if (dx == 1 && dy == 1)
        return downRight;
    if (dx == 0 && dy == 1)
        return down;
    if (dx == -1 && dy == 1)
        return downLeft;
    if (dx == -1 && dy == 0)
        return left;
    if (dx == -1 && dy == -1)
        return upLeft;
    if (dx == 0 && dy == -1)
        return up;
    if (dx == 1 && dy == -1)
        return upRight;
    return down; // no step yet
}

// A cell of the tracing grid, counted from the picture's top left corner with y growing down. With
// oversampling each picture pixel covers 3 x 3 cells.
struct GridPoint {
    int x, y;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

} // namespace

// Reads only `source` and leaves it unchanged. The steps are a mask of the wanted pixels, a map of
// their contour cells, a walk along each contour, and a thinned polyline in millimetres for each
// walk. The caller owns the compound; null also means that no contour gave a path.
CKCompound* CKBitmap::vectorize(CKBitmap* source, int value, bool oversample)
{
    if (source == nullptr)
        return nullptr;
    platform::DibView view;
    if (!viewOf(source->m_pImage, source->m_iByteCount, view) || view.bitCount() != 1)
        return nullptr;
    const int n = oversample ? 3 : 1;
    const int pw = view.width(), ph = view.height();
    const uint64_t gw64 = static_cast<uint64_t>(pw) * n, gh64 = static_cast<uint64_t>(ph) * n;
    // Mask and map take one byte per cell, so this caps each of them at 4 GiB.
    if (gw64 * gh64 > (uint64_t{1} << 32))
        return nullptr;
    const int gw = static_cast<int>(gw64), gh = static_cast<int>(gh64);
    const size_t cells = static_cast<size_t>(gw) * static_cast<size_t>(gh);

    // Mask, top row first: 0 for pixels of the value, 255 for the rest. A
    // pixel's value is 1 where its bit is 0.
    std::vector<BYTE> mask(cells);
    for (int py = 0; py < ph; ++py) {
        const BYTE* row = view.pictureRow(py);
        for (int px = 0; px < pw; ++px) {
            const int pixelValue = ((row[px >> 3] >> (7 - (px & 7))) & 1) ? 0 : 1;
            const BYTE m = pixelValue == value ? 0 : 255;
            for (int j = 0; j < n; ++j)
                std::memset(&mask[static_cast<size_t>(py * n + j) * gw + static_cast<size_t>(px) * n], m,
                            static_cast<size_t>(n));
        }
    }
    // Contour map: region pixels beside an interior background pixel.
    std::vector<BYTE> grown(mask);
    for (int y = 1; y + 1 < gh; ++y) {
        for (int x = 1; x + 1 < gw; ++x) {
            // Tests mask but writes to grown, so the background spreads by exactly one cell.
            // Testing grown would let it run on through the region during the same pass.
            if (mask[static_cast<size_t>(y) * gw + x] != 255)
                continue;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    grown[static_cast<size_t>(y + j) * gw + (x + i)] = 255;
        }
    }
    std::vector<BYTE>& map = grown;
    // A cell that differs was region and got covered by the spread, so it is contour. A 5 x 5
    // block amid background yields its outer ring of 16 cells. From here on the map holds 0 for
    // nothing, 1 for contour not yet walked and 125 for used.
    for (size_t i = 0; i < cells; ++i)
        map[i] = map[i] != mask[i] ? 1 : 0;
    // Frees up to 4 GiB before the tracing starts.
    mask.clear();
    mask.shrink_to_fit();
    // Has no range check. The scan starts on interior cells, and the walk stops at the grid's edge
    // before it looks at neighbours.
    auto at = [&map, gw](int x, int y) -> BYTE& { return map[static_cast<size_t>(y) * gw + x]; };

    const CKRect box = source->getBBox();
    // Millimetres per grid cell. For a box 10 mm wide with its left at 5 and 300 cells across,
    // cell 30 lies at 30 * 10 / 300 + 5 = 6 mm.
    const double pitchX = box.width() / (static_cast<double>(pw) * n);
    const double pitchY = box.height() / (static_cast<double>(ph) * n);
    auto toMm = [&](const GridPoint& p) {
        // Grid row 0 is the picture's top row, at the box's top.
        return CKPoint(p.x * pitchX + box.left, p.y * pitchY + box.top);
    };

    CKCompound* compound = new CKCompound();
    const size_t keepEvery = static_cast<size_t>(3 * n);
    for (int sy = 1; sy + 1 < gh; ++sy) {
        for (int sx = 1; sx + 1 < gw; ++sx) {
            if (at(sx, sy) != 1)
                continue;
            std::vector<std::vector<GridPoint>> chain;
            GridPoint cur{sx, sy};
            // The start is deliberately left at 1 in the map, so that the walk can step onto it
            // again and so close the contour.
            const GridPoint start = cur;
            int ldx = 1, ldy = 0;
            bool closed = false;
            GridPoint deadEnd = cur;
            for (;;) {
                if (cur.x <= 0 || cur.y <= 0 || cur.x >= gw - 1 || cur.y >= gh - 1) {
                    deadEnd = cur;
                    break;
                }
                // A visited pixel beside at least two others starts a new
                // piece of the chain.
                int sum = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        if (i != 0 || j != 0)
                            sum += at(cur.x + i, cur.y + j);
                if (chain.empty() || sum >= 127)
                    chain.push_back({cur});
                const Step* tries = neighboursAfter(ldx, ldy);
                bool moved = false;
                for (int k = 0; k < 5; ++k) {
                    const GridPoint next{cur.x + tries[k].dx, cur.y + tries[k].dy};
                    if (at(next.x, next.y) != 1)
                        continue;
                    // Marked at the moment of the step, so no walk can enter the cell again and
                    // the loop must come to an end.
                    at(next.x, next.y) = 125;
                    chain.back().push_back(next);
                    ldx = tries[k].dx;
                    ldy = tries[k].dy;
                    cur = next;
                    moved = true;
                    break;
                }
                if (!moved) {
                    deadEnd = cur;
                    break;
                }
                if (cur == start) {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                // A dead end: drop the last piece, and more from the end
                // while the dropped one began at the dead end.
                while (!chain.empty()) {
                    const GridPoint first = chain.back().front();
                    chain.pop_back();
                    if (!(first == deadEnd))
                        break;
                }
            }
            std::vector<GridPoint> points;
            for (const auto& piece : chain)
                for (const GridPoint& p : piece)
                    if (points.empty() || !(points.back() == p))
                        points.push_back(p);
            // No second chain starts on the pixels around this one.
            at(start.x, start.y) = 125;
            // Uses up fresh contour cells touching the path, so that a contour two cells thick
            // does not produce a second line beside the first.
            for (const GridPoint& p : points)
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int x = p.x + i, y = p.y + j;
                        if (x >= 0 && y >= 0 && x < gw && y < gh && at(x, y) == 1)
                            at(x, y) = 125;
                    }
            if (points.size() < 2)
                continue;
            std::vector<GridPoint> kept;
            // Keeps one point in 3, or one in 9 when oversampled, and always the last one, so a
            // closed contour ends on its start. Seventeen points at a step of 3 keep 0, 3, 6, 9,
            // 12, 15 and 16.
            for (size_t i = 0; i < points.size(); i += keepEvery)
                kept.push_back(points[i]);
            if (!(kept.back() == points.back()))
                kept.push_back(points.back());
            // Happens when a small closed ring is thinned to its start alone. One oversampled
            // pixel amid background has a ring of 9 points, of which only the first survives a
            // step of 9.
            if (kept.size() < 2)
                continue;
            CKPath* path = new CKPath(toMm(kept[0]));
            path->setColorIndex(0);
            for (size_t i = 1; i + 1 < kept.size(); ++i) {
                const int ax = kept[i].x - kept[i - 1].x, ay = kept[i].y - kept[i - 1].y;
                const int bx = kept[i + 1].x - kept[i].x, by = kept[i + 1].y - kept[i].y;
                // A point between two equal steps lies on a straight line and is left out: (3,0)
                // followed by (3,0) drops the middle point. Steps in the same direction but of
                // different length keep it.
                if (ax != bx || ay != by)
                    path->addSegment(new CKLineTo(toMm(kept[i])));
            }
            path->addSegment(new CKLineTo(toMm(kept.back())));
            compound->addChildElement(path);
        }
    }
    if (compound->isEmpty()) {
        delete compound;
        return nullptr;
    }
    compound->syncParent(nullptr);
    return compound;
}
