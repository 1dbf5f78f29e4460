// CKArmRunnerBase: the job compiler of the ARM controllers. This layer turns
// millimetres and mm/s into pulses, speed values and acceleration values,
// keeps the command flag word, and writes every fixed command of the job
// format with its command sum, the engraving rows with their row sums, and
// the file's placeholders, final header and file sum.
//
// Every command goes through CKJobRunner::write, which adds it to the byte
// count and, unless switched off, to the file sum. Fields inside commands
// are little-endian; only the final file sum is written high byte first.
#pragma once

#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/speed_plan.h"
#include "orvex/jobs/cut_path.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/job_runner.h"
#include "orvex/settings/arm_device_values.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/visitor.h"

#include "orvex/settings/cut_setting.h"

#include <cstdint>
#include <functional>
#include <vector>

class CKArmEngraveLine;
class CKBitmap;
class CKBmpEngraver;
class CKEngraveArea;
class CKEngraveSetting;
class CKRasterizer;
class CStdioFile;
class IKEngraver;
struct CKEngraveRowPlan;
class CKEngraveRowSource;
class CKCompound;
class CKCurveTo;
class CKDoc;
class CKElement;
class CKPath;
class CKSegment;
class CKCutSetting;
class CKMotionCtrl;
class CKPulsePoint;

// The highest powers (percent) and speeds (mm/s) of the job's output
// layers: the file start and header carry them and the layer speeds are
// limited to them.
struct CKArmJobMaxima {
    float cutPower = 0.0f;
    float engravePower = 0.0f;
    double cutSpeed = 0.0;
    double engraveSpeed = 0.0;
    double idleSpeed = 0.0;
};

// A pending pass of the speed planner: forward or backward, from a point.
class CKArmPowerPass : public CObject {
public:
    CKArmPowerPass(bool forward, CObject* point) : m_bForward(forward ? 1 : 0), m_pPoint(point) {}
    BYTE m_bForward;
    CObject* m_pPoint; // not owned
};

// One run of a planned contour: consecutive pulse points (not owned; they
// belong to the contour) whose speed rises to a single peak and falls.
class CKPulseRun : public CObject {
public:
    std::vector<CKPulsePoint*> points;
    double length = 0.0; // mm
};

// The job maxima and run values that the file start and header carry.
struct CKArmFileStartValues {
    uint32_t fileSize = 0;
    uint32_t lineCount = 0;
    uint32_t elementCount = 0;
    float cutPower = 0;      // percent
    float engravePower = 0;  // percent
    double cutSpeed = 0;     // mm/s
    double engraveSpeed = 0; // mm/s
    // Local time the job was finished; year 0 when it cannot be told.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class CKArmRunnerBase : public CKJobRunner, public CKElementVisitor {
public:
    static constexpr int FILE_START_SIZE = 73;
    static constexpr uint32_t MAX_ENGRAVE_RUN = (1u << 27) - 1;

    // A runner without a document (the writers alone; tests and tools).
    CKArmRunnerBase(const CString& jobName, CKJobExporter* sink, CKSetting* settings, CKProgress* progress);
    // The job compiler of a document: its elements and palettes.
    CKArmRunnerBase(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                    CKProgress* progress);
    ~CKArmRunnerBase() override;

    // ---- Job generation, element visiting and contour collection ----

    // The whole job: the sink chosen (a discarding one in fast preview; the
    // offline file at `path`, written under a temporary name beside it and
    // renamed when complete; else a cached temporary file that is then
    // downloaded to the device), the elements prepared and generated, the
    // statistics shown. The sink is deleted at the end.
    void run(double firstPercent, double lastPercent, const wchar_t* path) override;
    // The sink, preparation, generation and download or offline file of one
    // job of the elements (the flag goes to the body); whether it was done.
    bool runElements(double firstPercent, double lastPercent, const wchar_t* path, CKObList* elements, bool flag);
    // The document's elements the run compiles (its selection when the
    // selected-only option is on, else the root's children), borrowed.
    void collectRunElements(CKObList& out);
    // One complete job into the sink: header and file-start room, thumbnail,
    // laser and device parameters, the body, the file end, the final header,
    // file start and file sum. False after a reported failure or a cancel.
    bool generateJob(double firstPercent, double lastPercent, CKObList* elements, bool flag);
    // The layer check and job maxima, then the measuring pass. Elements that
    // have no writer yet (bitmaps, engraving areas) refuse the job here,
    // before anything is written, with a message naming them.
    bool prepare(CKObList* elements) override;
    // The job body (the flag is for model runners).
    virtual void writeElements(CKObList* elements, bool flag);
    void compileElements(CKObList* elements, void* extra) override { writeElements(elements, extra != nullptr); }
    // The measuring pass: adds every element's work to the work total and
    // writes nothing.
    virtual void walkElements(CKObList* elements, CKTransformer* t);
    virtual void resetJobCounters();
    // The 73-byte KMCMD_FILE_START of the job so far; its bytes are added to
    // the file sum.
    void writeFileStart(bool laserTypeFlag, BYTE record[FILE_START_SIZE], uint32_t fileLength);
    // The job maxima of the output layers; questions through the message
    // box. False stops the job.
    bool collectJobMaxima(CKObList* elements);
    // The names of the elements that cannot be written yet, empty when none.
    CString unsupportedElements(CKObList* elements);

