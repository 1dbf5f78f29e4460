// Rasterisers: an engraving area or a bitmap element rendered into a 1-bit
// bitmap at the layer's line resolution, handed out row by row as runs of
// pixels to engrave. CKRasterizer serves flat engraving; CKSlopingRasterizer
// also splits each row's engraved pixels into slope levels by their distance
// from the pixels not engraved, so that the compilers lower the power near
// the edges. Run records come from a CKLineElementPool.
//
// Calling order: construct; setElement or setBitmap; rasterizeElement or
// rasterizeBitmap; setLevelCount (sloping); prepare; per row runsOfRow (or
// getRowLines) then releaseRuns; delete.
#pragma once

#include "orvex/document/block_pools.h"
#include "platform/collections.h"
#include "platform/dib.h"
#include "platform/object.h"
#include "shapecore/model/point.h"

#include <vector>

class CBitmap;
class CDC;
class CKBitmap;
class CKDevice;
class CKElement;
class CKEngraveSetting;
class CKTransformer;
class CMemoryDC;

// One run of a raster row: pixels start .. end - 1 as read from the bitmap
// (the sloping rasteriser's level runs share their end points), its row and
// slope level (0 for flat engraving).
struct CKLineElement {
    int start;
    int end;
    int row;
    int level;
};
static_assert(sizeof(CKLineElement) == 16, "a run record is 16 bytes");

// Run records, perBlock to a block (5000 for the rasterisers).
class CKLineElementPool : public CKBlockPool {
public:
    explicit CKLineElementPool(int perBlock) : CKBlockPool(sizeof(CKLineElement), perBlock) {}
    virtual ~CKLineElementPool() = default;
    CKLineElement* allocate() { return static_cast<CKLineElement*>(allocateRecord()); }
    void release(CKLineElement* run) { releaseRecord(run); }
};

class CKRasterizer : public CObject {
public:
    // Bitmap sides stay below this many pixels.
    static constexpr double MAX_SIDE = 32760.0;
    static constexpr int RUNS_PER_BLOCK = 5000;

    // device (not owned, may be null: resolutions are then not snapped).
    explicit CKRasterizer(CKDevice* device);
    ~CKRasterizer() override;
    CKRasterizer(const CKRasterizer&) = delete;
    CKRasterizer& operator=(const CKRasterizer&) = delete;

    // Runs of row: a new list the caller gives back with releaseRuns; null
    // before a successful prepare or for a row outside the bitmap.
    virtual CPtrList* runsOfRow(int row);
    // Gives the runs back and deletes the list.
    virtual void releaseRuns(CPtrList* runs);
    // Keeps the three values and copies the bitmap's rows; false when the
    // width is 0 or there is no bitmap. The slope width counts rows, and
    // columns too unless setSlopeColumns gave them their own.
    virtual bool prepare(bool invert, int levelCount, int slopeWidth);
    // The power step of a level: the level itself here.
    virtual int getLevelPower(int level);
    // Nothing here.
    virtual void setLevelCount(int n);

    void setElement(CKElement* element, CKEngraveSetting* setting);
    void setBitmap(CKBitmap* bitmap, CKEngraveSetting* setting);
    // An element or a bitmap is set and its layer slopes.
    bool isSlopeEnabled() const;

    // Renders element (an engraving area or a compound) through t at dpi
    // with the over-sampling factor, by the fill rules of engraving areas.
    // An exception thrown while drawing leaves no bitmap and is passed on.
    void rasterizeElement(CKElement* element, CKEngraveSetting* setting, CKTransformer* t, double dpi, int factor);
    // Renders a bitmap element through t: rows at dpi (snapped); across,
    // its own pixel columns, or for a turned picture columns no wider than
    // a row is high.
    void rasterizeBitmap(CKBitmap* bitmap, CKTransformer* t, double dpi);

    // Fits the sides of box (mm) at factor x dpi below MAX_SIDE pixels
    // (+2): the factor, then the dpi (a whole number) is lowered. Sets the
    // resolution (factor x dpi) and the factor.
    void fitResolution(const CKRect& box, double dpi, int factor);
    // The resolution nearest to r whose line step is a whole number of Y
    // pulses of the device (at least one); r unchanged without a device or
    // pulses.
    double snapResolution(double r) const;
    // Y pulses per inch of the device: pulses per revolution x 25.4 / mm
    // per revolution; 0 when unknown. A value set with setYPulsesPerInch
    // (above 0) stands in for the device's.
    double getYPulsesPerInch() const;
    void setYPulsesPerInch(double pulses) { m_dPulsesPerInch = pulses; }

    // A slope length (mm) in pixels of the last rendering, rounded half up:
    // across (columns, at the pixel transformer's x pitch) or down (rows).
    // An element's pixels are square; a bitmap's columns are its own
    // pixels and its rows lines of the layer's resolution, so the two
    // differ and a slope keeps its length in mm both ways.
    int slopePixels(double mm, bool columns) const;
    // The slope width across (columns) for the next prepare; below 0 (the
    // default) the slope width of prepare serves both ways.
    void setSlopeColumns(int columns) { m_iSlopeColumnsAsked = columns; }
    int getSlopeColumns() const { return m_iSlopeColumns; }
    // setLevelCount, setSlopeColumns and prepare for a slope of mm on both
    // axes, as the job compilers set a layer's slope length up.
    bool prepareSlope(bool invert, int levelCount, double mm);

    void releaseRun(CKLineElement* run);
    // The runs of row as spans in mm (the pixel transformer's x of each
    // end, the level as data) from pool; the runs go back. Base: the list
    // runsOfRow made, owned by the caller (release the spans, then delete
    // it). Sloping: a list of its own, valid until the next call (spans
    // still in it then go back to the pool they came from).
    virtual CPtrList* getRowLines(int row, CKSpanPool* pool);

