// The "Grid Setting" page of the dot-grid dialog (template 106): board size,
// offsets, illuminant side and direction, dot direction, power gradient and
// interlace; dot size, dot pitch and line pitch with their increments (µm);
// the copies of the cell. Validation checks the values one by one and then
// walks the lines and dots of one cell the way generation lays them out.
#pragma once

#include "orvex/controls/edit_history.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "platform/dialog_model.h"

class CKGridDot;

inline constexpr UINT IDD_LGP_DOT_GRID_PAGE = 106;

class CKLGPDotGridPageModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    static constexpr int ID_WIDTH = 1357;
    static constexpr int ID_HEIGHT = 1358;
    static constexpr int ID_SHIFT_X = 1308;
    static constexpr int ID_SHIFT_Y = 1309;
    static constexpr int ID_S_SIDE = 1501;
    static constexpr int ID_D_SIDE = 1451;
    static constexpr int ID_ILLUM_HOR = 1846;
    static constexpr int ID_ILLUM_VER = 1847;
    static constexpr int ID_DOT_HOR = 1844;
    static constexpr int ID_DOT_VER = 1845;
    static constexpr int ID_INCREASE = 1499;
    static constexpr int ID_DECREASE = 1497;
    static constexpr int ID_INTERLACE = 1843;
    static constexpr int ID_AUTO_INTERLACE = 2042;
    static constexpr int ID_INTERLACE_GAP = 1958;
    static constexpr int ID_SIZE = 1293;
    static constexpr int ID_SIZE_LINES = 1298;
    static constexpr int ID_SIZE_DOTS = 1908;
    static constexpr int ID_PITCH = 1299;
    static constexpr int ID_PITCH_LINES = 1304;
    static constexpr int ID_PITCH_DOTS = 1300;
    static constexpr int ID_MODE_END = 1959;
    static constexpr int ID_MODE_CENTER = 1960;
    static constexpr int ID_LINE_PITCH = 1302;
    static constexpr int ID_LINE_PITCH_LINES = 1303;
    static constexpr int ID_JUMP = 1965;
    static constexpr int ID_COL_NUM = 1312;
    static constexpr int ID_GAP_X = 1311;
    static constexpr int ID_ROW_NUM = 1310;
    static constexpr int ID_GAP_Y = 1313;
    static constexpr int ID_COL_CUT = 1866;
    static constexpr int ID_ROW_CUT = 1867;

    // The smallest pitch generation lays out (mm).
    static constexpr double MIN_PITCH = 0.001;

    CKLGPDotGridPageModel();
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }

    // The dialog whose OK and Cancel Enter and Escape inside the page press.
    void setHost(platform::CDialogModel* host) { m_pHost = host; }

    // Members from the grid; board size, quantities and intervals only while
    // unlocked; an unlocked page locks when the grid has an area element.
    void loadFrom(const CKGridDot& grid);
    // Every member into the grid; the 17 edits' texts to their histories.
    void saveTo(CKGridDot& grid);
    // Every member into the grid, nothing else.
    void applyTo(CKGridDot& grid) const;
    // Shows why generation would refuse the grid (focus on the pitch) and
    // fails.
    bool refuseGrid(const CString& why);
    // save false: members to the controls. save true: reads them; the first
    // failing rule shows its message, focuses its box and fails.
    bool validate(bool save);
    // The start point of the layout check from the members.
    void layoutStart(double& x0, double& y0) const;
    // Walks the lines and dots of one cell from (x0, y0); refuses gradients
    // that make a pitch or a size impossible.
    bool checkDotLayout(double x0, double y0);
    void updateControlStates();
    bool isLocked() const { return m_bLocked; }
    // The control the last failed check pointed at (0: none).
    int getFocus() const { return m_iFocus; }

    double m_dGridWidth = 300.0, m_dGridHeight = 300.0;
    double m_dShiftX = 0.0, m_dShiftY = 0.0;
    int m_iDotDirection = 0;      // S-side, D-side
    int m_bIlluminateVer = 1;     // Hor, Ver
    int m_bGridVert = 0;          // Hor, Ver
    int m_bEnergyReverse = 0;     // "Increase"
    int m_bEnergyGrads = 0;       // "Decrease"
    int m_bCrossPosition = 0;     // Interlace, Auto-Interlace
    double m_dColCrossDistance = 0.0;
    double m_dGridSize = 1.0, m_dGridGrads = 0.0, m_dGridGradsInLine = 0.0;
    double m_dColDistance = 2.0, m_dGridDistanceRowGrads = 0.0, m_dColGrads = 0.0;
    int m_bDotDistanceStyle = 1;  // End, Center
    double m_dRowDistance = 2.0, m_dRowGrads = 0.0;
    int m_bEvenGrads = 0;
    int m_iColNum = 1, m_iRowNum = 1;
    double m_dGapX = 10.0, m_dGapY = 10.0;
    int m_bColCutLine = 0, m_bRowCutLine = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }
    void onOK() override;
    void onCancel() override;

private:
    bool fail(UINT message, int focus);
    bool tooManySteps();

    CKEditHistories m_Histories;
    platform::CDialogModel* m_pHost = nullptr;
    bool m_bLocked = false;
    int m_iFocus = 0;
};