    void moveOffToCentre();
    void moveToBoxCentre(CKObList* elements, CKTransformer* t);
    void traceBorder(CKObList* elements, CKTransformer* t);
    // The start-of-job steps: control output, box centre, fan, and the
    // border pass unless compiling for a preview.
    void startBox(CKObList* elements, CKTransformer* t);
    void switchControlOutput(bool on, double speed, DWORD ms);
    void switchFan(bool on, DWORD ms);
    void writeColourPause();
    void fanOffAtEnd();

    // Visitor: a contour starts, grows by lines and curves; arcs only
    // preview. beginElement answers the passes over an element.
    void moveTo(const CKPoint& p) override;
    void lineTo(const CKPoint& p) override;
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& end) override;
    void arcTo(const CKPoint& a, const CKPoint& b, const CKPoint& c, double value, bool flag) override;
    int beginElement(CKElement* e, CKTransformer* t) override;
    void endElement(CKElement* e) override;
    void previewArc(double speed, const CKPoint& centre, const CKPoint& start, const CKPoint& end, double angle,
                    bool counterClockwise);
    // Moves the collected segments into the contour (merging nearly
    // collinear lines, cutting dashes, flattening curves); answers the last
    // point (p itself when nothing was collected).
    CKPoint flushContour(const CKPoint& p);
    // The curve from start as line records appended to `out` (dashed when
    // asked and the layer is a dash layer).
    void flattenCurve(CKObList& out, const CKPoint& start, CKCurveTo& curve, double tolerance, bool dashed);
    // One line as dash and gap records.
    void splitDashes(CKObList& out, const CKPoint& start, const CKPoint& end);
    void resetDashState() { m_dash.reset(); }
    // A path (element number, head set-up, visit, laser-off dwell) or a
    // compound walked with its transformer.
    void writePathTree(CKElement* e, CKTransformer* t);
    // The outlines of a pen of the width drawn along the path, each written
    // as a contour of its own (without backlash compensation); nothing when
    // no outline can be made.
    void writePenWidthPath(CKPath* path, CKTransformer* t, double width);

    // Preview drawing of one move, and the job's 120 x 60 thumbnail.
    void drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex) override;
    void writeThumbnail(CKObList* elements);
    // The thumbnail step of the job (model compilers draw something else).
    virtual void writeJobThumbnail(CKObList* elements) { writeThumbnail(elements); }
    // One element of the job body: grid dots skipped, paths and the
    // elements holding paths written with their layers, any other element
    // visited with both heads.
    void writeBodyElement(CKElement* e, CKTransformer* t);
    // The element's outlines under t into the thumbnail's device context.
    void drawThumbnail(CKElement* e, CDC* dc, CKTransformer* t, int kind);
    // The 60 rows of 15 bytes of the thumbnail (1 bit per pixel, most
    // significant bit leftmost); empty for an empty list.
    std::vector<BYTE> thumbnailBits(CKObList* elements);

    // The device the runner writes for (its values, start point, corner
    // limit); the settings' current device is taken at construction.
    virtual void useDevice(CKDevice* device);
    // Where a download goes: host, port and time-out in ms (an empty host or
    // -1 takes the device's network setting).
    void setDownloadTarget(const CString& host, int port, int timeoutMs);
    // Whether the last run finished its job: written and renamed, downloaded,
    // or drawn.
    bool isJobDone() const override { return m_bJobDone; }
    // The file start values of the job written so far.
    CKArmFileStartValues fileStartValues() const;

    uint32_t getJobLength() const { return m_uJobLength; }
    int getElementNumber() const { return m_iElementNumber; }
    const CKRect& getThumbnailBox() const { return m_rcThumbnailBox; }
    CKObList& getCollectedSegments() { return *m_pSegments; }


    // The device values the writers use (taken from the device at
    // construction); replacing them also resets the axis limits and the
    // lowest speed.
    void setDeviceValues(const CKArmDeviceValues& values);
    const CKArmDeviceValues& getDeviceValues() const { return m_device; }
    // Pulses per mm along X and Y (tests and tools set them directly).
    void setPulsesPerMm(double x, double y);

    // Unit conversions (pulses per second, per second squared).
    uint32_t toSpeedValue(double x) const;
    double speedFromValue(uint32_t v) const;
    uint32_t toAccelValue(double a) const;
    double accelFromValue(uint32_t a) const;
    double valueToAxisSpeed(double v, double f) const;
    static double reachableSpeed(double a, double b, double acc, double dist, double limit);
    static double clampMagnitude(double v, double m) { return ::clampMagnitude(v, m); }
    double axisAcceleration(double dx, double dy, bool xMajor) const;
    double axisDeceleration(double dx, double dy, bool xMajor) const;
    static double rasterPathLength(const CKRect& r, int dpi) { return ::rasterPathLength(r, dpi); }
    // The device's idle jump speed along X (else Y) in mm/s.
    double jumpSpeed(bool xAxis) const { return (xAxis ? m_device.jumpIdleSpeedX : m_device.jumpIdleSpeedY) / 60.0; }
    const CKArmUnitFactors& getUnitFactors() const { return m_units; }

    void addRowSum(const BYTE* buffer, int length);
    // Big-endian: the low n bytes of value, most significant first.
    BYTE* putInt(BYTE* buffer, int value, int n) override;
    int getCommandFlags(bool laserOn) override { return static_cast<int>(flagWordFor(laserOn)); }

    // Header block, file start and the file's end.
    void writeHeaderPlaceholder();
    void writeFileStartPlaceholder();
    // The final KMCMD_FILE_START of the values (added to nothing).
    void buildFileStart(const CKArmFileStartValues& values, BYTE out[FILE_START_SIZE]) const;
    // The header block from the final file start and the device; its 512
    // bytes are added to the file sum.
    void buildHeaderBlock(const BYTE fileStart[FILE_START_SIZE], BYTE out[512]);
    // After the end command: builds the final file start (the file size is
    // the byte count so far plus the file start's share and the file sum)
    // and header, adds both to the file sum, appends the file sum and writes
    // both over their placeholders.
    void finishFile(CKArmFileStartValues values);

    // A device value that its field cannot hold is refused (CKException
    // naming the device, the record's value and the ranges): the job is not
    // written.
    void refuseUnfitValue(const CString& text) const;
    // The smallest distance of two heads (mm, from the model record), as
    // KMCMD_ADJUST_HEAD carries it in 16 bits.
    void refuseUnfitHeadDistance(double mm) const;
    void writeLaserPara(bool pwmJob);
    void writeLaserEnergy(double percent);
    void writeEnergyTable();
    void writeTimeBase();
    void writeDeviceParams();
    void writeFileEnd();
    void writeStartCut();
    void writeStartEngrave();
    // A dwell: a constant-speed command with no axis in use that counts
    // pulses at the speed (mm/s along X). False, nothing written, for a
    // count of 0 or a speed below one speed unit step (65536).
    bool writeDwell(double ms, int laserArg, double speed);
    void writeBlockPara(bool engraving, float percent, int speed, double vmax, double vmin);
    void writeBlockParaPlaceholder();
    // Writes over the placeholder (the caller seeks back first); the byte
    // counts are put back, so the file size counts the command once.
    void rewriteBlockPara(bool engraving, float percent, int speed, double vmax, double vmin);
    void writeCloseCurveNo(int index);
    void writePreviewStart();
    void writePreviewEnd(uint16_t count);
    void writeCenterPoint();
    void writeGraphCharacter();
    // The first 15 bytes of each of the 60 rows of a 1-bit bitmap whose rows
    // are `stride` bytes apart.
    void writeThumbnailBits(const BYTE* bits, int stride);

    // Engraving rows.
    bool startEngraveRowX(double speed, double startSpeed, const CKPoint& target, double accel);
    bool startEngraveRowY(double speed, double startSpeed, const CKPoint& target, double accel);
    void addEngraveSpan(const CKPoint& target, bool laserOn, double speed, int powerIndex, double shorten);
    void addEngraveSpanY(const CKPoint& target, bool laserOn, double speed, int powerIndex, double shorten);
    // Queues one run of P pulses (as the span operations do).
    void queueEngraveRun(int pulses, bool laserOn, int power);
    // Encodes the queued runs and ends the row; a run of 2^27 pulses or
    // more throws "Engrave line too long.".
    void flushEngraveLines();
    // One group of runs each (deleted afterwards).
    virtual void writeEngraveLineBytes(CKArmEngraveLine* const* runs, int count);
    virtual void writeEngraveLineHalfwords(CKArmEngraveLine* const* runs, int count);
    virtual void writeEngraveLineWords(CKArmEngraveLine* const* runs, int count);
    void writeEngraveRowEnd();

    // Command flag word.
    void initFlagWord(uint32_t& word) const;
    virtual uint32_t flagWordFor(bool laserOn);
    static void setLaserFlags(bool left, bool right, uint32_t& word);
    static void getLaserFlags(bool& left, bool& right, uint32_t word);
    static void setAxisFlags(bool x, bool y, bool z, bool u, uint32_t& word);
    static bool switchBlower(bool on, uint32_t& word);
    void switchOutputBit2(bool on, DWORD ms);
    // An output step of the motion-control lists: its bit set or cleared,
    // then a dwell of its delay at 1000 mm/s.
    void applyOutputStep(int bit, bool high, bool delay, DWORD ms);
    static void setBit(uint32_t& word, int bit, bool on);
    static void getBit(uint32_t word, int bit, int& out);

    uint32_t getFlagWord() const { return m_uFlagWord; }
    void setFlagWord(uint32_t word) { m_uFlagWord = word; }
    void setHeadMode(int mode, int subMode)
    {
        m_iHeadType = mode;
        m_iSubHeadType = subMode;
    }
    BYTE getLaserMode() const { return static_cast<BYTE>(m_uLaserMode); }
    void setPowerLevel(float level) { m_fPowerLevel = level; }
    void setGreyLevel(bool on) { m_bGreyLevel = on; }
    void setGreyLevels(const uint32_t levels[16]);
    uint32_t getRowSum() const { return m_uRowSum; }
    int getMotionCount() const { return m_iMotionCount; }
    int getRowCount() const { return m_iRowCount; }
    int getBlockByteCount() const { return m_iBlockByteCount; }
    void setBlockByteCount(int n) { m_iBlockByteCount = n; }
    bool isPreviewSection() const { return m_bPreviewSection; }
    CKObList& getEngraveLines() { return m_EngraveLines; }

    // ==== Moves, layers, contour planning and process steps ====
    // (arm_runner_moves.cpp, arm_runner_layer.cpp, arm_runner_plan.cpp,
    // arm_runner_process.cpp)

    // Straight moves. Pulses are signed counts along X and Y; speeds and
    // accelerations are values along the major axis (X on a tie). False,
    // nothing written, when both counts are 0.
    bool writeMove(int xPulses, int yPulses, uint32_t vs, uint32_t ve, uint32_t peak, uint32_t acc, uint32_t dec,
                   bool laserOn);
    bool writeAccelMove(int xPulses, int yPulses, uint32_t vs, uint32_t ve, uint32_t acc, bool laserOn);
    bool writeDecelMove(int xPulses, int yPulses, uint32_t vs, uint32_t ve, uint32_t dec, bool laserOn);
    bool writeConstantMove(int xPulses, int yPulses, uint32_t v, bool laserOn);
    // Light-off move from the head position to p: peak and start/end speed
    // in mm/s along the path.
    void travelTo(const CKPoint& p, double peak, double startEnd);
    // Light-off move to the start of a contour with the blower switched
    // around it as the current cut setting asks.
    virtual void idleMoveTo(const CKPoint& p);
    // Constant-speed move to p at speed mm/s along the path.
    void writeConstantLine(const CKPoint& p, double speed, bool laserOn);
    // The light-off move of a planned pulse point (its arriving segment).
    virtual void writePlannedSegment(CKPulsePoint* point);
    // The light-off move of a planned pulse point alone (nothing for no
    // pulses).
    void writePlannedMove(CKPulsePoint* point);

    // Layers and powers.
    // A cut layer: contour emptied, working speed and power level.
    void beginLayer(CKCutSetting* layer, CKDevice* device);
    // An engraving layer: contour emptied, working speed (at most the job's
    // highest engraving speed) and the power level of the layer's power.
    void beginLayer(CKEngraveSetting* layer, CKDevice* device) override;
    void setPowerPercent(bool lowEnergy, float percent);
    double engraveExtensionX(const CKEngraveSetting* layer) const;
    double engraveExtensionY(const CKEngraveSetting* layer) const;
    double limitSpeedToJob(const CKCutSetting* layer) const;
    double limitToCutMax(double v) const;
    double limitSpeedToEngrave(const CKEngraveSetting* layer) const;
    // The layer's own idle speed (mm/s), at most the job's highest.
    double limitSpeedToIdle(double layerIdleSpeed) const;
    CKArmJobMaxima& jobMaxima() { return m_maxima; }
    const CKArmJobMaxima& jobMaxima() const { return m_maxima; }
    float getPowerLevel() const { return m_fPowerLevel; }
    double getWorkSpeed() const { return m_dWorkSpeed; }
    double getLowestSpeed() const { return m_dLowestSpeed; }
    // The device's idle speed ("Noloadspeeds") in mm/s.
    double idleSpeed() const { return m_device.idleSpeed; }
    // The corner speed (mm/s) through a turn of the angle (degrees) at the
    // speed: the device's angle table, speed x (1 - angle / 90) without one.
    double angleLimitSpeed(double angleDegrees, double speed) const;

    // Contours: the planned points of the contour being written (power
    // points from the collection, pulse points once planned).
    // Writes the contour (constant speed when the layer asks for it, else
    // planned) and empties it.
    void finishContour(bool compensate);
    // Geometry, backlash compensation (when asked), corner speeds, and the
    // power points replaced by pulse points with their speeds.
    virtual void planContour(CKObList& contour, bool compensate);
    // Geometry and, when asked, backlash compensation.
    virtual void prepareConstantContour(CKObList& contour, bool compensate);
    // Shifts the points' ends to take up the play of reversing axes.
    void compensateBacklash(CKObList& contour);
    // Makes every change of speed of the planned contour reachable.
    void runPasses(CKObList& contour);
    // Cuts the planned contour into single-peaked runs (CKPulseRun, owned by
    // `runs`).
    void splitIntoRuns(CKObList& contour, CKObList& runs);
    // Writes the runs in one block of moves (nothing for no run) and
    // empties the contour.
    void writeRuns(CKObList& runs);
    // Makes a run single-peaked at its point `middle`: before it every point
    // faster than its successor's arrival is lowered to it, after it every
    // point faster than its predecessor's departure.
    void propagateLimits(CKPulseRun& run, size_t middle);
    void writeRun(const CKPulseRun& run);
    void writeRunSegment(CKPulsePoint* from, CKPulsePoint* to, bool allowPeak);
    // Called before each segment of a contour is written (planned or at
    // constant speed) with its direction in mm and its laser flag; model
    // compilers turn tools here.
    virtual void beforeCutSegment(const CKVector& direction, bool laserOn)
    {
        (void)direction;
        (void)laserOn;
    }
    void writeConstantContour();
    // A pass at the head of the pass list.
    void addPowerPass(bool forward, CObject* point);
    CKObList& getPasses() { return m_Passes; }
    static bool isStartFree(const CKPulsePoint* point);
    static bool isEndFree(const CKPulsePoint* point);
    // Speeds of pulse points in mm/s with their values along the segment.
    void setPulseStartSpeed(CKPulsePoint* point, double v);
    void setPulseEndSpeed(CKPulsePoint* point, double v);
    bool limitPulseStartSpeed(CKPulsePoint* point, double v);
    bool limitPulseEndSpeed(CKPulsePoint* point, double v);
    CKObList& getContour() { return m_Contour; }
    CKCutSetting* getCutSetting() const { return m_pCutSetting; }
    void setCutSetting(CKCutSetting* setting) { m_pCutSetting = setting; }
    double getMaxSpeedSeen() const { return m_dMaxSpeedSeen; }
    double getMinSpeedSeen() const { return m_dMinSpeedSeen; }
    void setCompensate(bool on) { m_bCompensate = on; }
    // The backlash state back to nothing running (both axes).
    void resetBacklash();

    // Process-control steps of the device.
    void runProcessStep(CKMotionCtrl* step);
    void runMotorStep(CKMotionCtrl* step);
    void runCompositeStep(CKMotionCtrl* step);
    void runProcessList(CKObList& steps);
    // The device's "Noload before", "Noload after" and "Element end" lists;
    // nothing inside a preview block or without a device.
    void runNoloadBefore();
    void runNoloadAfter();
    void runElementEnd();

    // ==== Engraving areas and bitmaps ====
    // (arm_runner_engrave.cpp: support and rows; arm_runner_areas.cpp:
    // areas and bitmaps)

    // The 16 grey levels from the larger of a and b (percent) and the
    // device's slope energies capped at its "Maxenergyratio"; the preview
    // pens made anew, their red the level.
    void buildPowerLevels(float a, float b);
    const uint32_t* getGreyLevels() const { return m_uGreyLevels; }
    bool isGreyLevel() const { return m_bGreyLevel; }
    // A rasteriser of a bitmap at the layer's resolution, sloping when the
    // layer slopes; null when it cannot be prepared.
    CKRasterizer* makeLayerRasterizer(CKBitmap* bitmap, CKEngraveSetting* layer, CKTransformer* t);
    // Renders the area into the rasteriser (oversampled below
    // "MinEngraveDpi") and prepares it; whether that succeeded.
    bool prepareAreaRasterizer(CKRasterizer* rasterizer, CKElement* area, CKEngraveSetting* layer, CKTransformer* t);
    // Draws the spans of a row into the engraving record, when one is made.
    void fillRecordRow(const CPtrList& spans, double scan);
    // A bitmap engraver with the layer's row pitch (whole Y pulses), the
    // bitmap's column pitch and the layer's female engraving as its mode.
    CKBmpEngraver* makeBmpEngraver(CKBitmap* bitmap, CKTransformer* t, CKEngraveSetting* layer);
    // Makes the engraver, unites its box into `box` and inserts it ordered
    // by the left edges of the boxes (after an equal one).
    void addBmpEngraverSorted(CKRect& box, CKBitmap* bitmap, CKTransformer* t, CKEngraveSetting* layer, CObList& list);
    // Unites the element's box into `box` and inserts it ordered by left
    // edges, or by top edges (reversed) when the layer starts at the bottom.
    void addEngravingSorted(CKElement* element, CKRect& box, CKTransformer* t, CKEngraveSetting* layer,
                            CObList& list);
    // A bitmap of the body: joins the list when "BmpCompound" is on, else
    // is numbered and visited with its layer's heads.
    void visitBitmap(CKElement* element, CKTransformer* t, CObList& list);
    // A bitmap or engraving area engraved at once: numbered, with its
    // layer's heads, X shifted by the layer's head distance for head 2.
    void visitEngraved(CKElement* e, CKTransformer* t);
    // Cuts the elements with the runner's own cut setting (speed, powers,
    // blower mode); the previous setting afterwards. Answers the number of
    // elements cut.
    int runWithSetting(CObList& elements, CKTransformer* t, int mode, double speed, float power, float minPower);
    void traceRectangle(const CKRect& box, CKTransformer* t, int mode, double speed, float power, float minPower);
    // Rectangle cuts around the boxes of a group's engravers.
    void cutItemBoxes(CObList& items, CKEngraveSetting* layer);
    // Moves the point along the axis by ext (forward) or -ext when ext is
    // shorter than its distance from ref less 10 pulses, or when forced.
    void extendRowEnd(CKPoint& point, const CKPoint& ref, double ext, bool alongY, bool force, bool forward) const;
    // Light-off feed to the next row (column) at the jump speed of the
    // engraving direction, when the scan coordinate changes.
    void feedToRowY(const CKPoint& p, CKEngraveSetting* layer);
    void feedToColumnX(const CKPoint& p, CKEngraveSetting* layer);

    virtual void engraveVectorArea(CKEngraveArea* area, CKTransformer* t, double start, double end);
    // The areas grouped by colour; the list is emptied. Failures and the
    // cancel pass on to the job.
    void engraveAreaGroups(CObList& areas, CKTransformer* t);
    virtual void engraveRows(IKEngraver* source, double start, double end, CKEngraveSetting* layer);
    virtual void engraveGreyRows(CKRasterizer* source, double start, double end, CKEngraveSetting* layer);
    void engraveRasterRows(CKRasterizer* source, double start, double end, CKEngraveSetting* layer);
    void engraveColumns(IKEngraver* source, double start, double end, CKEngraveSetting* layer);
    void engraveGroupRows(CObList& group, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer);
    void engraveGroupColumns(CObList& group, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer);
    void engraveGroupSlopedRows(CObList& group, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer);
    // The outline cut of an area after its rows.
    void cutAreaOutline(CKEngraveArea* area, CKTransformer* t, CKEngraveSetting* layer);

    virtual void engraveBitmap(CKBitmap* bitmap, CKEngraveSetting* layer, CKTransformer* t, double start, double end);
    // The bitmaps grouped by colour (each group with the given layer, or
    // its own bitmap layer when none); the list is emptied.
    void engraveBitmapGroups(CObList& bitmaps, CKTransformer* t, CKEngraveSetting* layer);
    void engraveBitmapGroupRows(CObList& engravers, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer);
    // The engraving record made by the last bitmap while "Output To File"
    // was on (added to the document, or kept here without one).
    CKBitmap* takeLastRecord();
    // The layer of an area or bitmap element, null when it has none.
    CKEngraveSetting* engravingLayerOf(CKElement* e);
    CKEngraveSetting* bitmapLayerOf(CKElement* e);
    // A path, compound or text visited with its layers' head data: per path
    // the element number, the head type, sub-head type and head distance of
    // its cut layer, and X shifted by that distance for head 2 (or both
    // heads with sub-head 2) while it is visited.
    void visitWithHeadData(CKElement* e, CKTransformer* t);
    // An engraving area with its layer's head data: deferred to `deferred`
    // when the settings engrave areas together, else numbered and visited
    // with X shifted by the layer's head distance for head 2.
    void visitEngraveArea(CKElement* e, CKTransformer* t, CObList& deferred);
    // The wrapped elements of one head or pass (CKElementWrappers) in order:
    // grid dots skipped, bitmaps and areas by their visits (the deferred ones
    // engraved after the list), paths, compounds and texts with their head
    // data, anything else as a body element.
    void walkWrappedElements(const std::vector<CKCompound*>& wrappers);
    // The layers of the elements' areas and bitmaps whose resolution cannot
    // be engraved, as a message; empty when all can.
    CString checkScanResolutions(CKObList* elements);

