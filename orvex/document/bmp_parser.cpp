/*
 * Turns an uncompressed BMP into one memory block of information header, colour table and
 * bottom-up rows, and hands it to a bitmap element. The reading steps work on an abstract source,
 * so a file and a memory buffer share the same checks. readHeaders must succeed before readPixels
 * runs, because the latter relies on the checked header and on the table's size. They report an
 * outcome and show nothing; loadBitmap turns a failure into a message box, and parse wraps a
 * loaded bitmap in a root compound.
 */
#include "orvex/document/bmp_parser.h"

#include <cstring>
#include <memory>

#include "orvex/document/bitmap.h"
#include "orvex/res/string_ids.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

namespace {

constexpr const char* kUnrecognized = "Unrecognized bitmap format.";
constexpr const char* kCompressed = "unsupported bitmap compression format.";

class FileSource : public CKBmpParser::Source {
public:
    explicit FileSource(CFile& file) : m_file(file), m_length(file.GetLength()) {}
    size_t read(void* to, size_t n) override
    {
        size_t done = 0;
        BYTE* out = static_cast<BYTE*>(to);
        while (done < n) {
            // Capping each request at 1 GiB keeps the size_t count within UINT, so the cast loses
            // nothing.
            const UINT want = static_cast<UINT>(std::min<size_t>(n - done, 1u << 30));
            const UINT got = m_file.Read(out + done, want);
            // Zero bytes means the end of the file. The shorter total is returned, and callers
            // compare it with what they asked for.
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
    bool seek(uint64_t position) override
    {
        // The length taken at construction is the limit. Seeking exactly to the end is allowed,
        // and a later read then yields 0 bytes.
        if (position > m_length)
            return false;
        m_file.Seek(static_cast<LONGLONG>(position), CFile::begin);
        return true;
    }
    uint64_t length() const override { return m_length; }

private:
    CFile& m_file;
    uint64_t m_length;
};

class MemorySource : public CKBmpParser::Source {
public:
    MemorySource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    size_t read(void* to, size_t n) override
    {
        // The subtraction cannot wrap: seek refuses positions past the end and read advances by no
        // more than what is left, so m_pos stays at or below m_size.
        const size_t got = std::min(n, m_size - m_pos);
        if (got > 0)
            std::memcpy(to, m_data + m_pos, got);
        m_pos += got;
        return got;
    }
    bool seek(uint64_t position) override
    {
        if (position > m_size)
            return false;
        m_pos = static_cast<size_t>(position);
        return true;
    }
    uint64_t length() const override { return m_size; }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool depthAllowed(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A zero biClrUsed means the default count for the depth, so that case is left to the DIB helper.
// The result is not yet limited; readHeaders does that.
uint64_t colourCount(const BITMAPINFOHEADER& header)
{
    return header.biClrUsed != 0 ? header.biClrUsed
                                 : static_cast<uint64_t>(platform::DibView::colorTableCount(header));
}

} // namespace

CKBmpParser::Outcome CKBmpParser::readHeaders(Source& source, BITMAPFILEHEADER& fileHeader,
                                              BITMAPINFOHEADER& header, std::vector<RGBQUAD>& table)
{
    table.clear();
    if (source.read(&fileHeader, sizeof fileHeader) < sizeof fileHeader)
        return Outcome::Short;
    if (fileHeader.bfType != BMP_SIGNATURE)
        return Outcome::Unrecognized;
    // The size field is read alone first, so a header of another length is refused before its
    // remaining fields are interpreted with the wrong layout.
    if (source.read(&header.biSize, sizeof header.biSize) < sizeof header.biSize)
        return Outcome::Short;
    if (header.biSize != sizeof(BITMAPINFOHEADER))
        return Outcome::Unrecognized;
    const size_t rest = sizeof(BITMAPINFOHEADER) - sizeof header.biSize;
    if (source.read(reinterpret_cast<BYTE*>(&header) + sizeof header.biSize, rest) < rest)
        return Outcome::Short;
    if (header.biCompression != BI_RGB)
        return Outcome::Compressed;
    // A negative height is valid and marks rows stored top-down. INT32_MIN is refused because its
    // positive counterpart does not fit the LONG that readPixels writes back.
    if (header.biWidth < 1 || header.biHeight == 0 || header.biHeight == INT32_MIN ||
        !depthAllowed(header.biBitCount))
        return Outcome::Unrecognized;
    const uint64_t colours = colourCount(header);
    // Indexed pictures may have at most 2^bits colours, so 16 at 4 bits. Deeper pictures may still
    // carry a table, limited to 256 entries.
    const uint64_t most = header.biBitCount <= 8 ? (uint64_t{1} << header.biBitCount) : 256u;
    if (colours > most)
        return Outcome::Unrecognized;
    // For 256 colours the table ends at 14 + 40 + 1024 = 1078 bytes. Comparing this with the
    // source length before the resize means a false count cannot cause an allocation.
    const uint64_t tableEnd = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + 4u * colours;
    if (tableEnd > source.length())
        return Outcome::Short;
    table.resize(static_cast<size_t>(colours));
    if (colours > 0 && source.read(table.data(), table.size() * sizeof(RGBQUAD)) < table.size() * sizeof(RGBQUAD))
        return Outcome::Short;
    return Outcome::Ok;
}

CKBmpParser::Outcome CKBmpParser::readPixels(Source& source, const BITMAPFILEHEADER& fileHeader,
                                             BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& table,
                                             Image& image)
{
    // The sign is saved now because the header's height is made positive further down. Widening to
    // 64 bits before negating avoids signed overflow.
    const bool topDown = header.biHeight < 0;
    const uint64_t height = topDown ? static_cast<uint64_t>(-static_cast<int64_t>(header.biHeight))
                                    : static_cast<uint64_t>(header.biHeight);
    const uint64_t row = platform::DibView::rowLength(header.biWidth, header.biBitCount);
    const uint64_t rows = row * height;
    const uint64_t tableEnd = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + 4u * uint64_t{table.size()};
    // The offset field is taken when it points at or behind the table;
    // otherwise the rows follow the table.
    const uint64_t offset = fileHeader.bfOffBits >= tableEnd ? fileHeader.bfOffBits : tableEnd;
    // The offset is tested first so that the subtraction cannot wrap. Adding offset and rows
    // instead could overflow and let a bad size through.
    if (offset > source.length() || rows > source.length() - offset)
        return Outcome::Short;
    // The block leaves out the file header: with 256 colours the pixels start at 40 + 1024 = 1064.
    // The total must fit a signed 32-bit int, since loadBitmap passes the size to setDib as one.
    const uint64_t head = sizeof(BITMAPINFOHEADER) + 4u * uint64_t{table.size()};
    if (head + rows > 0x7FFFFFFFu)
        return Outcome::Unrecognized;

    // The block's header describes what it holds: rows bottom-up (positive
    // height) and no negative resolution.
    header.biHeight = static_cast<LONG>(height);
    if (header.biXPelsPerMeter < 0)
        header.biXPelsPerMeter = 0;
    if (header.biYPelsPerMeter < 0)
        header.biYPelsPerMeter = 0;
    image.block.resize(static_cast<size_t>(head + rows));
    std::memcpy(image.block.data(), &header, sizeof header);
    if (!table.empty())
        std::memcpy(image.block.data() + sizeof header, table.data(), table.size() * sizeof(RGBQUAD));
    BYTE* pixels = image.block.data() + head;
    if (!source.seek(offset))
        return Outcome::Short;
    // Bottom-up rows already have the block's order, so one read fetches them together.
    if (!topDown) {
        if (source.read(pixels, static_cast<size_t>(rows)) < rows)
            return Outcome::Short;
    } else {
        for (uint64_t y = 0; y < height; ++y) {
            // File row y lands in block row height - 1 - y. With three rows, file row 0 goes to
            // block row 2 and file row 2 to block row 0.
            BYTE* to = pixels + static_cast<size_t>((height - 1 - y) * row);
            if (source.read(to, static_cast<size_t>(row)) < row)
                return Outcome::Short;
        }
    }
    image.width = header.biWidth;
    image.height = static_cast<int>(height);
    image.bits = header.biBitCount;
    // Pixels per metre give millimetres: 600 pixels at 4000 per metre are 600 * 1000 / 4000 = 150
    // mm. Unless both resolutions are positive, each pixel counts as 1 mm on both axes.
    if (header.biXPelsPerMeter > 0 && header.biYPelsPerMeter > 0) {
        image.widthMm = image.width * 1000.0 / header.biXPelsPerMeter;
        image.heightMm = image.height * 1000.0 / header.biYPelsPerMeter;
    } else {
        image.widthMm = image.width;
        image.heightMm = image.height;
    }
    return Outcome::Ok;
}

CKBmpParser::Outcome CKBmpParser::read(Source& source, Image& image)
{
    image = Image();
    BITMAPFILEHEADER fileHeader{};
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> table;
    Outcome outcome = readHeaders(source, fileHeader, header, table);
    if (outcome == Outcome::Ok)
        outcome = readPixels(source, fileHeader, header, table, image);
    // readPixels may fail after it has sized and partly filled the block, so the image is reset
    // and callers see an empty one on failure.
    if (outcome != Outcome::Ok)
        image = Image();
    return outcome;
}

CKBmpParser::Outcome CKBmpParser::readBytes(const BYTE* data, size_t size, Image& image)
{
    // Null data counts as an empty source, which ends as Short at the first header read.
    MemorySource source(data, data != nullptr ? size : 0);
    return read(source, image);
}

bool CKBmpParser::loadBitmap(const CString& path, CKBitmap* bitmap)
{
    if (bitmap == nullptr)
        return false;
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary, &error)) {
        wchar_t text[256] = L"";
        error.GetErrorMessage(text, 256);
        AfxMessageBox(text, MB_OK);
        return false;
    }
    Image image;
    Outcome outcome = Outcome::Short;
    // A file exception during reading is reported like a truncated file. MFC exceptions caught by
    // pointer are freed with Delete, not with the delete operator.
    try {
        FileSource source(file);
        outcome = read(source, image);
    } catch (CFileException* e) {
        e->Delete();
        outcome = Outcome::Short;
    }
    // Abort closes the file without throwing, so no exception can escape from here, outside the
    // try block.
    file.Abort();
    switch (outcome) {
    case Outcome::Ok:
        break;
    case Outcome::Unrecognized:
        AfxMessageBox(CKException(kUnrecognized).getMessage(), MB_OK);
        return false;
    case Outcome::Compressed:
        AfxMessageBox(CKException(kCompressed).getMessage(), MB_OK);
        return false;
    case Outcome::Short:
        AfxMessageBox(IDS_BITMAP_READ_ERROR, MB_OK);
        return false;
    }
    // The image's vector is destroyed on return, so setDib gets a separate new[] copy, which this
    // function does not delete. The bitmap is touched only after a complete read.
    BYTE* block = new BYTE[image.block.size()];
    std::memcpy(block, image.block.data(), image.block.size());
    bitmap->setDib(path, static_cast<int>(image.block.size()), block, image.widthMm, image.heightMm, CKPoint(0, 0));
    return true;
}

CKRootCompound* CKBmpParser::parse(IKColorPalette* palette, const CString& path)
{
    (void)palette;
    // The unique_ptr deletes the bitmap if loading fails; release hands it over once the root
    // takes it as a child.
    std::unique_ptr<CKBitmap> bitmap(new CKBitmap(0));
    if (!loadBitmap(path, bitmap.get()))
        return nullptr;
    CKRootCompound* root = new CKRootCompound();
    root->addChildElement(bitmap.release());
    root->syncParent(nullptr);
    return root;
}
