// CKBitmap: the element that places a raster image on the work area. It
// holds a packed device-independent bitmap (header, colour table, pixel rows
// bottom row first, rows padded to 4 bytes; no file header) shown as a
// rectangle of a given size in millimetres whose left-top corner is the
// origin, belongs to a layer of the bitmap palette by its colour index, and
// may carry inset elements whose outlines are filled over the image.
//
// The image operations (mirror, rotate, invert, vectorise) live in
// bitmap_ops.cpp.
#pragma once

#include <cstddef>

#include "orvex/document/element_types.h"
#include "platform/cstring.h"
#include "platform/dib.h"
#include "platform/types.h"
#include "shapecore/model/element.h"
#include "shapecore/model/point.h"

class CDC;
class CKCompound;
class CKObList;
class IKColorPalette;

class CKBitmap : public CKElement {
    DECLARE_SERIAL(CKBitmap)
public:
    // The element type flag of bitmaps.
    static constexpr int TYPE_BITMAP = element_types::TYPE_BITMAP;
    // Grey of the inset fill and the pen style of the layer frame.
    static constexpr COLORREF INSET_FILL = 0x909090;
    // The largest image a document may carry (the block of a bitmap read
    // from text or an archive).
    static constexpr size_t MAX_IMAGE_BYTES = size_t{1} << 31;

    // Colour index 0, no image, out-set 0, no inset list.
    CKBitmap();
    explicit CKBitmap(int colorIndex);
    // Takes ownership of the block (allocated with new BYTE[]).
    CKBitmap(int colorIndex, const CString& name, int byteCount, BYTE* image, double widthMm, double heightMm,
             const CKPoint& origin);
    // Frees the image and deletes the inset list with its elements.
    ~CKBitmap() override;

    // Archive form: the element part, the name, origin x, y, width, height
    // (doubles), the byte count (32-bit, 0 without an image) and the bytes.
    void Serialize(CArchive& ar) override;

    // A copy with the same colour index, size, origin, transformer, name,
    // out-set flag, a copy of the image and a copy of every inset.
    CKBitmap* duplicate() override;
    void updateBBox(CKRect& box, CKTransformer* t) override;
    // Moves the origin only; the size stays.
    void transform(CKTransformer* t) override;
    // The visitor's beginElement decides; the bitmap is then handed over
    // as an element with no geometry calls, and endElement follows.
    void visit(CKElementVisitor* v, CKTransformer* t) override;
    void report(CKReporter* r) override;
    bool InteractRect(const CKRect& r, CKTransformer* t, bool outline) override;
    CKRect getBBox() override;

    // "CKBitmap(sx=%f,sy=%f,w=%f,h=%f", ",clr=%d" when the colour index is
    // not 0, ",trf=", ",OutSet=%d,InsertEle=" with a non-empty inset list,
    // ",bytes=%d(" and the raw block, ")" and ")".
    void writeText(IKTextFeeder* f) override;
    // Properties sx, sy, w, h, trf, engraveSetting (read and dropped),
    // OutSet, InsertEle, bytes, clr. A block that is not a DIB whose header,
    // table and rows fit its count is "Wrong value" (-10).
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // Takes the block as the image (freeing any earlier one) and stores the
    // other values.
    void setDib(const CString& name, int byteCount, BYTE* image, double widthMm, double heightMm,
                const CKPoint& origin);
    // A copy of the block when the count is positive.
    void copyDib(const BYTE* image, int byteCount);
    // Frees the old block and takes the new one with its count.
    void replaceDib(BYTE* image, int byteCount);

    const BYTE* getImage() const { return m_pImage; }
    BYTE* getImage() { return m_pImage; }
    int getByteCount() const { return m_iByteCount; }
    // Pixel size and depth from the header (12- or 40-byte); 0 without an image.
    int getPixelWidth() const;
    int getPixelHeight() const;
    int getBitCount() const;
    // getDibColorCount of the image's header; 0 without an image.
    int getColorCount() const;
    // Whether the image is a DIB that its count holds whole.
    bool isImageValid() const;

    const CString& getName() const { return m_sName; }
    void setName(const CString& name) { m_sName = name; }
    CKPoint getOrigin() const { return m_ptOrigin; }
    double getWidth() const { return m_dWidth; }
    double getHeight() const { return m_dHeight; }
    void setSize(double widthMm, double heightMm);
    void setOrigin(const CKPoint& origin);
    int getOutSet() const { return m_iOutSet; }
    void setOutSet(int outSet) { m_iOutSet = outSet; }
    CKObList* getInsertList() const { return m_pInsertList; }
    // Appends the element (owned from now on), creating the list.
    void addInsertElement(CKElement* element);

    // The used-colour count when not 0, else 2, 4, 16 or 256 for 1, 2, 4 or
    // 8 bits per pixel, else 0.
    static int getDibColorCount(const BITMAPINFOHEADER* header);

    // Takes a 1-bit DIB section as the image: 48 bytes of header and
    // two-colour table (0 black, 1 white) and the section's rows, placed on
    // the rectangle (mm). The resolution is pixels per whole millimetre x
    // 1000; a side under 1 mm gets resolution 0. False (nothing changed)
    // for a bitmap that is not a 1-bit section.
    bool setFromMonochromeBitmap(CBitmap* bitmap, const CKRect& rectMm);

    // Draws the image as placed (own transformer, then t, each with its
    // inner chain): each device pixel whose centre lies over the picture
    // takes the picture's pixel under it, so a turned, sheared or mirrored
    // placement draws the picture turned, sheared or mirrored, and nothing
    // beside it. The insets' outlines are filled grey by the alternate rule
    // over it (the picture's own rectangle in the path unless out-set); with
    // a palette, that rectangle is framed by a dash-dot pen in the layer's
    // colour. flags is not used.
    void draw(CDC* dc, IKColorPalette* palette, CKTransformer* t, int flags, const CKRect* clip);
    // The program's element operation that answers its third argument.
    int passThrough(int, int, int value) { return value; }

    // Image operations (bitmap_ops.cpp). Each answers 1 when done, 0
    // without an image or when the depth check refuses.
    int mirrorHorizontal();
    int mirrorVertical();
    // Turns the picture by the angle in degrees, anti-clockwise as shown for
    // a positive angle; uncovered pixels get the background (0x00BBGGRR).
    int rotate(double angle, COLORREF background);
    int invert();
    // Outline paths of the pixels of `value` in the 1-bit source (a copy of
    // this element): a new compound, or null.
    CKCompound* vectorize(CKBitmap* source, int value, bool oversample);
    // True when the image's depth is at most maxBits; otherwise message
    // 63669 with the limit and false.
    static bool checkBitDepth(const BYTE* image, int maxBits);

protected:
    void freeImage();

    CKObList* m_pInsertList = nullptr;
    int m_iOutSet = 0;
    CString m_sName;
    CKPoint m_ptOrigin;
    double m_dWidth = 0.0;
    double m_dHeight = 0.0;
    int m_iByteCount = 0;
    BYTE* m_pImage = nullptr;
};
