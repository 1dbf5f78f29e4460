// The models of the engraving layer dialogs: the "Basic Setting" and
// "Advanced Setting" pages over one CKEngraveSetting, the modeless "Engrave
// Setting" dialog over the document's engraving palette with the engraving
// presets, and the modal preset dialog that edits one record in place.
// Their windows (ui/) only mirror these models.
#pragma once

#include "orvex/layers/cut_layer_dialogs.h"

class CKEngraveSetting;

inline constexpr UINT IDD_ENGRAVE_SETTING = 149;
inline constexpr UINT IDD_ENGRAVE_BASIC = 317;
inline constexpr UINT IDD_ENGRAVE_ADVANCED = 318;
inline constexpr UINT IDD_DEFAULT_ENGRAVE = 342;
inline constexpr UINT IDD_BITMAP_BASIC = 316;
inline constexpr UINT IDD_BMP_SETTING = 319;
inline constexpr UINT IDD_BITMAP_ADVANCED = 327;

// The basic page of engraving layers (template 317) and, with `bitmap`, of
// bitmap layers (template 316: no "Vertical Engraving", the pitch shown as
// stored and read without a range).
class CKEngraveBasicPage : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    explicit CKEngraveBasicPage(bool bitmap = false);
    void load(const CKEngraveSetting& record);
    void store(CKEngraveSetting& record);
    bool readControls() { return updateData(true); }
    void applyEnableRules(const CKDevice* device);
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }

    int m_iSpeed = 0;
    float m_fPower = 0;
    int m_iDpi = 0;
    float m_fMinPower = 0;
    int m_iReturnSpeed = 0;
    int m_bOneDirection = 0;
    int m_bOptimized = 1;
    int m_bVertical = 0;
    int m_bStamp = 0;
    double m_dPitch = 0;
    int m_bHuff = 0;
    UINT m_uiDelay = 100;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }

private:
    bool m_bBitmap;
    const CKDevice* m_pDevice = nullptr;
    CKEditHistories m_Histories;
};

// The advanced page of engraving layers (template 318) and, with `bitmap`,
// of bitmap layers (template 327: the retraction shown as stored).
class CKEngraveAdvancedPage : public platform::CDialogModel {
public:
    explicit CKEngraveAdvancedPage(bool bitmap = false);
    void load(const CKEngraveSetting& record);
    void store(CKEngraveSetting& record);
    bool readControls() { return updateData(true); }
    void setHeadType(int headType);
    // The head radios and "Interval" (disabled for an RD controller).
    void applyEnableRules(const CKDevice* device);
    // The three border-cut edits.
    void enableBorderCut(bool enabled);
    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iSubHead = 0;
    double m_dInterval = 0;
    int m_iBorderSpeed = 0;
    float m_fBorderPower = 0;
    double m_dRetraction = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    bool m_bBitmap;
    int m_iHeadType = 1;
};

class CKDefaultEngraveSettingModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    explicit CKDefaultEngraveSettingModel(CKEngraveSetting* record);
    CKEditHistories* getHistories() override { return m_Basic.getHistories(); }

protected:
    void onInitDialog() override;
    void onOK() override;
    void onSelect(int id, int index) override;

private:
    CKEngraveBasicPage m_Basic;
    CKEngraveAdvancedPage m_Advanced;
    CKTabSheet m_Tabs{*this, 1773};
    CKEngraveSetting* m_pRecord;
};

class CKEngravingSettingModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    CKEngravingSettingModel(IKLayerDialogView* view, CKSetting* setting, CKDoc* doc);
    void refreshLayers();
    void setCurrentLayer(int index) { m_iCurrentLayer = index; }
    int getCurrentLayer() const { return m_iCurrentLayer; }
    CKEditHistories* getHistories() override { return m_Basic.getHistories(); }

protected:
    void onInitDialog() override;
    void onShow(bool shown) override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onDoubleClick(int id, int index) override;
    void onCheckCell(int id, int row, int column) override;
    void onOK() override;
    void onCancel() override;

private:
    CKEngraveSetting* currentRecord();
    // The preset list's entry: 0 the default record, k the preset k-1.
    CKEngraveSetting* presetEntry(int index);
    void loadCurrent();
    void loadIntoPages(const CKEngraveSetting& record);
    void enablePages();
    void fillPresets();
    // The checks before storing; `border` adds the border-cut power check.
    bool check(bool border);
    void storeInto(CKEngraveSetting& record);
    void addPreset();
    void deletePreset();

    CKEngraveBasicPage m_Basic;
    CKEngraveAdvancedPage m_Advanced;
    CKTabSheet m_Tabs{*this, 1515};
    IKLayerDialogView* m_pView;
    CKSetting* m_pSetting;
    CKDoc* m_pDoc;
    int m_iCurrentLayer = 0;
};

// The "Bitmap setting" dialog over the document's bitmap palette.
class CKBmpSettingModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    CKBmpSettingModel(IKLayerDialogView* view, CKSetting* setting, CKDoc* doc);
    // Appends rows for palette records that have none yet.
    void syncLayerList();
    int getCurrentLayer() const { return m_iCurrentLayer; }
    CKEditHistories* getHistories() override { return m_Basic.getHistories(); }

protected:
    void onInitDialog() override;
    void onShow(bool shown) override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onDoubleClick(int id, int index) override;
    void onCheckCell(int id, int row, int column) override;
    void onOK() override;
    void onCancel() override;

private:
    CKEngraveSetting* record(int index);
    platform::ModelRow rowOf(int index);
    void refreshRow(int index);
    void loadCurrent();
    void enableRules();
    bool readPages();
    void storeInto(CKEngraveSetting& record);

    CKEngraveBasicPage m_Basic{true};
    CKEngraveAdvancedPage m_Advanced{true};
    CKTabSheet m_Tabs{*this, 1710};
    IKLayerDialogView* m_pView;
    CKSetting* m_pSetting;
    CKDoc* m_pDoc;
    int m_iCurrentLayer = 0;
};
