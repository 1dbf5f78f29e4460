/*
 * Keeps a picture as a document element: one heap block holding header, colour table and rows,
 * with an origin and size in millimetres and optional insets. The block comes in through the
 * setters, an archive, the text form or a monochrome section; the archive and text readers accept
 * it only after isStorableBlock has passed it. Whoever stores a block hands it to this object,
 * which releases it with delete[]. The bounding box is computed on demand and kept, so code that
 * changes the origin or size has to invalidate it. Drawing parses the block again and maps its
 * corners to the device, choosing between a plain stretch and a pixel by pixel placement.
 */
#include "orvex/document/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvex/document/path_geometry.h"
#include "orvex/document/text_values.h"
#include "platform/archive.h"
#include "platform/dc.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

// Schema number 1 is stored with the class in archives, and loading creates the object with the
// default constructor before Serialize fills it.
IMPLEMENT_SERIAL(CKBitmap, CKElement, 1)

namespace {

constexpr const char* kBitmapClass = "CKBitmap";

// Reads `count` bytes through `read`, growing the buffer only as data
// arrives, so a damaged count never allocates more than the input holds.
template <class ReadFn>
bool readBlock(size_t count, std::vector<BYTE>& out, ReadFn read)
{
    // A count of 100000 is read as 65536 and then 34464 bytes. If the input ends after 70000, the
    // second read returns 4464, the buffer is cut to 70000 and the result is false. A count of 0
    // gives true and an empty buffer.
    constexpr size_t kChunk = 1 << 16;
    out.clear();
    while (out.size() < count) {
        const size_t want = std::min(kChunk, count - out.size());
        const size_t at = out.size();
        out.resize(at + want);
        const size_t got = read(out.data() + at, want);
        if (got < want) {
            // Only the bytes that arrived stay; the zeros that resize added for the rest are cut
            // off.
            out.resize(at + got);
            return false;
        }
    }
    return true;
}

// A block the element may hold: a 12- or 40-byte header of a picture stored
// bottom row first, uncompressed, whose table and rows fit the count.
bool isStorableBlock(const BYTE* block, size_t count)
{
    platform::DibView view;
    return view.parse(block, count) && view.compression() == BI_RGB && !view.topDown();
}

// The copy belongs to the caller. It is made with new[] because freeImage releases the member
// block with delete[].
BYTE* copyBytes(const BYTE* data, size_t count)
{
    BYTE* block = new BYTE[count];
    std::memcpy(block, data, count);
    return block;
}

} // namespace

CKBitmap::CKBitmap() : CKBitmap(0) {}

CKBitmap::CKBitmap(int colorIndex)
{
    m_iType = TYPE_BITMAP;
    m_iColorIndex = colorIndex;
}

// Takes over `image` through setDib, so the block must come from new BYTE[] and the caller must
// not free it.
CKBitmap::CKBitmap(int colorIndex, const CString& name, int byteCount, BYTE* image, double widthMm,
                   double heightMm, const CKPoint& origin)
    : CKBitmap(colorIndex)
{
    setDib(name, byteCount, image, widthMm, heightMm, origin);
}

CKBitmap::~CKBitmap()
{
    freeImage();
    delete m_pInsertList;
}

// The byte count is left as it was, so a caller that stores no new block has to set it to 0
// itself, as Serialize does.
void CKBitmap::freeImage()
{
    delete[] m_pImage;
    m_pImage = nullptr;
}

// Takes ownership of `image`. A null image removes the picture but still sets the name, size and
// origin.
void CKBitmap::setDib(const CString& name, int byteCount, BYTE* image, double widthMm, double heightMm,
                      const CKPoint& origin)
{
    // Handing in the block already held must not free it, or the member would point at released
    // memory.
    if (image != m_pImage)
        freeImage();
    m_pImage = image;
    // Without a block the count is forced to 0, whatever the caller passed, so the two members
    // agree.
    m_iByteCount = image != nullptr ? byteCount : 0;
    m_sName = name;
    m_dWidth = widthMm;
    m_dHeight = heightMm;
    m_ptOrigin = origin;
    invalidateBBox();
}

// Copies the block, so the caller keeps its own. Unlike setDib and replaceDib, a null or empty
// input leaves the present picture in place.
void CKBitmap::copyDib(const BYTE* image, int byteCount)
{
    if (byteCount <= 0 || image == nullptr)
        return;
    // The copy is made before the old block is freed, so `image` may point into the block this
    // object holds.
    BYTE* copy = copyBytes(image, static_cast<size_t>(byteCount));
    freeImage();
    m_pImage = copy;
    m_iByteCount = byteCount;
}

