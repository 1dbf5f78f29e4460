// The dot-grid element: a light-guide-plate pattern of rows of dots or short
// engraved runs over one plate (or a matrix of equal cells with gaps). It
// keeps its design parameters, its own engraving parameters and the rows
// generated from them. Rows hold items (CKGridDotLine): a run from start to
// end along the row, or a dot at a point with a mark time.
#pragma once

#include "orvex/document/element_types.h"
#include "orvex/document/generation_budget.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/element.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

#include <cstdint>
#include <vector>

class CKGenerationBudget;
class CKLGPDisplaySetting;
class CKLGPGridDotSetting;
class CDC;
class CImageDC;
class IKColorPalette;

// One item of a row.
class CKGridDotLine : public CObject {
public:
    // A run from start to end at row y: marked at its centre, mark time 10.
    CKGridDotLine(double start, double end, double y);
    // A dot at p with its mark time; start and end are p's x.
    CKGridDotLine(const CKPoint& p, int time);
    ~CKGridDotLine() override = default;

    CKGridDotLine* clone() const { return new CKGridDotLine(*this); }
    CKPoint getMarkPt() const { return markPt; }

    int isLIne;          // 1 run, 0 dot
    double dotStartx;
    double dotEndx;
    CKPoint markPt;
    int markTime;

private:
    CKGridDotLine(const CKGridDotLine&) = default;
};

// One row: its position across the rows and its items from left to right.
class CKGridDotRow : public CObject {
public:
    explicit CKGridDotRow(double y) : rowY(y) {}
    ~CKGridDotRow() override;
    CKGridDotRow(const CKGridDotRow&) = delete;
    CKGridDotRow& operator=(const CKGridDotRow&) = delete;

    // A deep copy (items cloned, same Y and energy).
    CKGridDotRow* clone() const;
    // The smaller of the energy and the cap.
    double getEnergy(double cap) const { return rowEnergy < cap ? rowEnergy : cap; }
    void deleteLines();

    double rowY;
    std::vector<CKGridDotLine*> m_pLines;  // owned
    double rowEnergy = 100.0;
};

// The rows of a grid (owned).
using CKGridDotRowList = std::vector<CKGridDotRow*>;

class CKGridDot : public CKElement, public IKDotRows, public IKGeneratedRows {
    DECLARE_SERIAL(CKGridDot)
public:
    static constexpr int TYPE_GRID_DOT = element_types::TYPE_GRID_DOT;

    CKGridDot();
    explicit CKGridDot(const CKEngraveSetting& setting);
    ~CKGridDot() override;

    // ---- element slots
    CKElement* duplicate() override;
    void updateBBox(CKRect& box, CKTransformer* t) override;
    void visit(CKElementVisitor* v, CKTransformer* t) override;
    // Without border: whether r meets the (slanted) box under own-then-t;
    // with it: whether one of r's edges crosses that box.
    bool InteractRect(const CKRect& r, CKTransformer* t, bool border) override;
    CKRect getBBox() override;
    void writeText(IKTextFeeder* f) override;
    // Reads the properties, then generates (colour 0), keeping rows that
    // were read with the element.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;
    int getDotRowCount() const override { return m_pGridDotRows ? static_cast<int>(m_pGridDotRows->size()) : 0; }

    // ---- owned sub-elements
    // The inset becomes a child of the grid (parent set).
    void setInsetEle(CKElement* e);
    void setAreaEle(CKElement* e);
    void setFilterArea(CKElement* e);
    void setOutline(CKElement* e);
    CKElement* getInsetEle() const { return m_pInsetEle; }
    CKElement* getAreaEle() const { return m_pAreaEle; }
    CKElement* getFilterArea() const { return m_pFilterArea; }

    CKEngraveSetting& getEngraveSetting() { return engraveSetting; }
    CKGridDotRowList* getRows() const { return m_pGridDotRows; }
    void deleteAllRows();
    int getDotCount() const;

    // The −90° turn about (left + h/2, top + h/2) of the grid box followed
    // by the own transformer for a vertical grid, else the own transformer;
    // false without an own transformer.
    bool getGridTransformer(CKTransformer& out);
    // A rotation by `degrees` about `centre` into out, followed by base
    // (when given).
    static void buildRotation(double degrees, const CKPoint& centre, CKTransformer* base, CKTransformer& out);

