/*
 * Reads device-independent bitmaps in memory and moves pixel lines between a bitmap object's
 * section and a caller's buffer. DibView checks a header and colour table, works out the row size
 * and offsets, and then answers rows and colours from memory it only points to. CBitmap owns its
 * header, table and pixel storage. GetDIBits and SetDIBits both go through transferCount, which
 * builds a view of each side and clips the line count, and then through transferLines, which
 * copies or converts. The views hold raw pointers, so the memory under them must stay put while
 * they are in use.
 */
#include "platform/dib.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CBitmap, CObject)

namespace platform {

namespace {

// Copies the bytes out instead of casting the pointer, because a header inside a larger buffer may
// start at an address not aligned for T.
template <class T>
T readField(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

bool depthAllowed(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Shift and width of a channel mask, for scaling its value to 0..255.
void maskShape(DWORD mask, int& shift, int& width)
{
    shift = 0;
    width = 0;
    // A zero mask has no set bit, so the loop below would never end; it leaves here with width 0,
    // which channelOf turns into the value 0. For 0x03E0 the loops give shift 5 and width 5.
    if (mask == 0)
        return;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1u) != 0) {
        mask >>= 1;
        ++width;
    }
}

BYTE channelOf(DWORD value, DWORD mask)
{
    int shift = 0, width = 0;
    maskShape(mask, shift, width);
    if (width == 0)
        return 0;
    const DWORD v = (value & mask) >> shift;
    // A 32-bit shift of a 32-bit value is undefined in C++, so a full-width mask gets its maximum
    // directly.
    const DWORD max = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    // Adding half the maximum rounds to nearest, and 64 bits keep the product from overflowing. A
    // 5-bit 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives exactly 255.
    return static_cast<BYTE>((static_cast<uint64_t>(v) * 255u + max / 2) / max);
}

} // namespace

// Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, which round up to 4
// units, or 16 bytes. A width or depth of zero or less gives 0.
uint64_t DibView::rowLength(int64_t width, int bits)
{
    if (width <= 0 || bits <= 0)
        return 0;
    return ((static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31u) / 32u) * 4u;
}

int DibView::colorTableCount(const BITMAPINFOHEADER& header)
{
    // An explicit count wins at every depth and is clamped to what an int holds; only a count of 0
    // falls back to the full table of the depth, which is none above 8 bits.
    if (header.biClrUsed != 0)
        return header.biClrUsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(header.biClrUsed);
    switch (header.biBitCount) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// Fills in everything but the pixel pointer, which parse and attach set afterwards. `available` is
// checked against the header only: the colour table or masks behind it must already be known to be
// there, which parse checks beforehand and attach leaves to its caller.
bool DibView::readHeader(const BYTE* data, size_t available)
{
    *this = DibView();
    if (data == nullptr || available < 4)
        return false;
    const DWORD size = readField<DWORD>(data);
    int64_t width = 0, height = 0;
    int planes = 0;
    uint64_t colors = 0;
    if (size == sizeof(BITMAPCOREHEADER)) {
        if (available < sizeof(BITMAPCOREHEADER))
            return false;
        BITMAPCOREHEADER h;
        std::memcpy(&h, data, sizeof h);
        width = h.bcWidth;
        height = h.bcHeight;
        planes = h.bcPlanes;
        m_iBits = h.bcBitCount;
        m_dwCompression = BI_RGB;
        // The system keeps every colour table in 4-byte entries, a core
        // header's too: 2^depth of them up to 8 bits.
        colors = m_iBits >= 1 && m_iBits <= 8 ? (1u << m_iBits) : 0u;
    } else if (size == sizeof(BITMAPINFOHEADER)) {
        if (available < sizeof(BITMAPINFOHEADER))
            return false;
        BITMAPINFOHEADER h;
        std::memcpy(&h, data, sizeof h);
        width = h.biWidth;
        height = h.biHeight;
        planes = h.biPlanes;
        m_iBits = h.biBitCount;
        m_dwCompression = h.biCompression;
        // With BI_BITFIELDS the three channel masks stand where the colour table would, so they
        // count as three 4-byte entries when the pixel offset is worked out.
        if (m_dwCompression == BI_BITFIELDS) {
            if (m_iBits != 16 && m_iBits != 32)
                return false;
            colors = 3;
        } else if (m_dwCompression != BI_RGB) {
            return false;
        } else {
            colors = h.biClrUsed != 0 ? h.biClrUsed : static_cast<uint64_t>(colorTableCount(h));
        }
        // A table may not hold more colours than a pixel can index, so 17 colours at 4 bits are
        // refused. Deeper pictures may carry a table of up to 256 entries, which also keeps the
        // offset below small.
        const uint64_t most = m_iBits <= 8 ? (1u << m_iBits) : 256u;
        if (m_dwCompression == BI_RGB && colors > most)
            return false;
    } else {
        return false;
    }
    if (width < 1 || height == 0 || planes != 1 || !depthAllowed(m_iBits))
        return false;
    // Negating the smallest 32-bit height gives 2147483648, which does not fit m_iHeight.
    if (height == INT32_MIN)
        return false;
    // A negative height means the top row is stored first; the view keeps the height positive and
    // the direction in m_bTopDown, so -20 becomes 20 rows, top-down.
    m_bTopDown = height < 0;
    m_iWidth = static_cast<int>(width);
    m_iHeight = static_cast<int>(height < 0 ? -height : height);
    m_iHeaderSize = static_cast<int>(size);
    m_iColors = static_cast<int>(colors);
    const uint64_t row = rowLength(width, m_iBits);
    if (row > (uint64_t{1} << 40))
        return false;
    m_nRowBytes = static_cast<size_t>(row);
    // The pixels of a packed picture follow the header and its 4-byte entries: a 40-byte header
    // with 256 colours puts them at 1064, one with three masks at 52. Only parse uses this offset
    // to find the pixels; attach is given them separately.
    m_nBitsOffset = static_cast<size_t>(size + 4u * colors);
    m_pHeader = data;
    m_pColors = reinterpret_cast<const RGBQUAD*>(data + size);
    if (m_dwCompression == BI_BITFIELDS) {
        m_masks[0] = readField<DWORD>(data + size);
        m_masks[1] = readField<DWORD>(data + size + 4);
        m_masks[2] = readField<DWORD>(data + size + 8);
    } else if (m_iBits == 16) {
        // Without masks of its own a 16-bit pixel is read as five bits per channel, red highest,
        // with the top bit ignored.
        m_masks[0] = 0x7C00;
        m_masks[1] = 0x03E0;
        m_masks[2] = 0x001F;
    } else {
        m_masks[0] = 0xFF0000;
        m_masks[1] = 0x00FF00;
        m_masks[2] = 0x0000FF;
    }
    return true;
}

// Views a header, table and pixels that lie in one block of `size` bytes. The table size is worked
// out here first, by the same rules as in readHeader, because readHeader reads the masks without
// checking that they lie inside the block.
bool DibView::parse(const void* data, size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // The header and the table must be there before the masks are read.
    if (data == nullptr || size < 4)
        return false;
    const DWORD headerSize = readField<DWORD>(bytes);
    if (headerSize != sizeof(BITMAPCOREHEADER) && headerSize != sizeof(BITMAPINFOHEADER))
        return false;
    if (size < headerSize)
        return false;
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER h;
        std::memcpy(&h, bytes, sizeof h);
        const uint64_t colors = h.bcBitCount >= 1 && h.bcBitCount <= 8 ? (1u << h.bcBitCount) : 0u;
        if (uint64_t{headerSize} + 4u * colors > size)
            return false;
    } else {
        BITMAPINFOHEADER h;
        std::memcpy(&h, bytes, sizeof h);
        // Held in 64 bits so that a huge biClrUsed times 4 cannot wrap to a small number and pass
        // the size check.
        const uint64_t colors = h.biCompression == BI_BITFIELDS ? 3u
                                : h.biClrUsed != 0          ? h.biClrUsed
                                                            : static_cast<uint64_t>(colorTableCount(h));
        if (uint64_t{headerSize} + 4u * colors > size)
            return false;
    }
    if (!readHeader(bytes, size))
        return false;
    // The 64-bit product holds the largest row size times the largest height, so an oversized
    // picture cannot wrap to a small need.
    const uint64_t need = uint64_t{m_nBitsOffset} + uint64_t{m_nRowBytes} * static_cast<uint64_t>(m_iHeight);
    if (need > size) {
        *this = DibView();
        return false;
    }
    m_pBits = bytes + m_nBitsOffset;
    return true;
}

// Views a header and pixels kept apart. Neither length is known here, so the header check gets
// SIZE_MAX, and the caller must make sure that the table or masks follow the header and that
// `bits` holds rowBytes times height bytes.
bool DibView::attach(const BITMAPINFO* info, const void* bits)
{
    if (info == nullptr || bits == nullptr)
        return false;
    if (!readHeader(reinterpret_cast<const BYTE*>(info), SIZE_MAX))
        return false;
    m_pBits = static_cast<const BYTE*>(bits);
    return true;
}

// Row 0 is the top of the picture whatever the storage order. In a bottom-up picture of 3 rows, y
// = 0 is stored row 2, the last in memory.
const BYTE* DibView::pictureRow(int y) const
{
    const int stored = m_bTopDown ? y : m_iHeight - 1 - y;
    return m_pBits + static_cast<size_t>(stored) * m_nRowBytes;
}

COLORREF DibView::pixelColor(const BYTE* row, int x) const
{
    // A pixel may hold an index beyond a shortened table; it reads as black instead of reading
    // past the entries.
    auto fromTable = [this](unsigned index) -> COLORREF {
        if (index >= static_cast<unsigned>(m_iColors))
            return 0;
        const RGBQUAD& q = m_pColors[index];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    switch (m_iBits) {
    case 1:
        // The leftmost pixel sits in the highest bits of a byte: at 1 bit, x = 10 is in byte 1,
        // shifted down by 5. The 2-bit and 4-bit cases follow the same order.
        return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1u);
    case 2:
        return fromTable((row[x >> 2] >> (6 - 2 * (x & 3))) & 3u);
    case 4:
        return fromTable((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u);
    case 8:
        return fromTable(row[x]);
    case 16: {
        const DWORD v = static_cast<DWORD>(row[2 * x]) | (static_cast<DWORD>(row[2 * x + 1]) << 8);
        return RGB(channelOf(v, m_masks[0]), channelOf(v, m_masks[1]), channelOf(v, m_masks[2]));
    }
    case 24: {
        const BYTE* p = row + 3 * static_cast<size_t>(x);
        return RGB(p[2], p[1], p[0]);
    }
    case 32: {
        const BYTE* p = row + 4 * static_cast<size_t>(x);
        const DWORD v = readField<DWORD>(p);
        if (m_dwCompression == BI_RGB)
            return RGB(p[2], p[1], p[0]);
        return RGB(channelOf(v, m_masks[0]), channelOf(v, m_masks[1]), channelOf(v, m_masks[2]));
    }
    default:
        return 0;
    }
}

} // namespace platform

BOOL CBitmap::CreateDIBSection(const BITMAPINFO* info, UINT usage, void** bits)
{
    if (bits != nullptr)
        *bits = nullptr;
    // The previous contents go before the new header is checked, so a refused call leaves the
    // object empty, with `*bits` null.
    DeleteObject();
    platform::DibView view;
    // The view serves only to check the header and work out the sizes. `info` stands in for the
    // pixels because attach wants a non-null pointer; no pixel is read through it.
    if (info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize != sizeof(BITMAPINFOHEADER) ||
        !view.attach(info, info) || view.compression() != BI_RGB)
        return FALSE;
    const uint64_t total = static_cast<uint64_t>(view.rowBytes()) * static_cast<uint64_t>(view.height());
    // Pixel storage is limited to 2147483647 bytes.
    if (total == 0 || total > 0x7FFFFFFFu)
        return FALSE;
    m_header = info->bmiHeader;
    m_colors.assign(info->bmiColors, info->bmiColors + view.colorCount());
    m_bits.assign(static_cast<size_t>(total), 0);
    // This points into m_bits, so it holds until DeleteObject or another CreateDIBSection on this
    // object.
    if (bits != nullptr)
        *bits = m_bits.data();
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* out) const
{
    // Empty pixel storage is the mark of an object without a bitmap; the answer is then 0 and
    // `out` stays untouched.
    if (out == nullptr || m_bits.empty())
        return 0;
    out->bmType = 0;
    out->bmWidth = m_header.biWidth;
    out->bmHeight = m_header.biHeight < 0 ? -m_header.biHeight : m_header.biHeight;
    out->bmWidthBytes = static_cast<LONG>(platform::DibView::rowLength(m_header.biWidth, m_header.biBitCount));
    out->bmPlanes = 1;
    out->bmBitsPixel = m_header.biBitCount;
    out->bmBits = const_cast<BYTE*>(m_bits.data());
    // A device bitmap reports rows of one bit per pixel padded to 16 bits, and no pixel pointer:
    // 10 pixels give 2 bytes here, where the DIB rule above gives 4.
    if (m_bDevice) {
        out->bmWidthBytes = (m_header.biWidth + 15) / 16 * 2;
        out->bmBits = nullptr;
    }
    return static_cast<int>(sizeof(BITMAP));
}

void CBitmap::DeleteObject()
{
    m_header = BITMAPINFOHEADER{};
    m_colors.clear();
    m_bits.clear();
    // clear keeps the vector's capacity, so this asks for the pixel memory to be given back as
    // well.
    m_bits.shrink_to_fit();
    m_bDevice = false;
}

namespace {

// These are the depths that transferLines can unpack and putPixel can store; a new depth has to be
// added in all three places.
bool convertibleDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// A view of a bitmap object's section: its header and colour table packed
// into `store`, its rows in place.
bool sectionView(const CBitmap& bitmap, std::vector<BYTE>& store, platform::DibView& view)
{
    if (!bitmap.IsValid())
        return false;
    const std::vector<RGBQUAD>& colors = bitmap.GetColorTable();
    // The view keeps pointers into `store`, so the caller must hold it unchanged for as long as it
    // uses the view.
    store.resize(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * colors.size());
    std::memcpy(store.data(), &bitmap.GetHeader(), sizeof(BITMAPINFOHEADER));
    if (!colors.empty())
        std::memcpy(store.data() + sizeof(BITMAPINFOHEADER), colors.data(), sizeof(RGBQUAD) * colors.size());
    return view.attach(reinterpret_cast<const BITMAPINFO*>(store.data()), bitmap.GetBits());
}

// The caller's side of a line transfer: a bottom-up, uncompressed picture
// of the bitmap's width at a depth the transfer converts.
bool callerView(const BITMAPINFO* info, const void* bits, int width, platform::DibView& view)
{
    // The header size is tested before attach, so a core header is refused. Equal widths matter
    // because transferLines walks both rows with one x and does no scaling.
    return info != nullptr && bits != nullptr && info->bmiHeader.biSize == sizeof(BITMAPINFOHEADER) &&
           view.attach(info, bits) && view.compression() == BI_RGB && !view.topDown() &&
           convertibleDepth(view.bitCount()) && view.width() == width;
}

// Index of the table colour nearest to `c` (squared RGB distance; the
// first of equals).
DWORD nearestIndex(const RGBQUAD* table, int count, COLORREF c)
{
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    DWORD best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const long dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal entries, and the negative start value
        // lets entry 0 in whatever its distance.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<DWORD>(i);
        }
    }
    return best;
}