// Swaps only the pixels and takes ownership of `image`. Origin and size stay, so the kept bounding
// box remains right and is not invalidated.
void CKBitmap::replaceDib(BYTE* image, int byteCount)
{
    if (image != m_pImage)
        freeImage();
    m_pImage = image;
    m_iByteCount = image != nullptr ? byteCount : 0;
}

void CKBitmap::setSize(double widthMm, double heightMm)
{
    m_dWidth = widthMm;
    m_dHeight = heightMm;
    invalidateBBox();
}

void CKBitmap::setOrigin(const CKPoint& origin)
{
    m_ptOrigin = origin;
    invalidateBBox();
}

int CKBitmap::getDibColorCount(const BITMAPINFOHEADER* header)
{
    return header == nullptr ? 0 : platform::DibView::colorTableCount(*header);
}

// Stricter than the getters below, which need no more than a successful parse: here the block must
// also be uncompressed and stored bottom row first.
bool CKBitmap::isImageValid() const
{
    return m_pImage != nullptr && m_iByteCount > 0 && isStorableBlock(m_pImage, static_cast<size_t>(m_iByteCount));
}

// The header is parsed on each call and nothing is kept, so the answer follows a replaced block at
// once. 0 means there is no picture or its block does not parse; the three getters after this work
// the same way.
int CKBitmap::getPixelWidth() const
{
    platform::DibView view;
    return m_pImage != nullptr && view.parse(m_pImage, static_cast<size_t>(m_iByteCount)) ? view.width() : 0;
}

int CKBitmap::getPixelHeight() const
{
    platform::DibView view;
    return m_pImage != nullptr && view.parse(m_pImage, static_cast<size_t>(m_iByteCount)) ? view.height() : 0;
}

int CKBitmap::getBitCount() const
{
    platform::DibView view;
    return m_pImage != nullptr && view.parse(m_pImage, static_cast<size_t>(m_iByteCount)) ? view.bitCount() : 0;
}

int CKBitmap::getColorCount() const
{
    platform::DibView view;
    return m_pImage != nullptr && view.parse(m_pImage, static_cast<size_t>(m_iByteCount)) ? view.colorCount() : 0;
}

// The list is made on first use, so a null m_pInsertList means no insets and has to be tested
// before use. The pointer itself is stored, not a copy of the element.
void CKBitmap::addInsertElement(CKElement* element)
{
    if (element == nullptr)
        return;
    if (m_pInsertList == nullptr)
        m_pInsertList = new CKObList(10);
    m_pInsertList->AddTail(element);
}

// ---------------------------------------------------------------- geometry

CKRect CKBitmap::getBBox()
{
    // Origin (10, 20) with size 30 x 40 gives the box (10, 20) to (40, 60) before the element's
    // own transformer is applied. The result is kept until invalidateBBox is called.
    if (!isBBoxValid(m_rcBox)) {
        CKRect box(m_ptOrigin.x, m_ptOrigin.y, m_ptOrigin.x + m_dWidth, m_ptOrigin.y + m_dHeight);
        if (m_pTransformer != nullptr)
            m_pTransformer->transform(box);
        m_rcBox = box;
    }
    return m_rcBox;
}

void CKBitmap::updateBBox(CKRect& box, CKTransformer* t)
{
    // Works on a copy, so that t, which belongs to this one call, does not end up in the kept box.
    CKRect own = getBBox();
    if (t != nullptr)
        t->transform(own);
    box.unionRect(own);
}

void CKBitmap::transform(CKTransformer* t)
{
    if (t == nullptr)
        return;
    // Only the origin goes through t; the width, the height and the insets are not touched here.
    t->transform(m_ptOrigin);
    invalidateBBox();
}

void CKBitmap::visit(CKElementVisitor* v, CKTransformer* t)
{
    if (v == nullptr)
        return;
    // endElement is called only when beginElement returned more than 0, so a visitor can decline
    // the element. The insets are not offered to it.
    if (v->beginElement(this, t) > 0)
        v->endElement(this);
}

