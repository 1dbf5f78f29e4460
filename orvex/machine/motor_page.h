// CKMotorsettingdlg: the "Motor" page of the System Setting dialog (dialog
// 291) without its window. It edits the four motor axes X, Y, Z and U of the
// device (travel and pulses per revolution, shift unit, speeds, acceleration,
// range, origin, pulse polarity) and exchanges them with an own controller
// (one 85-byte packet per axis, group 12, writes 1/3/5/7, reads 2/4/6/8), a
// parameter file (the same packets) or an RD controller (numbered machine
// parameters of the RD library).
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/machine/settings_page.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr UINT IDD_MOTOR_SETTING = 291;

class CKMotorsettingdlg : public platform::CDialogModel, public IKConsolePage {
public:
    // The page's axes, in column order.
    enum Column { COL_X, COL_Y, COL_Z, COL_U, COLUMN_COUNT };
    // Rows of controls: one id per column.
    struct RowIds {
        int x, y, z, u;
        int of(int column) const { return column == COL_X ? x : column == COL_Y ? y : column == COL_Z ? z : u; }
    };
    static constexpr RowIds ID_RL{1065, 1066, 1225, 1453};
    static constexpr RowIds ID_RP{1067, 1068, 1226, 1454};
    static constexpr RowIds ID_SHIFT_UNIT{1581, 1405, 1410, 1415};
    static constexpr RowIds ID_SPEED{1582, 1406, 1411, 1416};
    static constexpr RowIds ID_RUN_SPEED{1628, 1629, 1630, 1631};
    static constexpr RowIds ID_ACCEL{1402, 1407, 1412, 1417};
    static constexpr RowIds ID_RANGE{1583, 1399, 1584, 1400};
    static constexpr RowIds ID_ORIGIN{1127, 1128, 1129, 1130};
    static constexpr RowIds ID_SPULSE{1565, 1566, 1567, 1568};
    enum : int {
        ID_DEVICE_NO = 1072, ID_DEVICE_TYPE = 1073, ID_SPEED_CAPTION = 1905, ID_REAL_ZRL = 1956,
        ID_DEFAULT = 1528, ID_CALIBRATE = 1953, ID_READIN = 1281, ID_OUTPUT = 1132,
    };
    // RD machine-parameter numbers relative to the axis base (0, 256, 512,
    // 768 for X, Y, Z, U).
    enum RdPara : int { RD_POLARITY = 2, RD_PULSE_LENGTH = 3, RD_RANGE = 4, RD_SPEED = 5, RD_ENABLE = 10,
                        RD_ORIGIN = 11, RD_ACCEL = 14 };

    struct Axis {
        double rl = 72.0;       // mm per revolution
        UINT rp = 6400;         // pulses per revolution
        double shiftUnit = 1.0; // mm
        UINT speed = 50000;     // speed row, mm/min
        UINT runSpeed = 6000;   // mm/min
        UINT accel = 3000;      // mm/s^2
        UINT range = 1200;      // mm
        double origin = 10.0;   // mm
        int sPulse = 1;         // "S_Pulse"
    };

    CKMotorsettingdlg(CKSetting* setting, CKDevice* device);
    ~CKMotorsettingdlg() override;

    // IKConsolePage
    platform::CDialogModel* pageModel() override { return this; }
    void setDevice(CKDevice* device) override;
    void setToFileMode(int flag) override { m_iToFile = flag; }
    bool validate() override { return takeValues(); }
    void storeToDevice() override { saveToDevice(); }
    void readFromFile(CKOpUsp& file) override { readFromParameterFile(file); }
    void readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;

    CKDevice* getDevice() const { return m_pDevice; }
    // Whether the device has the column's motor record.
    bool hasColumn(int column) const;
    void loadFromDevice();
    void saveToDevice();
    // Takes the controls' values; false after a refusal (of an edit, or of
    // an axis an ARM job could not carry).
    bool takeValues();
    void updateControls();
    // Reads the file's X, Y (Z, U) write packets; false at the first missing
    // one (the rest is neither validated nor shown).
    bool readFromParameterFile(CKOpUsp& file);
    // The RD exchange (the RD connection is open).
    void readFromRd();
    void writeToRd();
    void resetDefaults();
    void validateValues();

    // The 85-byte write packet of a column (sum not yet filled).
    std::array<BYTE, ARM_LINK_WRITE_MOTOR[0].length> buildPacket(int column) const;
    // Takes the values at `at` of a read reply (at 12) or a stored write
    // packet (at 48); the travel of Z goes to the real Z travel when
    // `realZ` is set.
    void parseValues(int column, std::span<const BYTE> bytes, size_t at, bool realZ);
    double speedFactor() const { return m_dSpeedFactor; }
    double accelFactor() const { return m_dAccelFactor; }
    double realZRl() const { return m_dRealZRl; }

    void doDataExchange(platform::CModelExchange& dx) override;

    std::array<Axis, COLUMN_COUNT> m_Axes{};

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onLeave(int id) override;
    void onOK() override { saveToDevice(); }

private:
    void onOutput();
    void onReadin();
    void onDefault();
    void onCalibrate();

    CKSetting* m_pSetting;
    CKDevice* m_pDevice;
    int m_iToFile = 0;
    double m_dSpeedFactor = 0.0;
    double m_dAccelFactor = 0.0;
    double m_dRealZRl = 72.0;
    CString m_sDeviceNo, m_sDeviceType, m_sSpeedCaption;
};