// Stores a table index (1, 4, 8 bits) or a colour (24 bits) as pixel x.
void putPixel(BYTE* row, int x, int bits, DWORD value)
{
    switch (bits) {
    case 1: {
        const BYTE mask = static_cast<BYTE>(0x80u >> (x & 7));
        // Only the bit of pixel x changes; the other seven pixels in the byte keep their values.
        // The 4-bit case likewise keeps the neighbouring half.
        row[x >> 3] = static_cast<BYTE>(value != 0 ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<BYTE>((row[x >> 1] & ~(0x0F << shift)) | ((value & 0x0F) << shift));
        break;
    }
    case 8:
        row[x] = static_cast<BYTE>(value);
        break;
    default: {
        BYTE* p = row + 3 * static_cast<size_t>(x);
        // In memory a 24-bit pixel is blue, green, red, the reverse of the byte order in a
        // COLORREF.
        p[0] = GetBValue(value);
        p[1] = GetGValue(value);
        p[2] = GetRValue(value);
        break;
    }
    }
}

// Copies DIB lines start .. start+count-1 from one picture into another of
// the same width, `to` being writable. Same depth and equal tables copy the
// bytes; otherwise every pixel becomes the nearest colour of the target's
// table (or the colour itself at 24 bits).
void transferLines(const platform::DibView& from, const platform::DibView& to, BYTE* toBits, int fromStart,
                   int toStart, int count)
{
    const int width = from.width();
    const bool sameTables =
        from.colorCount() == to.colorCount() &&
        (from.colorCount() == 0 ||
         std::memcmp(from.colors(), to.colors(), sizeof(RGBQUAD) * static_cast<size_t>(from.colorCount())) == 0);
    const bool straight = from.bitCount() == to.bitCount() && sameTables;
    // Each source table index mapped to its target value once.
    std::vector<DWORD> indexMap;
    // The nearest-colour search runs once per possible index, at most 256 times, instead of once
    // per pixel. Indexes beyond the source table map as black, as in pixelColor. The map stays
    // empty for 24-bit sources, which is how the pixel loop tells the two cases apart.
    if (!straight && from.bitCount() <= 8) {
        indexMap.resize(size_t{1} << from.bitCount(), 0);
        for (size_t i = 0; i < indexMap.size(); ++i) {
            const COLORREF c = i < static_cast<size_t>(from.colorCount())
                                   ? RGB(from.colors()[i].rgbRed, from.colors()[i].rgbGreen, from.colors()[i].rgbBlue)
                                   : 0;
            indexMap[i] = to.bitCount() == 24 ? c : nearestIndex(to.colors(), to.colorCount(), c);
        }
    }
    for (int i = 0; i < count; ++i) {
        const BYTE* src = from.pictureRow(from.height() - 1 - (fromStart + i));
        // The view gives only const rows, so the row's offset within the view is applied to
        // `toBits`, which must point to the same pixels as `to.bits()`.
        BYTE* dst = toBits + (to.pictureRow(to.height() - 1 - (toStart + i)) - to.bits());
        if (straight) {
            std::memcpy(dst, src, to.rowBytes());
            continue;
        }
        for (int x = 0; x < width; ++x) {
            DWORD value;
            if (!indexMap.empty()) {
                DWORD index;
                switch (from.bitCount()) {
                case 1: index = (src[x >> 3] >> (7 - (x & 7))) & 1u; break;
                case 4: index = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u; break;
                default: index = src[x]; break;
                }
                value = indexMap[index];
            } else {
                const COLORREF c = from.pixelColor(src, x);
                value = to.bitCount() == 24 ? c : nearestIndex(to.colors(), to.colorCount(), c);
            }
            putPixel(dst, x, to.bitCount(), value);
        }
    }
}

// The caller's header and colour table describing a buffer of `count` rows
// only: the lines moved are viewed as a picture that high.
std::vector<BYTE> linesPicture(const BITMAPINFO* info, int colorCount, int count)
{
    std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(colorCount));
    BITMAPINFOHEADER header = info->bmiHeader;
    header.biHeight = count;
    std::memcpy(out.data(), &header, sizeof header);
    if (colorCount > 0)
        std::memcpy(out.data() + sizeof header, info->bmiColors, sizeof(RGBQUAD) * static_cast<size_t>(colorCount));
    return out;
}