void CKBitmap::report(CKReporter* r)
{
    if (r == nullptr)
        return;
    r->report(platform::format("    CKBitmap: %s (%.2f, %.2f) %.2f x %.2f\n", m_sName, m_ptOrigin.x, m_ptOrigin.y,
                               m_dWidth, m_dHeight)
                  .c_str());
}

bool CKBitmap::InteractRect(const CKRect& r, CKTransformer* t, bool outline)
{
    // The test goes by the bounding box and not by the turned picture, so a rotated bitmap can
    // also be met in the corners of its box beside the picture.
    CKRect box = getBBox();
    if (t != nullptr)
        t->transform(box);
    if (!outline)
        return r.Intersects(box);
    // For the outline, the four sides of r are tried in turn against the box, and one hit is
    // enough.
    const CKPoint lt(r.left, r.top), rt(r.right, r.top), rb(r.right, r.bottom), lb(r.left, r.bottom);
    return box.IntersectLine(lt, rt) || box.IntersectLine(rt, rb) || box.IntersectLine(rb, lb) ||
           box.IntersectLine(lb, lt);
}

// Makes a deep copy that the caller owns: the picture block and the insets are duplicated, so
// either element can be changed or deleted without the other.
CKBitmap* CKBitmap::duplicate()
{
    CKBitmap* copy = new CKBitmap(m_iColorIndex);
    copy->m_dWidth = m_dWidth;
    copy->m_dHeight = m_dHeight;
    copy->m_ptOrigin = m_ptOrigin;
    copy->m_sName = m_sName;
    copy->m_iOutSet = m_iOutSet;
    // With no picture here, copyDib returns at once and the copy keeps its empty state.
    copy->copyDib(m_pImage, m_iByteCount);
    if (m_pTransformer != nullptr)
        copy->setTransformer(*m_pTransformer);
    if (m_pInsertList != nullptr) {
        for (POSITION pos = m_pInsertList->GetHeadPosition(); pos != nullptr;) {
            CKElement* inset = static_cast<CKElement*>(m_pInsertList->GetNext(pos));
            // Null entries, and insets whose duplicate returns null, are left out, so the copy may
            // hold fewer insets.
            if (CKElement* d = inset != nullptr ? inset->duplicate() : nullptr)
                copy->addInsertElement(d);
        }
    }
    return copy;
}

// ---------------------------------------------------------------- archive

void CKBitmap::Serialize(CArchive& ar)
{
    // The base part comes first, and the fields after it follow one order in both branches. A
    // change to one branch needs the same change in the other, or old and new data no longer line
    // up.
    CKElement::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_sName << m_ptOrigin.x << m_ptOrigin.y << m_dWidth << m_dHeight;
        // Without a block a count of 0 is written, which tells the loading side that no bytes
        // follow.
        const int count = m_pImage != nullptr ? m_iByteCount : 0;
        ar << count;
        if (count > 0)
            ar.Write(m_pImage, static_cast<UINT>(count));
        return;
    }
    ar >> m_sName >> m_ptOrigin.x >> m_ptOrigin.y >> m_dWidth >> m_dHeight;
    int count = 0;
    ar >> count;
    // The old picture goes before the new one is checked, so when an exception is thrown below,
    // the element is left with no block and a count of 0 instead of a mixture.
    freeImage();
    m_iByteCount = 0;
    invalidateBBox();
    if (count == 0)
        return;
    // The throw does not return, so a negative count never reaches the conversion to size_t, where
    // it would become a huge number.
    if (count < 0)
        AfxThrowArchiveException(CArchiveException::badIndex);
    std::vector<BYTE> block;
    const bool whole = readBlock(static_cast<size_t>(count), block, [&ar](BYTE* to, size_t n) {
        return static_cast<size_t>(ar.Read(to, static_cast<UINT>(n)));
    });
    if (!whole)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    if (!isStorableBlock(block.data(), block.size()))
        AfxThrowArchiveException(CArchiveException::genericException);
    // The vector frees its own storage on leaving, so the element gets a separate block from
    // new[].
    m_pImage = copyBytes(block.data(), block.size());
    m_iByteCount = count;
}

// ---------------------------------------------------------------- text form

