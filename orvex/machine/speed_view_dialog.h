// The "Speed Curve" dialog without its window: reads the speed samples an
// ARM controller recorded (or the dump file), shows them in the chart
// (`CKReverseView`), opens and saves speed-curve files. The tool bar's
// commands are clicks of their ids; the window passes the chart's mouse in
// and shows the status text the model keeps.
#pragma once

#include "orvex/machine/reverse_view.h"
#include "orvex/machine/speed_curve.h"
#include "platform/dialog_model.h"

#include <functional>

class CKDevice;

class CKSpeedViewDlg : public platform::CDialogModel {
public:
    enum : int {
        IDD = 328,
        TOOL_BAR = 261,
        ID_READIN = 1477,
        ID_CHART = 1729,
        ID_X = 1738,
        ID_Y = 1739,
        ID_XY = 1740,
        ID_SAVE_TO_FILE = 1741,
        ID_READ_FROM_FILE = 1742,
        ID_STATUS = 1354,
        ID_OPEN_CURVE = 33060,
        ID_SAVE_CURVE = 33061,
        ID_FIT = 32980,
        ID_ZOOM_OUT = 32978,
        ID_ZOOM_TOOL = 32979,
    };

    explicit CKSpeedViewDlg(CKDevice* device);

    CKReverseView& view() { return m_view; }
    // The curve last shown (what the tool bar's save writes).
    const CKSpeedCurve& keptCurve() const { return m_kept; }

    // "Readin": false after a failure (its box shown); an announced total
    // below 4 bytes changes nothing and is no failure.
    bool readin();
    // Shows a curve: the data extent's right edge becomes 2n, the chart
    // takes the four channels and fits; it becomes the kept curve.
    void showCurve(const CKSpeedCurve& curve);
    // The chart reported the mouse: the status text shows its world point.
    void chartMouseMoved();
    // The chart asks for a beep (a refused zoom); counted for scripts.
    void beep();
    int beeps() const { return m_iBeeps; }
    void setBeeper(std::function<void()> beeper) { m_beeper = std::move(beeper); }

    // The tool bar's open and save (the file dialogs ask for the path):
    // false when cancelled or failed (a failure shows its box).
    bool openCurveFile();
    bool saveCurveFile();

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    void takeChecks();

    CKDevice* m_pDevice;
    CKReverseView m_view;
    CKSpeedCurve m_kept;
    int m_iBeeps = 0;
    std::function<void()> m_beeper;
};
