// CKRDLCrunnerbase: the job compiler of the RD controllers. It writes a job
// through the RD library's job-writing calls (rdcam/rdcam.h): into a job
// file that is then downloaded into the controller (and started when the
// device says so), into an offline job file, or straight into the
// controller. This layer holds the runner's state, the run itself
// (connection, build, download, start, the offline offer), the job header
// and layer table, the blocks written before and after the elements
// (centre, extension operations, blower, fan) and the command flags.
//
// Every library call of the job body is checked: a failing call ends the
// job with its name, the partial file is deleted and nothing is downloaded
// or started. The element writers (vector output, scan engraving, grids)
// plug into the element-pass slots; an element that has no writer is
// refused by prepare, before anything is written, with a message naming it.
#pragma once

#include "orvex/jobs/cut_path.h"
#include "orvex/jobs/job_runner.h"
#include "orvex/settings/cut_setting.h"
#include "platform/cstring.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

#include <functional>
#include <map>
#include <vector>

class CKBitmap;
class CKCompound;
class CKRasterizer;
class CKSpanPool;
class IKEngraver;
class CKBmpEngraver;
class CKVertEngraver;
class CPtrList;
struct CKSpan;
struct CKLineElement;
class CKCutSetting;
class CKDoc;
class CKCurveTo;
class CKElement;
class CKEngraveSetting;
class CKLineTo;
class CKPath;
class CKRdlcJobExporter;
class CKGridDot;
class CKGridDotOutput;
class CKLGPGrid;

// What a light-guide-plate grid element gives the RD job: the engraving
// setting it is engraved with (a dot grid's own; a line grid's horizontal
// child's, else its vertical child's), null when it has none.
class IKRdGridElement {
public:
    virtual CKEngraveSetting* getRdEngraveSetting() = 0;

protected:
    ~IKRdGridElement() = default;
};

// One entry of the double-head queue: the element alone (kind 3), or the
// element and an identical one `distance` mm to its right cut together by
// both heads (kind 4).
struct CKRdHeadRecord {
    CKElement* element = nullptr;
    int kind = 3;
    double distance = 0.0;
};

// One buffered point of a scan line: a travel (laser 0) or a laser line
// (1) to the point, with its power (-1: the layer's powers).
class CKRDEngraveLine : public CObject {
public:
    CKRDEngraveLine(const CKPoint& p, int laser, int power) : m_pt(p), m_iLaser(laser), m_iPower(power) {}
    CKPoint m_pt;
    int m_iLaser;
    int m_iPower;
};

// The largest powers and speeds of the job's output layers.
struct CKRdJobMaxima {
    float cutEnergy = 0.0f;      // percent
    float engraveEnergy = 0.0f;  // percent
    double cutSpeed = 0.0;       // mm/s
    double engraveSpeed = 0.0;   // mm/s
    double backSpeed = 0.0;      // one-direction return, mm/s
};

class CKRDLCrunnerbase : public CKJobRunner, public CKElementVisitor {
public:
    // How the last run ended.
    enum class Outcome { None, ConnectFailed, Refused, Cancelled, Failed, Written, Downloaded, Started };
    // Command-flag bits.
    static constexpr uint32_t FLAG_START = 1u << 0;
    static constexpr uint32_t FLAG_BLOWER_OFF = 1u << 2;
    static constexpr uint32_t FLAG_FAN = 1u << 4;
    static constexpr uint32_t FLAG_X_UNUSED = 1u << 16;
    static constexpr uint32_t FLAG_Y_UNUSED = 1u << 17;
    static constexpr uint32_t FLAG_Z_UNUSED = 1u << 18;
    static constexpr uint32_t FLAG_U_UNUSED = 1u << 19;
    static constexpr uint32_t FLAG_RIGHT_LASER = 1u << 22;
    static constexpr uint32_t FLAG_LEFT_LASER = 1u << 23;

    // The runner of a document for the command that created it; the sink
    // (owned) may be null: run chooses its own.
    CKRDLCrunnerbase(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                     CKProgress* progress);
    ~CKRDLCrunnerbase() override;