// Views of the bitmap's section and the caller's buffer for a transfer of
// `lines` lines from `start`, and the number of lines that fit; 0 for a
// transfer that is refused.
int transferCount(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                  UINT usage, std::vector<BYTE>& store, platform::DibView& section, platform::DibView& caller)
{
    // The order matters: sectionView fills `section` first, since callerView compares the caller's
    // width with it.
    if (dc == nullptr || bitmap == nullptr || usage != DIB_RGB_COLORS || !sectionView(*bitmap, store, section) ||
        !convertibleDepth(section.bitCount()) || !callerView(info, bits, section.width(), caller))
        return 0;
    // Refusing a start at or past the height also keeps the unsigned subtraction below from
    // wrapping. With 100 lines, start 90 and 50 asked for, 10 are moved.
    if (start >= static_cast<UINT>(section.height()) || lines == 0)
        return 0;
    return static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(section.height()) - start));
}

} // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    std::vector<BYTE> store;
    platform::DibView section, caller;
    const int count = transferCount(dc, bitmap, start, lines, bits, info, usage, store, section, caller);
    if (count == 0)
        return 0;
    if (caller.bitCount() == section.bitCount()) {
        // Same depth: the caller's table becomes the bitmap's.
        const int n = std::min(caller.colorCount(), section.colorCount());
        if (n > 0)
            std::memcpy(info->bmiColors, section.colors(), sizeof(RGBQUAD) * static_cast<size_t>(n));
    }
    // Built after the table copy above, because it takes the table from `info` and transferLines
    // must compare and map with the updated one.
    const std::vector<BYTE> target = linesPicture(info, caller.colorCount(), count);
    platform::DibView to;
    if (!to.attach(reinterpret_cast<const BITMAPINFO*>(target.data()), bits))
        return 0;
    transferLines(section, to, static_cast<BYTE*>(bits), static_cast<int>(start), 0, count);
    return count;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    std::vector<BYTE> store;
    platform::DibView section, caller;
    const int count = transferCount(dc, bitmap, start, lines, bits, info, usage, store, section, caller);
    if (count == 0)
        return 0;
    const std::vector<BYTE> source = linesPicture(info, caller.colorCount(), count);
    platform::DibView from;
    if (!from.attach(reinterpret_cast<const BITMAPINFO*>(source.data()), bits))
        return 0;
    transferLines(from, section, bitmap->GetBits(), 0, static_cast<int>(start), count);
    return count;
}

// The handle is the pointer to the object itself, so after this call it, and any pixel pointer
// obtained from the object, must not be used again.
BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr)
        return FALSE;
    delete object;
    return TRUE;
}
