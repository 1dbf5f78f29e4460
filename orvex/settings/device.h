// One configured machine: its device type code, name and run options, the
// parameter records that describe it (motion, laser, control, four motor
// axes, network link, the model's own record, and for RD controllers their
// motion record, other settings and circle table), and its speed-limit
// tables. The type code decides which records exist, which job compiler and
// settings pages apply, and whether the machine is an own (ARM) controller
// or an RD controller driven through the RD library.
//
// A device lives on disk in its own folder "ini\Device\%d" (the id) under
// the program folder, one file per record: "Device.ini" (section
// "Deviceinfo", with the type code under "DeviceType"), "MotorSetting.ini",
// "MotionPara.ini", "NetSetting.ini", "LaserPara.ini" and "EnergyTable\",
// "ControlPara.ini", the model's own file, "LimitAngle.txt", and for RD
// devices "RDMotionPara.ini" and "circleSpeed.txt".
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

#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/record_check.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"

#include <map>
#include <string>
#include <vector>

class CKLimitDiameter;
class CKLaserPara;
class CKCutMaterialPara;
class CKRDMotionPara;
class CKRDOthersSetting;
class CKDevice;
struct CKEnergyTable;

// The four values of the machine-type choice that an RD device of some
// families asks for when it takes a model's default parameters: travel per
// motor revolution and table size of X and Y, in mm.
struct CKMachineTypeValues {
    double xRl = 36.0;
    double yRl = 36.0;
    int xRange = 900;
    int yRange = 600;
};

// A connection failure's text with the peer the device's connection tries
// named: "TEXT (A.B.C.D, port P)" (see CKNetSetting::linkText); the text
// alone without a device.
CString connectFailureText(const CKDevice* device, const CString& text);

