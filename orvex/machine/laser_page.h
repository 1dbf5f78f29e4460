// CKLaserParaDlg: the "Laser" page of the System Setting dialog for the own
// controllers (dialog 166), and CKEnergyTableDlg: the "Power table" dialog
// (dialog 301) it opens; both without their windows.
//
// The page edits the device's laser parameters, manages its energy tables,
// and exchanges the 20-byte laser block with the controller (group 12, read
// 12, write 11) or a parameter file.
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/machine/settings_page.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class CKObList;

inline constexpr UINT IDD_LASER_PARA = 166;
inline constexpr UINT IDD_ENERGY_TABLE = 301;

class CKLaserParaDlg : public platform::CDialogModel, public IKConsolePage {
public:
    enum : int {
        ID_PWM = 1597, ID_DC = 1596, ID_LASER_TYPE = 1194, ID_STEPS = 1134, ID_FREQUENCY = 1195,
        ID_PRE_ENERGY = 1261, ID_MAX_POWER = 1293, ID_MIN_POWER = 1126, ID_ENERGY_LIMIT = 1721,
        ID_ON_DELAY = 1210, ID_OFF_DELAY = 1211, ID_SLOPE_FIRST = 1135, ID_AUTO_CALC = 1150,
        ID_READIN = 1281, ID_OUTPUT = 1132, ID_RESET = 1857, ID_ADD = 1795, ID_DELETE = 1796,
        ID_MODIFY = 1422, ID_POWER_TABLE = 1794,
    };
    static constexpr int SLOPES = 15;
    static constexpr int BLOCK_SIZE = 20;
    // The switch-on delay's field holds 16 bits; longer delays go out as
    // the longest it can carry.
    static constexpr int MAX_SENT_ON_DELAY = 65535;

    CKLaserParaDlg(CKDevice* device, CKObList* devices);

    // IKConsolePage
    platform::CDialogModel* pageModel() override { return this; }
    void setDevice(CKDevice* device) override;
    void setToFileMode(int flag) override { m_iToFile = flag; }
    bool validate() override { return updateValues(true); }
    void storeToDevice() override { saveToDevice(); }
    void readFromFile(CKOpUsp& file) override;
    void readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;

    CKDevice* getDevice() const { return m_pDevice; }
    int getToFile() const { return m_iToFile; }
    // With save: take the values, then the power order and slope checks;
    // without: the device's values shown.
    bool updateValues(bool save);
    void loadFromDevice();
    void saveToDevice();
    void enableControls();
    void setControlMode(int mode);
    int getControlMode() const { return m_iControlMode; }
    bool checkSlopes();
    void clampValues();
    void fillPowerTables();
    // Deletes a table's file from the device's own folder.

    std::array<BYTE, BLOCK_SIZE> buildBlock() const;
    std::array<BYTE, ARM_LINK_WRITE_LASER.length> buildWritePacket() const;
    // Laser type, control mode, frequency, pre-burning and switch-on delay
    // of a block read back.
    void parseBlock(std::span<const BYTE> block);

    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iSlopeSteps = 6;
    int m_iFrequency = 5000;
    float m_fPreEnergy = 1.0f;
    float m_fMaxPower = 90.0f;
    float m_fMinPower = 3.0f;
    float m_fEnergyLimit = 90.0f;
    int m_iOnDelay = 0;
    int m_iOffDelay = 0;
    float m_fSlopes[SLOPES + 1] = {};  // 1 to 15 used
    int m_iLaserType = 0;               // the combo's selection
    int m_iPowerTable = -1;             // the power-table combo's selection
    static constexpr int FIXED_VALUE_1 = 0;
    static constexpr int FIXED_VALUE_2 = 5;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onLeave(int id) override;

private:
    void setRadios();
    void autoCalculate();
    void onReset();
    void onReadin();
    void onOutput();

    int m_iControlMode = 0;
    int m_iToFile = 0;
    CKDevice* m_pDevice;
    CKObList* m_pDevices;
};

class CKEnergyTableDlg : public platform::CDialogModel {
public:
    enum : int { ID_NAME = 1797, ID_FIRST_VALUE = 1597, ID_DEFAULT = 1528 };
    static constexpr int POINTS = 21;
    static constexpr int MAX_NAME = 10;

    CKEnergyTableDlg(CKDevice* device, const CString& name);

    bool checkName();
    bool checkAscending();
    bool storeTable();
    bool nameExists(const CString& name) const;
    void loadCurrentTable();

    void doDataExchange(platform::CModelExchange& dx) override;

    CString m_sName;
    CString m_sStartName;
    UINT m_uValues[POINTS] = {};

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;

private:
    CKDevice* m_pDevice;
};

// Deletes a power table's file "<name>.txt" from the device's own
// "EnergyTable" folder, on the ARM and the RD laser page alike. Only a plain
// file name is taken (no separators, not "." or "..", no control
// characters); false for any other name or when nothing was deleted.
bool deleteEnergyTableFileOf(const CKDevice& device, const CString& name);

// The Add, Modify and Delete buttons under the power-table list, alike on the
// ARM and the RD laser page (with CKLaserParaDlg's ids): Add opens the power
// table dialog on a new table, Modify on the selected one (on a new one when
// none is selected), Delete takes the selected table off the device and
// hands its name to `removeFile`. Answers whether the tables changed (the
// dialog closed with OK, or a table went), so that the page fills its list
// again; without a device or its laser parameters nothing happens.
bool editPowerTables(platform::CDialogModel& page, CKDevice* device, int button,
                     const std::function<void(const CString&)>& removeFile);