void CKBitmap::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    // The parenthesis opened here stays open through the optional parts and is closed by the last
    // write. A bitmap on layer 2 without picture or insets gives
    // CKBitmap(sx=10.000000,sy=20.000000,w=30.000000,h=40.000000,clr=2).
    f->writeFormat("CKBitmap(sx=%f,sy=%f,w=%f,h=%f", m_ptOrigin.x, m_ptOrigin.y, m_dWidth, m_dHeight);
    // The layer is kept whenever it is not the first one (a document read
    // back would otherwise put every bitmap on layer 0).
    if (m_iColorIndex != 0)
        f->writeFormat(",clr=%d", m_iColorIndex);
    if (m_pTransformer != nullptr) {
        f->write(",trf=");
        m_pTransformer->writeText(f);
    }
    // OutSet only has a meaning together with insets, so both are written or neither.
    if (m_pInsertList != nullptr && !m_pInsertList->IsEmpty()) {
        f->writeFormat(",OutSet=%d", m_iOutSet);
        f->write(",InsertEle=");
        m_pInsertList->writeText(f);
    }
    if (m_pImage != nullptr && m_iByteCount > 0) {
        // The bytes go out raw, with their count ahead of them. The reader takes exactly that many
        // without looking for tokens, so a parenthesis or a zero among them does no harm.
        f->writeFormat(",bytes=%d(", m_iByteCount);
        f->write(reinterpret_cast<const char*>(m_pImage), m_iByteCount);
        f->write(")");
    }
    f->write(")");
}

