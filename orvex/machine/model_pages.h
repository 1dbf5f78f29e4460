// The controller-specific pages of the own-controller machine models, made
// by the page factory of the "Others" tab for the device's kind. Each edits
// its model's record in the device (the record changes only in saveRecord);
// the TWY, U-TORQ and RGX pages also exchange the second laser head's block
// (group 12, write 13, read 14), the JOV page the Z axis's origin angle
// (group 12, write 19, read 20).
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/machine/settings_page.h"

#include <array>
#include <cstdint>
#include <span>

class CKQIZSetting;

// What the model pages share: the device and settings, Output (1132) and
// Readin (1281) through the controller (or, with the to-file flag, Output
// into a parameter file).
class CKModelPage : public CKSpecialDialog {
public:
    enum : int { ID_OUTPUT = 1132, ID_READIN = 1281 };

    CKModelPage(UINT templateId, CKSetting* setting, CKDevice* device)
        : CKSpecialDialog(templateId), m_pSetting(setting), m_pDevice(device)
    {
    }
    CKDevice* getDevice() const { return m_pDevice; }

    void readParameters(CKSocketIOJobExporter*, CKArmCmdIO&) override {}
    int writeParameters(CKSocketIOJobExporter*, CKOpUsp*, CKArmCmdIO&) override { return 0; }

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    // Output into a parameter file when the to-file flag is set (pages that
    // have that branch).
    virtual bool outputsToFile() const { return m_iToFile != 0; }
    void onOutput();
    void onReadin();
    // The record of the device as R; null without a device or record.
    template <class R>
    R* record() const;

    CKSetting* m_pSetting;
    CKDevice* m_pDevice;
};

// The second head's block of the TWY, U-TORQ and RGX pages.
class CKHeadBlockPage : public CKModelPage {
public:
    using CKModelPage::CKModelPage;
    // The 29-byte write packet (sum not yet filled).
    virtual std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> buildHeadPacket() const = 0;
    // Takes the values of the read reply's block (the reply from offset 12).
    virtual void parseHeadBlock(std::span<const BYTE> block) = 0;

    void readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    int writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;

protected:
    static std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> headPacket(uint16_t code, uint32_t at12, uint32_t at20,
                                                                   uint32_t at24);
};

// The feeding values the G-TORQ and TWY pages share (record
// CKTWYAdvancedSetting): push distance, repair height, roller delay, light
// out, back roller and the file process.
struct CKFeedValues {
    enum : int { ID_SEND_DIST = 1799, ID_REPAIR_H = 1942, ID_PUMP_DELAY = 1800, ID_LIGHT_OUT = 1311,
                 ID_BACK_DOWN = 1901, ID_NORMAL = 1820, ID_MULTI_FILE = 1822 };
    void exchange(platform::CModelExchange& dx);
    void load(const class CKTWYAdvancedSetting& r);
    void save(class CKTWYAdvancedSetting& r) const;

    double sendDist = 300.0;
    double rePairH = 1.0;
    UINT pumpDelay = 1000;
    int lightOut = 0, backDown = 0, divide = 0, multiFile = 0;
};

class CKGTORQAdvancedeSettingdlg : public CKModelPage {
public:
    enum : int {
        ID_SEND_DIST = 1799, ID_REPAIR_H = 1942, ID_PUMP_DELAY = 1800, ID_LIGHT_OUT = 1311, ID_BACK_DOWN = 1901,
        ID_NORMAL = 1820, ID_SPLIT = 1821, ID_MULTI_FILE = 1822, ID_CUT_MODEL = 1914, ID_LARGER = 1941,
        ID_HEAD_DISTANCE = 1289, ID_MIN_DISTANCE = 1294, ID_BOTH_HEAD = 1368, ID_SINGLE_HEAD = 1367,
        ID_AUTO_SEND_Z = 1844, ID_DOWN_Y = 1845, ID_FEED_PLATFORM = 1846, ID_FEED_ROLLER = 1847,
    };
    CKGTORQAdvancedeSettingdlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;

    CKFeedValues m_Feed;
    int m_iCutModel = 0, m_iLarger = 0;
    double m_dHeadDistance = 0.0, m_dMinDistance = 0.0;
    int m_iHeadType = 3;
    int m_iAutoSendZ = 0, m_iDownY = 0;
    int m_iSendType = 1;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    void showChoices();
};

class CKTWYAdvancedSettingDlg : public CKHeadBlockPage {
public:
    enum : int {
        ID_SEND_DIST = 1799, ID_REPAIR_H = 1942, ID_PUMP_DELAY = 1800, ID_LIGHT_OUT = 1311, ID_BACK_DOWN = 1901,
        ID_NORMAL = 1820, ID_SPLIT = 1821, ID_PATCHWORK = 1946, ID_MULTI_FILE = 1822, ID_COUNT = 1947,
        ID_FILE_DELAY = 1948, ID_MIN_DISTANCE = 1294, ID_AUTO_CAL = 1899, ID_RIGHT_BACK = 1944, ID_DEGREE = 1905,
        ID_WARNING_ICON = 1903, ID_WARNING_TEXT = 1902,
    };
    CKTWYAdvancedSettingDlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;
    std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> buildHeadPacket() const override;
    void parseHeadBlock(std::span<const BYTE> block) override;
    // 17 for both heads (type 4), else 1.
    uint16_t headCode() const { return m_iHeadType == 4 ? 17 : 1; }

