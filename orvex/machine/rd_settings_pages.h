// The settings pages of an RD device without their windows: link (dialog
// 101), motion (164), motor (385), laser and power tables (366), firmware
// and work counters (360) as tabs of the System Setting dialog, and the
// other settings (362) as its controller-specific page. Each shows one
// device (not owned), stores into it on Apply and OK, and reads and writes
// the controller's parameter blocks through rd_settings_exchange.h.
#pragma once

#include "orvex/machine/settings_page.h"
#include "orvex/settings/rd_motor_setting.h"

#include <array>
#include <cstdint>

// Used for the laser page's device list, which is held by pointer, so the type need not be
// complete here.
class CKObList;

inline constexpr UINT IDD_RD_NET_SETTING = 101;
inline constexpr UINT IDD_RD_MOTION = 164;
inline constexpr UINT IDD_RD_MOTOR = 385;
inline constexpr UINT IDD_RD_LASER = 366;
inline constexpr UINT IDD_RD_OTHER = 362;
inline constexpr UINT IDD_RD_FIRMWARE = 360;

// A page of the RD family on a console tab: the console's transfers with an
// own controller's link or parameter file do not reach it.
class CKRdConsolePage : public platform::CDialogModel, public IKConsolePage {
public:
    // m_pDevice has no initialiser, so the pointer passed here is what the page works with until a
    // derived page's setDevice() is called.
    explicit CKRdConsolePage(UINT templateId, CKDevice* device) : platform::CDialogModel(templateId), m_pDevice(device) {}

    // The page is both the dialog model and the console's interface in one object, so the console
    // gets at the controls without a cast.
    platform::CDialogModel* pageModel() override { return this; }
    void setToFileMode(int) override {}
    // Validation is the exchange itself: the controls are taken into the fields, so a call changes
    // the page even when the caller only wants the answer.
    bool validate() override { return updateDataFromControls(*this); }
    void readFromFile(CKOpUsp&) override {}
    // The pages derived from this class declare a readFromController() without arguments, which
    // hides this one by name. A call through IKConsolePage still lands here and does nothing; the
    // transfer with the RD controller is started from the Readin and Output buttons.
    void readFromController(CKSocketIOJobExporter*, CKArmCmdIO&) override {}
    void writeParameters(CKSocketIOJobExporter*, CKOpUsp*, CKArmCmdIO&) override {}
    CKDevice* getDevice() const { return m_pDevice; }
    // The control a refused value sent the keyboard focus to (0: none since
    // the last take); taking it clears it. The page's window moves the focus.
    int focusRequest() const { return m_iFocus; }
    // The id is copied before it is cleared, so one refusal moves the focus once: with m_iFocus at
    // 1519 the first call returns 1519 and the next returns 0.
    int takeFocusRequest()
    {
        const int id = m_iFocus;
        m_iFocus = 0;
        return id;
    }

protected:
    // The page sits inside a larger dialog, so OK and Cancel arriving at the page itself do
    // nothing; storing goes through storeToDevice().
    void onOK() override {}
    void onCancel() override {}
    CKDevice* m_pDevice;
    int m_iFocus = 0;
};

// ------------------------------------------------------------------ link

class CKRDNetSettingDlg : public CKRdConsolePage {
public:
    // Control ids are unique within one page, not across pages: 1906 is the line shift speed on
    // the motion page and the Y offset on the other page. Nesting the enum in its class keeps them
    // apart, and being unscoped it converts to the plain int that onClick() receives.
    enum : int { ID_TEST = 1959, ID_COM = 1961, ID_USB = 1964, ID_IP = 1965, ID_ADDRESS = 1966, ID_LOCAL_NET = 1912 };
    // The address the page starts at (a new device's own default).
    static constexpr uint32_t DEFAULT_ADDRESS = 0xC0A80A64u;

    explicit CKRDNetSettingDlg(CKDevice* device);