int CKBitmap::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    // Done before parsing too, because an error may return after some of the geometry has already
    // been changed.
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(kBitmapClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            break;
        // The index is the name's place in this list, and the case numbers below depend on it: sx
        // is 0, bytes is 8 and clr, at 9, falls to the default. A new name needs its own case, or
        // its value would land in the colour index.
        const int index =
            itParseName(kBitmapClass, errorBuffer, kind, tok, "sx,sy,w,h,trf,engraveSetting,OutSet,InsertEle,bytes,clr");
        if (index < 0) {
            // The continue bypasses the token read at the loop's end, so this helper has to leave
            // the following token in kind.
            rc = itSkipUnknownProp(index, kBitmapClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        switch (index) {
        case 0:
            rc = itParseEquValDouble(kBitmapClass, f, tok, errorBuffer, m_ptOrigin.x);
            break;
        case 1:
            rc = itParseEquValDouble(kBitmapClass, f, tok, errorBuffer, m_ptOrigin.y);
            break;
        case 2:
            rc = itParseEquValDouble(kBitmapClass, f, tok, errorBuffer, m_dWidth);
            break;
        case 3:
            rc = itParseEquValDouble(kBitmapClass, f, tok, errorBuffer, m_dHeight);
            break;
        case 4:
        case 5:
            // Either name: the class word decides. Older documents carry an
            // engraving record here, which is read past and dropped.
            rc = DocTextValues::expectWord(kBitmapClass, f, tok, errorBuffer);
            if (rc != PARSE_OK)
                break;
            if (std::strcmp(tok, "CKTransformer") == 0) {
                // A repeated trf replaces the earlier transformer, and deleting a null pointer
                // does nothing.
                delete m_pTransformer;
                m_pTransformer = new CKTransformer();
                rc = m_pTransformer->fromText(f, errorBuffer, factory);
            } else if (std::strcmp(tok, "CKEngraveSetting") == 0) {
                rc = DocTextValues::skipGroup(kBitmapClass, f, tok, errorBuffer);
            } else {
                itReportError(errorBuffer, kBitmapClass, "Wrong value", tok);
                rc = PARSE_SYNTAX_ERROR;
            }
            break;
        case 6:
            rc = itParseEquValInt(kBitmapClass, f, tok, errorBuffer, m_iOutSet);
            break;
        case 7:
            rc = DocTextValues::expectWord(kBitmapClass, f, tok, errorBuffer);
            if (rc != PARSE_OK)
                break;
            if (m_pInsertList == nullptr)
                m_pInsertList = new CKObList(10);
            // The list is emptied first, so a second InsertEle replaces the insets and does not
            // add to them.
            m_pInsertList->DeleteAll();
            rc = m_pInsertList->fromText(f, errorBuffer, factory);
            if (rc == PARSE_OK) {
                // Insets are elements; anything else the factory made from
                // the list's text is refused.
                for (POSITION pos = m_pInsertList->GetHeadPosition(); pos != nullptr;) {
                    CObject* object = m_pInsertList->GetNext(pos);
                    // duplicate and draw cast the entries to CKElement without a check, so an
                    // object of another kind must not pass as an inset.
                    if (object != nullptr && !object->IsKindOf(RUNTIME_CLASS(CKElement))) {
                        itReportError(errorBuffer, kBitmapClass, "Wrong value",
                                      object->GetRuntimeClass()->m_lpszClassName);
                        rc = PARSE_SYNTAX_ERROR;
                        break;
                    }
                }
            }
            break;
        case 8: {
            int count = 0;
            rc = itParseEquValInt(kBitmapClass, f, tok, errorBuffer, count);
            if (rc != PARSE_OK)
                break;
            if (itGetToken(f, tok) != TK_LP) {
                itReportError(errorBuffer, kBitmapClass, "Missing (", tok);
                rc = PARSE_SYNTAX_ERROR;
                break;
            }
            // writeText leaves bytes out when there is no picture, so a count of 0 or less is an
            // error and not an empty picture.
            if (count <= 0) {
                itReportError(errorBuffer, kBitmapClass, "Wrong value", "bytes");
                rc = PARSE_SYNTAX_ERROR;
                break;
            }
            std::vector<BYTE> block;
            // A result of 0 or below from the feeder counts as no bytes, which makes readBlock
            // stop; converted directly, a negative one would look like a huge size.
            readBlock(static_cast<size_t>(count), block, [f](BYTE* to, size_t n) {
                const int got = f->read(reinterpret_cast<char*>(to), static_cast<int>(n));
                return got > 0 ? static_cast<size_t>(got) : size_t{0};
            });
            if (itGetToken(f, tok) != TK_RP) {
                itReportError(errorBuffer, kBitmapClass, "Missing right parenthesis in bytes", tok);
                rc = PARSE_SYNTAX_ERROR;
                break;
            }
            // The check comes before freeImage, so a refused block leaves the earlier picture
            // untouched.
            if (!isStorableBlock(block.data(), block.size())) {
                itReportError(errorBuffer, kBitmapClass, "Wrong value", "bytes");
                rc = PARSE_SYNTAX_ERROR;
                break;
            }
            freeImage();
            m_pImage = copyBytes(block.data(), block.size());
            m_iByteCount = count;
            break;
        }
        default:
            rc = itParseEquValInt(kBitmapClass, f, tok, errorBuffer, m_iColorIndex);
            break;
        }
        // A positive failure code is turned into PARSE_SYNTAX_ERROR, while negative codes are
        // passed on as they are.
        if (rc != PARSE_OK)
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        // Commas are passed over here, so the next round starts on a name or on the closing
        // parenthesis that ends the loop.
        kind = itGetTokenSkipComma(f, tok);
    }
    invalidateBBox();
    return PARSE_OK;
}

// ---------------------------------------------------------------- monochrome section

bool CKBitmap::setFromMonochromeBitmap(CBitmap* bitmap, const CKRect& rectMm)
{
    // Needs a one-bit section whose pixels are in memory: an ordinary device bitmap reports null
    // bmBits and is refused. On false the element is unchanged.
    BITMAP info{};
    if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0 || info.bmBitsPixel != 1 || info.bmBits == nullptr)
        return false;
    const int width = info.bmWidth;
    const int height = info.bmHeight;
    // Pixels per whole millimetre, times 1000; a side under one millimetre
    // has no whole millimetre to divide by and gets no resolution.
    const int wholeW = static_cast<int>(rectMm.width());
    const int wholeH = static_cast<int>(rectMm.height());
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biCompression = BI_RGB;
    // The division is done in integers before the multiplication, so the remainder is lost: 1000
    // pixels over 30.6 mm give 1000 / 30 = 33, stored as 33000.
    header.biXPelsPerMeter = wholeW >= 1 ? width / wholeW * 1000 : 0;
    header.biYPelsPerMeter = wholeH >= 1 ? height / wholeH * 1000 : 0;
    header.biClrUsed = 2;
    // Rows are padded to whole 32-bit words: 32 pixels take 4 bytes and 33 take 8.
    const size_t row = static_cast<size_t>(((width + 31) / 32) * 4);
    // Header, two colour entries of four bytes and the rows: 33 x 10 pixels need 40 + 8 + 8 * 10 =
    // 128 bytes. The sum must fit the int that holds the byte count.
    const size_t total = sizeof(BITMAPINFOHEADER) + 8 + row * static_cast<size_t>(height);
    if (total > 0x7FFFFFFF)
        return false;
    BYTE* block = new BYTE[total];
    std::memcpy(block, &header, sizeof header);
    // Bit 0 is black and bit 1 white in the stored picture; the section's own colour table is not
    // consulted.
    const RGBQUAD colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(block + sizeof header, colours, sizeof colours);
    BYTE* rows = block + sizeof header + sizeof colours;
    const BYTE* bits = static_cast<const BYTE*>(info.bmBits);
    // A negative height in the section's header marks its rows as stored top row first. For 10
    // such rows, target row 0 then takes source row 9.
    const bool topDown = bitmap->GetHeader().biHeight < 0;
    for (int y = 0; y < height; ++y) {
        // Stored bottom row first whatever the section's own order.
        const int from = topDown ? height - 1 - y : y;
        std::memcpy(rows + row * static_cast<size_t>(y), bits + row * static_cast<size_t>(from), row);
    }
    // Ownership of the block passes to the element here, so it is not freed in this method. The
    // name becomes empty.
    setDib(CString(), static_cast<int>(total), block, rectMm.width(), rectMm.height(),
           CKPoint(rectMm.left, rectMm.top));
    return true;
}

