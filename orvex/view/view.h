// CKView: the main view of a document, without windows. It keeps the one
// coordinate system of the screen (the view transformer from document
// millimetres to client pixels), fits, zooms and scrolls it, paints the
// rulers, the machine's work area, the grid and the drawing into any device
// context, and handles the view's bus messages and commands. Its window is an
// IKViewHost: the program's view window (orvex/view/ui/) or a stand-in.
//
// The view transformer: pixel = (zoom * x + x0, zoom * y + y0) of a document
// point in millimetres (the document's y grows downwards like the screen's);
// it never rotates or shears.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "orvex/editing/operation_dialogs.h"
#include "orvex/editing/operation_view.h"
#include "orvex/layers/order_dialogs.h"
#include "orvex/lgp/lgp_view.h"
#include "orvex/machine/preview_progress.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/message_bus.h"
#include "orvex/view/view_hooks.h"
#include "orvex/view/view_host.h"
#include "orvex/view/view_job_hooks.h"
#include "platform/cmd_target.h"
#include "platform/collections.h"
#include "platform/font.h"
#include "platform/local_time.h"
#include "platform/pen.h"
#include "platform/scroll_info.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CDC;
class CImageDC;
class CKBitmap;
class CKCompound;
class CKMouseOrder;
class CKOpChangeElementOrder;
class CKPathDraw;
class CKPathEditor;
class CKDevice;
class CKJobRunner;
class CKColorPalette;
class CKDoc;
class CKElement;
class CKPath;
class CKRootCompound;
class CKSetting;
class CKDiePosition;
class CKObList;
class CKGridDot;
class CKJumpFileLabel;
class CKLGPGrid;
class CKText;
class IKColorPalette;
class IKViewHost;
class IKViewHooks;
struct CKMeasurement;

