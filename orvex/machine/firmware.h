// Firmware of the system's own ARM controllers without windows: the twenty
// words of firmware information (group 14 sub-command 9), the version reply
// (group 19, answered in group 20), the names and version numbers of
// firmware files, the matching firmware installed for a device number, and
// the transfer of a firmware file (group 1 create with the file's kind, the
// bytes, the controller's end-of-transfer packet, a result query when that
// packet's sum is wrong).
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CKArmCmdIO;
class CKDevice;
class CKProgress;
class CKSocketIOJobExporter;

inline constexpr int FIRMWARE_WORDS = 20;
// The number a firmware file name carries (its last "_" number modulo 10000).
inline constexpr int FIRMWARE_COMPATIBILITY = 413;
inline constexpr int FIRMWARE_KIND_MAIN = 1;
inline constexpr int FIRMWARE_KIND_FPGA = 2;
inline constexpr int FIRMWARE_KIND_PANEL = 4;
inline constexpr int FIRMWARE_BLOCK_SIZE = 409600;
// The device editions whose upgrade is a folder of main, FPGA and panel files.
inline constexpr int FIRMWARE_FOLDER_EDITION = 24;

bool readArmFirmwareInfo(CKArmCmdIO& io, CKSocketIOJobExporter* sink, uint32_t (&words)[FIRMWARE_WORDS],
                         CString& error);

struct CKArmVersions {
    int deviceNumber = 0;
    CString firmware, fpga, third, programmeTime;
    int32_t panel = 0;

    // The hidden panel label: the number when at least 100, else "Wrong data".
    CString panelLabel() const;
};
// The 73-byte group 20 reply's fields.
CKArmVersions parseArmVersions(const BYTE* reply);
bool readArmVersions(CKArmCmdIO& io, CKSocketIOJobExporter* sink, CKArmVersions& versions, CString& error);

// A single chosen file matches when its name ends in ".bup" and its number
// after the last "_" leaves 413 divided by 10000.
bool isMatchingFirmwareFile(const CString& path);
// A version label read as one number: the characters between the first "V"
// and the first "." followed by those after it ("V2.15" gives 215).
int firmwareVersionNumber(const CString& label);
// A plain label's leading number (0 when there is none).
int labelNumber(const CString& label);

// The newest file of one kind among a folder's names in listing order.
struct CKFirmwareCandidate {
    bool found = false;
    CString name;
    bool newer = false;
};
// Main ("main" names of "*.bup"), panel ("panel" names of "*.bup") and FPGA
// (the first "*.rbf" name only) against the controller's numbers.
CKFirmwareCandidate findMainFirmware(const std::vector<CString>& bupNames, int controllerVersion);
CKFirmwareCandidate findPanelFirmware(const std::vector<CString>& bupNames, int controllerVersion);
CKFirmwareCandidate findFpgaFirmware(const std::vector<CString>& rbfNames, int controllerVersion);
// The names of a folder's files (not subfolders) whose extension is `ext`
// (without case), in listing order.
std::vector<CString> listFolderFiles(const CString& folder, const wchar_t* ext);

// The folder of the matching firmware of a device number: the installation
// folder ("Path" of the local-machine "App Paths" key of the program, else
// the program folder), "Firmware\", the device's folder name, "\".
CString matchingFirmwareFolder(int deviceNumber);
// Every file of the folder and its subfolders, depth first: (title, path).
std::vector<std::pair<CString, CString>> listMatchingFirmware(const CString& folder);

// The 33-byte group 1 request of a firmware file.
void buildFirmwareCreateRequest(BYTE* packet, int kind, const CString& fileName, uint32_t length);
// Sends one file: false with the failure text. `resultCode` receives the
// end-of-transfer packet's code.
bool sendFirmwareFile(CKSocketIOJobExporter* sink, int kind, const CString& path, CKProgress* progress,
                      CString& message, int* resultCode = nullptr);

// The upgrader page without its window: the device's address and edition,
// the upgrade path, the versions read. Questions and failures go through
// message boxes.
class CKFirmwareUpgraderModel {
public:
    explicit CKFirmwareUpgraderModel(CKDevice* device);

    // Another device: the versions read before no longer count.
    void setDevice(CKDevice* device)
    {
        m_pDevice = device;
        m_bVersionsRead = false;
    }
    CKDevice* device() const { return m_pDevice; }

    bool readVersions(bool silent);
    bool versionsRead() const { return m_bVersionsRead; }
    const CKArmVersions& versions() const { return m_versions; }
    // The four version labels as shown (at most 20 characters each).
    CString firmwareLabel() const { return m_sFirmware; }
    CString fpgaLabel() const { return m_sFpga; }
    CString panelLabel() const { return m_sPanel; }
    const std::vector<std::pair<CString, CString>>& matchingFiles() const { return m_matching; }

    void setUpgradePath(const CString& path) { m_sUpgradePath = path; }
    const CString& upgradePath() const { return m_sUpgradePath; }
    // The upgrade of the device's edition; true when every file was sent.
    bool upgrade(CKProgress* progress);

private:
    bool connect(CKSocketIOJobExporter& sink);
    bool upgradeFile(CKProgress* progress);
    bool upgradeFolder(CKProgress* progress);

    CKDevice* m_pDevice;
    CString m_sUpgradePath;
    CKArmVersions m_versions;
    bool m_bVersionsRead = false;
    CString m_sFirmware, m_sFpga, m_sPanel;
    std::vector<std::pair<CString, CString>> m_matching;
    int m_iResultCode = 0;
};