// ---------------------------------------------------------------- drawing

namespace {

// The picture turned, sheared or given a quarter turn: every device pixel
// whose centre lies over the picture takes the picture's pixel under that
// centre (through the inverse of the placement), row by row; the pixels
// beside the picture are left as they are. `corner` is where the picture's
// left-top corner lands, `across` and `down` where its top and left edges
// run (the whole width and height).
void drawPlaced(CDC* dc, const platform::DibView& view, const CKPoint& corner, const CKPoint& across,
                const CKPoint& down)
{
    // The determinant is the signed area of the placed picture and the divisor of the inverse map.
    // Written as a negated comparison, the test below also catches a NaN.
    const double det = across.x * down.y - across.y * down.x;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det))
        return; // folded flat: it covers no pixel
    const int w = view.width(), h = view.height();
    // Picture pixel space (column, row) of a device point: corner + a * across
    // + b * down, column = a * w, row = b * h.
    const auto toPicture = [&](double x, double y, double& column, double& row) {
        // Solves for a and b by determinants. For a quarter turn with across (0, 100) and down
        // (-50, 0), det is 5000; the point at (-25, 50) from the corner gives a = 2500 / 5000 and
        // b = 2500 / 5000, the middle of the picture.
        const double dx = x - corner.x, dy = y - corner.y;
        column = (dx * down.y - dy * down.x) / det * w;
        row = (across.x * dy - across.y * dx) / det * h;
    };
    // The device pixels the picture may cover, within the clip and within
    // the sides any surface here can have.
    const CKPoint ends[4] = {corner, CKPoint(corner.x + across.x, corner.y + across.y),
                             CKPoint(corner.x + across.x + down.x, corner.y + across.y + down.y),
                             CKPoint(corner.x + down.x, corner.y + down.y)};
    // After a turn or a mirroring, which corner lies furthest out is not known beforehand, so all
    // four are compared.
    double left = ends[0].x, right = ends[0].x, top = ends[0].y, bottom = ends[0].y;
    for (const CKPoint& e : ends) {
        left = std::min(left, e.x);
        right = std::max(right, e.x);
        top = std::min(top, e.y);
        bottom = std::max(bottom, e.y);
    }
    RECT clipBox{};
    if (dc->GetClipBox(&clipBox) == NULLREGION)
        return;
    constexpr double kReach = 32768.0;
    // The value is limited while still a double, because converting one outside the range of int
    // is undefined.
    const auto bound = [&](double v, LONG lo, LONG hi) {
        return static_cast<int>(std::clamp(v, std::max(-kReach, static_cast<double>(lo)),
                                           std::min(kReach, static_cast<double>(hi))));
    };
    // Rounding outwards keeps the pixels at the edges in the box; the centre test below then
    // decides on each.
    const int x0 = bound(std::floor(left), clipBox.left, clipBox.right);
    const int x1 = bound(std::ceil(right), clipBox.left, clipBox.right);
    const int y0 = bound(std::floor(top), clipBox.top, clipBox.bottom);
    const int y1 = bound(std::ceil(bottom), clipBox.top, clipBox.bottom);
    if (x1 <= x0 || y1 <= y0)
        return;
    // One row of 32-bit pixels as wide as that box; each device row draws
    // its pixels over the picture from it, one to one.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = x1 - x0;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::vector<BYTE> row(static_cast<size_t>(x1 - x0) * 4, 0);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&header);
    for (int py = y0; py < y1; ++py) {
        // These mark the run of covered pixels in this device row; -1 means none has been found
        // yet.
        int first = -1, last = -1;
        for (int px = x0; px < x1; ++px) {
            double column = 0.0, pictureRow = 0.0;
            toPicture(px + 0.5, py + 0.5, column, pictureRow);
            // The limits are half open: column w would already be outside the picture. A NaN fails
            // the comparisons and counts as outside.
            if (!(column >= 0.0 && column < w && pictureRow >= 0.0 && pictureRow < h)) {
                // The picture is convex: once left behind, the row is done.
                if (first >= 0)
                    break;
                continue;
            }
            if (first < 0)
                first = px;
            last = px;
            const COLORREF c = view.pixelColor(view.pictureRow(static_cast<int>(pictureRow)), static_cast<int>(column));
            // A 32-bit row stores blue, green, red and an unused byte, the reverse of the order in
            // the names RGB.
            BYTE* out = &row[static_cast<size_t>(px - x0) * 4];
            out[0] = GetBValue(c);
            out[1] = GetGValue(c);
            out[2] = GetRValue(c);
            out[3] = 0;
        }
        // A row without a covered centre is passed over but does not end the loop, since a thin
        // slanted picture can miss one row and cover the next.
        if (first < 0)
            continue;
        const int n = last - first + 1;
        // Only the run is sent, from its offset in the buffer, which is what leaves the pixels
        // beside the picture alone. After a failure the method returns, so the user gets one
        // message and not one for each row.
        if (dc->StretchDIBits(first, py, n, 1, first - x0, 0, n, 1, row.data(), info, DIB_RGB_COLORS, SRCCOPY) == 0) {
            AfxMessageBox(platform::errorText(GetLastError()).c_str(), MB_OK);
            return;
        }
    }
}

} // namespace

