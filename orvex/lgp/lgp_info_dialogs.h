// The two read-only windows of light-guide-plate measuring: the measuring
// window (a modeless window of the view) with the length, the four spacings
// and the position of the measured dot and its marker in the view, and the
// "Info of LGP" box with the statistics of a dot grid.
#pragma once

#include "orvex/lgp/lgp_stats.h"
#include "platform/dialog_model.h"
#include "shapecore/model/point.h"

#include <functional>

class CDC;
class CKTransformer;

inline constexpr UINT IDD_LGP_MEASURE = 393;
inline constexpr UINT IDD_LGP_STAT = 432;

class CKLGPMeasureModel : public platform::CDialogModel {
public:
    static constexpr int ID_LENGTH = 1991;
    static constexpr int ID_POINT = 1992;
    static constexpr int ID_BOTTOM = 1993;
    static constexpr int ID_LEFT = 1994;
    static constexpr int ID_RIGHT = 1995;
    static constexpr int ID_TOP = 1996;

    // closed: what the operator's close does to the view besides hiding the
    // window (back to the selection mode and a repaint).
    explicit CKLGPMeasureModel(std::function<void()> closed = {});
    void doDataExchange(platform::CModelExchange& dx) override;

    // Each value cut toward zero to four decimals; the point kept and
    // written "(%.3f, %.3f)"; the controls refreshed.
    void setMeasurement(double length, double top, double bottom, double left, double right, const CKPoint& point,
                        bool vertical);
    // The five values back to 0 (no marker with the next repaint).
    void clear();
    // The measured dot in the view: its extent as a red line 5 px wide
    // (along Y for a vertical grid) and a red ring of radius 9 filled black
    // about its point; nothing while the length is 0.
    void drawMarker(CDC* dc, CKTransformer* view) const;

    double m_dLength = 0.0;
    double m_dTop = 0.0;
    double m_dBottom = 0.0;
    double m_dLeft = 0.0;
    double m_dRight = 0.0;
    CKPoint m_point{0.0, 0.0};
    CString m_sPoint;
    bool m_bVertical = false;

    // Value × 10000 cut toward zero, / 10000.
    static double cutToFourDecimals(double value);

protected:
    void onShow(bool shown) override;
    void onCancel() override;
    void onOK() override;

private:
    std::function<void()> m_closed;
};

class CKLGPStatModel : public platform::CDialogModel {
public:
    static constexpr int ID_ROWS = 1838;
    static constexpr int ID_COLS = 1839;
    static constexpr int ID_WIDTH = 1029;
    static constexpr int ID_HEIGHT = 1030;
    static constexpr int ID_COUNT = 1455;
    static constexpr int ID_MIN_LENGTH = 1841;
    static constexpr int ID_MAX_LENGTH = 1842;
    static constexpr int ID_MIN_GAP = 1843;
    static constexpr int ID_MAX_GAP = 1846;

    CKLGPStatModel();
    void doDataExchange(platform::CModelExchange& dx) override;
    // The nine members from the statistics.
    void setStats(const CKLgpStats& s);

    int m_iRows = 0, m_iCols = 0, m_iWidth = 0, m_iHeight = 0, m_iCount = 0;
    double m_dMinLength = 0.0, m_dMaxLength = 0.0, m_dMinGap = 0.0, m_dMaxGap = 0.0;

protected:
    void onInitDialog() override;
};

// The marker of a measured dot: its extent (`length` mm centred on the
// point, along Y when vertical) as a red line 5 px wide and a red ring of
// radius 9 px filled black about the point; nothing for a length of 0.
void drawMeasuredDot(CDC* dc, const CKPoint& point, double length, bool vertical, const CKTransformer* view);

// Runs a top-level dialog model modally through the dialog hook (the
// windowed program shows its window); answers its result.
int runLgpModal(platform::CDialogModel& model);
