// The "Firmware" page of the System Setting dialog without its window: the
// controller's versions in their labels, the matching firmware files of the
// device number, the upgrade path (a file, or a folder for edition 24) with
// Browse..., Upgrade and Read Info. The work is the upgrader model's.
#pragma once

#include "orvex/machine/firmware.h"
#include "orvex/machine/settings_page.h"
#include "platform/dialog_model.h"

#include <memory>

class CAppProfile;
class CKSetting;
class CKProgress;

class CKFirmwareUpgraderDlg : public platform::CDialogModel, public IKConsolePage {
public:
    enum : int {
        IDD = 163,
        ID_PATH = 1123,
        ID_BROWSE = 1124,
        ID_UPGRADE = 1125,
        ID_READ_INFO = 1422,
        ID_MATCHING = 1593,
        ID_DEVICE_NO = 1587,
        ID_FIRMWARE = 1588,
        ID_FPGA = 1589,
        ID_THIRD = 1590,
        ID_TIME = 1591,
        ID_PANEL = 1913,
        ID_WARNING = 1650,
    };

    CKFirmwareUpgraderDlg(CKSetting* setting, CKDevice* device);
    ~CKFirmwareUpgraderDlg() override;

    // The upgrade path is kept in the program's profile, section "bfp",
    // key "src_file": read when the page is made, written when Browse...
    // picks a folder.
    static constexpr const wchar_t* PROFILE_SECTION = L"bfp";
    static constexpr const wchar_t* PROFILE_KEY = L"src_file";

    // IKConsolePage: the page has no parameters of its own.
    platform::CDialogModel* pageModel() override { return this; }
    void setDevice(CKDevice* device) override;
    void setToFileMode(int flag) override { m_iToFile = flag; }
    bool validate() override { return true; }
    void storeToDevice() override {}
    void readFromFile(CKOpUsp&) override {}
    void readFromController(CKSocketIOJobExporter*, CKArmCmdIO&) override {}
    void writeParameters(CKSocketIOJobExporter*, CKOpUsp*, CKArmCmdIO&) override {}

    CKFirmwareUpgraderModel& upgrader() { return m_model; }
    int toFileMode() const { return m_iToFile; }
    // Upgrade's progress goes here (none: not reported).
    void setProgress(CKProgress* progress) { m_pProgress = progress; }

    // The buttons' work: true when it ran through.
    bool readVersions(bool silent);
    bool browse();
    bool upgrade();

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void doDataExchange(platform::CModelExchange& dx) override;

private:
    void showVersions();
    void enableControls();
    bool autoLoad() const;

    CKSetting* m_pSetting;
    std::unique_ptr<CAppProfile> m_pProfile;
    CKFirmwareUpgraderModel m_model;
    CString m_sPath;
    int m_iToFile = 0;
    CKProgress* m_pProgress = nullptr;
};
