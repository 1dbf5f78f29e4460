// CKMotionParaDlg: the "Motion" page of the System Setting dialog for the own
// controllers (dialog 165) without its window. It edits the device's motion
// record (speeds on the page in mm/min), reads and writes the 64-byte motion
// block with the controller (group 12, read 22, write 21) or a parameter
// file, and keeps the histories of its four acceleration edits.
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/controls/edit_history.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/machine/settings_page.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr UINT IDD_MOTION_PARA = 165;

class CKMotionParaDlg : public platform::CDialogModel, public IKConsolePage, public IKEditHistoryOwner {
public:
    // Controls.
    enum : int {
        ID_ENGRAVE_MIN_X = 1108, ID_IDLE_SPEED = 1209, ID_JUMP_X = 1907, ID_JUMP_Y = 1906,
        ID_ENGRAVE_ACCEL_X = 1251, ID_AREA_X = 1205, ID_AREA_Y = 1207, ID_ENGRAVE_ACCEL_Y = 1252,
        ID_ENGRAVE_MIN_Y = 1110, ID_X_ACCEL = 1518, ID_Y_ACCEL = 1519, ID_CUT_MIN = 1520,
        ID_AUTO_X = 1565, ID_AUTO_Y = 1566, ID_COMPENSATE = 1717, ID_XCOM = 1718, ID_YCOM = 1719,
        ID_X_LIMIT = 1720, ID_Y_LIMIT = 1721, ID_X_HEADLINE = 1801, ID_Y_HEADLINE = 1802,
        ID_X_DECEL = 1862, ID_Y_DECEL = 1863, ID_SPEED_LIMIT = 1864, ID_READIN = 1281, ID_OUTPUT = 1132,
        ID_BIDIR_X = 2048, ID_BIDIR_Y = 2049, ID_CALC_X = 2056, ID_CALC_Y = 2057,
    };
    static constexpr int BLOCK_SIZE = 64;

    explicit CKMotionParaDlg(CKDevice* device);
    ~CKMotionParaDlg() override;

    // IKConsolePage
    platform::CDialogModel* pageModel() override { return this; }
    void setDevice(CKDevice* device) override;
    void setToFileMode(int flag) override { m_iToFile = flag; }
    bool validate() override { return takeValues(); }
    void storeToDevice() override { saveToDevice(); }
    void readFromFile(CKOpUsp& file) override;
    void readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;

    CKDevice* getDevice() const { return m_pDevice; }
    int getToFile() const { return m_iToFile; }
    bool takeValues() { return updateData(true); }
    void loadFromDevice();
    void saveToDevice();
    void enableControls();

    // The block of the page's values (reserved words 0).
    std::array<BYTE, BLOCK_SIZE> buildBlock() const;
    // The 73-byte write packet (sum not yet filled).
    std::array<BYTE, ARM_LINK_WRITE_MOTION.length> buildWritePacket() const;
    void parseBlock(std::span<const BYTE> block);
    void clampValues();

    void doDataExchange(platform::CModelExchange& dx) override;
    CKEditHistories& histories() { return m_Histories; }
    // IKEditHistoryOwner: the page's window gives the edits their drop-downs.
    CKEditHistories* getHistories() override { return &m_Histories; }

    // Page values (speeds mm/min).
    int m_iEngraveMinSpeedX = 0;
    int m_iIdleSpeed = 0;
    double m_dJumpSpeedX = 20000.0;
    double m_dJumpSpeedY = 20000.0;
    double m_dEngraveAccelX = 6000.0;
    double m_dAreaX = 10.0;
    double m_dAreaY = 10.0;
    double m_dEngraveAccelY = 0.0;
    int m_iEngraveMinSpeedY = 0;
    double m_dXAccel = 3000.0;
    double m_dYAccel = 1500.0;
    double m_dCutMinSpeed = 100.0;
    int m_iAutoX = 0;
    int m_iAutoY = 0;
    int m_iCompensate = 0;
    double m_dXCom = 0.0;
    double m_dYCom = 0.0;
    double m_dXLimit = 1.0;
    double m_dYLimit = 1.0;
    double m_dXHeadLine = 5.0;
    double m_dYHeadLine = 5.0;
    double m_dXDecel = 3000.0;
    double m_dYDecel = 1500.0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    // The drop-down of a history edit: a double-click opens it, leaving the
    // edit closes it, the walking keys move through it.
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }

private:
    void enableCompensation();
    void setAreaReadOnly();
    void onReadin();
    void onOutput();
    void onSpeedLimit();
    void onBidirectional(bool horizontal);
    void onAreaCalculator(bool horizontal);

    int m_iToFile = 0;
    CKDevice* m_pDevice;
    CKEditHistories m_Histories{static_cast<int>(IDD_MOTION_PARA)};
};
