#include "shapecore/model/dst_parser.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"

namespace {

// The thread colours a design's colour changes step through.
constexpr COLORREF kThreadColors[CKDstParser::COLOR_COUNT] = {
    0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0x8000FF, 0x00FFFF, 0xDD9300, 0x678195,
};

}  // namespace

// Where the bytes of a file come from: read() fills up to `count` bytes and
// answers how many it gave (0 only at the end).
class CKDstParser::ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t read(BYTE* buffer, size_t count) = 0;

    // Fills exactly `count` bytes unless the data ends first; answers how
    // many it gave.
    size_t readFully(BYTE* buffer, size_t count)
    {
        size_t got = 0;
        while (got < count) {
            const size_t n = read(buffer + got, count - got);
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }
};

// An open file, read through a buffer of its own so that a record costs no
// system call.
class CKDstParser::FileSource : public CKDstParser::ByteSource {
public:
    explicit FileSource(CFile& file) : m_file(file) {}

    size_t read(BYTE* buffer, size_t count) override
    {
        if (m_pos == m_fill) {
            m_pos = 0;
            m_fill = m_file.Read(m_buffer, sizeof m_buffer);
            if (m_fill == 0)
                return 0;
        }
        const size_t n = std::min(count, static_cast<size_t>(m_fill - m_pos));
        std::memcpy(buffer, m_buffer + m_pos, n);
        m_pos += static_cast<UINT>(n);
        return n;
    }

private:
    CFile& m_file;
    BYTE m_buffer[65536];
    UINT m_pos = 0;
    UINT m_fill = 0;
};

class CKDstParser::MemorySource : public CKDstParser::ByteSource {
public:
    MemorySource(const BYTE* data, size_t size) : m_data(data), m_size(data != nullptr ? size : 0) {}

