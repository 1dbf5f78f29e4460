// Readers that dump an ARM job file as text, one line per command: they
// check the command sums, the row sums of engraving rows and the file sum,
// follow the head position and the pulse totals of the axes, and convert
// speeds and accelerations back into millimetres. CKArmJOVJobFileReader is
// the variant for the jobs of the two-head JOV machines.
#pragma once

#include "orvex/jobs/job_file_reader.h"
#include "shapecore/model/point.h"

#include <cstdint>

// The controller's clock settings give the unit factors of speed,
// acceleration and jerk values: Fv = (2^R - 1) c / 1e9, Fa = Fv c (2^T - 1)
// n / 1e9, Fj = Fa c (2^T - 1) n / 1e9 (c the system clock in ns, R the speed
// counter range, T the acceleration timer range, n its repeat time).
struct CKArmUnitFactors {
    double fv = 0;
    double fa = 0;
    double fj = 0;
    static CKArmUnitFactors fromClock(int clockNs, int speedCounterRange, int accelTimerRange, int accelRepeat);
    // The controllers' standard clock: 50 ns, 32, 16, 1.
    static CKArmUnitFactors standard() { return fromClock(50, 32, 16, 1); }
};

// What the dump needs of the device: pulses per mm of each axis (0 for an
// axis the device has no motor for) and where the head starts.
struct CKArmDumpAxes {
    double xPpm = 6400.0 / 72.0;
    double yPpm = 6400.0 / 72.0;
    double zPpm = 0;
    double uPpm = 0;
    CKPoint start;
};

class CKArmJobFileReader : public CKJobFileReader {
public:
    CKArmJobFileReader(const wchar_t* inputPath, const wchar_t* outputPath, const CKArmDumpAxes& axes,
                       const CKArmUnitFactors& units);

    // "%XH_%s": the opcode in hexadecimal and the command's name, or INVALID.
    CString getOpcodeName(BYTE opcode) override;

    // Whether the last parse read the file to its end command with every
    // command sum, row sum and the file sum right.
    bool isSound() const { return m_bSound; }
    uint32_t getCalculatedSum() const { return m_nCalculatedSum; }
    int getReadSum() const { return m_iReadSum; }

    // The speed (mm/min), acceleration (mm/s^2) and jerk a raw value stands
    // for along an axis of ppm pulses per mm; 0 without pulses.
    int speedOf(uint32_t raw, double ppm) const;
    int accelOf(uint32_t raw, double ppm) const;
    int jerkOf(uint32_t raw, double ppm) const;

    // A run fails (answers false) when the file sum stored at its end differs
    // from the sum of the bytes before it.
    bool run() override;

protected:
    void parse() override;
    // Reads and dumps one command; its opcode, or 0 when the reading stops.
    virtual int readCommand();
    // The text of a command flag word.
    virtual CString flagText(uint32_t flags) const;
    virtual bool isJov() const { return false; }

    void message(const char* text);
    void messageFor(const char* format, BYTE opcode);
    bool readRest(BYTE* buffer, int length, BYTE opcode);
    bool checkSum(const BYTE* buffer, int length, BYTE opcode);
    int readMotion(BYTE* b, BYTE opcode);
    int readRow(BYTE* b, BYTE opcode);
    int readLine(BYTE* b, BYTE opcode);
    int readRowEnd(BYTE* b, BYTE opcode);
    double lightOutPercent(uint32_t raw) const;

    CKArmDumpAxes m_axes;
    CKArmUnitFactors m_units;
    CKPoint m_ptHead;
    CKPoint m_ptMove;
    int m_iRow = 0;
    uint32_t m_nRowSum = 0;
    uint32_t m_nRowLength = 0;
    uint32_t m_nRowPulses = 0;
    uint32_t m_nTotalX = 0, m_nTotalY = 0, m_nTotalZ = 0, m_nTotalU = 0;
    int m_iLaserType = 0;
    bool m_bLaserByte1 = false;
    float m_fEnergyStep = 0;
    bool m_bSound = false;
    bool m_bFileSumChecked = false;
    uint32_t m_nCalculatedSum = 0;
    int m_iReadSum = -1;
    BYTE m_buffer[1024] = {};
};

class CKArmJOVJobFileReader : public CKArmJobFileReader {
public:
    CKArmJOVJobFileReader(const wchar_t* inputPath, const wchar_t* outputPath, const CKArmDumpAxes& axes,
                          const CKArmUnitFactors& units);

protected:
    CString flagText(uint32_t flags) const override;
    bool isJov() const override { return true; }
};
