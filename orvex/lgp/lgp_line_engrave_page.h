// The "Engrave Setting" page of the line-grid dialog (template 392): speed,
// powers, return speed and the scan options of the horizontal lines (left)
// and of the vertical lines (right), and one set of Huff and cut-border
// controls stored into the horizontal setting when the horizontal lines are
// engraved, else into the vertical one. Conversions, ranges and control
// rules are the dot-grid engraving page's.
#pragma once

#include "orvex/controls/edit_history.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "platform/dialog_model.h"

class CKEngraveSetting;

inline constexpr UINT IDD_LGP_LINE_ENGRAVE_PAGE = 392;

class CKLGPLineEngravePageModel : public platform::CDialogModel, public IKEditHistoryOwner, public CKLGPCutBorder {
public:
    using E = CKLGPEngravePageModel;
    // One group of the scan settings: its controls.
    struct GroupIds {
        int speed, power, minPower, returnSpeed, optimize, reverse, oneDirection;
    };
    static constexpr GroupIds HOR{1044, 1053, 1059, 1047, 1060, 1852, 1054};
    static constexpr GroupIds VER{1976, 1977, 1978, 1981, 1982, 1983, 1979};
    static constexpr int ID_ENGRAVE_FIRST_HOR = 2020;
    static constexpr int ID_ENGRAVE_FIRST_VER = 2021;
    static constexpr int ID_DEFOCUS = 2225;
    static constexpr int ID_DEFOCUS_VALUE = 1214;

    // The values of one group.
    struct Group {
        int speed = 0;        // mm/min
        float power = 0.0f;
        float minPower = 0.0f;
        int returnSpeed = 0;  // mm/min
        int optimize = 0, reverse = 0, oneDirection = 0;
    };

    CKLGPLineEngravePageModel();
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }
    void setHost(platform::CDialogModel* host) { m_pHost = host; }

    // The groups from their settings, the shared controls from the
    // horizontal setting when `sharedOnHor`, else from the vertical one.
    void loadFrom(const CKEngraveSetting& ver, const CKEngraveSetting& hor, bool sharedOnHor);
    // The reverse; the 17 edits' texts to their histories.
    void saveTo(CKEngraveSetting& ver, CKEngraveSetting& hor, bool sharedOnHor);
    // save true: reads the controls; a minimum power above its power (either
    // group) raises the power, says so once (63553) and fails.
    bool validate(bool save);
    void updateControlStates();
    int getRepaints() const { return m_iRepaints; }
    CKLGPEngravePageModel::Sketch sketch(const RECT& horizontal, const RECT& vertical) const;

    Group m_hor, m_ver;
    // The shared Huff and cut-border values are CKLGPCutBorder's.

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onChange(int id) override;
    void onLeave(int id) override;
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }
    void onOK() override;
    void onCancel() override;

private:
    CKEditHistories m_Histories;
    platform::CDialogModel* m_pHost = nullptr;
    int m_iRepaints = 0;
    bool m_bCopying = false;
};
