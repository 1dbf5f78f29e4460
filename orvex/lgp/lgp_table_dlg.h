// The table tool "Table Distribution" (template 433): a dot grid laid out by
// short tables of row and column distances (and sizes) instead of
// gradients. The tool keeps a working grid of its own, shows it zoomable in
// a preview frame with the four tables plotted as curves in ruler strips
// around it, opens the row and column tables ("Table Control") and the
// engraving settings over it, and counts its dots up on two timers after
// every regeneration. OK remembers the options in "LGPTableSetting.ini" and
// hands the grid to the document as one history entry; Cancel drops it.
#pragma once

#include "orvex/lgp/lgp_table.h"
#include "orvex/lgp/lgp_view.h"
#include "platform/dialog_model.h"
#include "platform/font.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

#include <functional>
#include <map>
#include <vector>

class CDC;
class CKDoc;
class CKElement;
class CKGridDot;

inline constexpr UINT IDD_LGP_TABLE = 433;

// Starts and stops the tool's timers: the window's timers in the program;
// without one the tool only notes which timers run, and the caller (a test,
// a script) fires them through CKLGPTableDlg::onTimer.
class IKLGPTableTimer {
public:
    virtual ~IKLGPTableTimer() = default;
    virtual void setTimer(UINT id, UINT periodMs) = 0;
    virtual void killTimer(UINT id) = 0;
};

class CKLGPTableDlg : public platform::CDialogModel {
public:
    static constexpr int ID_PREVIEW = 2030;
    static constexpr int ID_FRAME = 2336;
    static constexpr int ID_STRIP_X_DIST = 2034;  // top
    static constexpr int ID_STRIP_X_SIZE = 2032;  // below it
    static constexpr int ID_STRIP_Y_DIST = 2031;  // left
    static constexpr int ID_STRIP_Y_SIZE = 2033;  // right of it
    static constexpr int ID_MODE_DOT = 2323;
    static constexpr int ID_CROSS_ROW = 2205;
    static constexpr int ID_CROSS_COL = 2206;
    static constexpr int ID_CURVE_DIST = 2364;
    static constexpr int ID_CURVE_SIZE = 2365;
    static constexpr int ID_MARK_DOT = 2321;
    static constexpr int ID_COUNT = 2326;
    static constexpr int ID_ROW_SETTING = 2334;
    static constexpr int ID_COL_SETTING = 2333;
    static constexpr int ID_ADJUST = 2335;
    static constexpr int ID_ENGRAVE = 2370;

    static constexpr UINT TIMER_COUNT = 0;
    static constexpr UINT TIMER_STOP = 1;
    static constexpr int MARK_TIME = 800;

    // The client rectangles (pixels) the tool paints into.
    struct Layout {
        RECT client{0, 0, 0, 0};
        RECT frame{0, 0, 0, 0};
        RECT preview{0, 0, 0, 0};
        RECT xDist{0, 0, 0, 0};
        RECT xSize{0, 0, 0, 0};
        RECT yDist{0, 0, 0, 0};
        RECT ySize{0, 0, 0, 0};
    };
    // The layout of template 433 at 3/2 pixel per horizontal and 13/8 per
    // vertical dialog unit (what a window without one starts with).
    static Layout templateLayout();

    // area: a new table's shape (the tool owns it; it becomes the working
    // grid's area element); target: the edited dot grid (the document's).
    // doc: the document OK hands the grid to; the view's when null.
    CKLGPTableDlg(IKLgpView* view, CKElement* area, CKGridDot* target, CKDoc* doc = nullptr);
    ~CKLGPTableDlg() override;

    bool isEdit() const { return m_pTarget != nullptr; }
    CKGridDot* getWorkingGrid() const { return m_bOwnsWorking ? m_pWorking : nullptr; }
    CKGridDot* getTarget() const { return m_pTarget; }
    const CKLGPTableSetting& settings() const { return m_Setting; }
    double getTableWidth() const { return m_dTableWidth; }
    double getTableHeight() const { return m_dTableHeight; }