    // ---- The run ----
    // One whole job: the exporter by the mode (preview or offline path: a
    // file and no connection; no path: a temporary file and a download, or
    // in direct mode straight into the controller), the connection, prepare,
    // build, the download with its name question, start and result log, the
    // statistics. Every outcome is reported to the operator here; the
    // connection this run opened is closed on every path.
    void run(double progressFrom, double progressTo, const wchar_t* path) override;
    // Opens the sink, writes the body, closes the sink. On a failure or a
    // cancel: the communication log line, the failure message (not for a
    // cancel), the job left unfinished (a partial file deleted); false.
    bool buildJob(double progressFrom, double progressTo, CKObList* elements, int flag);
    // The body of the job; a failure or cancel is passed on to buildJob.
    virtual void process(CKObList* elements, int flag);
    void compileElements(CKObList* elements, void* extra) override { process(elements, extra != nullptr ? 1 : 0); }
    // Job maxima and speed questions, the refusal of elements without a
    // writer, then the measuring pass. False stops the run.
    bool prepare(CKObList* elements) override;
    virtual void measureJob(CKObList* elements, CKTransformer* t);
    virtual void resetJobState();
    // Offers to keep the job file as an offline file after a failed download.
    void saveOfflineCopy(CKRdlcJobExporter* exporter);

    // ---- Preparation ----
    bool collectJobMaxima(CKObList* elements);
    // The elements the runner cannot write (no writer for their kind),
    // named by kind and count; empty when every element can be written.
    CString unwritableElements(CKObList* elements);
    // Whether an element (not a compound) has a writer. The base writes no
    // element; the element writers override it for their kinds.
    virtual bool hasElementWriter(CKElement* e);

    // ---- Header, layer table and blocks ----
    void writeJobHeader(CKObList* elements);
    void setupOutputTransformer(CKTransformer& t);
    void writeLayerTable(CKDoc* doc);
    int writeGridLayers(CKDoc* doc, int& counter);
    void bindExtendOpLists();
    int writeExtendOpLayers(CKObList* ops, int& counter);
    void writeStartBlocks(CKObList* elements, const CKRect& box);
    void writeCentreBlock(CKObList* elements, CKTransformer* t);
    void writeExtendOpBlocks(CKObList* ops, int& layerCounter);
    void writeEndBlocks();
    void setBlowerOff(bool off);
    static bool isBlowerOff(uint32_t word) { return (word & FLAG_BLOWER_OFF) != 0; }
    bool switchBlower(bool off, uint32_t* word);
    virtual void initCommandFlags(uint32_t* word);
    int getCommandFlags(bool laserOn) override;
    uint32_t getCommandWord() const { return m_uCommandFlags; }
    Outcome getOutcome() const { return m_outcome; }
    // Written, downloaded or started; for a preview, drawn without a
    // refusal, failure or cancel.
    bool isJobDone() const override;

    // ---- Geometry ----
    CKRect getListBBox(CKObList* elements, CKTransformer* t);
    // The box of the output: the list's box, from the first element only
    // when asked.
    CKRect getOutputBBox(CKObList* elements, bool fromFirst);
    // A travel move and a laser line to a point in document coordinates,
    // written after the output transformer; the current position follows.
    // The speeds (mm/s) feed the statistics only.
    void moveToPoint(const CKPoint& p, double speed);
    void lineToPoint(const CKPoint& p, double s1, double s2, double s3);
    int getLineCount() const { return m_iLineCount; }

