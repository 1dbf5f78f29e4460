// One configured machine: its parameter records and its speed-limit tables.
// A device lives on disk in its own folder "ini\Device\%d" (the id) under
// the program folder, one file per record.
//
// Speed-limit tables:
//   - the angle table caps the speed through a corner of a given angle
//     (pairs of angle in degrees and speed in mm/min, sorted by angle, one
//     pair per angle within 1e-8), file "LimitAngle.txt" with lines
//     "%f\t%f\n"; a device without the file takes a default table of the
//     program folder's "DefaulLMTSpeed\" chosen by its machine size;
//   - the circle table (RD devices only) caps the speed on a circle of a
//     given diameter (CKLimitDiameter rows sorted by diameter), file
//     "circleSpeed.txt" with lines "%.2f=%.2f\r\n" through a text-mode file
//     (so CR CR LF on disk).
// Both files are text files; their readers accept LF, CR LF and CR CR LF.
#pragma once

#include "orvex/app/advanced_setting.h"
#include "orvex/app/control_para.h"
#include "orvex/app/motion_para.h"
#include "orvex/app/motor_setting.h"
#include "orvex/app/net_setting.h"
#include "shapecore/model/lists.h"

#include <vector>

class CKLimitDiameter;

// One pair of the angle table.
struct CKAngleLimit {
    double angle = 0.0;  // degrees
    double speed = 0.0;  // mm/min
};

class CKDevice : public CObject {
    DECLARE_DYNAMIC(CKDevice)
public:
    static constexpr int MAX_DEFAULT_LIMIT_TABLES = 20;
    enum Axis { AXIS_X = 0, AXIS_Y = 1, AXIS_U = 2, AXIS_Z = 3 };

    CKDevice();
    CKDevice(const CKDevice&) = delete;
    CKDevice& operator=(const CKDevice&) = delete;
    ~CKDevice() override;

    int getId() const { return m_iId; }
    void setId(int id) { m_iId = id; }

    CKMotionPara* getMotionPara() const { return m_pMotionPara; }
    CKControlPara* getControlPara() const { return m_pControlPara; }
    CKNetSetting* getNetSetting() { return &m_NetSetting; }
    // A motor axis; null when the device has none.
    CKMotorSetting* getMotor(Axis axis) const { return m_pMotors[axis]; }
    CKMotorSetting* getMotorX() const { return m_pMotors[AXIS_X]; }
    // Gives the device a motor record for the axis (owned; the old one is
    // deleted); null removes it.
    void setMotor(Axis axis, CKMotorSetting* motor);
    CKAdvancedSetting* getAdvancedSetting() const { return m_pAdvancedSetting; }
    // Gives the device its model's record (owned; the old one is deleted).
    void setAdvancedSetting(CKAdvancedSetting* setting);

    // Angle table.
    const std::vector<CKAngleLimit>& getAngleLimits() const { return m_AngleLimits; }
    // Writes "%f\t%f\n" per pair through a text-mode file; a file that
    // cannot be created is not written.
    void saveLimitAngles(const wchar_t* file) const;
    // Replaces the table with the file's pairs (lines without a tab, with an
    // empty side or without numbers are skipped). Without the file a default
    // table is read: n = the whole part of motor X's origin / 100; of the
    // numbers of "DefaulLMTSpeed\" the one equal to n, else the largest below
    // it, names the file "%d%d.txt" (tens, units). With no such number, or a
    // default file that cannot be opened, the table stays as it is.
    void loadAngleLimits(const wchar_t* file);
    void clearAngleLimits() { m_AngleLimits.clear(); }
    // Refreshes the default limit-table numbers from the names "<number>.txt"
    // (extension in any letter case) of the program folder's
    // "DefaulLMTSpeed\", at most 20, in listing order; answers how many.
    int scanDefaultLimitTables();
    const int* getDefaultLimitTables() const { return m_iDefaultLimitTables; }
    int getDefaultLimitTableCount() const { return m_iDefaultLimitTableCount; }
    // The default table that loadAngleLimits falls back to for n; -1 when none.
    int chooseDefaultLimitTable(int n) const;
    // Sorted insertion; an angle present within 1e-8 takes the new speed.
    void insertAngleLimit(double angle, double speed);
    // The limit in mm/s through a corner of the angle (degrees) for the
    // speed (mm/s): with an empty table speed x (1 - angle / 90); else the
    // table's speed at the angle (linear between pairs, the end pairs' speeds
    // outside them), / 60.
    double getAngleLimitSpeed(double angle, double speed) const;

    // Circle table; null for devices that have none.
    CKObList* getCircleLimits() const { return m_pCircleLimits; }
    // Makes the (empty) circle table when the device has none.
    void createCircleLimits();
    // Writes the table (when it exists) to the file, or without a file to
    // "ini\Device\<id>\circleSpeed.txt".
    void saveCircleLimits(const wchar_t* file = nullptr) const;
    // When the file opens, replaces the rows with the file's (rows that do
    // not parse, or give a zero diameter or speed, are dropped).
    void loadCircleLimits(const wchar_t* file);
    // Sorted insertion of a row the caller made; the table owns it (a row
    // of a diameter present gives its speed to that row and is deleted).
    static void insertCircleLimit(CKLimitDiameter* row, CKObList* table);
    // The limit in mm/s for a circle of the diameter (mm), -1 for no limit:
    // none for an empty table or at or above the last row's diameter; the
    // first row's speed below it; else linear between the rows around it.
    double getCircleLimitSpeed(double diameter) const;

    // The program folder's "DefaulLMTSpeed\".
    static CString getDefaultLimitFolder();

private:
    int m_iId = -1;
    CKMotionPara* m_pMotionPara = nullptr;
    CKControlPara* m_pControlPara = nullptr;
    CKMotorSetting* m_pMotors[4] = {nullptr, nullptr, nullptr, nullptr};
    CKNetSetting m_NetSetting;
    CKAdvancedSetting* m_pAdvancedSetting = nullptr;
    std::vector<CKAngleLimit> m_AngleLimits;
    int m_iDefaultLimitTables[MAX_DEFAULT_LIMIT_TABLES] = {};
    int m_iDefaultLimitTableCount = 0;
    CKObList* m_pCircleLimits = nullptr;
};
