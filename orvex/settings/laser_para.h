// The laser parameters of a device: what the laser page shows and sends to an
// own controller (laser type, control mode, frequency, pre-burning energy,
// switch-on delay), what only the program uses (the power slope, the energy
// limit, the switch-off delay, protection switches), and the energy tables.
//
// An energy table maps a requested power percentage to the percentage used,
// through 21 points one every 5 %. Each table is a text file "<name>.txt" in
// the device's "EnergyTable\" folder, 21 lines "%<p>: <value>".
//
// The values live in section "LaserPara" of the device's "LaserPara.ini".
#pragma once

#include "orvex/settings/ini_values.h"

#include <functional>
#include <vector>

struct CKEnergyTable {
    static constexpr int POINTS = 21;
    CString name;  // also the file name without ".txt"
    int values[POINTS] = {};
};

class CKLaserPara {
public:
    static constexpr int SLOPES = 16;

    CKLaserPara();
    virtual ~CKLaserPara() = default;

    // Reads "Version" (default 1); only a version of 1 reads the other keys.
    // `armRanges`: the ARM laser page's holding of the frequency and the
    // pre-burning energy applies (an RD device's page keeps other values
    // under the same keys: a pre-ignition frequency, a frequency of 0).
    void load(const wchar_t* file, bool armRanges = true);
    // Writes every key; a file whose version was not 1 when read is left as
    // it is.
    void save(const wchar_t* file) const;
    // The keys after "Version", each read with its default; with
    // `armRanges` frequency and pre-burning energy are then held in the ARM
    // page's ranges.
    void readValues(const wchar_t* file, bool armRanges = true);
    CKIniEntries listEntries() const;

    // Replaces the tables with the files of the folder, in name order
    // (letter case ignored), so a stored index names the same table on every
    // machine; without any, the one table "table0" mapping p to p.
    void loadEnergyTables(const wchar_t* folder);
    // Writes each table to "<folder>\<name>.txt", making the folder.
    // A table whose file `keep` answers true for is not written (a file found
    // damaged at the load).
    void saveEnergyTables(const wchar_t* folder,
                          const std::function<bool(const CString& file)>& keep = {}) const;
    // The names of the table files of the folder, in the order they load.
    static std::vector<CString> energyTableFiles(const wchar_t* folder);
    // A table's lines as its file holds them ("%<p>: <value>\n"), and the
    // values from such lines.
    static std::vector<CString> energyTableLines(const CKEnergyTable& table);
    static void readEnergyTableLines(const std::vector<CString>& lines, CKEnergyTable& table);
    static CString energyTableFile(const wchar_t* folder, const CString& name);
    // The 21 values of the current table: table 0 when the index lies
    // outside the list, the built-in table when the list is empty.
    const int* currentEnergyTable() const;
    // Maps a percentage through the current table (linear between points;
    // below 0 gives 0, 100 or more the last value).
    float mapEnergy(float percent) const;

    // Step count 8; values 0 and 8 to 15 are 0; value 1 the minimum slope
    // power L; values 2 to 6 L + (100 - L) x (i - 1) / 6; value 7 100.
    void initSlopes();
    // The smaller of the value and slope value i (i outside 0..15: the value).
    float clampToSlope(float value, int i) const;

    static void makeIdentityTable(CKEnergyTable& table);

    // The order of the tables: the order loadEnergyTables reads their files
    // in (file names, letter case ignored).
    static bool fileNameBefore(const CString& a, const CString& b);
    static bool tableBefore(const CString& a, const CString& b);
    // The position of the table of exactly that name; -1 when none.
    int findTable(const CString& name) const;
    // Puts the table at its place in that order and answers the position;
    // the current index keeps naming its table.
    int insertTable(const CKEnergyTable& table);
    // Renames the table at `index`, moving it to its new place (the current
    // index follows it); the old name's file goes at the next save. Answers
    // the new position (-1 for an index outside the list).
    int renameTable(int index, const CString& name);
    // Removes the table at `index` from the list (its file stays; the page
    // deletes it); the current index keeps naming its table.
    void removeTable(int index);

    std::vector<CKEnergyTable> m_EnergyTables;
    float m_fEnergyLevelLow = 25.0f;    // "Energylevellow", %
    float m_fEnergyLevelHigh = 100.0f;  // "Energylevelhigh", %
    int m_iLaserType = 0;               // "Lasertype": 0 glass tube, 1 radio tube
    int m_iLaserControl = 0;            // "Lasercontrol": 0 DC, 1 PWM
    int m_iLaserFrequency = 5000;       // "Laserfrequency", Hz
    float m_fMaxEnergyRatio = 90.0f;    // "Maxenergyratio", %
    int m_iLaserOnDelay = 0;            // "LaserOnDelay", microseconds
    int m_iLaserOffDelay = 0;           // "LaserOffDelay", microseconds
    int m_iSlopeSteps = 8;              // "Slopesteps"
    float m_fSlopes[SLOPES] = {};       // "slope1" .. "slope15" (0 is not stored)
    float m_fPreEnergy = 1.0f;          // "Laserpreeergy", %
    int m_iWaterProtect1 = 1;
    int m_iWaterProtect2 = 1;
    int m_iEnableBlow = 0;
    int m_iGateProtect = 0;
    int m_iLaserEnable = 1;
    int m_iEnableLaserInfo = 0;
    int m_bSwitchHigh = 0;
    float m_fLaserPulse = 0.0f;
    int m_iTablesRead = 1;              // tables read from files
    int m_iCurrentIndex = 0;            // "Currenindex"
    int m_BuiltInTable[CKEnergyTable::POINTS] = {};
    CKIniVersion m_Version;
    // Files of renamed tables that the next save removes.
    mutable std::vector<CString> m_RemovedTableFiles;

    static constexpr const wchar_t* SECTION = L"LaserPara";
    static constexpr int MIN_FREQUENCY = 10;
    static constexpr int MAX_FREQUENCY = 1000000000;
};