    // Generates the working grid; false (and nothing else) when that fails.
    // Otherwise the count starts again from 0 on both timers, the preview
    // is marked dirty and repainted.
    bool regenerate();
    // "LGPTableSetting.ini" from the tool's state and remembered engraving.
    void writeSettings();

    // Table mm to client pixels: the whole table (margins included) fitted
    // and centred in the preview frame.
    CKTransformer getFitTransformer() const;
    const CKTransformer& getZoom() const { return m_Zoom; }
    // The wheel at a client point (negative delta: towards the operator).
    // False when the point is outside the preview frame.
    bool onMouseWheel(int delta, POINT at);
    // A double click at a client point: a ruler strip opens its table.
    void onDoubleClickAt(POINT at);
    void onTimer(UINT id);

    void setLayout(const Layout& layout) { m_Layout = layout; }
    const Layout& getLayout() const { return m_Layout; }
    void setTimerSink(IKLGPTableTimer* sink) { m_pTimerSink = sink; }
    // The period of a running timer; 0 when it does not run.
    UINT timerPeriod(UINT id) const;
    // What a window does on a repaint request (null: whole client area).
    void setRepaintHook(std::function<void(const RECT*)> hook) { m_repaint = std::move(hook); }
    void setBeepHook(std::function<void()> hook) { m_beep = std::move(hook); }

    int getDotTotal() const { return m_iDotTotal; }
    int getCounter() const { return m_iCounter; }
    bool isPreviewDirty() const { return m_bPreviewDirty; }
    int getPreviewRepaints() const { return m_iPreviewRepaints; }
    int getDialogRepaints() const { return m_iDialogRepaints; }
    int getBeeps() const { return m_iBeeps; }

    // The whole client area as a paint draws it into its memory picture.
    void paint(CDC* dc);
    // One table as a curve in a ruler strip (vertical: the left strips).
    void drawCurve(CDC* dc, const RECT& strip, bool vertical, const std::vector<double>* values, bool size);

    // "Row Setting" (0) or "Col Setting" (1): the table over the working
    // grid, modal; after OK the grid is regenerated and repainted. `drive`
    // (scripts) acts on the table in place of a user and OK follows unless
    // it closed the table. Answers the table's result.
    int runTableControl(int mode, const std::function<void(CKLGPTableControlModel&)>& drive = {});
    // "EngraveSetting": the engraving dialog over the working grid; after
    // OK its setting is remembered for the settings file.
    int runEngraveSetting();

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;
    void onCancel() override;

private:
    void initWorkingGrid();
    void setTimer(UINT id, UINT periodMs);
    void killTimer(UINT id);
    void repaint(const RECT* area);
    void showCount(int value);
    CKDoc* document() const;

    IKLgpView* m_pView;
    CKElement* m_pArea;         // new: owned until the working grid takes it
    CKGridDot* m_pTarget;
    CKDoc* m_pDoc;
    CKGridDot* m_pWorking = nullptr;
    bool m_bOwnsWorking = false;
    bool m_bOwnsArea = false;
    CKRect m_rcArea;            // new: the area's box in the document
    CKLGPTableSetting m_Setting;
    double m_dTableWidth = 0, m_dTableHeight = 0;
    CKTransformer m_Zoom;
    int m_iDotTotal = 0;
    int m_iCounter = 0;
    bool m_bPreviewDirty = false;
    int m_iPreviewRepaints = 0;
    int m_iDialogRepaints = 0;
    int m_iBeeps = 0;
    Layout m_Layout;
    IKLGPTableTimer* m_pTimerSink = nullptr;
    std::map<UINT, UINT> m_Timers;
    std::function<void(const RECT*)> m_repaint;
    std::function<void()> m_beep;
    HFONT m_hCountFont = nullptr;
    HFONT m_hLabelFont = nullptr;
};

// Runs the table tool over the view modally through the dialog hook (the
// program shows its window): IDOK or IDCANCEL. A tool nothing closed is
// cancelled. `areaOrGrid` is a new table's shape (the tool owns it) or the
// edited dot grid.
int runLgpTableDialog(IKLgpView* view, CKElement* areaOrGrid, bool isGrid);