// The machine-type choice. The program's dialog implements it; without one
// registered, no choice is made and the RD defaults apply.
class IKMachineTypeChooser {
public:
    virtual ~IKMachineTypeChooser() = default;
    // Shows the choice for the device and fills the values; the values are
    // taken as they stand whatever way the choice was closed.
    virtual void chooseMachineType(const CKDevice& device, CKMachineTypeValues& values) = 0;
};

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

    // An empty device: every field at its default, the motion, RD motion,
    // laser and control records with their defaults; no motor, no model
    // record. The device list makes devices so and then loads them.
    CKDevice();
    // A new machine of the type code: the defaults, the name, the records of
    // the model, and the model's default angle table from the program
    // folder's "Firmware\<getFolderName>\LimitAngle.txt".
    CKDevice(int typeCode, const CString& name);
    // The machine a tool works for when the settings folder has none: the
    // own controller's generic ARM machine ("ARM", type 90140000: family 90,
    // edition 14) at 127.0.0.1. Made in memory only; the caller owns it.
    static constexpr int DEFAULT_ARM_TYPE_CODE = 90140000;
    static CKDevice* newDefaultArmDevice();
    CKDevice(const CKDevice&) = delete;
    CKDevice& operator=(const CKDevice&) = delete;
    ~CKDevice() override;

    int getId() const { return m_iId; }
    void setId(int id) { m_iId = id; }
    CString getName() const { return m_sName; }
    void setName(const CString& name) { m_sName = name; }

    // ---- Type code and model --------------------------------------------
    // The device type code: family = code / 1000000 (the machine model),
    // edition = (code / 10000) % 100 (the controller: 14 the own ARM
    // controller, 13 counted as own too, 22 and 23 the RD controllers).
    int getTypeCode() const { return m_iTypeCode; }
    static int familyOf(int typeCode) { return typeCode / 1000000; }
    static int editionOf(int typeCode) { return (typeCode / 10000) % 100; }
    // Whether an edition names an RD controller.
    static bool isRdEdition(int edition) { return edition == 22 || edition == 23; }
    int getFamily() const { return familyOf(m_iTypeCode); }
    int getEdition() const { return editionOf(m_iTypeCode); }
    // The model name of the type code; empty for codes without one.
    CString getModelName() const;
    static CString modelNameOf(int typeCode);
    // The firmware folder of a type code below the program's "Firmware\":
    // the edition word ("OX", "KE", "OP", else "UnKnown") followed by the
    // model folder ("\W-TORQ", ..., else "\NORMAL").
    static CString getFolderName(int typeCode);

    // Model tests; each reads only the type code.
    bool isHighSpeedFamily() const;
    bool isWofOxOrKe() const;
    bool isWTorqOx() const;
    bool isLgpRd() const;
    bool isUNrtaOx() const;
    bool isOwnController() const;
    bool isQyOx() const;
    bool isXabOx() const;
    bool isGTorqOx() const;
    bool isGuTorqOx() const;
    bool isQizOx() const;
    bool isFynOx() const;
    bool isGenericFamily() const;
    bool isRgd() const;
    bool hasFocusHead() const { return false; }
    bool isUTorqOx() const;
    bool asksDefaultParameters() const;
    bool isNrtdOrNrtbOp() const;
    bool isNrtdKe() const;
    bool isNrtaKe() const;
    bool isTorqKe() const;
    bool isWofOp() const;
    bool isRdController() const;
    // The model tests by name ("isWofOxOrKe", ...), in the order of the
    // model table, so tools and tests can walk them.
    struct ModelTest {
        const char* name;
        bool (CKDevice::*test)() const;
    };
    static const std::vector<ModelTest>& modelTests();

    // Speed limits in mm/s. The cut limit is 1666.667 for the high-speed
    // families, own and RD controllers and whenever debug is set, else
    // 333.333; the engraving limit is 2500 for the high-speed families, else
    // 1666.667.
    double getMaxCutSpeed(bool debug) const;
    double getMaxEngraveSpeed() const;

    // Stores the type code and creates the records the model needs (motors,
    // model record, cut-material record, circle table); records that exist
    // stay.
    void createParameterRecords(int typeCode);

    // ---- Files ------------------------------------------------------------
    // The device folder "<program folder>\ini\Device\<id>" (no trailing
    // separator).
    static CString folderOf(int id);
    // Writes the whole device into folder id (made with its parents). False
    // after a message box when Device.ini cannot be written; LimitAngle.txt
    // is written even then, nothing after it.
    bool save(int id);
    // Reads the whole device from folder id; missing files and keys leave
    // the defaults. A damaged Device.ini (below) stops the load there.
    void load(int id);
    // Why the last load found Device.ini damaged, so that the device's
    // machine is not known: the file holds no type code ("DeviceType",
    // which the writer always writes), a type code that is not a whole
    // number, or its last line holds a value without a line end and the
    // type code with it. Empty when it read (a missing file gives the
    // defaults). A damaged device is not used and not written: save leaves
    // its folder as it is on disk.
    const CString& getDamage() const { return m_sDamage; }
    bool isDamaged() const { return !m_sDamage.IsEmpty(); }
    // Whether Device.ini held a version the program does not read (the
    // device is then not used, as a damaged one; getDamage names it).
    bool isOfAnotherVersion() const { return m_DeviceIniVersion.unread; }
    // The device's other files found damaged at the last load, or holding a
    // section of another version (each told to the operator, a copy kept
    // beside it): their records hold their defaults there, and save leaves
    // these files as they are until each is released, when the operator
    // saves that record deliberately (changes it in a dialog and confirms).
    const CKDamagedFiles& getDamagedFiles() const { return m_DamagedFiles; }
    // What the device would write into each record file it writes (every
    // file of recordFiles, the angle table and the power tables; not
    // Device.ini and the process lists), by the file's name in the folder
    // ("MotorSetting.ini", "EnergyTable\table0.txt"). Nothing is written. A
    // record of another version is shown as it would be written once
    // adopted (as version 1), so that a change to it shows.
    using RecordImages = std::map<std::wstring, std::string>;
    RecordImages recordImages() const;
    // Releases the damaged files whose records now differ from what
    // `before` (recordImages, taken before the operator edited) holds: the
    // records the operator changed, which the next save writes. A changed
    // record of another version is adopted: the save writes it as version
    // 1 with the values it holds (the copy kept at the load keeps the file
    // of the other version). Every other such file stays as it is.
    void releaseChangedFiles(const RecordImages& before);
    // One record file of the device folder, as load reads it: its name in
    // the folder, what it holds (for messages) and how it reads and writes.
    struct RecordFile {
        RecordFile(const CString& fileName, const wchar_t* what_, bool plural_ = true)
            : name(fileName), what(what_), plural(plural_)
        {
        }
        CString name;
        const wchar_t* what = L"";
        bool plural = true;
        bool isTable = false;
        CKIniRecordIo ini;
        CKTableIo table;
        // The versions of the record's sections (an ini record's): one of
        // another version is adopted when the operator changes the record.
        std::vector<CKIniVersion*> versions;
    };
    // The record files of the device's type besides Device.ini, the angle
    // table, the power tables and the process lists, in reading order.
    std::vector<RecordFile> recordFiles() const;
    // Reads one record file of the folder the device was loaded from, by its
    // name ("MotorSetting.ini", "LimitAngle.txt", "EnergyTable\table0.txt",
    // "ProcessCtrl", ...), judged as load judges it; false when it is
    // damaged (told and marked) or no record of the device has that name.
    bool loadRecordFile(const CString& name);
    bool loadRecordFile(const RecordFile& record);
    // The same for a record file of recordFiles, read from `file` (the
    // device's folder as a dialog names it).
    bool loadRecordFileAt(const CString& name, const CString& file);
    // The power tables of a folder and the corner speed limits from a file,
    // judged as load judges them (a damaged table is told and marked, see
    // getDamagedFiles).
    void loadEnergyTablesWhole(const CString& folder);
    void loadAngleLimitsWhole(const CString& file);
    // A type code as Device.ini keeps it: a whole decimal number (a sign
    // allowed) in the int range. Any such code is a device (a model the
    // program has no name for included); false for an empty text or any
    // other.
    static bool parseTypeCode(const CString& text, int& typeCode);
    // Section "Deviceinfo": empty text on success, else the message of what
    // failed ("Version" or "Devicename"). Every key's write is checked; one
    // that fails is noted for the message at the end of the run. A file
    // whose version was not 1 when read is left as it is.
    CString saveDeviceIni(const wchar_t* file);
    // 0 when read, else the file's version minus 1 (then nothing else is
    // read and no model record is made).
    int loadDeviceIni(const wchar_t* file);
    // Reads a model's default parameters from a folder (Device.ini's
    // "RealZRl", motion, RD motion and motor files) and, for RD devices, sets
    // the motor values a new RD machine starts from. An empty folder reads
    // no file.
    void loadDefaultParameters(const wchar_t* folder);
    // The machine-type choice used by loadDefaultParameters (not owned; null
    // for none).
    static void setMachineTypeChooser(IKMachineTypeChooser* chooser);
    static IKMachineTypeChooser* getMachineTypeChooser();
    // The default parameter file path: "<program folder>Syspara.USP".
    static CString defaultParameterFile();
    // The folder number the device's files are in (-1 before any load or
    // save). Moving renames that folder to folder id when the two differ and
    // folder id does not exist yet, so files the device does not write itself
    // (correction tables, process steps) move with it.
    int getFolder() const { return m_iFolder; }
    void moveFolderTo(int id);
    // Notes the device's records as used by the command at hand (see
    // noteRecordUsed): its whole folder, or its "Device.ini" alone (its name
    // and type). The settings note their current device whenever it is asked
    // for; a device taken by its number is noted by whoever takes it.
    void noteFilesUsed() const
    {
        if (m_iFolder >= 0 && m_iNotedFolder != m_iFolder) {
            m_iNotedFolder = m_iFolder;
            noteRecordUsed(folderOf(m_iFolder));
        }
    }
    void noteDeviceIniUsed() const
    {
        if (m_iFolder >= 0)
            noteRecordUsed(folderOf(m_iFolder) + L"\\Device.ini");
    }

    CKMotionPara* getMotionPara() const { return m_pMotionPara; }
    CKControlPara* getControlPara() const { return m_pControlPara; }
    CKNetSetting* getNetSetting() { return &m_NetSetting; }
    const CKNetSetting* getNetSetting() const { return &m_NetSetting; }
    CKLaserPara* getLaserPara() const { return m_pLaserPara; }
    CKRDMotionPara* getRDMotionPara() const { return m_pRDMotionPara; }
    // The RD other settings: the model record of RD devices; null otherwise.
    CKRDOthersSetting* getRDOthersSetting() const;
    // Null for all but G-TORQ-OX devices.
    CKCutMaterialPara* getCutMaterialPara() const { return m_pCutMaterialPara; }
    // The cut-material record, made with its defaults when the device has
    // none (the cut-material dialog keeps its values on every device).
    CKCutMaterialPara* ensureCutMaterialPara();
    // The five process lists of the ARM jobs (device_process.cpp).
    CKProcessControl* getProcessControl() { return &m_ProcessControl; }
    // The process lists through the scrambling feeder into or from the file
    // ("ProcessCtrl" of the device folder). A file that cannot be created is
    // skipped; a missing file leaves the lists as they are; a text that does
    // not parse leaves them as far as they were read.
    void saveProcessControl(const wchar_t* file);
    void loadProcessControl(const wchar_t* file);
    // A motor axis; null when the device has none.
    CKMotorSetting* getMotor(Axis axis) const { return m_pMotors[axis]; }
    CKMotorSetting* getMotorX() const { return m_pMotors[AXIS_X]; }
    // Gives the device a motor record for the axis (owned; the old one is
    // deleted); null removes it.
    void setMotor(Axis axis, CKMotorSetting* motor);
    CKAdvancedSetting* getAdvancedSetting() const { return m_pAdvancedSetting; }
    // The class name of the model record ("CKTWYAdvancedSetting", ...), or
    // "none".
    CString getAdvancedSettingName() const;
    // Gives the device its model's record (owned; the old one is deleted).
    void setAdvancedSetting(CKAdvancedSetting* setting);

    // Angle table.
    const std::vector<CKAngleLimit>& getAngleLimits() const { return m_AngleLimits; }
    // Writes "%f\t%f\n" per pair through a text-mode file; a file that
    // cannot be created is not written.
    void saveLimitAngles(const wchar_t* file) const;
    // The lines the angle and circle tables' files hold, and the circle
    // table from such lines.
    std::vector<CString> angleLimitLines() const;
    std::vector<CString> circleLimitLines() const;
    void readCircleLines(const std::vector<CString>& lines);
    // Replaces the table with the file's pairs (lines without a tab, with an
    // empty side or without numbers are skipped). Without the file a default
    // table is read: n = the whole part of motor X's origin / 100; of the
    // numbers of "DefaulLMTSpeed\" the one equal to n, else the largest below
    // it, names the file "%d%d.txt" (tens, units). With no such number, or a
    // default file that cannot be opened, the table stays as it is.
    void loadAngleLimits(const wchar_t* file);
    void clearAngleLimits() { m_AngleLimits.clear(); }
    // Leaves out the rows whose angle the table's dialog refuses; names each
    // (empty when none was).
    CString dropAngleLimitsOutside();
    // Reads the corner speed limits from an operator's file: the rows that
    // do not read and those the table's dialog refuses are left out, and the
    // answer names them; empty when every row was taken. A file that cannot
    // be read leaves the table as it is and answers "it cannot be read".
    CString readAngleLimitsFrom(const CString& file);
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

    // ---- Geometry of the machine (mm) --------------------------------------
    // (motor X "m_dOrig", motor Y "m_dOrig"); 0 for a missing motor.
    CKPoint getOriginPoint() const;
    // (X range, Y range) from the motors' "m_uiWorkArea".
    CKPoint getWorkAreaSize() const;
    // (0, 0) to (X range, Y range).
    CKRect getWorkArea() const;
    // The laser's reference corner by the start position type: 0 (0, 0),
    // 1 (X range, 0), 2 (0, Y range), 3 (X range, Y range), 4 (laser start
    // X, Y), any other (0, 0).
    CKPoint getStartPoint() const;
    // Pulses per mm of an axis: Rp / Rl of X, Y and U; for Z the Z motor's
    // Rp / "RealZRl". 0 for an axis without a motor or with no travel.
    double getPulsesPerMm(Axis axis) const;

    // ---- Network ------------------------------------------------------------
    CString getIpAddressText() const { return m_NetSetting.getIpAddressText(); }
    uint32_t getIpAddress() const { return static_cast<uint32_t>(m_NetSetting.m_iIpAddress); }
    void setIpAddress(uint32_t address) { m_NetSetting.m_iIpAddress = static_cast<int>(address); }
    int getPort() const { return m_NetSetting.m_iPort; }
    void setPort(int port) { m_NetSetting.m_iPort = port; }
    uint32_t getSubnetMask() const { return static_cast<uint32_t>(m_NetSetting.m_iSubnetMask); }
    void setSubnetMask(uint32_t mask) { m_NetSetting.m_iSubnetMask = static_cast<int>(mask); }
    uint32_t getGateway() const { return static_cast<uint32_t>(m_NetSetting.m_iDefaultGateway); }
    void setGateway(uint32_t gateway) { m_NetSetting.m_iDefaultGateway = static_cast<int>(gateway); }
    int getMacByte(int index) const { return m_NetSetting.getMacByte(index); }
    void setMacByte(int index, int value) { m_NetSetting.setMacByte(index, value); }

    // ---- Motors -------------------------------------------------------------
    // mm per revolution and pulses per revolution of X and Y; 0 without the
    // motor.
    double getXRl() const;
    double getYRl() const;
    double getXRp() const;
    double getYRp() const;

    // ---- Laser --------------------------------------------------------------
    // The 21 values of the current energy table (the built-in table when
    // none is loaded).
    const int* getCurrentEnergyTable() const;
    std::vector<CKEnergyTable>& getEnergyTables();
    // The current table index, for editing.
    int* getCurrentEnergyTableIndex();
    // The smaller of the energy and slope value i.
    float getSlopeEnergy(int i, float energy) const;
    float getEnergyLevelLow() const;
    void setEnergyLevelLow(float value);
    float getEnergyLevelHigh() const;
    void setEnergyLevelHigh(float value);
    int getLaserType() const;
    void setLaserType(int value);
    int getLaserControl() const;
    void setLaserControl(int value);
    int getLaserFrequency() const;
    void setLaserFrequency(int value);
    float getMaxEnergyRatio() const;
    void setMaxEnergyRatio(float value);
    float getPreEnergy() const;
    void setPreEnergy(float value);
    int getSlopeSteps() const;
    void setSlopeSteps(int value);
    void setSlope(float value, int i);
    // Switch-on and switch-off delays in microseconds, and in ms and s.
    int getLaserOnDelay() const;
    void setLaserOnDelay(int us);
    double getLaserOnDelayMs() const { return getLaserOnDelay() / 1000.0; }
    double getLaserOnDelaySeconds() const { return getLaserOnDelay() / 1000000.0; }
    int getLaserOffDelay() const;
    void setLaserOffDelay(int us);
    double getLaserOffDelayMs() const { return getLaserOffDelay() / 1000.0; }
    double getLaserOffDelaySeconds() const { return getLaserOffDelay() / 1000000.0; }

    // ---- Control switches -------------------------------------------------
    int getSelfCheck() const { return m_pControlPara->m_iSelfcheck; }
    void setSelfCheck(int value) { m_pControlPara->m_iSelfcheck = value; }
    int getBackToOrigin() const { return m_pControlPara->m_iBacktoorigin; }
    void setBackToOrigin(int value) { m_pControlPara->m_iBacktoorigin = value; }
    int getBackToOriginRunning() const { return m_pControlPara->m_iBacktooriginrunning; }
    void setBackToOriginRunning(int value) { m_pControlPara->m_iBacktooriginrunning = value; }
    // mm; for RD devices half of the motor's range instead.
    double getLaserStartX() const;
    void setLaserStartX(double mm) { m_pControlPara->m_iLaserstartposx = iniTruncate(mm); }
    double getLaserStartY() const;
    void setLaserStartY(double mm) { m_pControlPara->m_iLaserstartposy = iniTruncate(mm); }
    // 0 to 4; for RD devices the RD other settings' value.
    int getStartPositionType() const;
    void setStartPositionType(int value) { m_pControlPara->m_iLaserstartpostype = value; }
    int getOriginPosType() const { return m_pControlPara->m_iOriginpostype; }
    void setOriginPosType(int value) { m_pControlPara->m_iOriginpostype = value; }
    int getAlarmLamp() const { return m_pControlPara->m_iAlarmlamp; }
    void setAlarmLamp(int value) { m_pControlPara->m_iAlarmlamp = value; }
    int getSoftLimit() const { return m_pControlPara->m_iSoftlimit; }
    void setSoftLimit(int value) { m_pControlPara->m_iSoftlimit = value; }
    int getAmpOpen() const { return m_pControlPara->m_iAmpopen; }
    void setAmpOpen(int value) { m_pControlPara->m_iAmpopen = value; }
    int getBuzzerOpen() const { return m_pControlPara->m_iBuzzeropen; }
    void setBuzzerOpen(int value) { m_pControlPara->m_iBuzzeropen = value; }
    int getWaterCheck() const { return m_pControlPara->m_iWatercheck; }
    void setWaterCheck(int value) { m_pControlPara->m_iWatercheck = value; }
    int getFanControl() const { return m_pControlPara->m_iFanControl; }
    void setFanControl(int value) { m_pControlPara->m_iFanControl = value; }
    int getFanMode() const { return m_pControlPara->m_iFanMode; }
    void setFanMode(int value) { m_pControlPara->m_iFanMode = value; }
    bool isFanRunningOpen() const { return m_pControlPara->m_iFanMode == 1; }
    int getFanDelay() const { return m_pControlPara->m_iFanDelay; }
    void setFanDelay(int ms) { m_pControlPara->m_iFanDelay = ms; }

    // ---- RD connection --------------------------------------------------------
    // Opens the RD library's one connection to this RD device's controller:
    // up to 15 tries 150 ms apart, at least three, none begun once 5 s have
    // passed after the third; each failed try and the outcome go into the
    // communication log. Stores and answers whether it is open; false (and
    // nothing tried) for other devices. Callers close it with closeRd after
    // each operation. On the interface thread the windows repaint in the
    // pauses between tries, and their timers run there too.
    bool connectRd();
    // Whether a connectRd of any device is trying now: a timer that would
    // open the one connection itself (the panel's status poll) waits for
    // the next tick, so that it never opens and closes the connection in the
    // middle of another operation's tries.
    static bool isRdConnecting();
    // Closes the RD connection: true for RD devices, false (nothing called)
    // for others. The connected flag stays as it is.
    bool closeRd();
    // Memory only: whether the last connection attempt succeeded.
    bool isRdConnected() const { return m_bRdConnected; }

    // ---- Device.ini values, read and written directly by the pages and jobs -
    int m_iStartup = 0;           // "Startup": 0 manual, 1 auto, 2 series
    int m_iRepeatTime = 1;        // "Repeattime"
    int m_iRepeatDelayTime = 0;   // "Repeatdelaytime", s
    bool m_bParaToFile = false;   // "Sysparatofile"
    CString m_sParaFilePath;      // "Tofilepath"
    int m_iMachineMode = 0;       // "Machinemode": 0 plane, 1 rotate, 2 camera
    double m_dRealZRl = 72.0;     // "RealZRl": real Z travel per revolution, mm
    double m_dZRlRatio = 1.0;     // "ZRlRatio"
    CKIniVersion m_DeviceIniVersion;  // "Version"