    CKFeedValues m_Feed;
    int m_iCount = 1, m_iFileDelay = 1000;
    double m_dMinDistance = 0.0;
    int m_iAutoCal = 0, m_iRightBack = 0;
    double m_dDegree = 0.1;
    int m_iHeadType = 3;
    double m_dRatio = 0.0, m_dDistance = 0.0;
    int m_iLargerPIC = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    bool outputsToFile() const override { return false; }

private:
    void enableChoices();
};

class CKUTORQSettingDlg : public CKHeadBlockPage {
public:
    enum : int {
        ID_HEAD_DISTANCE = 1289, ID_MIN_DISTANCE = 1294, ID_BOTH_HEAD = 1368, ID_RIGHT_HEAD = 1367,
        ID_AUTO_CAL = 1899, ID_DEGREE = 1905, ID_RIGHT_BACK = 1944, ID_WARNING_ICON = 1903, ID_WARNING_TEXT = 1902,
    };
    CKUTORQSettingDlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;
    std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> buildHeadPacket() const override;
    void parseHeadBlock(std::span<const BYTE> block) override;

    int m_iHeadDistance = 0;
    double m_dMinDistance = 0.0;
    int m_iHeadType = 2;
    int m_iAutoCal = 0;
    double m_dDegree = 0.1;
    int m_iRightBack = 1;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override {}

private:
    void showHeadType();
};

class CKRGXAdvancedSettingDlg : public CKHeadBlockPage {
public:
    enum : int {
        ID_SHIFT = 1227, ID_RETURN = 1232, ID_HEAD_DISTANCE = 1289, ID_MIN_DISTANCE = 1294, ID_RUN_SPEED = 1648,
        ID_ACCEL = 1649, ID_BOTH_HEAD = 1368, ID_LEFT_HEAD = 1366, ID_RIGHT_HEAD = 1367,
    };
    CKRGXAdvancedSettingDlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;
    std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> buildHeadPacket() const override;
    void parseHeadBlock(std::span<const BYTE> block) override;
    // 16 left (1), 1 right (2), 17 both (4).
    uint16_t headCode() const { return m_iHeadType == 1 ? 16 : m_iHeadType == 4 ? 17 : 1; }

    double m_dShift = 0.0;
    UINT m_uReturn = 0;
    int m_iHeadDistance = 0, m_iMinDistance = 0;
    UINT m_uRunSpeed = 0, m_uAccel = 0;
    int m_iHeadType = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;

private:
    void showHeadType();
};

class CKJOVAdvancedSettingdlg : public CKModelPage {
public:
    enum : int {
        ID_RATIO1 = 1502, ID_RATIO2 = 1503, ID_ANGLE = 1505, ID_X_INTERVAL = 1289, ID_Y_INTERVAL = 1290,
        ID_LEFT_HEAD = 1366, ID_RIGHT_HEAD = 1367,
    };

    CKJOVAdvancedSettingdlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void readParameters(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    int writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;
    void doDataExchange(platform::CModelExchange& dx) override;
    std::array<BYTE, ARM_LINK_WRITE_Z_ORIGIN.length> buildZOriginPacket() const;
    void parseZOriginBlock(std::span<const BYTE> block);

    UINT m_uRatio1 = 0, m_uRatio2 = 0;
    int m_iAngle = 0;
    int m_iXInterval = 0, m_iYInterval = 0;
    int m_iHeadType = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;
    bool outputsToFile() const override { return false; }

private:
    double zPulsesPerRevolution() const;
};

class CKFYNSettingDlg : public CKModelPage {
public:
    enum : int { ID_LIGHT_DELAY = 1808, ID_HEAD_DELAY = 1809, ID_OPEN_DELAY = 1810, ID_CLOSE_DELAY = 1811,
                 ID_IDLE_HEAD_UP = 2107 };
    CKFYNSettingDlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iLightDelay = 1000, m_iHeadDelay = 1000, m_iOpenDelay = 0, m_iCloseDelay = 0, m_iIdleHeadUp = 0;

protected:
    void onOK() override {}
    void onCancel() override {}
};

class CKXABAdvancedSettingDlg : public CKModelPage {
public:
    enum : int { ID_SWITCH = 1507 };
    CKXABAdvancedSettingDlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;

    UINT m_uDelay = 1500;

protected:
    void onOK() override;
};

// The QIZ focus head page: the record in memory only, nothing exchanged.
class CKFocusHeadDlg : public CKModelPage {
public:
    enum : int { ID_ADJUST = 1359, ID_MOTOR_SPEED = 1356, ID_CYCLE_LENGTH = 1353, ID_LIFT = 1355 };
    CKFocusHeadDlg(CKSetting* setting, CKDevice* device);
    void loadRecord() override;
    void saveRecord() override;
    void enableControls() override;
    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iAdjust = 1;
    UINT m_uMotorSpeed = 720;
    double m_dCycleLength = 1.6667;
    int m_iLift = 10;

protected:
    bool onClick(int id) override;
    void onOK() override {}
};