    // ---- copies
    // Parameters, own transformer, area and filter area, the table arrays;
    // a new element (this one's engrave setting) when target is null.
    CKGridDot* copyTo(CKGridDot* target);
    // copyTo, then rows, colour, box corners, inset, outline, density table.
    void copyInto(CKGridDot* target);

    // ---- presets (field by field, engrave setting included)
    void loadPreset(const CKLGPGridDotSetting& preset);
    void savePreset(CKLGPGridDotSetting& preset) const;

    void setDensityRatios(const std::vector<double>& values);

    // ---- generation
    // What the grids of one document may hold and walk together (the
    // document's budget, CKGenerationBudget::forDocument): rows and items (a
    // line grid's two children and rows read with a grid count alike), and
    // layout steps (a position along a row or across the rows, or a cell,
    // whether it yields an item or not). A generation that would pass either
    // is refused before anything is built. The smallest pitch a walk takes
    // (mm) refuses a grid likewise.
    static constexpr double MIN_PITCH = 0.001;
    // A budget of one document (nothing spent).
    static CKGenerationBudget documentBudget();
    // The budget of the document a text is read for: the class factory's
    // (one per read); null for a factory that keeps none.
    static CKGenerationBudget* readBudget(IKClassFactory* factory);
    // Rebuilds the rows (or keeps them when keepRows), then clip, density
    // table, step snapping, box and outline. See the layouts below. A grid
    // whose parameters are out of bounds (not finite, negative cells or
    // size, too many cells, a pitch below MIN_PITCH) or whose layout needs
    // more than the budget has left is refused: no rows, false, and
    // getGenerateError() says why. What it builds is taken from the budget
    // (without one, from a budget of its own: a grid alone).
    bool generateDots(int colour, int reserved = 0, int keepRows = 0, int skipPost = 0,
                      CKGenerationBudget* budget = nullptr);
    // Whether generation would refuse the grid, without building anything
    // (the layout is walked and its rows and items counted, and taken from
    // the budget when given); why holds the message, which is also kept as
    // the last refusal.
    bool checkGeneration(CString& why, CKGenerationBudget* budget = nullptr);
    // The rows and items the grid holds.
    size_t getPieceCount() const;

    // ---- rows out of the drawing (the undo history)
    // Generated rows are what the parameters give with what the generation
    // read besides them (the display options' smallest ratio and step
    // rule, the machine's steps, the merge tolerance and the own
    // transformer), which the grid keeps with its rows: letting go of them
    // keeps that, and building them again uses it, so the same rows come
    // back whatever changed in the settings or the placement meanwhile. The
    // outline stays as it was. Rows read with the grid, and rows whose
    // parameters were replaced since (copyTo), are not generated: they are
    // kept.
    size_t heldPieces() const override { return getPieceCount(); }
    size_t keptPieces() const override;
    void releaseRows() override;
    bool rowsReleased() const override { return m_bRowsReleased; }
    bool restoreRows() override;
    CString describeRows() const override { return describe(); }
    // Whether the rows held are what the last generation gave, untouched
    // since (see above; rows edited by hand since are kept).
    bool rowsGenerated() const;
    // A duplicate holding none of the rows it can build again (released:
    // restoreRows builds them), made without copying them; rows that cannot
    // be built again are copied.
    CKGridDot* releasedCopy();
    // What reading the grid back from a document takes of the document's
    // budget: the rows and items stored with it (a grid with a filter area
    // keeps its rows in its text) and no steps, else what its generation
    // took (kept from the last generation or read, and with every copy).
    size_t getReadPieces() const;
    size_t getReadSteps() const;
    // The refusal of the last generation or check (empty when none),
    // and its reason alone (without the grid's name).
    const CString& getGenerateError() const { return m_sGenerateError; }
    const CString& getGenerateReason() const { return m_sGenerateReason; }
    // "Dot grid W x H mm, C x R cells": how messages name the grid.
    CString describe() const;
    // The items the last generation's merge of cells into rows had to index
    // or move (its cost beyond one look per new row), for tests.
    size_t getMergeWork() const { return m_nMergeWork; }
    void updateOutline();
    // Rebuilds first when asked; the outline carries the own transformer.
    // Owned by the grid.
    CKElement* getOutline(bool rebuild);
    void updateExtent();
    double getDensityRatio(double x, double y) const;
    static double interpolateLinear(double a, double b, double cell, double start, double v);