    void setDevice(CKDevice* device) override;
    // The int that saveToDevice() returns is dropped on this route; a caller that needs it has to
    // call saveToDevice() directly.
    void storeToDevice() override { saveToDevice(); }
    void loadFromDevice();
    int saveToDevice();
    void updateLinkControls();
    static CString formatIpAddress(uint32_t address);
    void testConnection();

    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iLinkType = 0;  // 0 USB, 1 IP
    uint32_t m_uAddress = DEFAULT_ADDRESS;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
};

// ---------------------------------------------------------------- motion

class CKRDMotionParaDlg : public CKRdConsolePage {
public:
    enum : int {
        ID_HOME_SPEED = 1907, ID_KEY_SETTING = 2141, ID_IDLE_SPEED = 1209, ID_IDLE_ACC_FACTOR = 1963,
        ID_IDLE_ACC = 1962, ID_IDLE_DELAY = 1960, ID_CUT_ACC = 2135, ID_CUT_START = 1519, ID_CUT_ACC_FACTOR = 1865,
        ID_MIN_ACC = 1862, ID_SPEED_FACTOR = 1863, ID_SMALL_CIRCLE = 2175, ID_CIRCLE_TABLE = 1864,
        ID_ACC_MODE = 2044, ID_LINE_SHIFT = 1906, ID_HOR_START = 1108, ID_HOR_ACC = 1253, ID_HOR_CORRECT = 2048,
        ID_VER_START = 1110, ID_VER_ACC = 1254, ID_VER_CORRECT = 2049, ID_READIN = 1281, ID_OUTPUT = 1132,
    };

    explicit CKRDMotionParaDlg(CKDevice* device);

    void setDevice(CKDevice* device) override;
    void storeToDevice() override { saveToDevice(); }
    void loadFromDevice();
    int saveToDevice();
    void enableControls();
    void applyKeySetting(int preset);
    void clampReadValues();
    // Meant to run as the `read` step of rdReadinProcedure(), with the connection open. A block
    // has to be uploaded before its parameters can be read, and a parameter without an answer
    // keeps its field, so after a read the page can show new values beside earlier ones.
    void readFromController();
    // Meant to run as the `write` step of rdOutputProcedure(), after the uploads. Setting a
    // parameter changes the library's copy of the block, and the controller gets it when the block
    // is downloaded. Writing into a block that was not uploaded first would send back whatever the
    // library held for the other parameters.
    void writeToController();
    // Output's own checks (163, 164); false stops it.
    bool checkStartSpeeds();

    void doDataExchange(platform::CModelExchange& dx) override;

    // The field's type decides what rdGetParamAs() accepts. For an unsigned field -0.5 truncates
    // to 0 and is taken, while -1 is refused and the field keeps its value; an int field takes
    // both.
    UINT m_uHomeSpeed = 5000;
    int m_iIdleSpeed = 0;
    UINT m_uIdleAccFactor = 100;
    double m_dIdleAcc = 300.0;
    int m_iIdleDelay = 0;
    double m_dCutAcc = 300.0;
    double m_dCutStartSpeed = 1200.0;
    UINT m_uCutAccFactor = 100;
    double m_dMinAcc = 400.0;
    UINT m_uSpeedFactor = 100;
    int m_iSmallCircle = 1;
    int m_iAccMode = 0;
    double m_dLineShiftSpeed = 9000.0;
    int m_iHorStartSpeed = 0;
    double m_dHorAcc = 6000.0;
    int m_iVerStartSpeed = 0;
    double m_dVerAcc = 0.0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
};

// ----------------------------------------------------------------- motor