protected:
    // ---- Job generation, element visiting and contour collection ----
    // Adds the line to the contour as one record (laser on) or as dashes.
    void addContourLine(const CKPoint& start, const CKPoint& end);
    // The overcut of a closed path: its first `length` mm as line pieces.
    void collectOvercut(CKPath* path, CKTransformer* t, double length);
    // The element's percent range from the work done.
    void beginElementRange(double work);
    // Statistics box after a finished job.
    void showStatistics();
    void initJobMembers();
    CKRect elementsBox(CKObList* elements, CKTransformer* t);
    // A path of an output layer begins (layer set-up, overcut, progress) and
    // ends (reserve, flush, the contour written).
    int beginPath(CKPath* path, CKTransformer* t, CKCutSetting* setting);
    void endPath(CKPath* path);
    // The cut of the collected path: reserve (unless left out), overcut,
    // flush and contour.
    void writePathContour(CKPath* path, bool compensate, bool reserve = true);
    double curveTolerance() const;
    CKPoint collectedEnd() const;
    void segmentCollected();
    bool isDashLayer() const;

    CKPoint m_ptStart;                     // the device's laser reference point
    CKVector m_direction;
    CKPoint m_ptContour;                   // end of the last collected segment
    CKObList* m_pSegments = nullptr;       // owned, collected segments
    int m_iCommandCountMark = 0;
    double m_dCornerCosine = 0.0;
    bool m_bCompoundSeen = false;
    bool m_bOwnSetting = false;
    double m_dProgressStart = 0.0, m_dProgressEnd = 0.0, m_dProgressSpan = 0.0;
    double m_dElementStart = 0.0, m_dElementEnd = 0.0, m_dElementSpan = 0.0;
    int m_iElementSegmentCount = 0;
    int m_iElementSegmentCounter = 0;
    bool m_bLaserTypeFlag = false;
    uint32_t m_uJobLength = 0;
    int m_iElementNumber = 0;
    UINT m_uSimulationInterval = 500;
    std::vector<CKPoint> m_mergedChain;    // points merged into the last line record
    CKRect m_rcThumbnailBox;               // the drawing's box of the last thumbnail
    int m_iXApproach = 1, m_iYApproach = 1;
    bool m_bJobDone = false;
    CString m_sDownloadHost;
    int m_iDownloadPort = -1;
    int m_iDownloadTimeout = -1;

    // Writes the command after filling its sum.
    void writeCommand(BYTE* bytes, int length);
    // A row start along the axis (0 X, 1 Y).
    bool startEngraveRow(int axis, double speed, double startSpeed, const CKPoint& target, double accel);
    void addSpan(int axis, const CKPoint& target, bool laserOn, double speed, int powerIndex, double shorten);

    CKArmDeviceValues m_device;
    CKArmUnitFactors m_units;
    double m_dWorkSpeed = 0.0;   // mm/s
    double m_dLowestSpeed = 0.0; // mm/s
    uint32_t m_uRowSum = 0;
    bool m_bGreyLevel = false;
    uint32_t m_uGreyLevels[16] = {};
    int m_iMotionCount = 0;
    int m_iRowCount = 0;
    int m_iElementCount = 0;
    float m_fPowerLevel = 0.0f;
    uint32_t m_uFlagWord = 0;
    uint32_t m_uLaserMode = 0;
    int m_iBlockByteCount = 0;
    double m_dXAccel = 0.0, m_dYAccel = 0.0, m_dYDecel = 0.0, m_dXDecel = 0.0;
    bool m_bPreviewSection = false;
    CKObList m_EngraveLines{64};
    // The controller clock settings: system clock (ns), acceleration timer
    // range and repeat time.
    int m_iSystemClock = 50;
    int m_iAccelTimerRange = 16;
    int m_iAccelRepeat = 1;
    // ==== State of moves, layers and contours ====
    CKArmJobMaxima m_maxima;
    CKObList m_Contour{10};
    CKObList m_Passes{10};
    double m_dMaxSpeedSeen = 0.0;          // mm/s, of the block being written
    double m_dMinSpeedSeen = 0.0;
    bool m_bCompensate = false;
    CKBacklashAxis m_backlashX;
    CKBacklashAxis m_backlashY;
    // The planner's copies of the contour, kept to reuse their room.
    std::vector<CKPlanPoint> m_plan;
    std::vector<CKPulsePoint*> m_planPoints;
    // Fills m_planPoints and m_plan from the planned contour.
    void loadPlan(CKObList& contour);
    // Copies the planned speeds and marks back to the pulse points.
    void storePlan();
    // Bookkeeping shared by the four move writers.
    void finishMove(BYTE kind, int xPulses, int yPulses, uint32_t vs, uint32_t vc, uint32_t ve, uint32_t acc,
                    bool laserOn, uint32_t flags, int length);
    // The blower bit before (true) or after a light-off move, as the current
    // cut setting asks.
    void blowerAroundMove(bool before);
    void runDeviceList(int which);

    // ==== State of engraving ====
    // The rows of every raster writer (arm_runner_engrave.cpp).
    void writeRows(const CKEngraveRowPlan& plan, CKEngraveRowSource& source);
    // Group rows (or columns) from one engraver per area.
    void engraveGroupLines(CObList& group, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer, bool columns);
    CKCutSetting m_OwnSetting;
    // ---- Hooks of the row writing ----
    // The shared row writing calls these at its steps; the base travels and
    // does nothing else. The focus-following runner moves Z here.
    // An area of rows begins (before its first travel) and ends.
    virtual void beginRowArea(const CKEngraveRowPlan& plan) { (void)plan; }
    virtual void endRowArea() {}
    // The first light-off travel of an area of rows, and every later travel
    // between its rows (run-in and feed).
    virtual void travelToRowArea(const CKPoint& p, double speed) { travelTo(p, speed, m_dLowestSpeed); }
    virtual void travelBetweenRows(const CKPoint& p, double speed) { travelTo(p, speed, m_dLowestSpeed); }
    // A row from `from` to `to` (in travel order) is about to start.
    virtual void beginRow(const CKPoint& from, const CKPoint& to) { (void)from, (void)to; }
    // The row's spans are queued; its runs are written next. `farEnd` is
    // where the row ends, `axis` and `speed` those of its spans.
    virtual void finishRowRuns(const CKPoint& farEnd, int axis, double speed) { (void)farEnd, (void)axis, (void)speed; }
    // The row is written and ended at `farEnd`.
    virtual void endRow(const CKPoint& farEnd) { (void)farEnd; }
    // A run was queued; the head stands at its end.
    virtual void runQueued(CKArmEngraveLine* run) { (void)run; }
    // Row starts carry the flag word for laser off instead of laser on.
    bool m_bRowStartLaserOff = false;

    CKBitmap* m_pRecord = nullptr;       // the engraving record being made, owned while made
    CKBitmap* m_pLastRecord = nullptr;   // a finished record not given to a document
    double m_dRecordOrigin = 0.0;        // mm along the rows
    double m_dRecordTop = 0.0;           // mm, the scan coordinate of row 0
    double m_dRecordPitch = 0.0;         // mm per pixel
};