    // ---- Element-pass slots (the element writers fill them) ----
    virtual void visitSingleHead(CKObList* elements, int flag, int direction);
    virtual void visitDoubleHead(CKObList* elements, int flag, int direction);
    // The double-head queue of a list: identical shapes of one row paired
    // for both heads, in the order of the list (order flag: groups ordered
    // by bottom instead of top).
    void planDoubleHead(CKObList* elements, std::vector<CKRdHeadRecord>& queue, int order);
    // Writes the queue's elements, each with its head: both heads for a
    // pair, else the head nearer to the element. Empties the queue.
    void visitDoubleHeadQueue(std::vector<CKRdHeadRecord>& queue);
    // The partner of e for the second head from the first band that has
    // one (see takeNextInBand); with BothHeadHalf the pair must straddle x.
    CKElement* findNextAcrossBands(std::vector<std::vector<std::vector<CKElement*>>>& bands, CKElement* e, double x,
                                   bool backward);
    // Cuts an element (a rectangle) with the cut setting on the cut-box
    // layer: the layer's parameter entry is rewritten and the element is
    // written by the vector output; its colour index is restored after.
    void cutOnBoxLayer(CKElement* e, CKTransformer* t, CKCutSetting* setting, int layer);
    void cutRectOnBoxLayer(const CKRect& r, CKTransformer* t, CKCutSetting* setting, int layer);
    CKCutSetting& getBoxCutSetting() { return m_BoxCutSetting; }
    // Cuts a list taller than the work area into areas of its height, each
    // laid on the work area's bottom, and the feed after each; the areas
    // own duplicates of the elements. Throws when an element cannot fit.
    void splitIntoAreas(CKObList* elements, std::vector<CKObList*>& areas, std::vector<double>& feeds);
    // Moves the children of c (its transformer baked in) that do not lie
    // inside the box into out; nested compounds are split the same way.
    static void splitCompoundByArea(CKCompound* c, const CKRect& area, CKCompound* out);
    // Walks a path (or each path of a compound) with the runner's visitor;
    // a path of a second-head-only layer is moved left by the layer's head
    // distance (and up by its Y distance when it uses the pen).
    void visitCutWithHeadOffset(CKElement* e, CKTransformer* t);
    // Cuts the list into areas of the work area's height with one feed
    // distance each; false (the base) writes the list as one.
    virtual bool cutIntoAreas(CKObList* elements, std::vector<CKObList*>& areas, std::vector<double>& feeds);
    // Where the double-head pass sends an element after choosing its head
    // (tests record it); unset, the element is walked with the visitor.
    void setHeadVisitHook(std::function<void(CKElement*, int subHead, double headDistance)> hook)
    {
        m_headVisitHook = std::move(hook);
    }
    void beginLayer(CKEngraveSetting* layer, CKDevice* device) override;

    // ---- Vector output of cut paths ----
    // The cut layer's speed and power level; no library call.
    virtual void beginCutLayer(CKCutSetting* setting, CKDevice* device);
    // Turns the pending segments into power points; the new current point.
    CKPoint flushPending(const CKPoint& point);
    CKPoint buildPowerPoints(const CKPoint& point, CKObList& pending);
    // A line from `start` into dash and gap power points; the dash state
    // runs over the whole path. Takes the line.
    void splitIntoDashes(const CKPoint& start, CKLineTo* line);
    // Removes the last `length` mm of the pending run into `removed`.
    void trimPathEnd(const CKPoint& point, CKObList& pending, CKObList& removed, double length);
    CKVector endDirection(const CKObList& pending) const;
    // The outline a round pen of `width` draws around the path, cut contour
    // by contour.
    void outputPenWidthLines(CKPath* path, CKTransformer* t, double width);
    // Writes the block of the collected power points and empties the list.
    void cutPath(CKElement* e);
    void writeCutPathBlock(CKObList& points, CKElement* e);
    virtual void computePowerPoints(CKObList& points, int unused);
    void fillPowerPointGeometry(CKObList& points);
    // Halves the curve from `start` until each piece is flat within the
    // squared tolerance (at most 24 levels deep; deeper pieces are taken as
    // they are); the pieces go to `out` as lines (a dash layer's through
    // the dash split) or as curves.
    void splitCurveToTolerance(CKObList& out, const CKPoint& start, const CKCurveTo& curve, double tolerance,
                               bool asLines);
    double capToCutMaximum(double value) const { return m_bCutSpeedLowered ? std::min(value, m_maxima.cutSpeed) : value; }
    double getLayerSpeed() const { return m_dLayerSpeed; }
    float getLayerPowerLevel() const { return m_fLayerPowerLevel; }
    const CKObList& getPowerPoints() const { return m_PowerPoints; }
    // The corner limit (cos^2 of the corner angle) the vector output uses.
    void setCornerLimit(double limit) { m_dCornerLimit = limit; }

