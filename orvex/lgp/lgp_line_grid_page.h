// The "Grid Setting" page of the line-grid dialog (template 390): board
// size, which line directions are engraved, their pitches with increments
// (µm), offsets, illuminant sides and power gradients; the left column is
// the horizontal lines', the right the vertical lines'. Validation walks
// each engraved direction's pitches over the board the way generation does.
#pragma once

#include "orvex/controls/edit_history.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "platform/dialog_model.h"

class CKLGPGrid;
class CKLGPGridSetting;

inline constexpr UINT IDD_LGP_LINE_GRID_PAGE = 390;

class CKLGPLineGridPageModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    static constexpr int ID_WIDTH = 1357;
    static constexpr int ID_HEIGHT = 1358;
    static constexpr int ID_HOR_LINE = 1963;
    static constexpr int ID_VER_LINE = 1964;
    static constexpr int ID_HOR_BASE = 1971;
    static constexpr int ID_HOR_INCREMENT = 1972;
    static constexpr int ID_VER_BASE = 1969;
    static constexpr int ID_VER_INCREMENT = 1970;
    static constexpr int ID_HOR_OFFSET = 1309;
    static constexpr int ID_VER_OFFSET = 1308;
    static constexpr int ID_HOR_S_SIDE = 1502;
    static constexpr int ID_HOR_D_SIDE = 1452;
    static constexpr int ID_VER_S_SIDE = 1966;
    static constexpr int ID_VER_D_SIDE = 1967;
    static constexpr int ID_HOR_CONSTANT = 1976;
    static constexpr int ID_HOR_INCREASE = 1977;
    static constexpr int ID_HOR_DECREASE = 1978;
    static constexpr int ID_VER_CONSTANT = 1973;
    static constexpr int ID_VER_INCREASE = 1974;
    static constexpr int ID_VER_DECREASE = 1975;

    // The smallest pitch generation lays out (mm); a walk that reaches a
    // smaller one fails as generation would.
    static constexpr double MIN_PITCH = 0.001;

    CKLGPLineGridPageModel();
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }
    // The dialog whose OK and Cancel Enter and Escape inside the page press.
    void setHost(platform::CDialogModel* host) { m_pHost = host; }

    // Members from the grid; board X and Y only while unlocked; an unlocked
    // page locks when the grid has a fill area.
    void loadFrom(const CKLGPGrid& grid);
    // The same from a preset; an unlocked page takes `lock`.
    void loadFromPreset(const CKLGPGridSetting& preset, bool lock);
    // Members into the grid; the eight edits' texts to their histories.
    void saveTo(CKLGPGrid& grid);
    // Members into the grid alone (a probe of what saveTo would store).
    void applyTo(CKLGPGrid& grid) const;
    // save false: members to the controls. save true: reads them; the first
    // failing rule shows its message, focuses its box and fails.
    bool validate(bool save);
    // The pitch walks from the start positions: 203 on a pitch under
    // MIN_PITCH; a direction that is not engraved is not walked.
    bool checkLinePitches(double x0, double y0);
    // Shows a refusal of the grid (its message names it) and focuses the
    // board's width; false.
    bool refuseGrid(const CString& why);
    void updateControlStates();
    bool isLocked() const { return m_bLocked; }
    // The control the last failed check pointed at (0: none).
    int getFocus() const { return m_iFocus; }

    double m_dWidth = 500.0, m_dHeight = 500.0;
    int m_bHorLine = 1, m_bVerLine = 1;
    double m_dHorBase = 1.0, m_dHorIncrement = 0.0;   // mm, µm
    double m_dVerBase = 1.0, m_dVerIncrement = 0.0;
    double m_dHorOffset = 0.0, m_dVerOffset = 0.0;
    int m_iHorDir = 1, m_iVerDir = 1;
    int m_iHorEnergyMode = 0, m_iVerEnergyMode = 0;

protected:
    void onInitDialog() override;
    void onOK() override
    {
        if (m_pHost != nullptr)
            m_pHost->click(IDOK);
        else
            platform::CDialogModel::onOK();
    }
    void onCancel() override
    {
        if (m_pHost != nullptr)
            m_pHost->click(IDCANCEL);
        else
            platform::CDialogModel::onCancel();
    }
    bool onClick(int id) override;
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }

private:
    template <class Source>
    void loadFields(const Source& source, bool lock);
    bool fail(UINT message, int focus);
    void directionStates();

    CKEditHistories m_Histories;
    platform::CDialogModel* m_pHost = nullptr;
    bool m_bLocked = false;
    int m_iFocus = 0;
};