private:
    // A test of family and edition.
    bool isModel(int family, int edition) const { return getFamily() == family && getEdition() == edition; }

    int m_iTypeCode = 0;
    int m_iId = -1;
    int m_iFolder = -1;
    mutable int m_iNotedFolder = -1;  // the folder noteFilesUsed noted last
    CString m_sDamage;
    CString m_sIniDamage;  // the damage Device.ini showed at the last load (bytes, values it cannot use)
    CKDamagedFiles m_DamagedFiles;
    // Reads a record file of the device through the judge of whole files; a
    // damaged one is told and marked. False then.
    bool readRecordFile(const CString& file, const wchar_t* what, bool plural, const CKIniRecordIo& io);
    bool readTableFile(const CString& file, const wchar_t* what, bool plural, const CKTableIo& io,
                       bool* missing = nullptr);
    // Reads one record file from `file`, judged as load reads it.
    bool readRecordFileAt(const RecordFile& record, const CString& file);
    void markDamaged(const CString& file, const wchar_t* what, bool plural, const CString& reason);
    // How the corner speed limits read and write themselves.
    CKTableIo angleLimitsIo();
    bool loadProcessFile(const CString& file);
    CString m_sName;
    CKLaserPara* m_pLaserPara = nullptr;
    CKRDMotionPara* m_pRDMotionPara = nullptr;
    CKCutMaterialPara* m_pCutMaterialPara = nullptr;
    bool m_bRdConnected = false;
    CKMotionPara* m_pMotionPara = nullptr;
    CKControlPara* m_pControlPara = nullptr;
    CKMotorSetting* m_pMotors[4] = {nullptr, nullptr, nullptr, nullptr};
    CKNetSetting m_NetSetting;
    CKAdvancedSetting* m_pAdvancedSetting = nullptr;
    std::vector<CKAngleLimit> m_AngleLimits;
    int m_iDefaultLimitTables[MAX_DEFAULT_LIMIT_TABLES] = {};
    int m_iDefaultLimitTableCount = 0;
    CKObList* m_pCircleLimits = nullptr;
    CKProcessControl m_ProcessControl;
};