    // Visitor: paths of the output cut layers (see hasElementWriter).
    void moveTo(const CKPoint& p) override;
    void lineTo(const CKPoint& p) override;
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end) override;
    void arcTo(const CKPoint& a, const CKPoint& b, const CKPoint& c, double value, bool flag) override;
    int beginElement(CKElement* e, CKTransformer* t) override;
    void endElement(CKElement* e) override;

    // The preview of a move: pens by laser and power, each working head's
    // track, lit moves animated at the preview speed when the settings ask;
    // cancel checks between steps.
    void drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex) override;

    // ---- Scan engraving ----
    // The engrave-line buffer: points of one scan line, written by the
    // flush (through the output transformer; sloped powers before a laser
    // line that carries one).
    virtual void appendEngravePoint(const CKPoint& p, int laser, double speed, int unused, int powerIndex,
                                    double shift);
    void appendEngravePointY(const CKPoint& p, int laser, double speed, int powerIndex, double shift);
    void flushEngraveLine();
    // A travel that only the preview and the statistics see.
    void traceMove(const CKPoint& p, double s1, double s2);
    // The idle speed of the RD motion parameters (mm/s): the travel of the
    // head to the start of a scan block.
    double idleSpeed() const;
    // A power (percent) held to the device's energy limit "Maxenergyratio",
    // which protects the tube: every power a job sends stays within it.
    double limitToDevice(double percent) const;
    // The overscan of a layer along X and Y: v^2 / 2a, at least the
    // bidirectional correction + 1, clamped to 1 .. 1000 mm.
    double getOverscanX(CKEngraveSetting* s) const;
    double getOverscanY(CKEngraveSetting* s) const;
    virtual void engraveArea(CKElement* area, CKTransformer* t, double from, double to);
    virtual void engraveBitmap(CKBitmap* bitmap, CKEngraveSetting* s, CKTransformer* t, double from, double to);
    // One bitmap's scan block on the given layer, and its cut box.
    void engraveBitmapOnLayer(CKBitmap* bitmap, CKEngraveSetting* s, CKTransformer* t, double from, double to,
                              int layer);
    // A single engraving area rendered by the view (the settings' "engrave
    // areas as bitmaps") and engraved as a bitmap on its engraving layer.
    void engraveAreaAsBitmap(CKElement* area, CKEngraveSetting* s, CKTransformer* t, double from, double to);
    virtual void writeVectorScanBlock(IKEngraver* e, double from, double to, CKEngraveSetting* s, int layer);
    void writeVerticalScanBlock(IKEngraver* e, double from, double to, CKEngraveSetting* s, int layer);
    virtual void writeRasterScanBlock(CKRasterizer* r, double from, double to, CKEngraveSetting* s, int layer);
    void writeRasterScanBlockUp(CKRasterizer* r, double from, double to, CKEngraveSetting* s, int layer);
    CKBmpEngraver* createBmpEngraver(CKBitmap* bitmap, CKTransformer* t, CKEngraveSetting* s);
    // A prepared rasteriser of a bitmap (sloped with DoSlope), null when it
    // cannot be prepared; an area rendered into a rasteriser.
    CKRasterizer* createBitmapRasterizer(CKBitmap* bitmap, CKEngraveSetting* s, CKTransformer* t);
    bool prepareAreaRasterizer(CKRasterizer* r, CKElement* e, CKEngraveSetting* s, CKTransformer* t);
    // The layer group passes: bitmaps (or areas) of one colour as one block.
    // fixedLayer, when 0 or more, is the layer of every group (the areas
    // rendered as bitmaps keep their engraving layer); else a group's layer
    // is the first bitmap layer plus its colour index.
    void engraveBitmapGroups(CKObList* bitmaps, CKTransformer* t, CKEngraveSetting* given, int fixedLayer = -1);
    void engraveAreaGroups(CKObList* areas, CKTransformer* t);
    void writeAreaGroupBlock(std::vector<CKElement*>& group, const CKRect& box, CKEngraveSetting* s,
                             CKTransformer* t, int layer);
    void writeAreaGroupBlockVertical(std::vector<CKElement*>& group, const CKRect& box, CKEngraveSetting* s,
                                     CKTransformer* t, int layer);
    void writeAreaGroupBlockSloped(std::vector<CKElement*>& group, const CKRect& box, CKEngraveSetting* s,
                                   CKTransformer* t, int layer);
    void writeBitmapGroupBlock(std::vector<CKBmpEngraver*>& group, const CKRect& box, CKEngraveSetting* s, int layer);
    // The slope power table (entry i: the device's slope energy i) and the
    // preview pens that show it.
    void buildSlopePowerTable(float low, float energy);
    void setSlopePowerLevel(bool useSlope, float percent);
    const int* getSlopePowerTable() const { return m_iPowerTable; }
    int getScanLineCount() const { return m_iScanLines; }
    // Scan lines the engravers of the last build could not compute (they
    // have no spans, or only those made before the failure) and the text
    // shown once after the build for them; empty when there were none.
    int getFailedScanLines() const { return m_iFailedScanLines; }
    CString failedLinesWarning() const;

    // Span filters (spans of one line in order; removed ones go back to
    // the pool). Raster runs carry their level in the span's data.
    static void mergeShortSpans(CPtrList& spans, double length, CKSpanPool* pool);
    static void mergeCloseSpans(CPtrList& spans, double gap, CKSpanPool* pool);
    static void mergeRasterRuns(CPtrList& runs, double length, CKSpanPool* pool);
    static void mergeRasterRunsByLevel(CPtrList& runs, double length, int level, CKSpanPool* pool);

    // Throws CKException naming the call when a library call failed.
    static void check(uint16_t status, const char* call);

    // ---- Settings of the run ----
    // The view's Start: the job goes straight into the connected controller.
    void setDirect(bool direct) { m_bDirect = direct; }
    bool isDirect() const { return m_bDirect; }
    // Header, layer table and the blocks around the elements only: no
    // element or measuring pass, no areas.
    void setFrameOnly(bool on) { m_bFrameOnly = on; }
    // A preview keeps a copy of the job file it wrote at this path (empty:
    // none); false from keptJobCopied when the copy failed, and then why
    // (the file and the reason) from keptJobFailure.
    void setKeptJobPath(const CString& path) { m_sKeptJob = path; }
    bool keptJobCopied() const { return m_bKeptJobCopied; }
    const CString& keptJobFailure() const { return m_sKeptJobFailure; }
    // The name question of a download: the prompt and the preset text; true
    // with the text to use, false when cancelled. Unset, the text input
    // dialog (template 154) runs as a nested dialog model through the hook.
    void setNameAsker(std::function<bool(const CString& prompt, CString& text)> asker) { m_askName = std::move(asker); }
    // Where the wait before starting a downloaded job goes (tests count it).
    void setStartWait(std::function<void(DWORD)> wait) { m_startWait = std::move(wait); }

    // ---- Light-guide-plate grids ----
    // The engraving setting of a grid element (a dot grid's own, a line
    // grid's horizontal else vertical one), null for other elements.
    static CKEngraveSetting* gridEngraveSetting(CKElement* e);
    // The visitor's start of a dot grid or line grid: its work measured, or
    // its rows written (with its outline cut before or after them).
    int beginGrid(CKElement* e, CKTransformer* t);
    // A dot grid's rows on layer (grid number + first grid layer); the
    // document's grid is not changed.
    void engraveGridDot(CKGridDot* grid, CKTransformer* t, double from, double to, int gridNumber);
    // Both children of a line grid on the line grid's layer, its outline
    // cut before or after them.
    void engraveLgpGrid(CKLGPGrid* grid, CKTransformer* t);
    void writeGridRowsHorizontal(CKGridDotOutput* o, CKTransformer* t, double from, double to, int layer);
    void writeGridRowsVertical(CKGridDotOutput* o, CKTransformer* t, double from, double to, int layer);
    // The grid's outline cut on the cut-box layer with the grid's box-cut
    // speed and power.
    void cutGridOutline(CKGridDot* grid, CKEngraveSetting* s);

    // ---- State read by the element writers and tests ----
    const CKRdJobMaxima& getMaxima() const { return m_maxima; }
    bool isCutSpeedLowered() const { return m_bCutSpeedLowered; }
    bool isEngraveSpeedLowered() const { return m_bEngraveSpeedLowered; }
    const CKTransformer& getOutputTransformer() const { return m_OutputTransformer; }
    int getFirstBmpLayer() const { return m_iFirstBmpLayer; }
    int getFirstEngraveLayer() const { return m_iFirstEngraveLayer; }
    int getFirstGridLayer() const { return m_iFirstGridLayer; }
    int getFirstExtendOpLayer() const { return m_iFirstExtendOpLayer; }
    int getExtendOpLayer() const { return m_iExtendOpLayer; }
    int getCutBoxLayer() const { return m_iCutBoxLayer; }
    // The layer-table number of a grid element (its position among the
    // document's grids), -1 for another element. Grids keep their own
    // colour indexes.
    int getGridNumber(CKElement* grid) const;
    // The refusal of a job whose dot or line grid (at any depth) is turned
    // by an angle that is no multiple of 90 degrees, naming the grid by its
    // number in the tree and its place; empty when every grid can be
    // engraved.
    CString slantedGrids(CKObList* elements) const;
    double getHeadSpace() const { return m_dMachineHeadSpace; }
    const CKPoint& getReferencePoint() const { return m_ptReference; }
    int getHeadType() const { return m_iHeadType; }
    double getHeadDistance() const { return m_dHeadDistance; }
    void setHeadDistance(double d) { m_dHeadDistance = d; }
    void setHeadType(int type, int subType)
    {
        m_iHeadType = type;
        m_iSubHeadType = subType;
    }
    CKObList* getPreOps() const { return m_pPreOps; }
    CKObList* getNextOps() const { return m_pNextOps; }

