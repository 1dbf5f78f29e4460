// The engraver of a bitmap element: per horizontal scan line (document mm)
// the runs to engrave, sampled through the inverse of the bitmap's
// placement. 1-bit bitmaps give binary spans, deeper ones grey runs
// (generateScanLines) or ordered-dither spans (generateScanLinesInto);
// the bitmap's inset paths clip the rows (kept inside them, or cut out of
// them when the bitmap's OutSet flag is set).
#pragma once

#include "orvex/document/scanline_intersector.h"
#include "orvex/jobs/engraver.h"
#include "shapecore/model/transformer.h"

#include <array>
#include <cstdint>
#include <vector>

class CKBitmap;
class CKCompound;

// A grey run (32-byte record of the run pool): start, end, and the level
// read from the bitmap, a whole number.
struct CKGreyRun {
    double start;
    double end;
    double value;
    double reserved;
};
static_assert(sizeof(CKGreyRun) == 32, "a grey run record is 32 bytes");

class CKBmpEngraver : public IKEngraver {
public:
    static constexpr int N = 16;
    static constexpr int PER_BLOCK = 1000;
    using Matrix = std::array<std::array<uint8_t, N>, N>;

    // bitmap and t (may be null) are not owned. dotPitch: the dither dot
    // distance and scan-line pitch; sampleStep: the distance between
    // samples of grey rows (binary rows follow the picture's pixels as
    // placed, whatever the step). negative: binary and dither rows
    // engrave the positions they would otherwise leave (grey values are
    // not changed). mode is kept for the callers and has no effect.
    CKBmpEngraver(CKBitmap* bitmap, CKTransformer* t, double dotPitch, double sampleStep, bool negative = false,
                  int mode = 0);
    ~CKBmpEngraver() override;
    CKBmpEngraver(const CKBmpEngraver&) = delete;
    CKBmpEngraver& operator=(const CKBmpEngraver&) = delete;

    CKRect& getBBox(CKRect& box) override;
    // Binary spans for 1 bit, grey runs (CKGreyRun) for 2, 4, 8, 16, 24
    // and 32 bits, dither spans otherwise; null outside the box or when
    // the row is empty. Every kind keeps to the part of the line over the
    // picture: a binary span ends where the picture's pixels under the line
    // change, as placed (turned, sheared or mirrored), at any angle.
    CPtrList* generateScanLines(double y) override;
    // Gives a record of the last row back to its pool.
    void freeEngraveLine(CKSpan* span) override;
    int getFailedLineCount() const override { return m_iFailedLines; }
    CString getFirstFailure() const override { return m_sFirstFailure; }
    virtual int getBitCount() const;

    // Appends the spans of row y to list from pool: binary for 1 bit,
    // dithered otherwise. The clip works on the whole list.
    void generateScanLinesInto(double y, CPtrList& list, CKSpanPool& pool);

    // True when the last generateScanLines made grey runs.
    bool isGrey() const;
    int getMode() const { return m_iMode; }
    bool isNegative() const { return m_bNegative; }
    // Bands computed so far (a band serves 16 rows a dot pitch apart).
    int getBandCount() const { return m_iBands; }

    // Readers of the bitmap (column, row; row 0 the picture's top). The
    // level is the stored value (the palette index up to 8 bits); the
    // brightness is what the dither compares, 0 black to 255 white,
    // through the palette up to 8 bits.
    int level(int column, int row) const;
    int brightness(int column, int row) const;
    // Samples at a point of pixel space. The pixels a sample blends are
    // held to the picture: a sample by the last column or row blends that
    // pixel with itself, never with anything beyond the picture.
    int brightnessSample(const CKPoint& p) const;
    int greySample(const CKPoint& p) const;
    // Document mm to pixel space.
    CKPoint toPixel(double x, double y) const;
    // The part [from, to] of the scan line y within the box that lies over
    // the picture, the points of pixel space 0 <= x < width, 0 <= y <
    // height (all of it for a picture that is not turned); false when the
    // line misses the picture. Positions elsewhere are never engraved.
    bool pictureSpan(double y, double& from, double& to) const;

    static Matrix buildThresholdMatrix();
    const Matrix& getThresholdMatrix() const { return m_matrix; }

private:
    void binaryRow(double y, CPtrList& list, CKSpanPool& pool);
    void greyRow(double y);
    void ditherRow(double y, CPtrList& list, CKSpanPool& pool);
    void computeBand(double y);
    void emitBandRow(int k, double from, double to, CPtrList& list, CKSpanPool& pool);
    int heldColumn(int column) const;
    int heldRow(int row) const;
    void clipRow(double y, CPtrList& list, CKSpanPool& pool);
    void clipGreyRow(double y);
    bool clipSpansAt(double y, CPtrList& clip);
    void releaseResult();
    void fail(const CString& text);

    double m_dDotPitch;
    double m_dSampleStep;
    CKRect m_box;
    bool m_bBoxValid = false;
    CKBitmap* m_pBitmap;
    CKTransformer* m_pTransformer;
    CKTransformer m_pixelTransformer;
    CKSpanPool m_spanPool;
    CKFixedPool m_runPool;
    CPtrList m_result;
    bool m_bResultGrey = false;
    int m_iOutOfRange = 0;
    bool m_bDarkZero = false;
    int m_iDotsPerRow = 0;
    int m_iBytesPerBandRow = 0;
    Matrix m_matrix{};
    std::vector<uint8_t> m_band;
    bool m_bHasBand = false;
    double m_dBandStart = 0.0;
    int m_iBands = 0;
    CKCompound* m_pClip = nullptr;
    CKScanlineIntersector m_clipper{0.0};
    bool m_bNegative;
    int m_iMode;
    int m_iFailedLines = 0;
    CString m_sFirstFailure;

    // The decoded picture header (a view into the bitmap's block).
    const uint8_t* m_pBits = nullptr;
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iBitCount = 0;
    bool m_bTopDown = false;
    size_t m_nRowBytes = 0;
    bool m_b565 = false;
    // Brightness (mean of blue, green and red) of each palette index.
    std::array<uint8_t, 256> m_paletteBrightness{};
};