class CKRDMotorSettingDlg : public CKRdConsolePage {
public:
    enum : int {
        ID_DEVICE_NO = 1072, ID_DEVICE_TYPE = 1073, ID_AXIS_X = 2047, ID_AXIS_Y = 2048, ID_AXIS_Z = 2049,
        ID_AXIS_U = 2050, ID_CYCLE_LENGTH = 1353, ID_CALCULATOR = 2140, ID_CYCLE_PULSE = 2109, ID_RANGE = 2113,
        ID_ORIGIN = 2114, ID_LIMIT_POLAR = 2116, ID_DIR_POLAR = 2117, ID_KEY_START = 2043, ID_KEY_ACCEL = 2112,
        ID_ESTOP_ACCEL = 2001, ID_MAX_START = 1521, ID_MAX_SPEED = 2111, ID_MAX_ACCEL = 2000, ID_S_PULSE = 2115,
        ID_KEY_REVERSE = 2119, ID_OPEN_RESET = 2118, ID_LIMIT_TRIGGER = 2026, ID_ENABLE_RESET = 2120,
        ID_PWM_EDGE = 2160, ID_READIN = 1281, ID_OUTPUT = 1132,
    };
    // Page axes 0 to 3 are X, Y, Z and U, the order rdMotorAxisOrder() expects. The controller's
    // motor numbers come in four matching groups, starting at 0, 256, 512 and 768, so another axis
    // would need rules there as well.
    static constexpr int AXES = 4;

    explicit CKRDMotorSettingDlg(CKDevice* device);

    void setDevice(CKDevice* device) override;
    bool validate() override { return updateDataFromControls(*this); }
    void storeToDevice() override { saveToDevice(); }
    void loadFromDevice();
    void saveToDevice();
    // The const qualifiers give the direction: showAxis() fills the page's fields and cannot alter
    // the record, while storeAxis() fills the record and cannot alter the page.
    void showAxis(const CKRdMotorSetting& record);
    void storeAxis(CKRdMotorSetting& record) const;
    void switchAxis();
    void readFromController();
    void writeToController();
    void readAxis(int axis);
    void writeAxis(int axis);
    void openCalculator();
    // The device's record of page axis 0..3 (X, Y, Z, U); null without one.
    CKRdMotorSetting* deviceAxis(int axis) const;
    // Gives the page's own copy, not the device's record that deviceAxis() finds. The index is not
    // checked and must be 0 to 3; a negative one becomes a huge size_t.
    CKRdMotorSetting& pageAxis(int axis) { return m_Axes[static_cast<size_t>(axis)]; }

    void doDataExchange(platform::CModelExchange& dx) override;

    // One set of fields serves all four axes, and this index says whose values they are. Before
    // another axis is shown, storeAxis() has to put the fields into the record of the axis they
    // belong to, or the edits are lost.
    int m_iAxis = 0;
    double m_dCycleLength = 0.0;
    // Length and pulse count travel to the controller as one number, length x 1000 / pulses: 40 mm
    // and 8000 pulses give 5 um per pulse, and reading 5 with 8000 pulses gives 40 mm back. The
    // count is the divisor, so it must not be 0 for a write, and a read needs it before the length
    // can be worked out.
    UINT m_uCyclePulse = 0;
    double m_dRange = 0.0;
    double m_dOrigin = 0.0;
    int m_iLimitPolar = 0;
    int m_iDirPolar = 0;
    UINT m_uKeyStart = 0;
    UINT m_uKeyAccel = 0;
    UINT m_uEStopAccel = 0;
    UINT m_uMaxStart = 0;
    UINT m_uMaxSpeed = 0;
    UINT m_uMaxAccel = 0;
    int m_iSPulse = 0;
    int m_iKeyReverse = 0;
    int m_iOpenReset = 0;
    int m_iLimitTrigger = 0;
    int m_iEnableReset = 0;
    int m_iPWMEdge = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;

private:
    // Held by value, so edits to these records leave the device's own untouched until they are
    // copied over.
    std::array<CKRdMotorSetting, AXES> m_Axes;
};

// ----------------------------------------------------------------- laser