protected:
    // Whether an element pass has work: false for an empty list, or while
    // measuring a list with elements no writer takes; throws naming them
    // otherwise.
    bool passCanWrite(CKObList* elements);
    // Adds work to the done amount and reports the progress.
    void advanceWork(double work);
    CKElement* elementAt(CObList* list, POSITION& pos) const;
    CKCutSetting* cutLayerOf(CKElement* e) const;
    // Speeds the job carries: a layer speed capped at a lowered maximum.
    double capCutSpeed(double speed) const;
    double capEngraveSpeed(double speed) const;

    CKRect m_rcElementBox;
    CKObList m_EngraveLines{10};        // CKRDEngraveLine of the scan line being built, owned
    CKPoint m_ptReference;              // the device's reference point
    bool m_bSlopedPower = false;
    CKObList* m_pPendingElements;       // owned
    int m_iPowerTable[16] = {};
    int m_iScanLines = 0;
    CKRdJobMaxima m_maxima;
    bool m_bCutSpeedLowered = false;
    bool m_bEngraveSpeedLowered = false;
    int m_iSpeedDividers[3] = {1, 1, 1};
    int m_iSpeedRatios[3] = {0, 0, 0};
    double m_dCornerLimit = 0.0;        // squared cosine of the corner angle
    bool m_bCutBox = false;
    double m_dProgressFrom = 0.0;
    double m_dProgressTo = 0.0;
    double m_dProgressSpan = 0.0;
    bool m_bDashDrawn = true;
    double m_dDashLength = 0.0;
    uint32_t m_uCommandFlags = 0;
    double m_dHeadSpaceInEffect = -1.0;
    CKObList m_PowerPoints{10};
    double m_dIdleAccelX = 0.0;
    double m_dIdleAccelY = 0.0;
    CKObList* m_pOwnedList;             // owned
    CKPoint m_ptPathStart;
    double m_dMachineHeadSpace = 0.0;
    CKTransformer m_OutputTransformer;
    // Layer numbers of the table.
    int m_iFirstBmpLayer = 0;
    int m_iFirstEngraveLayer = 0;
    int m_iFirstGridLayer = 0;
    int m_iFirstExtendOpLayer = 0;
    int m_iExtendOpLayer = 0;           // advanced by each extension-op block
    int m_iCutBoxLayer = 0;
    std::map<CKElement*, int> m_GridNumbers;
    CKObList* m_pPreOps = nullptr;      // the settings' lists, not owned
    CKObList* m_pNextOps = nullptr;
    bool m_bDirect = false;
    bool m_bFrameOnly = false;
    double m_dAutoDistance = 0.0;       // the job's height, for automatic axis moves
    int m_iLineCount = 0;
    Outcome m_outcome = Outcome::None;
    bool m_bCancelled = false;          // the last build ended by a cancel
    std::vector<double> m_AreaOffsets;
    std::function<bool(const CString&, CString&)> m_askName;
    std::function<void(DWORD)> m_startWait;
    // Vector output state (one path at a time).
    CKPoint m_ptVector;                 // end of the last flushed run
    CKObList m_Pending{10};             // CKLineTo / CKCurveTo, owned
    double m_dElementFrom = 0.0;
    double m_dElementTo = 0.0;
    int m_iElementSegments = 0;
    int m_iSegmentCounter = 0;
    double m_dLayerSpeed = 0.0;
    float m_fLayerPowerLevel = 0.0f;
    bool m_bBoxCutInProgress = false;
    // The double-head pass chose the heads: the layers do not change them.
    bool m_bHeadsFixed = false;
    // The runner's own cut setting of the bounding-box cuts.
    CKCutSetting m_BoxCutSetting;
    std::function<void(CKElement*, int, double)> m_headVisitHook;
    CString m_sKeptJob;
    bool m_bKeptJobCopied = false;
    CString m_sKeptJobFailure;

    // One scan line of spans (start, end, power index) at a coordinate.
    void writeScanLine(const std::vector<CKSpan>& spans, double c, bool forward, bool vertical,
                       CKEngraveSetting* s, double extentFrom, double extentTo, double overscan, double from,
                       double step);
    // The shared scan block header; a group block switches its blower
    // after the header instead of the header's blower line.
    void writeScanHeader(int layer, const CKRect& extent, int mode, CKEngraveSetting* s, double low, bool blowerLine);
    void writeLaserTubes();
    void cutEngravedBox(const CKRect& box, CKEngraveSetting* s, bool capSpeed);
    void cutAreaBox(CKElement* area, CKTransformer* t, CKEngraveSetting* s);
    double skipLength(bool alongY, bool atLeastOne) const;
    // Prepares a rendering for the layer: sloped (the slope powers built,
    // the device's slope steps, the slope length in its rows and columns)
    // when the layer slopes, else flat.
    bool prepareRasterizer(CKRasterizer* r, CKEngraveSetting* s, bool invert);
    // One group block over the box: lines along X (along Y when vertical)
    // whose spans the callback gives.
    void writeGroupBlock(const CKRect& box, CKEngraveSetting* s, int layer, bool vertical, int mode,
                         const std::function<void(double, std::vector<CKSpan>&)>& spansAt);
    void visitBitmapWithHeadOffset(CKElement* b, CKTransformer* t, CKObList& deferred);
    void visitAreaWithHeadOffset(CKElement* a, CKTransformer* t, CKObList& deferred);
    void visitEngravedWithHeadOffset(CKElement* e, CKTransformer* t, CKEngraveSetting* s);
    // The visitor's start of a bitmap or an engraving area: its block is
    // written (or its work measured) at once.
    int beginEngraved(CKElement* e, CKTransformer* t);
    // The lines of a vector or vertical scan block after its header, and
    // the block's end.
    void writeEngraverLines(IKEngraver* e, CKEngraveSetting* s, bool vertical, double first, int n, double step,
                            bool reversed, double lo, double hi, double over, double from, double to);
    template <class Engraver>
    void writeEngraverGroupBlock(std::vector<CKElement*>& group, const CKRect& box, CKEngraveSetting* s,
                                 CKTransformer* t, int layer, bool vertical);
    // The acceleration of a travel from the current position: the smaller
    // of the idle accelerations scaled to the move's direction.
    double idleAcceleration(const CKPoint& p) const;
    void noteFailedLines(const IKEngraver& e);
    // The rows of one grid block, along X or along Y.
    void writeGridRows(CKGridDotOutput* o, CKTransformer* t, double from, double to, int layer, bool vertical);
    // A travel of a grid block; one that is not drawn reaches only the
    // statistics.
    void gridTravel(const CKPoint& p, double speed, bool drawn);
    bool m_iRasterUp = false;
    int m_iFailedScanLines = 0;
    CString m_sFirstScanFailure;
};

// Numeric operations of the RD vector output.
// percent * 2.5 as a float, at most 250.
float percentToPowerLevel(float percent);
// 1e9 / laser frequency / 50 / 10 (the ARM devices' PWM period); 0
// without a frequency.
double laserPwmPeriod(const CKDevice* device);
