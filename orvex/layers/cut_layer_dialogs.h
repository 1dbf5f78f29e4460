// The models of the cut layer dialogs: the "Basic Setting" and "Advanced
// Setting" pages that edit one CKCutSetting, the modeless "Cut Setting"
// dialog over the document's cut layers with its presets and the user's
// cut-layer colours, and the modal default cut setting dialog that edits one
// record in place. Their windows (ui/) only mirror these models.
#pragma once

#include "orvex/controls/edit_history.h"
#include "orvex/controls/tab_sheet.h"
#include "platform/dialog_model.h"

class CKCutSetting;
class CKDevice;
class CKDoc;
class CKIndexColor;
class CKSetting;

inline constexpr UINT IDD_INDEX_COLOR = 156;
inline constexpr UINT IDD_CUT_BASIC = 271;
inline constexpr UINT IDD_CUT_ADVANCED = 272;
inline constexpr UINT IDD_DEFAULT_CUT = 331;

// What the layer dialogs ask of the view that owns them.
class IKLayerDialogView {
public:
    virtual ~IKLayerDialogView() = default;
    virtual void redrawView() = 0;
    // The dialog hid itself (OK, Cancel): the view clears its shown flag.
    virtual void layerDialogHidden(UINT templateId) = 0;
};

// The automatic head calibration of a device: "AutoCal" of the model's
// advanced setting, read only for the GU-TORQ-OX, U-NRTA-OX and U-TORQ-OX
// models; off for every other device and without one.
bool isAutoCalibrating(const CKDevice* device);

// A page over one cut setting.
class CKCutSettingPage : public platform::CDialogModel {
public:
    using platform::CDialogModel::CDialogModel;
    // Points the page at the record and shows its values.
    void setRecord(CKCutSetting* record);
    CKCutSetting* getRecord() const { return m_pRecord; }
    // Shows another record's values; the page's record stays.
    void showRecord(const CKCutSetting& record);
    // Shows the page's own record again.
    void reload();
    virtual void store(CKCutSetting& record) = 0;
    // Reads the controls with the range checks (and, for the basic page,
    // the power check); true when the values are accepted. A CKException
    // raised meanwhile is shown and counts as a refusal.
    virtual bool validate();
    // Reads the controls with the range checks only.
    bool readControls();
    virtual void applyEnableRules(const CKDevice* device) = 0;
    void setDevice(const CKDevice* device) { m_pDevice = device; }

protected:
    virtual void load(const CKCutSetting& record) = 0;

    CKCutSetting* m_pRecord = nullptr;
    const CKDevice* m_pDevice = nullptr;
};

class CKCutBasicPage : public CKCutSettingPage, public IKEditHistoryOwner {
public:
    CKCutBasicPage();
    void store(CKCutSetting& record) override;
    bool validate() override;
    void applyEnableRules(const CKDevice* device) override;
    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories* getHistories() override { return &m_Histories; }

    int m_iSpeed = 10000;  // mm/min
    double m_dReserve = 0.0;
    float m_fPower1 = 40.0f;
    float m_fPower2 = 40.0f;
    float m_fMinPower1 = 10.0f;
    float m_fMinPower2 = 10.0f;
    int m_bFixedPower = 0;
    int m_bConstantSpeed = 0;
    int m_bHuff = 0;
    int m_iHuffType = 0;  // radio index: 0 "Always", 1 "Light"
    UINT m_uiDelay = 100;

protected:
    void onInitDialog() override;
    void load(const CKCutSetting& record) override;
    bool onClick(int id) override;
    void onLeave(int id) override;
    void onDoubleClick(int id, int index) override;
    bool onKey(int id, int vkey) override;

private:
    CKEditHistories m_Histories{static_cast<int>(IDD_CUT_BASIC)};
};

class CKCutAdvancedPage : public CKCutSettingPage {
public:
    CKCutAdvancedPage();
    void store(CKCutSetting& record) override;
    void applyEnableRules(const CKDevice* device) override;
    void doDataExchange(platform::CModelExchange& dx) override;
    // Checks the head radio of the type and enables the sub-head radios and
    // "Interval" as the type and the device allow.
    void setHeadType(int headType);
    int getHeadType() const { return m_iHeadType; }

    int m_iSubHead = 0;  // radio index: 0 "Left", 1 "Right", 2 "Both"
    double m_dInterval = 0.0;
    int m_bDashed = 0;
    double m_dLine = 2.0;
    double m_dGap = 5.0;
    int m_bPen = 0;
    double m_dY = 0.0;
    int m_bLead = 0;
    double m_dLeadLength = 1.0;
    int m_bPenWidth = 0;
    double m_dPenWidth = 1.0;

protected:
    void onInitDialog() override;
    void load(const CKCutSetting& record) override;
    bool onClick(int id) override;
    void onLeave(int id) override;

private:
    int m_iHeadType = 1;
};

// The modal dialog over one cut setting (presets, user cut-layer colours).
class CKDefaultCutSettingModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    explicit CKDefaultCutSettingModel(CKCutSetting* record);
    CKCutBasicPage& basicPage() { return m_Basic; }
    CKCutAdvancedPage& advancedPage() { return m_Advanced; }
    CKEditHistories* getHistories() override { return m_Basic.getHistories(); }

protected:
    void onInitDialog() override;
    void onOK() override;
    void onSelect(int id, int index) override;

private:
    CKCutBasicPage m_Basic;
    CKCutAdvancedPage m_Advanced;
    CKTabSheet m_Tabs{*this, 1773};
    CKCutSetting* m_pRecord;
};

// The "Cut Setting" dialog over the document's cut-layer palette.
class CKIndexColorModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    CKIndexColorModel(IKLayerDialogView* view, CKSetting* setting, CKDoc* doc);

    // Reloads everything from the palette.
    void refreshLayers();
    // The enable rules of both pages for the current device.
    void enablePages();
    // Opens the dialog with that layer current (a double-click in the view).
    void setCurrentLayer(int index) { m_iCurrentLayer = index; }
    int getCurrentLayer() const { return m_iCurrentLayer; }
    CKCutBasicPage& basicPage() { return m_Basic; }
    CKCutAdvancedPage& advancedPage() { return m_Advanced; }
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
    CKIndexColor* currentLayer();
    void loadCurrentLayer();
    void fillLayerList();
    void fillPresets();
    void fillColours();
    void showOnPages(const CKCutSetting& record);
    void storePages();
    bool apply();
    void applyToAll();
    void selectLayer(int row);
    void addPreset();
    void deletePreset();
    void addColour();
    void deleteColour();
    int runDefaultDialog(CKCutSetting* record);

    CKCutBasicPage m_Basic;
    CKCutAdvancedPage m_Advanced;
    CKTabSheet m_Tabs{*this, 1515};
    IKLayerDialogView* m_pView;
    CKSetting* m_pSetting;
    CKDoc* m_pDoc;
    int m_iCurrentLayer = -1;
    int m_iDisplayFlag = 1;
    int m_iCutFlag = 1;
};