class CKRDLaserSettingDlg : public CKRdConsolePage {
public:
    enum : int {
        ID_LASER_TYPE = 1194, ID_SIGNAL_LEVEL = 2053, ID_LIMIT_POWER = 1721, ID_FREQUENCY = 1725,
        ID_PRE_FREQUENCY = 1723, ID_PRE_PULSE = 1724, ID_ON_DELAY = 1210, ID_OFF_DELAY = 1211,
        ID_WATER1 = 1326, ID_WATER2 = 1328, ID_ENABLE_OUTPUT = 1327, ID_DOOR_ALARM = 1324, ID_ENABLE_LASER = 1325,
        ID_SUPPLY_INFO = 2148, ID_POWER_TABLE = 1794, ID_ADD = 1795, ID_DELETE = 1796, ID_MODIFY = 1422,
        ID_SLOPE_STEPS = 1134, ID_MIN_POWER = 1126, ID_MAX_POWER = 1293, ID_SLOPE_FIRST = 1135,
        ID_AUTO_CALC = 1150, ID_READIN = 1281, ID_OUTPUT = 1132,
    };
    // Fifteen consecutive ids from ID_SLOPE_FIRST (1135) end at 1149, directly before ID_AUTO_CALC
    // (1150), so a larger count would run into that button's id.
    static constexpr int SLOPES = 15;

    CKRDLaserSettingDlg(CKDevice* device, CKObList* devices);

    void setDevice(CKDevice* device) override;
    bool validate() override { return validateAndApply(); }
    void storeToDevice() override { saveToDevice(); }
    void loadFromDevice();
    void saveToDevice();
    void enableByLaserType(int type);
    void enableSlopeEdits(int steps);
    void autoCalculate();
    bool validateAndApply();
    bool checkSlopeValues();
    void fillPowerTables();
    void readFromController();
    void writeToController();

    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iLaserType = 0;
    int m_iSignalLevel = 0;
    float m_fLimitPower = 0.0f;
    double m_dFrequency = 0.0;      // kHz (the record's Hz shown whole)
    // The two frequencies differ in unit: 20 kHz is 20.0 in m_dFrequency but 20000 here, so a
    // value moved between them needs the factor 1000.
    UINT m_uPreFrequency = 0;       // Hz
    float m_fPrePulse = 0.0f;
    int m_iOnDelay = 0;             // ms
    int m_iOffDelay = 0;
    int m_iWater1 = 1;
    int m_iWater2 = 1;
    int m_iEnableOutput = 0;
    int m_iDoorAlarm = 0;
    int m_iEnableLaser = 1;
    int m_iSupplyInfo = 0;
    int m_iSlopeSteps = 0;
    float m_fMinPower = 0.0f;
    float m_fMaxPower = 0.0f;
    // The index is the step number, hence the extra element: loops run from 1 to SLOPES inclusive.
    float m_fSlopes[SLOPES + 1] = {};  // 1..15 used

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onLeave(int id) override;

private:
    // The page's values of the record's frequency, pre-ignition frequency
    // and delays, as last taken from the record or stored into it. The page
    // shows these in other units or rounded (a delay of 1500 us as 1 ms): a
    // value the operator left as shown keeps the record's own.
    struct Shown {
        double frequency = 0.0;
        UINT preFrequency = 0;
        int onDelay = 0;
        int offDelay = 0;
    };
    // Takes a snapshot to compare with m_Shown. With a record delay of 1500 us shown as 1, a field
    // still at 1 counts as untouched and 1500 stays; without the comparison a mere store would
    // turn it into 1000. m_Shown has to be renewed after each load and store, or later edits are
    // compared with old values.
    Shown shownValues() const;

    // A bare pointer that the page does not delete, so the list must outlive the page.
    CKObList* m_pDevices;
    Shown m_Shown;
};

// ----------------------------------------------------------------- other

class CKRDOtherdlg : public CKSpecialDialog {
public:
    enum : int {
        ID_START_TL = 1213, ID_START_TR = 1214, ID_START_BL = 1215, ID_START_BR = 1216, ID_START_CENTRE = 1191,
        ID_AUTO_FRESH = 2158, ID_PROCESS_OFFSET = 2176, ID_OFFSET_X = 2177, ID_OFFSET_Y = 1906,
        ID_ENABLE_FEED = 2027, ID_FEED_LENGTH = 2031, ID_FEED_ADJUST = 2032, ID_TIMES = 2030,
        ID_DELAY_BEFORE = 2028, ID_DELAY_AFTER = 2029, ID_BI_HEAD = 2040, ID_HEAD_DISTANCE = 2041,
        ID_MATCH_PRECISION = 1905, ID_AUTO_LAYOUT = 2006, ID_AUTO_CLIP = 1934, ID_CLIP_SETTING = 2065,
        ID_MULTI_BLOCK = 2059, ID_RETURN_POSITION = 2104, ID_ABSOLUTE = 2060, ID_BROKEN_DELAY = 2024,
        ID_REVERSE_X = 1303, ID_REVERSE_Y = 1305, ID_READIN = 1281, ID_OUTPUT = 1132,
    };