class CKView : public CCmdTarget, public CKMessageSubcriber, public IKLgpView, public IKSplitView,
              public IKColorOrderView {
public:
    // Width of the rulers along the top and the left of the client area.
    static constexpr int RULER_SIZE = 20;
    // Zoom limits in pixels per millimetre: zooming in is allowed up to and
    // including the first, zooming out down to and including the second.
    static constexpr double MAX_ZOOM = 100.0;
    static constexpr double MIN_ZOOM = 0.05;

    // Mode bits the view itself reads (the rest belong to the tools).
    // The mode word (one value, with the zoom tool's bit on top).
    static constexpr DWORD MODE_ZOOM = 0x2;
    static constexpr DWORD MODE_RECT_AREA = 0x8;
    static constexpr DWORD MODE_LOCATE = 0x20;
    static constexpr DWORD MODE_IMPORT_PLACE = 0x40;
    static constexpr DWORD MODE_IMPORT_WAIT = 0x81;
    static constexpr DWORD MODE_HANDLE_DRAG = 0x100;
    static constexpr DWORD MODE_ORDER = 0x200;
    static constexpr DWORD MODE_POLY_AREA = 0x400;
    static constexpr DWORD MODE_TEXT_PLACE = 0x800;
    static constexpr DWORD MODE_TEXT_WAIT = 0x801;
    static constexpr DWORD MODE_DRAW = 0x1000;
    static constexpr DWORD MODE_NODE_EDIT = 0x2000;
    static constexpr DWORD MODE_BRIDGE = 0x4000;
    static constexpr DWORD MODE_LGP_PLACE = 0x8000;
    static constexpr DWORD MODE_LGP_WAIT = 0x10001;
    static constexpr DWORD MODE_FRAME_PLACE = 0x10000;
    static constexpr DWORD MODE_FRAME_WAIT = 0x20001;
    static constexpr DWORD MODE_LABEL_PLACE = 0x20000;
    static constexpr DWORD MODE_LABEL_WAIT = 0x30001;
    static constexpr DWORD MODE_MEASURE = 0x40000;
    static constexpr DWORD MODE_PAN = 0x80000;
    // The bit every waiting mode (MODE_*_WAIT) carries, and a bit no mode
    // sets that the Locate Node test has always held.
    static constexpr DWORD MODE_WAITING = 0x1;
    static constexpr DWORD MODE_SPARE_80000000 = 0x80000000;
    // The combinations the commands test.
    // Placing an import (waiting or following the mouse).
    static constexpr DWORD MODES_IMPORTING = MODE_IMPORT_WAIT | MODE_IMPORT_PLACE;
    static_assert(MODES_IMPORTING == 0xC1);
    // Importing or picking a rectangle area: Select All is off.
    static constexpr DWORD MODES_NO_SELECT_ALL = MODES_IMPORTING | MODE_RECT_AREA;
    static_assert(MODES_NO_SELECT_ALL == 0xC9);
    // Importing, picking a rectangle area or ordering: the edits are off.
    static constexpr DWORD MODES_NO_EDIT = MODES_NO_SELECT_ALL | MODE_ORDER;
    static_assert(MODES_NO_EDIT == 0x2C9);
    // The edits' modes and drawing: Undo and Redo are off.
    static constexpr DWORD MODES_NO_UNDO = MODES_NO_EDIT | MODE_DRAW;
    static_assert(MODES_NO_UNDO == 0x12C9);
    // Zoom, Locate or ordering: a press does not take the selection's handles.
    static constexpr DWORD MODES_NO_DRAG = MODE_ZOOM | MODE_LOCATE | MODE_ORDER;
    static_assert(MODES_NO_DRAG == 0x222);
    // Locate Node is offered in these (with a rectangle area and the spare bit).
    static constexpr DWORD MODES_LOCATE_NODE = MODES_NO_DRAG | MODE_RECT_AREA | MODE_SPARE_80000000;
    static_assert(MODES_LOCATE_NODE == 0x8000022A);
    // Escape does not end these: drawing, node editing, a polygon area.
    static constexpr DWORD MODES_KEEP_ON_ESCAPE = MODE_POLY_AREA | MODE_DRAW | MODE_NODE_EDIT;
    static_assert(MODES_KEEP_ON_ESCAPE == 0x3400);

    // Handle codes of the selection box.
    static constexpr int HANDLE_NONE = 0xFFFF;
    static constexpr int HANDLE_CENTRE = 16;

    // The view's window timers.
    static constexpr UINT_PTR TIMER_SCROLL = 1;
    static constexpr UINT_PTR TIMER_IMPORT = 2;
    static constexpr UINT_PTR TIMER_TEXT = 3;
    static constexpr UINT_PTR TIMER_LGP = 4;
    static constexpr UINT_PTR TIMER_FRAME = 5;
    static constexpr UINT_PTR TIMER_LABEL = 6;

    // Context menus: the edit menu, the debug menu, the ordering menu.
    static constexpr UINT MENU_EDIT = 381;
    static constexpr UINT MENU_DEBUG = 168;
    static constexpr UINT MENU_ORDER = 159;

    // Subscribes to the publisher (may be null), keeps the host, the
    // document and the settings (none of which it owns) and sets the first
    // paint to fit the drawing.
    CKView(IKViewHost* host, CKDoc* doc, CKSetting* setting, CKMessagePublisher* publisher);
    ~CKView() override;
    CKView(const CKView&) = delete;
    CKView& operator=(const CKView&) = delete;

    CKDoc* getDocument() const override { return m_pDoc; }
    IKViewHost* getHost() const { return m_pHost; }
    CKSetting* getSetting() const override { return m_pSetting; }

    // ---- Message bus: 1130, 1131, 1132 handled (true), others not.
    bool onMessage(CKMessage* message, CView* view, int value) override;

    // ---- IKOperationView
    void resetMode() override;
    void setMode(DWORD mode) override;
    DWORD getMode() const override { return m_nMode; }
    DWORD getPrevMode() const { return m_nPrevMode; }
    void updateAndRedraw() override;
    void invalidate(bool erase) override;
    bool isShiftDown() const override { return m_pHost != nullptr && m_pHost->isShiftDown(); }
    bool isCtrlDown() const override { return m_pHost != nullptr && m_pHost->isCtrlDown(); }

    // ---- The window, for the tools.
    CDC* GetDC();
    void ReleaseDC(CDC* dc);
    void GetClientRect(RECT* rect) const;
    void Invalidate(BOOL erase = TRUE) { invalidate(erase != FALSE); }

    // ---- Coordinates
    CKTransformer* getTransformer() { return &m_transformer; }
    const CKTransformer& transformer() const { return m_transformer; }
    double getZoom() const { return m_transformer.getZoomFactor(); }
    // The client rectangle without the rulers (left and top moved in by 20).
    CRect getDrawRect() const;
    static CRect getDrawRect(const CRect& client);
    // The current device's work area widened by half its size on every side.
    CKRect getScrollExtent() const;
    // Fits r (millimetres) into the drawing area with 10 pixels to spare
    // on each side; a rectangle narrower and lower than 0.0001 changes
    // nothing.
    void fitRect(const CKRect& r);
    // The fit of r into a drawing area (pixels) with 10 pixels to spare,
    // into t; false (t unchanged) when r or the area leave nothing to fit.
    static bool fitTransform(const CKRect& r, const CRect& area, CKTransformer& t);
    void updateScrollBars();
    // The scroll bars (range 0 to 100) of a drawing area c within a scroll
    // extent e, both in pixels; false for an empty extent.
    static bool scrollBarInfo(const CKRect& c, const CKRect& e, SCROLLINFO& h, SCROLLINFO& v);
    // The pixels a scroll request moves the drawing along one axis.
    static double scrollShift(bool horz, UINT code, UINT pos, const CKRect& c, const CKRect& e);
    const SCROLLINFO& getScrollInfo(int bar) const { return bar == SB_VERT ? m_vScroll : m_hScroll; }
    bool isMode(DWORD mask) const { return (m_nMode & mask) != 0; }
    bool isPlacing() const;
    // One zoom step about a centre pixel (in: x2 while the zoom is at most
    // 100; out: x0.5 while it is at least 0.05); a refused step beeps and
    // answers false.
    bool zoomStep(bool in, const CKPoint& centre);

    // ---- Small shared operations
    void refreshAttributeBar();
    static void recolorLeaves(CKElement* element, int colorIndex);
    // atan(y / x), plus pi for x < 0; pi / 2 or -pi / 2 for x = 0.
    static double vectorAngle(double x, double y);
    // Erases `last` (when given) and draws `rect` as XOR drag rectangles.
    void drawDragRect(CDC* dc, const CRect* rect, const CRect* last);
    void removeLastPolyPoint();
    CPtrList& getPolyPoints() { return m_polyPoints; }

    // ---- Window messages, forwarded by the window.
    void onCreate();
    void onHScroll(UINT code, UINT pos) { onScroll(SB_HORZ, code, pos); }
    void onVScroll(UINT code, UINT pos) { onScroll(SB_VERT, code, pos); }
    // The wheel at a screen position; answers whether it zoomed.
    bool onMouseWheel(UINT flags, short delta, POINT screen);
    BOOL onEraseBkgnd(CDC* /*dc*/) { return TRUE; }
    // The paint: the scene into the double buffer, then onto the window's
    // paint DC (straight into it when no buffer can be made).
    void onPaint(CDC* paintDC);

    // ---- Hooks to dialogs and subsystems beside the view (not owned; null:
    // the defaults of CKViewHooks).
    void setHooks(IKViewHooks* hooks) { m_pHooks = hooks; }
    IKViewHooks* hooks() { return m_pHooks != nullptr ? m_pHooks : &m_defaultHooks; }

    // ---- Mouse (view_mouse.cpp): flags MK_*, client pixels.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    // The cursor message: true when the view set the cursor.
    bool OnSetCursor(UINT hitTest);
    bool setSelectionCursor();
    void zoomToolRelease(UINT flags, int x, int y);
    void panStep(UINT flags, int x, int y, bool end);
    // The enabled and checked items of the context menus.
    CKPopupState fillEditPopup();
    CKPopupState fillDebugPopup();
    // Whether every path below the group is closed with a box of non-zero
    // area (false for a group without paths).
    static bool isGroupClosed(CKElement* group);
    // The program's trace and output-to-file flags the debug menu checks.
    bool m_bTraceFlag = false;
    bool m_bOutputToFile = false;

    // ---- Selection and keys (view_select.cpp)
    int hitTestHandles(const CKPoint& point, const CKRect& box) const;
    // The handle of a pixel box under a pixel: the centre (a pixel) within
    // 12, then the edge middles and corners within 6; HANDLE_NONE else.
    static int hitTestHandleBox(const CKPoint& point, const CKRect& box, const CKPoint& centre);
    // The selection box in client pixels (an invalid box without selection).
    CKRect selectionPixelBox();
    void selectAt(UINT flags, int x, int y, int mask);
    void updateRotationCentre();
    void dragHandle(UINT flags, int x, int y, bool autoScroll);
    void applyHandleDrag(UINT flags, int x, int y);
    void applyMoveScale(UINT flags, const CPoint& press, const CPoint& release);
    void applyRotateSkew(const CPoint& press, const CPoint& release);
    // The move (dx, dy) in millimetres with the grid snap of "SnapMode".
    void snapMove(const CKRect& box, double& dx, double& dy) const;
    // The dragged corner's displacement that keeps the box's aspect ratio.
    static CKPoint keepAspect(const CKRect& box, int handle, const CKPoint& release);
    // The scale about the fixed side; an axis of zero extent keeps 1.
    static CKTransformer scaleFromHandle(const CKRect& box, int handle, double dx, double dy);
    static CKTransformer skewFromHandle(const CKRect& box, int handle, double dx, double dy);
    static double angleAbout(const CKPoint& centre, const CKPoint& press, const CKPoint& release);
    // The rotation by an angle (radians, as vectorAngle measures it) about
    // a centre.
    static CKTransformer rotationAbout(const CKPoint& centre, double angle);
    void onSelectAll();
    bool canSelectAll();
    void onLocateNode();
    bool canLocateNode();
    void locateNodeAt(UINT flags, int x, int y);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    // The progress listener of the job preview: Esc sets its cancel flag.
    CKPreViewProgress m_previewProgress;
    // Set while a job runner of the view runs (a preview pumps messages).
    bool m_bJobRunning = false;
    // Whether the last job command's runner finished its job (false when a
    // check, the operator or the runner stopped it).
    bool m_bLastJobDone = false;

    // ---- Placement, timers, areas, measuring (view_place.cpp)
    void importCommand();
    void textCommand();
    void frameCommand();
    void labelCommand();
    bool canImport() const { return m_nMode == MODE_SELECT; }
    // Takes the element; 1 when its placement started, 0 when it was
    // refused (and deleted).
    int startLgpPlacement(CKElement* element);
    // The import file filter for a device type code.
    static CString importFilter(int typeCode);
    // Colours of a previewed drawing into the document's palette, then the
    // preset cut parameters of those layers.
    void adoptPreviewColors(CKElement* drawing, CKColorPalette* preview);
    void applyPresetCutSetting(CKColorPalette* preview);
    void onTimer(UINT_PTR id);
    void followOutline(const CSize& size, int x, int y);
    int edgeFlags(const CPoint& point) const;
    // The edges of a drawing area a pixel lies within 10 pixels of: 1
    // right, 2 left, 8 bottom, else 4 top.
    static int edgeFlagsIn(const CRect& area, const CPoint& point);
    // The ruler font (height, escapement in tenths of a degree) and the
    // scroll bars' first state (range 0 to 100, page 1, position 0).
    static HFONT createRulerFont(int height, int escapement);
    static SCROLLINFO initialScrollInfo();
    void startAutoScroll(const CPoint& point);
    void stopAutoScroll(const CPoint* point);
    void autoScrollStep();
    void dragRubberBand(const CPoint& point, bool autoScroll);
    void finishRectArea(UINT flags, int x, int y);
    static CKPath* makeRectPath(const CKPoint& p1, const CKPoint& p2);
    bool findRectAreaElements(const CKRect& box, CKObList& out);
    void addPolyAreaPoint(UINT flags, int x, int y);
    void drawPolyRubberLine(CDC* dc, int x, int y);
    void finishPolyArea();
    void clearPolyPoints();
    void placeImported(UINT flags, int x, int y);
    void placeElement(UINT flags, int x, int y, CKElement*& waiting);
    // The grid point nearest to a value (half away from zero); a spacing of
    // 0 or below leaves the value.
    static double snapToGrid(double value, int spacing);
    void measureAt(int x, int y);
    bool measureDotGrid(CKGridDot* grid, const CKPoint& p, double& best);

    // ---- Light-guide-plate commands (view_lgp_commands.cpp)
    void registerLgpCommands();
    void newDotGrid();
    void newLineGrid();
    void fillWithDotGrid();
    void fillWithLineGrid();
    void showLgpTable();
    void showLgpInfo();
    void toggleMeasuring();
    // A double-click on a grid: the table tool for a dot grid with a size
    // table, nothing for a dot grid in another LGP mode than 0 or a line
    // grid in another mode than 1, else its dialog in edit mode on a copy
    // that OK puts in its place.
    void editLgpOnDoubleClick(CKElement* grid);
    // A dialog's element regenerated in place for its preview (no history
    // entry): true when generated with a valid box, then centred on the
    // reference's box; false clears the preview element.
    bool previewLgpFill(bool newElement, CKElement* element, CKElement* reference) override;
    // Commits a dialog's working element in place of the target as one
    // history entry; the working element is taken (deleted on failure).
    bool applyLgpFill(CKElement* target, CKElement* working) override;
    // The drawing area in pixels, for preview pictures.
    CKRect getDrawRectangle() const;
    // The grid a fill command hands its dialog for a closed shape: the
    // default preset sized to the shape's box (cut to 0.1 mm; a dot grid one
    // cell without gaps) loaded, the shape's duplicate as its area.
    CKGridDot* newDotGridInShape(CKElement* shape);
    CKLGPGrid* newLineGridInShape(CKElement* shape);
    // A grid laid into a shape: moved onto the shape's box, previewed and
    // added with an undoable operation.
    void addFilledGrid(CKElement* grid, const CKRect& shapeBox);
    bool isLgpDevice() const;
    // The one selected closed path or closed group (LGP devices only).
    CKElement* selectedClosedShape() const;
    CKGridDot* selectedDotGrid() const;
    bool hasRootGrid() const;
    // The palette's current layer (0 for none).
    int currentLayerIndex() const override;
    CKElement* getPreviewLgp() const override { return m_pPreviewLgp; }
    void setPreviewLgp(CKElement* grid) override { m_pPreviewLgp = grid; }
    // The objects waiting for their placement (owned) and their pixel sizes.
    CKRootCompound* m_pPlaceDrawing = nullptr;
    CSize m_szPlaceDrawing{0, 0};
    CKElement* m_pPlaceText = nullptr;
    CSize m_szPlaceText{0, 0};
    CKElement* m_pPlaceLgp = nullptr;
    CSize m_szPlaceLgp{0, 0};
    CKElement* m_pPlaceFrame = nullptr;
    CSize m_szPlaceFrame{0, 0};
    CKElement* m_pPlaceLabel = nullptr;
    CSize m_szPlaceLabel{0, 0};
    UINT_PTR m_nPlaceTimer[7] = {};
    // The dragged position the scale feedback keeps (client pixels).
    CPoint m_ptDragged{0, 0};

    // ---- Job hand-off, offline files and service commands
    // (view_job_commands.cpp, view_service_commands.cpp)
    static constexpr UINT ID_PANE_CURSOR = 130;
    // The mode bits that disable the job commands.
    static constexpr DWORD JOB_BLOCKING_MODES = 0x2C9;
    // Hooks of the job and service commands (not owned; null: CKJobHooks).
    void setJobHooks(IKJobHooks* hooks) { m_pJobHooks = hooks; }
    IKJobHooks* jobHooks() { return m_pJobHooks != nullptr ? m_pJobHooks : &m_defaultJobHooks; }
    // Each step a job command takes, as one line ("runner CLASS", "polling
    // off", ...), when set (the developers' tool prints them).
    std::function<void(const CString&)> m_jobStepLog;
    // The device's job runner from the runner factory, the view's
    // rasteriser set on it; null when the factory's compiler is missing
    // (a message says so).
    std::unique_ptr<CKJobRunner> createJobRunner(CKDevice* device, CKDoc* doc, const CString& jobName);
    // Gives a job runner the view's rasteriser of engraving areas (the run
    // dialog's runners too).
    void attachRasterizer(CKJobRunner& runner);
    // The three checks of a hand-off.
    bool isOutsideWorkArea(CKRootCompound* root);
    static bool hasOverlappingBitmaps(const CKObList* list);
    static bool hasOverlappingEngraveAreas(const CKObList* list);
    // The common flow of Download (off, off), Run Setting (off, on) and
    // Preview (on, whether anything is selected).
    void runJob(bool preview, bool selection);
    void onDownload() { runJob(false, false); }
    void onRunSetting() { runJob(false, true); }
    void onPreview();
    void onStart();
    // The update rules: 1 enabled, 0 disabled, -1 left as it is.
    int downloadState();
    int startState();
    int runSettingState() const { return isMode(JOB_BLOCKING_MODES) ? 0 : 1; }
    int previewState() { return downloadState(); }
    // Whether the last Download, Run Setting, Preview, Start or offline file
    // finished its job (the runner's refusals and failures are reported to
    // the operator by the runner).
    bool lastJobDone() const { return m_bLastJobDone; }
    // Save As Offline File: true when the file was written; the archive of
    // a job about to be handed off.
    bool saveAsOfflineFile();
    void archiveSentJob(CKJobRunner* runner);
    // The archive's folder and base name for a moment (local time).
    CString archiveFolder(const SYSTEMTIME& when) const;
    CString archiveBaseName(const SYSTEMTIME& when, const CString& deviceName) const;
    // The clock of the archive (local time; tests set their own).
    std::function<SYSTEMTIME()> m_archiveClock;
    // Service commands.
    void onSystemLog();
    // What the support export wrote: how many of its parts, each part it
    // did not write named with the reason (empty when all were written),
    // and whether a write failed (a part that is not there yet is no
    // failure).
    struct SupportExport {
        int written = 0;
        std::vector<CString> missing;
        bool failed = false;
    };
    // The support export into folder E (ending in a separator; made when
    // missing): the settings folder, a copy of the document, the
    // communication log and the network report. A part that is missing or
    // cannot be written is named and the others are still written; nothing
    // is written when the folder cannot be made.
    SupportExport exportSupportFiles(const CString& folder);
    void onSystemTest();
    void onToggleOutputToFile();
    void onToggleTrace();
    void onJobFile();
    // The shell's opening of the job dump; the message of a failing code.
    void openJobDump(const CString& path);
    static CString shellErrorText(INT_PTR code);
    void onSpeedDebug();
    void onChangeSettings();
    void onOutputSettings();
    void onDebugTest();
    void onTimeTest();
    // The cursor pane's text: the last mouse position in document mm.
    CString cursorPositionText();
    void showCursorPosition();
    void registerJobCommands();

    // ---- Commands
    void onViewAll();
    void onViewRegion();
    void onZoom();
    bool canViewAll();
    bool canViewRegion() const;

    // ---- Painting (view_paint.cpp)
    void paintScene(CDC* dc);
    void drawRulers(CDC* dc);
    void drawWorkArea(CDC* dc);
    void drawGrid(CDC* dc);
    void drawRulerMarks(CDC* dc, const CPoint& point);
    // Draws one element and its children: palette null draws paths with the
    // DC's pen; flags bit 1 closed paths, bit 2 open paths; clip in pixels
    // or null; typeOverride 0 takes the element's own type.
    void drawElement(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags,
                     const CKRect* clip, bool selected, int typeOverride = 0);
    void drawSelectionMarks(CDC* dc, const CRect& box, bool single);
    // The handle marks around a selection's pixel box in one colour: scale
    // handles (squares, and at the centre an X, or for a single element
    // the two-squares mark) or rotation handles about a centre pixel.
    static void drawHandleMarks(CDC* dc, const CRect& box, bool rotate, const CPoint& centre, COLORREF colour,
                                bool single);
    void drawOrdinals(CDC* dc, CKElement* group, CKTransformer* t);
    double tickStep() const;
    static double tickStep(double zoom);

    // ---- Rasterising (view_raster.cpp)
    // A new 1-bit bitmap element (colour index 0, owned by the caller) of
    // an engraving area over its bounding box at width x height pixels,
    // filled by the areas' rules: the region to engrave 1, holes 0, open
    // paths 1-pixel lines. Null for another element, a size of 0 or less,
    // a box under 1 mm either way, or when no bitmap can be made.
    CKBitmap* rasterizeElement(CKElement* element, int width, int height);

    // ---- Split Graph and Smooth PolyLine (view_split.cpp)
    // Split Graph: the split dialog, then every path of the drawing cut
    // along the grid of the settings' cell width and height, as one undo
    // step; elements that are not paths stay as they are.
    void splitGraphCommand();
    bool canSplitGraph();
    // The split dialog's buttons: the cells, the cells with their location
    // markers (drawn over the view until the next repaint), and the markers
    // added to the drawing. A cell width or height of 0 or below does nothing.
    void previewSplitBorder() override;
    void previewSplitMarkers() override;
    void addSplitMarkers() override;
    // The paths below an element as new paths without transformer (arcs
    // turned into curves, the inherited and own transformers applied to the
    // geometry), appended to out; the element's other kinds go to `kept`
    // (when given) as copies carrying the inherited transformer.
    static void collectSplitPaths(CKElement* element, CKTransformer* inherited, CKObList& out,
                                  CKObList* kept = nullptr);
    // Cuts a path along x = coordinate (orientation 0) or y = coordinate (1):
    // the open pieces in path order go to out and the path is deleted; a
    // line that misses the path leaves it as the only result; a coordinate
    // on or outside the path's box leaves out empty.
    static void splitPathAtLine(CKPath* path, double coordinate, int orientation, CKObList& out);
    // Smooth PolyLine: runs of lines within 2 degrees of the run's first
    // direction become single lines, in copies of the selected paths.
    void smoothPolylineCommand();
    static void mergeCollinearLines(const CKObList* selection, CKObList& newPaths, CKObList& replaced);

    // ---- State other Parts read and set
    bool m_bFitOnPaint = true;
    bool m_bXorShown = false;
    bool m_bRubberBand = false;
    CPoint m_ptAnchor{-1, -1};
    CPoint m_ptLast{-1, -1};
    CPoint m_ptMouse{0, 0};
    CPoint m_ptRulerMark{0, 0};
    COLORREF m_selColor = 0xFFFFFF;
    bool m_bRotateHandles = false;
    int m_nHandle = 0;
    bool m_bHandleOutlineShown = false;
    CKPoint m_ptCentre{0.0, 0.0};
    int m_nNodeTool = 0;
    int m_nDrawTool = 0;  // the drawing tool's sub-tool
    int m_nBridgeTool = 0;
    double m_dBridgeWidth = 1.0;
    int m_bProfileDialog = 1;
    int m_nCtrlRepeat = 0;
    CKPoint m_ptPanAnchor{0.0, 0.0};
    CKElement* m_pOrderGroup = nullptr;   // not owned
    CKElement* m_pNewOrder = nullptr;     // not owned
    bool m_bMouseOrderRunning = false;
    CKPoint* m_pLocateMark = nullptr;     // owned
    CKElement* m_pPreviewLgp = nullptr;   // not owned
    // The last dot measured, marked while the measuring mode lasts (a
    // length of 0 marks nothing).
    CKMeasurement m_measured;
    int m_nScrollTimer = 0;
    CPoint m_ptScroll{-1, -1};

    // The double buffer (for tests): its picture and pixel size.
    CImageDC* getMemDC() const { return m_pMemDC.get(); }
    int getMemWidth() const { return m_nMemWidth; }
    int getMemHeight() const { return m_nMemHeight; }

    // ---- Drawing and node tools (view_tool_commands.cpp)
    // The view's drawing tool and node editor, made on first use.
    CKPathDraw* pathDraw();
    CKPathEditor* pathEditor();
    void registerToolCommands();
    // Choosing a tool: the two-corner shapes (1, 4, 8, 16, 128), Curve/Line,
    // Arc and Spline.
    void chooseShapeTool(int tool);
    void chooseCurveLineTool();
    void chooseArcTool();
    void chooseSplineTool();
    void editNodeCommand();
    // In the drawing mode: the path under construction is finished as the
    // tool's own switch would (Curve/Line its finish, the others keep).
    void finishDrawingInProgress();
    void chooseNodeTool(int tool);
    // Whether a drawing or node tool command is enabled.
    bool canChooseDrawTool() const { return !isMode(MODES_IMPORTING); }
    void finishPath(bool abandon);
    void finishPolyline();
    bool continueSelectedPath();
    void collectOpenPaths();
    void makeClosedCommand();
    // To Front (true) and To Back (false).
    void reorderSelected(bool toFront);
    void markerConvertCommand();
    bool canMarkerConvert() const;
    void onDrawToolLButtonDown(UINT flags, int x, int y);
    void onDrawToolLButtonUp(UINT flags, int x, int y);
    void onDrawToolMouseMove(UINT flags, int x, int y);
    void onNodeToolLButtonDown(UINT flags, int x, int y);
    void onNodeToolLButtonUp(UINT flags, int x, int y);
    void onNodeToolMouseMove(UINT flags, int x, int y);
    void onBridgeLButtonDown(UINT flags, int x, int y);
    void undoLastSegment();
    void onNodeKeyUp(UINT key);
    void onNodeEscape();
    // The drawing tool's and node editor's part of the key handlers.
    void toolKeyDown(UINT key);
    void toolKeyUp(UINT key, UINT flags);
    // The bridge tools: 32 3.0 mm, 64 1.2 mm, 128 5.0 mm, 256 Other.
    void bridgeCommand(int tool, double width);
    // The open path the drawing tool continues. It stays in the drawing
    // (a save or a job sees it as it was) while the tool extends a copy;
    // the document watches it, and the view forgets it once a history step
    // has taken it out of the tree (continuedSource).
    CKElement* m_pContinuedPath = nullptr;  // not owned
    // The continued path while the document still has it in its tree; else
    // null, the continuation forgotten (the tool's copy is then a new path).
    CKElement* continuedSource();
    // Ends the continuation without touching the drawing.
    void dropContinuation();
    CKObList* m_pOpenPaths = nullptr;       // not owning its elements

    // ---- Editing commands (view_edit_commands.cpp)
    void registerEditCommands();
    void onUndo();
    void onRedo();
    void onCopy();
    void onPaste();
    void onDelete();
    // The program's own clipboard, shared by every view (owns duplicates).
    static CKObList& clipboard();
    static void clearClipboard();
    static bool areClosedShapes(const CObList* elements);
    static void clearLeafColors(CKElement* element);
    void vectorBitmapCommand();
    void batchReplicateCommand();
    void smoothingSettingCommand();
    void intervalCompensationCommand();
    // Filter mode 0 internal, 1 external.
    void insetPathsIntoBitmap(int mode);
    void fillGraphicsCommand();
    void cutMaterialCommand();
    void mergeSelectedLines();
    void createProfileCommand();
    void dropNestedFromSelection();
    bool m_bSmoothingDlgShown = false;
    bool m_bInnerOutlineDlgShown = false;

    // ---- Layer, engraving-area and bridge commands (view_layer_commands.cpp)
    void registerLayerCommands();
    // 0 cut, 1 engrave, 2 bitmap.
    void toggleLayerDialog(int which);
    void collectClosedShapes(const CObList* elements, CKObList& out);
    static void takeContainmentCluster(CKObList& work, CKObList& cluster);
    void defineEngraveArea();
    void batchDefineEngraveArea();
    void envelopingEngraveArea();
    void releaseEngraveArea();
    void engraveAreaToBitmap();
    void recolorSelection(COLORREF colour);
    void chooseColourCommand();
    void batchColorCommand();
    void colorOrderCommand();
    void applyColorOrder(CKObList* colours) override;
    bool m_bCutDlgShown = false;
    bool m_bEngraveDlgShown = false;
    bool m_bBmpDlgShown = false;

    // ---- Cutting-order modes (view_order_commands.cpp)
    void registerOrderCommands();
    void sortCommand();
    void applyPendingOrder();
    // A new pending reorder on the ordering group (replacing none).
    void newPendingOrder();
    void dropPendingOrder();
    CKPopupState fillOrderPopup();
    void enterOrdinalCommand();
    void enterGroupCommand();
    void leaveGroupCommand();
    void clickSortStep();
    void mouseOrderStep(UINT flags, const CPoint& point);
    void startMouseSorting();
    // "End Mouse Guided Sorting": stopMouseSorting and a repaint.
    void endMouseSorting();
    // Ends a running mouse-guided sorting whole: the elements placed so far
    // keep their places; the sorting object goes with the compound it
    // numbered, and no flag or pointer of it is left behind.
    void stopMouseSorting();
    // The ordering mode is over (select mode or another tool, an undo):
    // click and mouse-guided sorting end, and the ordering group is
    // forgotten (it may leave the drawing before the mode comes back).
    void endOrdering();
    void autoSortCommand();
    void optimizePathStartCommand();
    CKOpChangeElementOrder* m_pPendingOrder = nullptr;  // owned
    bool m_bClickSorting = false;
    int m_nClickOrdinal = 0;
    bool m_bMouseSorting = false;
    bool m_bMouseSortBegin = false;
    CKMouseOrder* m_pMouseOrder = nullptr;  // owned
    CKCompound* m_pNewOrderGroup = nullptr; // filled by the mouse-guided sorting
    // The document's history steps when the mouse-guided sorting took the
    // root's children: a step since (an edit, an undo) has changed them
    // behind the sorting's back, which then ends.
    int m_nMouseSortSteps = 0;

private:
    void onScroll(int bar, UINT code, UINT pos);
    // The drawing area and the scroll extent in pixels.
    void scrollFrames(CKRect& area, CKRect& extent) const;
    // The box View All fits, or an invalid box.
    CKRect viewAllBox();
    void drawPath(CKPath* path, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags, bool selected);
    void drawEngraveArea(CKElement* area, CDC* dc, CKTransformer* t, const CKRect* clip);
    void drawDirectionArrow(CKPath* path, CDC* dc, CKTransformer* t);
    // A light-guide-plate dot grid drawn by itself (its items or its cached
    // preview picture, then its inset). t maps the grid's parent space to
    // pixels; the clip (pixels) may be null.
    void drawGridDot(CKGridDot* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip);
    // A line grid: both of its dot-grid children, in the line grid's layer.
    void drawLgpGrid(CKLGPGrid* grid, CDC* dc, CKColorPalette* palette, CKTransformer* t, const CKRect* clip);
    // The measured dot: its extent as a thick red line and a red ring
    // filled black about its mark point.
    void drawMeasureMarker(CDC* dc);
    void drawRulerLabels(CDC* dc, bool top, double first, double step, const CRect& client);
    // Regenerates a grid (rows or children) from what the document's other
    // grids (all but `replaced`) leave of its budget, carries the inset of
    // `insetFrom` over and renders its preview; true when generated with a
    // valid box. A refusal is shown (unless `tell` is false: the caller
    // tells the grid's getGenerateError itself).
    bool regenerateLgp(CKElement* element, int colour, CKElement* insetFrom, const CKElement* replaced,
                       bool tell = true);
    // Generates a dot or line grid from what the document's grids (all but
    // `replaced`) leave of its budget; a refusal is shown (unless `tell` is
    // false).
    bool generateLgpInDocument(CKElement* grid, int colour, const CKElement* replaced, bool tell = true);
    IKViewHost* m_pHost;
    CKDoc* m_pDoc;
    CKSetting* m_pSetting;

    // Runs a command chosen in a context menu: the view's, then the document's.
    void runCommand(UINT id);
    // The pixel size of a box in millimetres at the current zoom.
    CSize pixelSize(const CKRect& box) const;
    // Rebuilds the paths of a text, numbering label or location frame;
    // false when that fails or leaves no valid box.
    bool regenerate(CKElement* element);
    // Replaces an element of the drawing by another, as one undo step.
    void swapElement(CKElement* old, CKElement* replacement);
    void waitForPlacement(CKElement* element, CKElement*& slot, CSize& size, UINT_PTR timer, DWORD waitMode);
    void makeEngraveArea(CKPath* outline, CKObList* list);
    bool drawToolCursor();
    // Starts the first timer of a placement.
    void startPlacement(UINT_PTR timer, DWORD waitMode);
    void onPlacementTimer(UINT_PTR timer, DWORD followMode, const CSize& size);
    // Deletes the objects left waiting by a placement that a mode change
    // abandoned.
    void dropAbandonedPlacements(DWORD newMode);
    // The drag outline of a handle drag (a quadrilateral in pixels) at the
    // cursor, false when the handle shows none.
    bool handleOutline(UINT flags, CPoint& cursor, POINT quad[4]);
    void xorQuad(CDC* dc, const POINT quad[4]);
    void registerCommands();
    void registerSplitCommands();
    CKPoint toDoc(const CPoint& p) const;
    double toDocLength(double pixels) const;
    int hotspotTime() const;
    int hotspotShift() const;

    IKViewHooks* m_pHooks = nullptr;
    CKViewHooks m_defaultHooks;
    IKJobHooks* m_pJobHooks = nullptr;
    CKJobHooks m_defaultJobHooks;
    POINT m_lastQuad[4] = {};

    CKTransformer m_transformer;
    DWORD m_nMode = MODE_SELECT;
    DWORD m_nPrevMode = MODE_SELECT;
    CPtrList m_polyPoints{10};  // owned CKPoint*

    std::unique_ptr<CImageDC> m_pMemDC;
    CKPathDraw* m_pPathDraw = nullptr;      // owned
    CKPathEditor* m_pPathEditor = nullptr;  // owned
    int m_nMemWidth = 0;
    int m_nMemHeight = 0;

    SCROLLINFO m_hScroll;
    SCROLLINFO m_vScroll;
    CSize m_dragBorder{1, 1};
    CPen m_dragPen;
    CPen m_rulerMarkPen;
    HFONT m_hVertRulerFont = nullptr;
    HFONT m_hHorzRulerFont = nullptr;
};

// The largest multiple of step not above value (step * trunc(value / step)
// for value >= 0, else step * trunc(value / step - 0.9999999)).
double floorToStep(double value, double step);

// The direction from one point to another in degrees, -180 to 180.
double lineAngleDegrees(const CKPoint& from, const CKPoint& to);