    // ---- drawing (grid_dot_draw.cpp)
    // Draws the grid under `view` (grid parent space to device pixels):
    // with the DrawBitmap option the cached preview picture (rendered again
    // when stale or when forced) ORed onto a picture DC, else every item in
    // the colour of layer `colourIndex` (-1: the grid's own; a hidden layer
    // draws with layer 0's colour and stores nothing); then the inset
    // shaded grey. `clip` (device pixels) may be null: no limit.
    void draw(CDC* dc, IKColorPalette* palette, CKTransformer* view, const CKRect* clip, bool force,
              int colourIndex = -1);
    // Renders the preview picture at the zoom of `view` (only with rows).
    void updatePreviewBitmap(CKTransformer* view, const CKRect* clip);
    // One item between device points p1 and p2 (length in mm, mark time)
    // by the dot style and LGP mode, in `colour` (mark-time colours in LGP
    // mode 2 with the colour table). `t` is the transformer the points went
    // through (a dot's size is taken along it).
    void drawItem(CDC* dc, CKPoint p1, CKPoint p2, double length, int markTime, CKTransformer* t,
                  COLORREF colour = 0xFFFFFF);
    // Adds the grid frame (far corner 3 px further out) to the DC's path.
    void drawFrame(CDC* dc, CKTransformer* t);
    // Adds an element's outline (paths, compounds) to the DC's path.
    static void drawElementOutline(CDC* dc, CKElement* e, CKTransformer* t, const CKRect* clip);
    // The preview cache: its picture (black where nothing is drawn), the
    // part of the zoomed box it covers and the view transformer it was
    // rendered at; null / empty before the first rendering.
    CImageDC* getPreviewDC() const { return m_pPreviewDC; }
    const CKRect& getPreviewRect() const { return m_rcPreview; }
    const CKTransformer* getPreviewTransformer() const { return m_pPreviewTransformer; }
    void deletePreview();
    // Hands the preview cache over to another grid (its own is dropped).
    void movePreviewTo(CKGridDot* target);
    // The mark-time colour of the table (index time / 200 within 0 .. 15).
    static COLORREF markTimeColour(int markTime);

    // The display options the grid reads (the settings store's, or a
    // process-wide default without a store); tests may point it elsewhere.
    void setDisplaySetting(const CKLGPDisplaySetting* s) { m_pDisplaySetting = s; }

    // ---- design parameters (the text form's order)
    CKEngraveSetting engraveSetting;
    double m_dShiftX = 0, m_dShiftY = 0, m_dRotate = 0;
    double m_dGridWidth = 300.0, m_dGridHeight = 300.0, m_dGridSize = 1.0;
    double m_dGridGrads = 0, m_dGridGradsInLine = 0, m_dColCrossDistance = 0;
    double m_dRowDistance = 2.0, m_dColDistance = 2.0, m_dRowGrads = 0;
    double m_dGridDistanceRowGrads = 0, m_dColGrads = 0, m_dGapX = 10.0, m_dGapY = 10.0;
    int m_iRowNum = 1, m_iColNum = 1, m_iDotDirection = 0;
    int m_bEnergyGrads = 0, m_bEnergyReverse = 0, m_bOutSet = 0, m_bGridVert = 0, m_bIlluminateVer = 1;
    int m_bCrossMark = 0, m_bCrossPosition = 0, m_bCrossCol = 0;
    int m_bTransformCurveDist = 0, m_bTransformCurveSize = 0, m_bColCutLine = 0, m_bRowCutLine = 0;
    int m_bDotDistanceStyle = 1;
    int m_iLGPMode = 0, m_bEvenGrads = 0, m_iMarkTime = 100;
    double m_dMkTimeGrads = 0, m_dMkTimeGradsInLine = 0;
    int m_iMkTimeLimited = 100;
    int m_bLimitMkTime = 0, m_bDisplayMkTime = 0, m_bRandMark = 0, m_iRandMarkMode = 0, m_bEnableSline = 0;
    double m_dSlineAmplitude = 2.0;
    int m_iSlope = 0;
    double m_dLMargin = 0, m_dTMargin = 0, m_dRMargin = 0, m_dBMargin = 0;
    int m_bEnableDivideMode = 0, m_iDivideInterval = 100;
    std::vector<double>* XDistArray = nullptr;
    std::vector<double>* XSizeArray = nullptr;
    std::vector<double>* YDistArray = nullptr;
    std::vector<double>* YSizeArray = nullptr;
    int densityTableX = 3, densityTableY = 3;
    std::vector<double>* densityRatioArray = nullptr;
    std::vector<int>* m_pDivideIntervals = nullptr;
    std::vector<double>* m_pDensityBase = nullptr;