    // From bitmap pixels back to document mm; null before rendering.
    CKTransformer* getTransformer() const { return m_pPixelTransformer; }
    double getResolution() const { return m_dResolution; }
    // Over-sampling factor of the last element rendering (rows per scan
    // line), 1 for bitmaps.
    int getFactor() const { return m_iFactor; }
    int getWidth() const { return m_iWidth; }
    int getHeight() const { return m_iHeight; }
    int getBitsPerPixel() const { return 1; }
    int getLevelCount() const { return m_iLevelCount; }
    int getSlopeWidth() const { return m_iSlopeWidth; }
    bool isInverted() const { return m_bInvert; }
    // The rendered bitmap; null when there is none.
    CBitmap* getBitmap() const { return m_pBitmap; }
    // Bytes of one prepared row; the prepared rows (null before prepare).
    int getRowStride() const { return static_cast<int>(m_bitmapInfo.bmWidthBytes); }
    const BYTE* getBits() const { return m_bits.empty() ? nullptr : m_bits.data(); }

    // Appends the runs of one row of 1-bit pixels (most significant bit
    // first) to out: of set bits, or of clear bits when invert.
    static void appendRowRuns(const BYTE* bytes, int width, bool invert, int row, CKLineElementPool& pool,
                              CPtrList& out);

    // Pixel columns [start, end) of a row (runs of the sloping rasteriser's
    // rows, a window's merged runs).
    struct Interval {
        int start;
        int end;
    };
    // Of a row of a turned picture's rendering: the columns [start, end)
    // whose centres lie over the picture, and the part [from, to] (mm) of
    // the row's line that does.
    struct Chord {
        int start = 0;
        int end = 0;
        double from = 0.0;
        double to = 0.0;
    };

    // The x (mm) of a run's end at column of row: the pixel transformer's,
    // but for a turned picture's rendering a run reaching the first or past
    // the last column over the picture ends on the picture's edge itself.
    // The job compilers turn every run of a bitmap's rendering into mm here.
    double columnToMm(int row, int column) const;

protected:
    CKLineElementPool& runPool();
    // Renders a picture whose placement turns it: each row along its own
    // scan line, each column sampled at its centre, and notes each row's
    // columns and part of the line over the picture.
    void drawTurnedBitmap(CDC* dc, CKBitmap* bitmap, const CKTransformer& placement);
    // Cuts [start, end) of row to the columns over the picture; false when
    // nothing is left.
    bool clipToPicture(int row, int& start, int& end) const;
    // Selects the new bitmap with a white pen and brush, fills it, lets draw
    // paint it, and restores the context; on an exception the bitmap goes.
    template <typename Draw> void render(int width, int height, bool white, Draw draw);

    bool m_bInvert = false;
    int m_iLevelCount = 0;
    int m_iSlopeWidth = 0;
    int m_iSlopeColumns = 0;
    int m_iSlopeColumnsAsked = -1;
    double m_dResolution = 0.0;
    int m_iFactor = 1;
    CKTransformer* m_pPixelTransformer = nullptr;
    int m_iWidth = 0;
    int m_iHeight = 0;
    CBitmap* m_pBitmap = nullptr;
    CMemoryDC* m_pDC = nullptr;
    CKDevice* m_pDevice = nullptr;
    double m_dPulsesPerInch = 0.0;
    BITMAP m_bitmapInfo{};
    std::vector<BYTE> m_bits;
    CKElement* m_pElement = nullptr;
    CKBitmap* m_pBitmapElement = nullptr;
    CKEngraveSetting* m_pSetting = nullptr;
    CKLineElementPool* m_pRunPool = nullptr;
    // Per row of a turned picture's rendering its columns and its line's
    // part over the picture; empty for every other rendering.
    std::vector<Chord> m_inside;
};

class CKSlopingRasterizer : public CKRasterizer {
public:
    static constexpr int MAX_LEVELS = 16;

    explicit CKSlopingRasterizer(CKDevice* device);
    ~CKSlopingRasterizer() override;

    // The internal result list, valid until the next call.
    CPtrList* runsOfRow(int row) override;
    // Gives the runs back and empties the list.
    void releaseRuns(CPtrList* runs) override;
    // The base prepare, then each row's runs of the pixels not engraved;
    // the bits are freed. The level count is clamped to 2 .. 16.
    bool prepare(bool invert, int levelCount, int slopeWidth) override;
    int getLevelPower(int level) override;
    // Entry k of the level table = trunc(15 k / (n - 1)) for k = 1 .. n - 1;
    // n is clamped to 2 .. 16 first.
    void setLevelCount(int n) override;
    CPtrList* getRowLines(int row, CKSpanPool* pool) override;

    const int* getLevelTable() const { return m_levels; }

    // The union of the runs of rows r - w .. r + w (within the bitmap), each
    // widened by w (by wx columns when given, 0 or more) and clamped to
    // 0 .. width (a run ends after its last pixel), sorted, touching runs
    // joined.
    void mergeWindow(int row, int w, std::vector<Interval>& merged, int wx = -1) const;
    // Adds every part of the merged runs that no run of result covers, at
    // its place, with the level.
    static void fillUncovered(const std::vector<Interval>& merged, int level, std::vector<CKLineElement>& result);

private:
    static int clampLevels(int n);
    void clearResult();

    std::vector<std::vector<Interval>> m_rowRuns;
    std::vector<Interval> m_merge;
    std::vector<CKLineElement> m_work;
    CPtrList m_result;
    std::vector<Interval> m_fullRow;
    int m_levels[MAX_LEVELS];
    CPtrList m_rowLines;
    CKSpanPool* m_pRowLinesPool = nullptr;
};
