// CKModeSettingDlg: the "Option" page of the System Setting dialog for the
// own controllers (dialog 292) without its window. Its controller switches
// (origin control, self-check at power-on, alarm, soft limit, current
// display, buzzer, cooling alarm, origin direction; command group 13) are
// sent to the page's device the moment they are clicked; "Readin" reads them
// all, "Output" writes them into a parameter file. The software settings
// (start position, control kind and time, no return after a file) are only
// stored into the device. "System Self-check" asks the controller to check
// itself and waits up to 180 s for its verdict behind the wait box.
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/machine/settings_page.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>


inline constexpr UINT IDD_MODE_SETTING = 292;

class CKModeSettingDlg : public platform::CDialogModel, public IKConsolePage {
public:
    enum : int {
        ID_POS_TOP_LEFT = 1213, ID_POS_TOP_RIGHT = 1214, ID_POS_BOTTOM_LEFT = 1215, ID_POS_BOTTOM_RIGHT = 1216,
        ID_POS_OTHER = 1191, ID_BACK_AT_BOOT = 1131, ID_BACK_EVERY_TIME = 1133, ID_SELFCHECK_AT_BOOT = 1307,
        ID_START_X = 1192, ID_START_Y = 1193, ID_ALARM = 1734, ID_SOFT_LIMIT = 1736, ID_CONTROL = 1803,
        ID_CONTROL_TIME = 1804, ID_DIR_TOP_LEFT = 1724, ID_DIR_BOTTOM_LEFT = 1726, ID_DIR_TOP_RIGHT = 1725,
        ID_DIR_BOTTOM_RIGHT = 1727, ID_CURRENT_SHOW = 1758, ID_BUZZER = 1759, ID_COOLING = 1761,
        ID_PLATFORM_CONTROL = 1854, ID_COORDINATED_CONTROL = 1855, ID_FINISH_NO_BACK = 2102,
        ID_SELF_CHECK = 1310, ID_OUTPUT = 1132, ID_READIN = 1281,
    };
    // Switch values as the controller has them.
    static constexpr uint16_t SWITCH_ON = 0;
    static constexpr uint16_t SWITCH_OFF = 255;
    // The self-check's wait for the controller's verdict, seconds.
    static constexpr int SELF_CHECK_WAIT_S = 180;
    static constexpr int SELF_CHECK_POLL_MS = 1000;

    CKModeSettingDlg(CKDevice* device);
    ~CKModeSettingDlg() override;

    // IKConsolePage
    platform::CDialogModel* pageModel() override { return this; }
    void setDevice(CKDevice* device) override;
    void setToFileMode(int flag) override { setToFile(flag); }
    bool validate() override { return updateData(true); }
    void storeToDevice() override { saveToDevice(); }
    void readFromFile(CKOpUsp& file) override;
    void readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;

    void setToFile(int flag);
    int getToFile() const { return m_iToFile; }
    CKDevice* getDevice() const { return m_pDevice; }
    void loadFromDevice();
    void saveToDevice();
    void enableControls();
    void showDirection();

    // The write packet of a switch sub-command with the page's value (sum
    // not yet filled).
    std::array<BYTE, ARM_MODE_WRITE_LENGTH> buildWritePacket(uint16_t sub) const;
    // The origin-control bits: bit 0 back at power-on, bit 1 every time.
    uint32_t originBits() const { return (m_iBackAtBoot != 0 ? 1u : 0u) | (m_iBackEveryTime != 0 ? 2u : 0u); }

    void doDataExchange(platform::CModelExchange& dx) override;

    // Page values.
    int m_iStartPosType = 0;
    int m_iBackAtBoot = 0;
    int m_iBackEveryTime = 0;
    int m_iSelfCheckAtBoot = 0;
    int m_iStartX = 0;
    int m_iStartY = 0;
    int m_iAlarm = 0;
    int m_iSoftLimit = 0;
    int m_iControl = 0;
    float m_fControlTime = 1.0f;
    int m_iDirection = 0;
    int m_iCurrentShow = 0;
    int m_iBuzzer = 1;
    int m_iCooling = 1;
    int m_iControlType = 0;
    int m_iFinishNoBack = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    void onSwitch(int id);
    void onDirection(int direction);
    void onReadin();
    void onOutput();
    void onSelfCheck();
    void waitSelfCheck();
    void selfCheckWorker();
    // Sends the origin bits (debug output: into the debug command file).
    bool sendOriginBits(uint32_t bits);
    bool sendDirection(int direction);
    // One exchange of a switch sub-command with `value`; the reply in
    // `reply` (its length chosen by the caller). Throws on failure.
    static void exchange(CKSocketIOJobExporter* link, CKArmCmdIO& io, uint16_t sub, uint32_t value,
                         ArmReplyHandler handler, std::span<BYTE> reply);
    static void read(CKSocketIOJobExporter* link, CKArmCmdIO& io, uint16_t sub, ArmReplyHandler handler,
                     std::span<BYTE> reply);
    // The page value a read (or a stored write packet) of sub-command `sub`
    // gives.
    void takeValue(uint16_t sub, uint32_t value);

    CKDevice* m_pDevice;
    int m_iToFile = 0;
    BYTE m_bInitialized = 0;
    std::unique_ptr<CKSocketIOJobExporter> m_pSelfCheckLink;
};
