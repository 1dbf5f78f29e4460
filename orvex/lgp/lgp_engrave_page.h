// The "Engrave Setting" page of the light-guide-plate dialogs (template
// 268): one CKEngraveSetting's speed and powers, scan options, air and the
// cut border around the engraved area with its chamfer. Speeds show in
// mm/min and are stored in mm/s. The dot-grid dialog hosts it for its
// working grid; the table tool's engraving dialog shows it alone.
#pragma once

#include "orvex/controls/edit_history.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "platform/dialog_model.h"

#include <initializer_list>

class CKEngraveSetting;

inline constexpr UINT IDD_LGP_ENGRAVE_PAGE = 268;

// A radio group exchanged by the value order of `ids` (the framework's
// group order is by id, which these pages' values do not follow): saving
// gives the index of the checked id (-1 none), loading checks ids[value].
void exchangeRadios(platform::CModelExchange& dx, platform::CDialogModel& page, std::initializer_list<int> ids,
                    int& value);

// The Huff and cut-border controls, shared by both engraving pages (same
// ids): their states by the checks and the chamfer type; a click on one of
// them (false for another control); with the "Arc" type the vertical
// chamfer length following the horizontal one ("%f", trailing zeros cut,
// then with `cutPoint` a trailing point too).
void lgpChamferStates(platform::CDialogModel& page);
void lgpCutBorderStates(platform::CDialogModel& page);
void lgpRoundFollow(platform::CDialogModel& page, int changedId, bool cutPoint = false);
bool lgpCutBorderClick(platform::CDialogModel& page, int id, bool cutPoint);

// The Huff and cut-border values of both engraving pages (same controls,
// same ranges): exchanged with the page's controls and with a setting
// (speed to whole mm/min, × 60 + 0.5, cut; the power through the limited
// getter, limit 100; retraction and offset to 0.01).
struct CKLGPCutBorder {
    void exchangeCutBorder(platform::CModelExchange& dx, platform::CDialogModel& page);
    void loadCutBorder(const CKEngraveSetting& s);
    void saveCutBorder(CKEngraveSetting& s) const;

    int m_bHuff = 0;
    UINT m_uiHuffDelay = 1;
    int m_bCutBBox = 0;
    int m_iCutSpeed = 0; // mm/min
    float m_fCutPower = 0.0f;
    double m_dRetraction = 0.0;
    double m_dOffset = 0.0;
    int m_iRetractionMode = 0; // both, up-down, left-right
    int m_iRoundStyle = 0;     // normal, line, arc
    double m_dRoundX = 0.0;
    double m_dRoundY = 0.0;
    int m_bCutAfter = 1;
    UINT m_uiCutDelay = 1;
    int m_bOutline = 0;
    int m_bDisplay = 0;
};

class CKLGPEngravePageModel : public platform::CDialogModel, public IKEditHistoryOwner, public CKLGPCutBorder {
public:
    static constexpr int ID_SPEED = 1043;
    static constexpr int ID_POWER = 1052;
    static constexpr int ID_MIN_POWER = 1058;
    static constexpr int ID_HOR_ENERGY_ADJUST = 2461;
    static constexpr int ID_OPTIMIZE = 1056;
    static constexpr int ID_ONE_DIRECTION = 1049;
    static constexpr int ID_RETURN_SPEED = 1046;
    static constexpr int ID_REVERSE = 1851;
    static constexpr int ID_HUFF = 1325;
    static constexpr int ID_HUFF_DELAY = 1326;
    static constexpr int ID_CUT_ENABLE = 1850;
    static constexpr int ID_CUT_SPEED = 1048;
    static constexpr int ID_CUT_POWER = 1051;
    static constexpr int ID_RETRACTION = 1057;
    static constexpr int ID_OFFSET = 1061;
    static constexpr int ID_MODE_BOTH = 2022;
    static constexpr int ID_MODE_UD = 2023;
    static constexpr int ID_MODE_LR = 2024;
    static constexpr int ID_ROUND_NORMAL = 2010;
    static constexpr int ID_ROUND_LINE = 2007;
    static constexpr int ID_ROUND_ARC = 2006;
    static constexpr int ID_ROUND_X = 2015;
    static constexpr int ID_ROUND_Y = 2016;
    static constexpr int ID_CUT_AFTER = 2009;
    static constexpr int ID_CUT_DELAY = 1327;
    static constexpr int ID_OUTLINE = 2008;
    static constexpr int ID_DISPLAY = 2028;
    static constexpr int ID_DEFOCUS = 1213;
    static constexpr int ID_DEFOCUS_VALUE = 1214;
    static constexpr int ID_SKETCH_H = 2017;
    static constexpr int ID_SKETCH_V = 2018;

    CKLGPEngravePageModel();
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }
    // The dialog whose OK and Cancel Enter and Escape inside the page press.
    void setHost(platform::CDialogModel* host) { m_pHost = host; }

    // Members from the setting: speeds to whole mm/min (× 60 + 0.5, cut),
    // powers through the limited getters (limit 100), retraction and offset
    // to 0.01; the caller refreshes the controls.
    void loadFrom(const CKEngraveSetting& s);
    // Members into the setting (speeds ÷ 60); each edit's text goes to its
    // history.
    void saveTo(CKEngraveSetting& s);
    // save false: members to the controls (true). save true: reads and
    // checks them; a minimum power above the power raises the power to it,
    // says so (63553) and fails once.
    bool validate(bool save);
    // Enables the dependent controls by the checks and the chamfer type.
    void updateControlStates();

    int m_iSpeed = 0;           // mm/min
    float m_fPower = 0.0f;
    float m_fMinPower = 0.0f;
    int m_bHorEnergyAdjust = 0;
    int m_bOptimize = 0;
    int m_bOneDirection = 0;
    int m_iReturnSpeed = 0;     // mm/min
    int m_bReverse = 0;
    // The Huff and cut-border values are CKLGPCutBorder's.

    // The chamfer sketch as segments in page units (each: x0, y0, x1, y1,
    // dotted); the arc as its bounding rectangle and end points.
    struct SketchLine {
        int x0, y0, x1, y1;
        bool dotted;
    };
    struct Sketch {
        std::vector<SketchLine> lines;
        bool arc = false;
        RECT arcBox{0, 0, 0, 0};
        POINT arcFrom{0, 0}, arcTo{0, 0};
    };
    // From the rectangles of the two marker frames (horizontal edge,
    // vertical edge).
    Sketch sketch(const RECT& horizontal, const RECT& vertical) const;
    static Sketch chamferSketch(int style, const RECT& horizontal, const RECT& vertical);
    int getRepaints() const { return m_iRepaints; }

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
    void onChange(int id) override;
    void onLeave(int id) override;
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override;

private:
    CKEditHistories m_Histories;
    platform::CDialogModel* m_pHost = nullptr;
    int m_iRepaints = 0;
    bool m_bCopying = false;
};
