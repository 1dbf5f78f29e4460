// The "Options" sheet (dialog 151) without its window: four pages of
// application options held by the settings store, and for a device that is
// not an RD controller a fifth page reaching the device's process lists and
// the motion-control library. Each page keeps its own copy of its values;
// OK validates the pages and copies their values into the settings store
// (nothing is written to a file here). The folder chosen with "Change..."
// on the Save page is copied into the settings store at once, and the
// process lists and the library change in place: both stand after Cancel.
#pragma once

#include "platform/dialog_model.h"

#include <memory>

class CKDevice;
class CKSetting;

inline constexpr UINT IDD_OPTIONS = 151;
inline constexpr UINT IDD_OPTION_FILE_LOAD = 368;
inline constexpr UINT IDD_OPTION_STARTUP = 369;
inline constexpr UINT IDD_OPTION_FILE_SAVE = 370;
inline constexpr UINT IDD_OPTION_FILE_DEAL = 371;
inline constexpr UINT IDD_OPTION_DEVICE = 372;

// StartUp page 369.
class CKOptionStartupPage : public platform::CDialogModel {
public:
    explicit CKOptionStartupPage(CKSetting* setting);
    void doDataExchange(platform::CModelExchange& dx) override;
    void copyTo(CKSetting* setting) const;

protected:
    void onInitDialog() override;

private:
    int m_iOpenRecentFile = 0, m_iOpenSplash = 0, m_iAutoLoadVersions = 0;
    int m_iDispyStartPt = 0, m_iDispyDicrt = 0, m_iDispyAccelExten = 0;
};

// File Import page 368.
class CKOptionFileLoadPage : public platform::CDialogModel {
public:
    explicit CKOptionFileLoadPage(CKSetting* setting);
    void doDataExchange(platform::CModelExchange& dx) override;
    void copyTo(CKSetting* setting) const;

protected:
    void onInitDialog() override;

private:
    int m_iDxfKeepText = 0, m_iDxfKeepArc = 0, m_iDxfKeepMerge = 0, m_iAutoSmoothing = 0;
    int m_iAutoOptimizePathStart = 0, m_iAutoHoriMirror = 0, m_iCorelDrawY = 0, m_iCorelDraw11 = 0;
};

// Save page 370.
class CKOpFileSavePage : public platform::CDialogModel {
public:
    static constexpr int ID_SAVE_DRU = 1848;
    static constexpr int ID_SAVE_VRU = 1849;
    static constexpr int ID_FOLDER = 1850;
    static constexpr int ID_CHANGE = 1851;
    static constexpr int ID_MANAGE = 1853;
    static constexpr int ID_AUTO_SAVE = 1880;
    static constexpr int ID_MINUTES = 1881;
    static constexpr int ID_SPIN = 1882;

    CKOpFileSavePage(CKSetting* setting);
    void doDataExchange(platform::CModelExchange& dx) override;
    void copyTo(CKSetting* setting) const;
    int getMinutes() const { return m_iTimeSpin; }

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onLeave(int id) override;
    void onSpin(int id, int delta) override;

private:
    void enableMinutes();
    void chooseFolder();
    void openFolder();

    CKSetting* m_pSetting;
    int m_iSaveDruFile = 0, m_iSaveVruFile = 0, m_iAutoSave = 0, m_iTimeSpin = 10;
    CString m_sFolder;
};

// Process page 371.
class CKOptionFileDealPage : public platform::CDialogModel {
public:
    static constexpr int ID_COLOR_DELAY = 1944;
    static constexpr int ID_DELAY_TIME = 1960;

    explicit CKOptionFileDealPage(CKSetting* setting);
    void doDataExchange(platform::CModelExchange& dx) override;
    void copyTo(CKSetting* setting) const;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    int m_iEngraveCompound = 0, m_iEngraveToBmp = 0, m_iBmpCompound = 0;
    int m_iModifyName = 0, m_iSameFileName = 0, m_iSpecialFileName = 0;
    double m_dLineMergDist = 0.5;
    int m_iAutoColor = 0, m_iColorDelayTime = 0, m_iSlopeRD = 0;
};

// Device process page 372: "Run Process", "File Process" and "Model
// Setting" open the process-list dialogs and the library editor.
class CKOptionDeviceSettingPage : public platform::CDialogModel {
public:
    static constexpr int ID_RUN_PROCESS = 2064;
    static constexpr int ID_FILE_PROCESS = 2065;
    static constexpr int ID_MODEL_SETTING = 2066;

    CKOptionDeviceSettingPage(CKDevice* device, CKSetting* setting);

protected:
    bool onClick(int id) override;

private:
    CKDevice* m_pDevice;
    CKSetting* m_pSetting;
};

class CKOptionDlg : public platform::CDialogModel {
public:
    static constexpr int ID_TABS = 2063;

    explicit CKOptionDlg(CKSetting* setting);
    ~CKOptionDlg() override;

    // The pages in tab order (four or five).
    int getPageCount() const { return static_cast<int>(pages().size()); }
    CKOpFileSavePage* savePage() { return m_pSave.get(); }

protected:
    void onInitDialog() override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    void showPage(int index);

    CKSetting* m_pSetting;
    std::unique_ptr<CKOptionStartupPage> m_pStartup;
    std::unique_ptr<CKOptionFileLoadPage> m_pFileLoad;
    std::unique_ptr<CKOpFileSavePage> m_pSave;
    std::unique_ptr<CKOptionFileDealPage> m_pDeal;
    std::unique_ptr<CKOptionDeviceSettingPage> m_pDevice;
};
