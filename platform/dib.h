// Device-independent bitmaps: the header structures as they lie in a BMP
// file and in memory (little-endian, packed), a checked view of a packed DIB
// (header, colour table, pixel rows) that decodes pixels, and CBitmap, a
// bitmap object that owns a DIB section whose bits the caller can reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/object.h"
#include "platform/types.h"

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType;        // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;    // offset of the pixel rows from the file's start
};
struct BITMAPCOREHEADER {
    DWORD bcSize;       // 12
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
struct BITMAPINFOHEADER {
    DWORD biSize;       // 40
    LONG biWidth;
    LONG biHeight;      // positive: rows stored bottom row first
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

using LPBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

// Compressions.
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

// Colour table usage.
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;

// The BMP file signature as a 16-bit little-endian value.
inline constexpr WORD BMP_SIGNATURE = 0x4D42;

namespace platform {

// A packed DIB taken apart: the header (40-byte info or 12-byte core), the
// colour table and where the pixel rows start. `parse` checks that the
// fields describe a picture that fits the given number of bytes; `attach`
// takes the caller's word for the size, as the drawing calls do.
class DibView {
public:
    DibView() = default;

    // True when `data` (size bytes) holds a 12- or 40-byte header with a
    // width of at least 1, a height other than 0 (12-byte: at least 1), one
    // plane, a depth of 1, 2, 4, 8, 16, 24 or 32 bits, compression 0 (or 3,
    // the channel masks, for 16 and 32 bits), at most 2^depth colours in the
    // table (256 above 8 bits), and the table and every row inside the
    // bytes. All sums are 64-bit.
    bool parse(const void* data, size_t size);
    // The same picture from a header and separate pixel rows (the drawing
    // calls): the rows are trusted to be there. False for a header the
    // checks above refuse (sizes aside).
    bool attach(const BITMAPINFO* info, const void* bits);

    int width() const { return m_iWidth; }
    // Rows, always positive.
    int height() const { return m_iHeight; }
    bool topDown() const { return m_bTopDown; }
    int bitCount() const { return m_iBits; }
    DWORD compression() const { return m_dwCompression; }
    int headerSize() const { return m_iHeaderSize; }
    // Entries of the colour table (channel masks count as 3 for BI_BITFIELDS).
    int colorCount() const { return m_iColors; }
    size_t rowBytes() const { return m_nRowBytes; }
    // Bytes of header and table, i.e. the offset of the rows in a packed DIB.
    size_t bitsOffset() const { return m_nBitsOffset; }
    // Header, table and rows.
    size_t packedSize() const { return m_nBitsOffset + m_nRowBytes * static_cast<size_t>(m_iHeight); }
    const BYTE* bits() const { return m_pBits; }
    const RGBQUAD* colors() const { return m_pColors; }

    // The stored row holding picture row y (0 = the picture's top row).
    const BYTE* pictureRow(int y) const;
    // The colour (0x00BBGGRR) of pixel x of a stored row; an index beyond
    // the colour table gives black.
    COLORREF pixelColor(const BYTE* row, int x) const;

    // Row length in bytes of a picture: ((bits x width + 31) / 32) x 4, in
    // 64-bit arithmetic.
    static uint64_t rowLength(int64_t width, int bits);
    // Colours the table holds: the used count when not 0, else 2, 4, 16 or
    // 256 for 1, 2, 4 or 8 bits, else 0.
    static int colorTableCount(const BITMAPINFOHEADER& header);

private:
    bool readHeader(const BYTE* data, size_t available);

    const BYTE* m_pHeader = nullptr;
    const RGBQUAD* m_pColors = nullptr;
    const BYTE* m_pBits = nullptr;
    int m_iHeaderSize = 0;
    int m_iWidth = 0;
    int m_iHeight = 0;
    bool m_bTopDown = false;
    int m_iBits = 0;
    DWORD m_dwCompression = BI_RGB;
    int m_iColors = 0;
    size_t m_nRowBytes = 0;
    size_t m_nBitsOffset = 0;
    // 16- and 32-bit channel masks and shifts.
    DWORD m_masks[3] = {0, 0, 0};
};

} // namespace platform

// What GetBitmap answers about a bitmap.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// A bitmap object holding a DIB section: its header, colour table and the
// pixel rows, which the caller reaches through the bits pointer.
class CBitmap : public CObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() = default;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    ~CBitmap() override = default;

    // A section of the header's size, depth and colour table (usage
    // DIB_RGB_COLORS), every pixel 0. FALSE for a header DibView refuses,
    // a compressed one, or a size beyond 2^31 bytes; bits (when given)
    // receives the rows (null on failure).
    BOOL CreateDIBSection(const BITMAPINFO* info, UINT usage, void** bits);
    // A device bitmap of width x height pixels with one plane of one bit
    // (the only kind made here): rows top first, pixel 0 in the most
    // significant bit, 1 white and 0 black. `bits` (may be null: all 0)
    // holds the first rows as GetBitmapBits gives them (rows of an even
    // number of bytes). FALSE for another depth or a size of 0 or less.
    // Memory device contexts draw into such bitmaps (platform/memory_dc.h).
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    bool IsDeviceBitmap() const { return m_bDevice; }
    BOOL IsValid() const { return !m_bits.empty(); }
    // Width, height (positive), row bytes, depth and bits. A device
    // bitmap answers rows of an even number of bytes and no bits pointer,
    // as its rows are reached only through GetBitmapBits.
    int GetBitmap(BITMAP* out) const;
    const BITMAPINFOHEADER& GetHeader() const { return m_header; }
    const std::vector<RGBQUAD>& GetColorTable() const { return m_colors; }
    BYTE* GetBits() { return m_bits.data(); }
    const BYTE* GetBits() const { return m_bits.data(); }
    size_t GetBitsSize() const { return m_bits.size(); }
    void DeleteObject();

private:
    BITMAPINFOHEADER m_header{};
    std::vector<RGBQUAD> m_colors;
    std::vector<BYTE> m_bits;
    bool m_bDevice = false;
};

// Handles of the drawing objects as the system's code passes them around:
// a device context is a CDC, a bitmap handle is a CBitmap made with new and
// owned by whoever holds the handle, and DeleteObject ends such an object.
class CDC;
using HDC = CDC*;
using HBITMAP = CBitmap*;
using HGDIOBJ = CObject*;

// Copies `lines` DIB lines of the bitmap, from line `start` (counted from
// the bottom), into `bits`, laid out as `info` describes them (bottom-up
// rows of info's width and depth). Lines beyond the bitmap are left out.
// info's colour table receives the bitmap's (same depth) or is left alone
// (24 bits). Converts between 1, 4, 8 and 24 bits: same depth copies
// straight; to 24 bits through the bitmap's colours; from 24 bits or
// between different tables to the nearest colour of the table. Answers the
// lines copied, or 0 for a null argument, another width, usage, depth or
// compression, a top-down request, or a start beyond the last line.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// The other way: `lines` rows of `bits` (described by `info`, its colour
// table included) go into the bitmap's lines from `start` on, each pixel
// the nearest colour of the bitmap's table (the same index when the tables
// are equal). Same answers as GetDIBits.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// Deletes an object made with new (a bitmap handle); FALSE for null.
BOOL DeleteObject(HGDIOBJ object);
// A null handle of any kind deletes nothing.
inline BOOL DeleteObject(std::nullptr_t) { return FALSE; }