    CKPoint m_ptOrigin;
    CKPoint m_ptExtent;

private:
    friend struct CKGridDotLayout;
    // What a generation reads besides the grid's parameters.
    struct Inputs {
        double minRatio = 1.0;
        int byStep = 0;
        double stepX = 0.0;  // µm
        double stepY = 0.0;
        double mergeTolerance = 0.0;
        bool transformed = false;
        CKTransformer transformer;
    };
    Inputs currentInputs() const;
    // The rows and items of the rows held, or of those let go of.
    size_t rowPieces() const;
    // A digest of every row and item value, to tell rows edited since the
    // generation and rows that did not come back whole.
    uint64_t rowsDigest() const;
    bool holdsStoredRows() const;
    void copyParameters(const CKGridDot& from);
    void copyIntoCommon(CKGridDot* target);
    void slantedCorners(CKPoint corners[4]) const;
    CKRect transformedBox(CKTransformer* t);
    void writeRowText(IKTextFeeder* f, const CKGridDotRow& row);
    int readRowText(IKTextFeeder* f, char* err, CKGenerationBudget& budget, const CKGenerationBudget& before);

    // generation steps (grid_dot_generate.cpp)
    bool generateGradient(CKGenerationBudget& budget);
    bool generateFromArrays(CKGenerationBudget& budget);
    // The clip of the rows to the fill area; in LGP mode 1 each span of a
    // row becomes a run, and runs beyond the row's own take from the budget
    // (before: the budget as the grid found it, for the refusal).
    bool clipRowsToArea(CKGenerationBudget& budget, const CKGenerationBudget& before);
    bool applyDensityTable();
    void snapRowsToStep();
    // Parameters a layout can work with (finite, within range, cells and
    // sizes not negative, not too many cells); false with the reason.
    bool checkLimits(CString& why) const;
    bool refuse(const CString& reason);
    const CKLGPDisplaySetting& display() const;

    CKElement* m_pInsetEle = nullptr;
    CKElement* m_pAreaEle = nullptr;
    CKElement* m_pFilterArea = nullptr;
    CKElement* m_pOutline = nullptr;
    CKGridDotRowList* m_pGridDotRows = nullptr;
    const CKLGPDisplaySetting* m_pDisplaySetting = nullptr;
    // The preview cache (owned): a black 24-bit-colour picture DC holding
    // the rendered pattern, the view transformer and the covered part.
    CImageDC* m_pPreviewDC = nullptr;
    CKTransformer* m_pPreviewTransformer = nullptr;
    CKRect m_rcPreview;
    // Pens and brushes of one drawing call (grid_dot_draw.cpp).
    struct ItemTools;
    ItemTools* m_pItemTools = nullptr;
    bool m_bSlineToggle = false;
    CString m_sGenerateError;
    CString m_sGenerateReason;
    size_t m_nMergeWork = 0;
    // What the last generation (or the read of the rows) took of its budget.
    size_t m_nTakenPieces = 0;
    size_t m_nTakenSteps = 0;
    // The inputs of the generation that made the rows (those a walk of
    // checkGeneration reads while it runs), and the inputs a rebuild of
    // released rows generates with (null otherwise).
    Inputs m_Inputs;
    const Inputs* m_pReplay = nullptr;
    bool m_bRowsGenerated = false;
    bool m_bRowsReleased = false;
    size_t m_nReleasedPieces = 0;
    uint64_t m_nRowsDigest = 0;  // of the rows the last generation gave
};