    CKRDOtherdlg(CKSetting* setting, CKDevice* device);

    // The base's five operations.
    void loadRecord() override { loadFromDevice(); }
    void saveRecord() override { saveToDevice(); }
    void enableControls() override;
    void readParameters(CKSocketIOJobExporter*, CKArmCmdIO&) override { readFromController(); }
    // The arguments are ignored, since the page reaches the controller through its own device. The
    // 0 says that the write ran to its end, not that the controller took each value, because
    // single sets are not checked.
    int writeParameters(CKSocketIOJobExporter*, CKOpUsp*, CKArmCmdIO&) override
    {
        writeToController();
        return 0;
    }

    CKDevice* getDevice() const { return m_pDevice; }
    void loadFromDevice();
    void saveToDevice();
    void readFromController();
    void writeToController();

    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iStartPosition = 0;
    int m_iAutoFresh = 1;
    int m_iProcessOffset = 0;
    double m_dOffsetX = 0.0, m_dOffsetY = 0.0;
    int m_iEnableFeed = 0;
    double m_dFeedLength = 0.0;
    double m_dFeedAdjust = 0.0;
    int m_iTimes = 1;
    double m_dDelayBefore = 0.0;
    double m_dDelayAfter = 0.0;
    int m_iBiHead = 0;
    double m_dHeadDistance = 80.0;
    double m_dMatchPrecision = 0.0;
    int m_iClipMode = 1;  // 0 auto layout, 1 auto clip
    int m_iMultiBlock = 0;
    int m_iReturnPosition = 0;
    int m_iAbsolute = 0;
    int m_iBrokenDelay = 750;
    double m_dReverseX = 0.0, m_dReverseY = 0.0;
    double m_dBackPtX = 0.0, m_dBackPtY = 0.0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override {}
    void onCancel() override {}

private:
    // This page derives from CKSpecialDialog and not from CKRdConsolePage, so it keeps its own
    // device pointer and its own empty OK and Cancel; a change to the shared base does not reach
    // it.
    CKDevice* m_pDevice;
};

// -------------------------------------------------------------- firmware

class CKRDFirmwaredlg : public CKRdConsolePage {
public:
    enum : int {
        ID_TOTAL_ON = 1984, ID_TOTAL_WORK = 1985, ID_PREVIOUS_WORK = 1986, ID_LASER_ON = 1987, ID_WORK_TIMES = 1988,
        ID_X_TRAVEL = 1989, ID_Y_TRAVEL = 1990, ID_VERSION = 1991, ID_READIN = 1281, ID_CLEAN = 2060,
        ID_UPDATE = 1983,
    };

    explicit CKRDFirmwaredlg(CKDevice* device);

    void setDevice(CKDevice* device) override;
    // The page shows counters and holds no settings, so it skips the exchange and cannot hold up
    // an Apply; storeToDevice() has nothing to store for the same reason.
    bool validate() override { return true; }
    void storeToDevice() override {}

    // The duration text of t milliseconds (empty for a negative t).
    static CString formatDuration(long long milliseconds);
    void readCounters();
    void clearCounters();
    void upgradeFirmware();

    void doDataExchange(platform::CModelExchange& dx) override;

    CString m_sTotalOn, m_sTotalWork, m_sPreviousWork, m_sLaserOn, m_sXTravel, m_sYTravel, m_sVersion;
    int m_iWorkTimes = 0;

protected:
    bool onClick(int id) override;

private:
    // Steps 3 to 9 of a read (the version when asked).
    void readValues(bool version);
};