// Draws the picture, then the grey area formed by the insets, then the frame, so later parts lie
// over earlier ones. If the block is absent or does not parse, none of the three is drawn.
void CKBitmap::draw(CDC* dc, IKColorPalette* palette, CKTransformer* t, int flags, const CKRect* clip)
{
    (void)flags;
    if (dc == nullptr || m_pImage == nullptr)
        return;
    platform::DibView view;
    if (!view.parse(m_pImage, static_cast<size_t>(m_iByteCount)))
        return;
    // The placement on the device: the element's own transformer, then t,
    // each with its inner chain, as one affine map read off three points.
    const auto place = [&](double x, double y) {
        CKPoint p(x, y);
        if (m_pTransformer != nullptr)
            m_pTransformer->transform(p);
        if (t != nullptr)
            t->transform(p);
        return p;
    };
    // The images of (0, 0), (1, 0) and (0, 1) determine an affine map. Doubling with a shift of
    // (5, 7) gives o = (5, 7), ex = (7, 7) and ey = (5, 9), hence the coefficients 2, 0, 5, 0, 2,
    // 7.
    const CKPoint o = place(0.0, 0.0), ex = place(1.0, 0.0), ey = place(0.0, 1.0);
    CKTransformer placement(ex.x - o.x, ey.x - o.x, o.x, ex.y - o.y, ey.y - o.y, o.y);
    const CKPoint first = place(m_ptOrigin.x, m_ptOrigin.y);
    const CKPoint acrossEnd = place(m_ptOrigin.x + m_dWidth, m_ptOrigin.y);
    const CKPoint second = place(m_ptOrigin.x + m_dWidth, m_ptOrigin.y + m_dHeight);
    const CKPoint downEnd = place(m_ptOrigin.x, m_ptOrigin.y + m_dHeight);
    const CKPoint across(acrossEnd.x - first.x, acrossEnd.y - first.y);
    const CKPoint down(downEnd.x - first.x, downEnd.y - first.y);
    // Upright (mirrored or not) when the top edge runs along x and the left
    // edge along y; otherwise the picture is turned or sheared.
    const double size = std::fabs(across.x) + std::fabs(across.y) + std::fabs(down.x) + std::fabs(down.y);
    // The tolerance grows with the size on the device, so rounding noise does not send a large
    // upright picture down the slow path.
    const bool upright = std::fabs(across.y) <= 1e-9 * size && std::fabs(down.x) <= 1e-9 * size;
    auto roundPx = [](double v) {
        // Rounds halves upwards and caps the result at a thousand million either way before the
        // conversion, which would be undefined for a value too large for int.
        const double r = std::floor(v + 0.5);
        return r < -1e9 ? -1000000000 : r > 1e9 ? 1000000000 : static_cast<int>(r);
    };

    // Pens, brushes and modes are changed below and put back by RestoreDC at the end, so an early
    // return must not be added in between.
    const int saved = dc->SaveDC();
    dc->SetStretchBltMode(COLORONCOLOR);
    if (upright) {
        // On an upright picture, an origin corner to the right of or below the opposite corner
        // means that axis is mirrored.
        const bool mirrorX = first.x > second.x;
        const bool mirrorY = first.y > second.y;
        // The edges are rounded, not the width: 10.4 to 20.6 becomes 10 to 21, so neighbouring
        // pictures that share an edge also share its pixel position.
        const int x1 = roundPx(std::min(first.x, second.x)), x2 = roundPx(std::max(first.x, second.x));
        const int y1 = roundPx(std::min(first.y, second.y)), y2 = roundPx(std::max(first.y, second.y));
        const int w = view.width(), h = view.height();
        // A picture that rounds to no width or height is skipped without an error message.
        if (x2 > x1 && y2 > y1) {
            const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(m_pImage);
            // The target keeps a positive extent and the mirroring is put on the source: with w =
            // 100 it starts at 100 and runs -100. The block begins with its header and colour
            // table, so it serves as the BITMAPINFO.
            if (dc->StretchDIBits(x1, y1, x2 - x1, y2 - y1, mirrorX ? w : 0, mirrorY ? h : 0, mirrorX ? -w : w,
                                  mirrorY ? -h : h, view.bits(), info, DIB_RGB_COLORS, SRCCOPY) == 0)
                AfxMessageBox(platform::errorText(GetLastError()).c_str(), MB_OK);
        }
    } else {
        drawPlaced(dc, view, first, across, down);
    }
    // The picture's own rectangle as placed: its corners in order round it.
    const CPoint corners[4] = {CPoint(roundPx(first.x), roundPx(first.y)), CPoint(roundPx(acrossEnd.x), roundPx(acrossEnd.y)),
                               CPoint(roundPx(second.x), roundPx(second.y)), CPoint(roundPx(downEnd.x), roundPx(downEnd.y))};
    if (m_pInsertList != nullptr && !m_pInsertList->IsEmpty()) {
        CPen white(PS_SOLID, 0, RGB(255, 255, 255));
        CBrush grey(RGB(144, 144, 144));
        dc->SelectObject(&white);
        dc->SelectObject(&grey);
        // Under ALTERNATE a point is filled when an odd number of outlines surround it, which is
        // what turns the insets into openings when the picture's rectangle is in the path too.
        dc->SetPolyFillMode(ALTERNATE);
        dc->BeginPath();
        // With the rectangle in the path, a point outside the insets is enclosed once and turns
        // grey, while one inside a single inset is enclosed twice and shows the picture. For
        // another m_iOutSet the rectangle is left out, and the insets themselves are filled.
        if (m_iOutSet == 0) {
            dc->MoveTo(corners[0]);
            for (int i = 1; i <= 4; ++i)
                dc->LineTo(corners[i % 4]);
            dc->CloseFigure();
        }
        for (POSITION pos = m_pInsertList->GetHeadPosition(); pos != nullptr;) {
            CKElement* inset = static_cast<CKElement*>(m_pInsertList->GetNext(pos));
            // Insets go through the same map as the picture, the element's own transformer and
            // then t, so they stay in place on it when it is moved or turned.
            if (inset != nullptr)
                drawElementOutline(dc, inset, &placement, clip);
        }
        dc->EndPath();
        dc->FillPath();
    }
    // The frame takes its colour from the layer's palette entry, so without a palette there is
    // none. The step i = 4 wraps to corner 0 and closes the outline.
    if (palette != nullptr) {
        CPen frame(PS_DASHDOT, 1, palette->getColor(m_iColorIndex));
        dc->SelectObject(&frame);
        dc->MoveTo(corners[0]);
        for (int i = 1; i <= 4; ++i)
            dc->LineTo(corners[i % 4]);
    }
    dc->RestoreDC(saved);
}
