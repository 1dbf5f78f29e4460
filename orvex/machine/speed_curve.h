// Speed curves of the system's own ARM controllers without windows: the
// controller's samples (group 15 sub-commands 3 and 5), their split into
// four channels, and the speed-curve file: a u32 sample count n, then the
// n unsigned 16-bit samples of channels 1 to 4, little-endian.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

class CKArmCmdIO;
class CKSocketIOJobExporter;

// Counts and totals above these are refused before anything is sized.
inline constexpr uint32_t SPEED_CURVE_MAX_SAMPLES = 100000;
inline constexpr uint32_t SPEED_CURVE_MAX_BYTES = SPEED_CURVE_MAX_SAMPLES * 12;
inline constexpr int SPEED_CURVE_CHUNK = 512;

struct CKSpeedCurve {
    std::vector<uint16_t> channel[4];
    size_t samples() const { return channel[0].size(); }
};

// Every 12 bytes of the controller's data are one sample: bytes 0-1 channel
// 1, 2-3 channel 2, 4-5 channel 4, 6-7 channel 3; a trailing group of fewer
// than three 4-byte items is dropped.
CKSpeedCurve splitSpeedData(const std::vector<BYTE>& data);

// Reads the controller's data on a connected sink: false with the failure
// text. An announced total below 4 bytes gives an empty `data` and true.
bool readArmSpeedData(CKArmCmdIO& io, CKSocketIOJobExporter* sink, std::vector<BYTE>& data, CString& error);

// The file (paths as the platform maps them); false with a failure text
// ("File does not exist.", the open failure text for a count above the
// bound or a short file, "Fail to create file").
bool readSpeedCurveFile(const std::wstring& path, CKSpeedCurve& curve, CString& error);
bool writeSpeedCurveFile(const std::wstring& path, const CKSpeedCurve& curve, CString& error);

// The file of "Save to File" and "Read from file".
inline const wchar_t* const SPEED_CURVE_DUMP_FILE = L"C:\\SpeedCurve.txt";
// The dialog's texts stored as GBK, shown as the text they encode.
CString speedCurveOpenTitle();
CString speedCurveOpenFailed();
CString speedCurveSaveTitle();