    size_t read(BYTE* buffer, size_t count) override
    {
        const size_t n = std::min(count, m_size - m_pos);
        if (n > 0)
            std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

CKDstParser::CKDstParser()
{
    std::copy(std::begin(kThreadColors), std::end(kThreadColors), m_colors);
}

COLORREF CKDstParser::getColor(int index) const
{
    const int i = index % COLOR_COUNT;
    return m_colors[i < 0 ? i + COLOR_COUNT : i];
}

void CKDstParser::doStitch(unsigned char b0, unsigned char b1, unsigned char b2, CKPoint& position)
{
    // Each displacement is a sum of powers of three; a bit adds its weight
    // and its partner bit takes it away.
    struct Bit {
        unsigned char byte;
        unsigned char mask;
        int dx;
        int dy;
    };
    static constexpr Bit kBits[] = {
        {0, 0x01, 1, 0},   {0, 0x02, -1, 0},  {0, 0x04, 9, 0},   {0, 0x08, -9, 0},
        {0, 0x80, 0, 1},   {0, 0x40, 0, -1},  {0, 0x20, 0, 9},   {0, 0x10, 0, -9},
        {1, 0x01, 3, 0},   {1, 0x02, -3, 0},  {1, 0x04, 27, 0},  {1, 0x08, -27, 0},
        {1, 0x80, 0, 3},   {1, 0x40, 0, -3},  {1, 0x20, 0, 27},  {1, 0x10, 0, -27},
        {2, 0x04, 81, 0},  {2, 0x08, -81, 0}, {2, 0x20, 0, 81},  {2, 0x10, 0, -81},
    };
    const unsigned char bytes[3] = {b0, b1, b2};
    int dx = 0;
    int dy = 0;
    for (const Bit& bit : kBits) {
        if ((bytes[bit.byte] & bit.mask) != 0) {
            dx += bit.dx;
            dy += bit.dy;
        }
    }
    position.x += dx / 10.0;
    position.y += dy / 10.0;
}

CKDstParser::RecordKind CKDstParser::classify(unsigned char b2)
{
    if ((b2 & 0xC3) == 0x03)
        return RecordKind::Stitch;
    if ((b2 & 0xC3) == 0x83)
        return RecordKind::Jump;
    if (b2 == CODE_COLOR_CHANGE)
        return RecordKind::ColorChange;
    if (b2 == CODE_END)
        return RecordKind::End;
    if (b2 == CODE_IGNORED)
        return RecordKind::Ignored;
    return RecordKind::Invalid;
}

void CKDstParser::resetFindings()
{
    m_nInvalidRecords = 0;
    m_iFirstInvalidCode = -1;
    m_bEndRecord = false;
    m_bHeaderTruncated = false;
    m_iTrailingBytes = 0;
    m_nRecords = 0;
}

CString CKDstParser::getWarning() const
{
    CString text;
    if (m_nInvalidRecords == 0)
        return text;
    text.Format(L"Invalid code: %x", m_iFirstInvalidCode);
    if (m_nInvalidRecords > 1)
        text.AppendFormat(L" (%llu records)", static_cast<unsigned long long>(m_nInvalidRecords));
    return text;
}

CKRootCompound* CKDstParser::parse(IKColorPalette* palette, const CString& path)
{
    CFile file;
    if (!file.Open(path.GetString(), CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite))
        throw new CKException("File does not exist.", CKException::TYPE_FILE_NOT_FOUND);
    // A read failure (a folder given as the file, an I/O error) reaches the
    // caller as the platform's exception; read() leaves nothing behind.
    auto source = std::make_unique<FileSource>(file);
    CKRootCompound* root = read(palette, *source);
    file.Abort();
    return root;
}

CKRootCompound* CKDstParser::parseBytes(IKColorPalette* palette, const BYTE* data, size_t size)
{
    MemorySource source(data, size);
    return read(palette, source);
}

CKRootCompound* CKDstParser::read(IKColorPalette* palette, ByteSource& source)
{
    resetFindings();
    std::unique_ptr<CKRootCompound> root(new CKRootCompound());
    std::unique_ptr<CKPath> open;
    CKPoint position(0.0, 0.0);
    size_t colorCounter = 0;

    // A finished run becomes a child unless it has shrunk to nothing.
    auto closeOff = [&]() {
        if (open == nullptr)
            return;
        if (open->isDegenerated(DEGENERATE_TOLERANCE))
            open.reset();
        else
            root->addChildElement(open.release());
    };

    BYTE header[HEADER_SIZE];
    if (source.readFully(header, HEADER_SIZE) < static_cast<size_t>(HEADER_SIZE)) {
        m_bHeaderTruncated = true;
    } else {
        BYTE record[RECORD_SIZE];
        for (;;) {
            const size_t got = source.readFully(record, RECORD_SIZE);
            if (got < static_cast<size_t>(RECORD_SIZE)) {
                // The end of the file without the end record: what was read
                // stands; a cut record is noted, never completed.
                m_iTrailingBytes = static_cast<int>(got);
                break;
            }
            ++m_nRecords;
            const RecordKind kind = classify(record[2]);
            if (kind == RecordKind::End) {
                m_bEndRecord = true;
                break;
            }
            switch (kind) {
            case RecordKind::Stitch: {
                doStitch(record[0], record[1], record[2], position);
                // The file's y axis points up, the drawing's down (written as
                // a subtraction so that y 0 stays 0, not -0).
                const CKPoint drawn(position.x, 0.0 - position.y);
                if (open != nullptr) {
                    open->addSegment(new CKLineTo(drawn));
                } else {
                    open.reset(new CKPath(drawn));
                    if (palette != nullptr)
                        open->setColorIndex(palette->findOrAddColor(m_colors[colorCounter % COLOR_COUNT]));
                }
                break;
            }
            case RecordKind::Jump:
                doStitch(record[0], record[1], record[2], position);
                closeOff();
                break;
            case RecordKind::ColorChange:
                closeOff();
                ++colorCounter;
                break;
            case RecordKind::Ignored:
            case RecordKind::End:
                break;
            case RecordKind::Invalid:
                if (m_nInvalidRecords++ == 0)
                    m_iFirstInvalidCode = record[2];
                break;
            }
        }
    }
    closeOff();

    if (m_nInvalidRecords > 0) {
        const CString warning = getWarning();
        OutputDebugStringW(platform::format(L"CKDstParser: %s\n", warning).c_str());
    }
    return root.release();
}
