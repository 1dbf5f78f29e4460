/*
 * Reads version data from ARM controllers, picks firmware files by name and number, and sends them
 * over a socket. CKFirmwareUpgraderModel strings the free functions together: readVersions opens a
 * link, fills the labels and lists the installed files for the reported device number, and upgrade
 * sends either one file or a folder of three. The labels double as data, since upgradeFolder turns
 * their text back into numbers to compare with those in the file names. Operator questions about
 * the files come before the connection is opened, and the method that opened a connection closes
 * it at its end.
 */
#include "orvex/machine/firmware.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/settings/device.h"
#include "orvex/settings/module_folder.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/registry.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace {

const wchar_t* const kConnectFailed =
    L"Connections is failed,please check the communication setting is all right.";
const wchar_t* const kNotMatching = L"Firmware does not match software";
const wchar_t* const kConfirmOn = L"Confirm the device was on and connected please!";
const wchar_t* const kWrongExtension = L"Wrong extend name";

// The zero-terminated CP936 text of a field, as at most 20 characters.
CString fieldText(const BYTE* bytes, size_t width)
{
    // The count stops at the field width, so a field filled to its last byte without a zero does
    // not run on into the next one.
    size_t n = 0;
    while (n < width && bytes[n] != 0)
        ++n;
    return CString(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).Left(20);
}

// The leading number of a text as the C library reads it (0 without one).
int leadingNumber(const CString& text)
{
    // Base 10 is fixed so that leading zeros are not taken for octal: "0215" gives 215. Reading
    // stops where the number ends, so "413.bup" gives 413.
    std::string narrow = text.ToNarrow();
    return static_cast<int>(std::strtol(narrow.c_str(), nullptr, 10));
}

// The file name after the last backslash or slash.
CString fileNameOf(const CString& path)
{
    // Without a separator both searches give -1, so the cut falls at 0 and the whole text is the
    // name.
    int cut = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return path.Mid(cut + 1);
}

bool hasExtension(const CString& name, const wchar_t* ext)
{
    int dot = name.ReverseFind(L'.');
    return dot >= 0 && name.Mid(dot + 1).CompareNoCase(ext) == 0;
}

// The first name with the prefix decides the result and later ones are not compared, so the
// listing order matters when a folder holds several.
CKFirmwareCandidate findByPrefix(const std::vector<CString>& names, const wchar_t* prefix, int controllerVersion)
{
    CKFirmwareCandidate result;
    const int prefixLength = static_cast<int>(std::wcslen(prefix));
    for (const CString& name : names) {
        if (name.Find(L'.') < 0 || !hasExtension(name, L"bup") || name.Find(L'_') < 0)
            return result; // ends the search: not found
        if (name.Left(prefixLength).CompareNoCase(prefix) != 0)
            continue;
        int underscore = name.ReverseFind(L'_');
        // The version stands between the prefix and the last underscore: "main215_413.bup" gives
        // Mid(4, 3), which is 215. The prefixes hold no underscore, so the count cannot be
        // negative; "main_413.bup" gives an empty text and version 0.
        int version = leadingNumber(name.Mid(prefixLength, underscore - prefixLength));
        result.found = true;
        result.name = name;
        // An equal version is not newer, so the file already running on the controller leaves this
        // false.
        result.newer = version > controllerVersion;
        return result;
    }
    return result;
}

} // namespace

// On failure `error` takes the exchange's message and `words` stays as it was.
bool readArmFirmwareInfo(CKArmCmdIO& io, CKSocketIOJobExporter* sink, uint32_t (&words)[FIRMWARE_WORDS],
                         CString& error)
{
    CKArmLinkPackets packets(ARM_LINK_FIRMWARE_INFO);
    armPutU16(packets.request(), 8, 0);
    io.setReplyHandler(replyGeneralFailedBusy);
    if (!io.exchangeRetry(sink, packets.request(), packets.reply(), 1)) {
        error = io.getMessage();
        return false;
    }
    // Word 0 starts at byte 12 and word 19 at byte 88, so the reply has to hold at least 92 bytes.
    for (int i = 0; i < FIRMWARE_WORDS; ++i)
        words[i] = armU32(packets.reply(), 12 + 4 * static_cast<size_t>(i));
    return true;
}

CString CKArmVersions::panelLabel() const
{
    // Negative numbers end here too. labelNumber later reads this text as 0, so a panel file with
    // a positive number then counts as newer.
    if (panel < 100)
        return L"Wrong data";
    CString text;
    text.Format(L"%d", panel);
    return text;
}

CKArmVersions parseArmVersions(const BYTE* reply)
{
    CKArmVersions v;
    // Each byte supplies two decimal digits: the bytes 1, 2, 3, 4 give 1020304.
    v.deviceNumber = reply[8] * 1000000 + reply[9] * 10000 + reply[10] * 100 + reply[11];
    // The text fields lie back to back: 12 to 23, 24 to 39, 40 to 51 and 52 to 67, with the panel
    // number at 68. A changed width shifts the offsets after it.
    v.firmware = fieldText(reply + 12, 12);
    v.fpga = fieldText(reply + 24, 16);
    v.third = fieldText(reply + 40, 12);
    v.programmeTime = fieldText(reply + 52, 16);
    v.panel = static_cast<int32_t>(armU32(std::span<const BYTE>(reply, 73), 68));
    return v;
}

bool readArmVersions(CKArmCmdIO& io, CKSocketIOJobExporter* sink, CKArmVersions& versions, CString& error)
{
    const CKArmShortCommand& c = ARM_LINK_VERSIONS;
    BYTE request[c.length];
    initArmShortPacket(request, c.group, c.length);
    BYTE reply[c.replyLength];
    initArmShortPacket(reply, c.replyGroup, c.replyLength);
    io.setShortReplyHandler(replyGeneralFailedBusyShort);
    if (!io.exchangeRetryShort(sink, request, reply, 1)) {
        error = io.getMessage();
        return false;
    }
    // The caller's versions are replaced only here, after a good exchange, so a failed read leaves
    // the earlier ones in place.
    versions = parseArmVersions(reply);
    return true;
}

bool isMatchingFirmwareFile(const CString& path)
{
    CString name = fileNameOf(path);
    // Trailing spaces would otherwise become part of the extension and make the comparison below
    // fail.
    name.TrimRight(L' ');
    int dot = name.ReverseFind(L'.');
    if (dot < 0 || name.Mid(dot + 1) != CString(L"bup"))
        return false;
    int underscore = name.ReverseFind(L'_');
    if (underscore < 0 || underscore > dot)
        return false;
    // Only the last four digits of the number count: "main215_10413.bup" gives "10413", and 10413
    // % 10000 is 413, a match.
    CString digits = name.Mid(underscore + 1, dot - underscore - 1);
    return leadingNumber(digits) % 10000 == FIRMWARE_COMPATIBILITY;
}

int firmwareVersionNumber(const CString& label)
{
    // A label without "V" gives v = -1, so the major part starts at character 0 and "2.15" also
    // gives 215.
    int v = label.Find(L'V');
    int dot = label.Find(L'.');
    CString major = dot > v ? label.Mid(v + 1, dot - v - 1) : CString();
    // The parts are joined as digits, not as a decimal fraction: "V2.05" gives 205 but "V2.5"
    // gives 25. Without a dot the whole label is read, so "V215" gives 0 because it starts with a
    // letter.
    CString minor = dot >= 0 ? label.Mid(dot + 1) : label;
    return leadingNumber(major + minor);
}

// Used for the panel label, where the text "Wrong data" gives 0.
int labelNumber(const CString& label)
{
    return leadingNumber(label);
}

CKFirmwareCandidate findMainFirmware(const std::vector<CString>& bupNames, int controllerVersion)
{
    return findByPrefix(bupNames, L"main", controllerVersion);
}

CKFirmwareCandidate findPanelFirmware(const std::vector<CString>& bupNames, int controllerVersion)
{
    return findByPrefix(bupNames, L"panel", controllerVersion);
}

// Looks at the first name alone; if that one does not fit, the result is not found even when a
// later name would.
CKFirmwareCandidate findFpgaFirmware(const std::vector<CString>& rbfNames, int controllerVersion)
{
    CKFirmwareCandidate result;
    if (rbfNames.empty())
        return result;
    const CString& name = rbfNames.front();
    if (!hasExtension(name, L"rbf") || name.Find(L'_') < 0 || name.Left(4).CompareNoCase(L"FPGA") != 0)
        return result;
    int underscore = name.ReverseFind(L'_');
    // "FPGA112_413.rbf" gives Mid(4, 3), which is version 112.
    int version = leadingNumber(name.Mid(4, underscore - 4));
    result.found = true;
    result.name = name;
    result.newer = version > controllerVersion;
    return result;
}

// A folder that cannot be opened gives an empty list, the same as one without matching files. The
// order is that of readdir, which is not sorted, and the find functions depend on it.
std::vector<CString> listFolderFiles(const CString& folder, const wchar_t* ext)
{
    std::vector<CString> names;
    std::string dir = platform::mapPath(folder.GetString());
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        // Copied because the directory entry may be overwritten by the next readdir.
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (stat((dir + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        CString wide = CString::FromUtf8(name);
        if (hasExtension(wide, ext))
            names.push_back(wide);
    }
    closedir(d);
    return names;
}

CString matchingFirmwareFolder(int deviceNumber)
{
    CString install;
    HKEY key = nullptr;
    CString title = CString(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Orvex.exe");
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, title.GetString(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // The buffer is zeroed and the size given to the query is one character short, so the text
        // ends in a zero even if the registry value was stored without one.
        wchar_t buffer[1024] = {};
        DWORD bytes = sizeof buffer - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) == ERROR_SUCCESS &&
            type == REG_SZ) {
            install = buffer;
            // The parts below are joined without a separator, so a path without one at its end
            // gets it here.
            if (!install.IsEmpty() && install.Right(1) != CString(L"\\") && install.Right(1) != CString(L"/"))
                install += L"\\";
        }
        RegCloseKey(key);
    }
    // Also reached when the value is not a plain string or does not fit the buffer. The program
    // folder is joined as it is, so it has to end in a separator itself.
    if (install.IsEmpty())
        install = getModuleFolder();
    return install + L"Firmware\\" + CKDevice::getFolderName(deviceNumber) + L"\\";
}

namespace {

// The files under the folder (named by its real path), each with its title
// (the name without extension) and its real path, which the operator sees
// and the upgrade reads.
void walkFirmware(const std::string& dir, std::vector<std::pair<CString, CString>>& out)
{
    // A folder that cannot be opened adds nothing, and the files gathered so far stay.
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (stat((dir + "/" + name).c_str(), &st) != 0)
            continue;
        CString wide = CString::FromUtf8(name);
        if (S_ISDIR(st.st_mode)) {
            // The subfolder's files are added at once, so they stand between the files of this
            // folder in the list.
            walkFirmware(dir + "/" + name, out);
            continue;
        }
        // A dot at position 0 does not count as the start of an extension, so ".bup" keeps its
        // name instead of getting an empty title.
        int dot = wide.ReverseFind(L'.');
        out.push_back({dot > 0 ? wide.Left(dot) : wide, CString::FromUtf8(dir + "/" + name)});
    }
    closedir(d);
}

} // namespace

std::vector<std::pair<CString, CString>> listMatchingFirmware(const CString& folder)
{
    std::vector<std::pair<CString, CString>> out;
    std::string root = platform::mapPathForRead(folder.GetString());
    // walkFirmware adds its own "/", so trailing ones are removed to avoid doubled separators in
    // the shown paths. A lone "/" stays.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    walkFirmware(root, out);
    return out;
}

void buildFirmwareCreateRequest(BYTE* packet, int kind, const CString& fileName, uint32_t length)
{
    const CKArmShortCommand& c = ARM_LINK_CREATE_FILE;
    std::span<BYTE> p(packet, c.length);
    initArmShortPacket(p, c.group, c.length);
    // The kind is at byte 6, the name starts at byte 8 and the length is at byte 28, so NAME_BYTES
    // must not exceed 20 or the length would overwrite the name's end.
    armPutU16(p, 6, static_cast<uint16_t>(kind));
    // The name's characters cut to their low bytes (firmware names are
    // plain ASCII).
    const int n = std::min(fileName.GetLength(), CKArmOutputData::NAME_BYTES);
    for (int i = 0; i < n; ++i)
        packet[8 + i] = static_cast<BYTE>(fileName[i] & 0xFF);
    armPutU32(p, 28, length);
    // The checksum comes last because it has to cover the finished fields.
    fillChecksum(packet, c.length);
}

// Works in three stages: check the file, announce its kind, name and size, then stream its bytes.
// The sink must already be connected, and `message` is set on success as well, because the callers
// show it either way.
bool sendFirmwareFile(CKSocketIOJobExporter* sink, int kind, const CString& path, CKProgress* progress,
                      CString& message, int* resultCode)
{
    std::string mapped = platform::mapPath(path.GetString());
    struct stat st {};
    std::FILE* probe = std::fopen(mapped.c_str(), "rb");
    // Opening shows that the file can be read, which stat does not. The folder test is still
    // needed, since some systems let fopen open a directory. All this happens before the
    // controller hears of a new file.
    if (probe == nullptr || stat(mapped.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        if (probe != nullptr)
            std::fclose(probe);
        message = L"Fail to open file";
        return false;
    }
    std::fclose(probe);
    const CKArmShortCommand& create = ARM_LINK_CREATE_FILE;
    BYTE request[create.length];
    buildFirmwareCreateRequest(request, kind, fileNameOf(path), static_cast<uint32_t>(st.st_size));
    BYTE reply[create.replyLength];
    initArmShortPacket(reply, create.replyGroup, create.replyLength);
    CKArmCmdIO io(ArmShortReplyHandler{replyCreateFile}, static_cast<UINT>(sink->getTimeout()));
    if (!io.exchangeRetryShort(sink, std::span<BYTE>(request, create.length), reply, 1)) {
        message = io.getMessage();
        return false;
    }
    // Streamed straight from the file (no temporary copy) through the job
    // download's transfer.
    CKFileCachedJobExporter file(path, false);
    file.setProgress(progress);
    int code = 0;
    CKArmOutputData::TransferEnd end;
    try {
        end = CKArmOutputData::transferFile(sink, &file, FIRMWARE_BLOCK_SIZE, &code);
    } catch (const CKException& e) {
        message = e.getMessage();
        return false;
    }
    // These ends return before the result code is stored, so the caller's variable keeps its
    // former value.
    if (end == CKArmOutputData::TransferEnd::STREAM_FAILED || end == CKArmOutputData::TransferEnd::CANCELLED) {
        message = L"Fail to output file";
        return false;
    }
    // Stored before the bad-transfer test, so the caller gets the code of a failed transfer too.
    if (resultCode != nullptr)
        *resultCode = code;
    // A bad transfer (code 1) fails whether the verdict came intact or not.
    if (end == CKArmOutputData::TransferEnd::BAD_TRANSFER) {
        message = L"Faild to send file";
        return false;
    }
    message = L"Sending data successfully";
    return true;
}

// ------------------------------------------------------------ the page's model

namespace {

// A sink on the device's address, port and time-out.
CKSocketIOJobExporter deviceSink(const CKDevice* device)
{
    // The device must not be null; readVersions and upgrade test that before control gets here.
    return CKSocketIOJobExporter(device->getIpAddressText(), device->getPort(), device->getNetSetting()->m_iTimeout);
}

} // namespace

CKFirmwareUpgraderModel::CKFirmwareUpgraderModel(CKDevice* device) : m_pDevice(device) {}

// Tells the operator about a failure itself, so callers just return. A silent readVersions
// bypasses it.
bool CKFirmwareUpgraderModel::connect(CKSocketIOJobExporter& sink)
{
    if (sink.connectWithWait())
        return true;
    AfxMessageBox(kConnectFailed);
    return false;
}

bool CKFirmwareUpgraderModel::readVersions(bool silent)
{
    // Cleared first, so a failed read leaves the flag false even though the former versions and
    // labels may still be stored.
    m_bVersionsRead = false;
    if (m_pDevice == nullptr)
        return false;
    CKSocketIOJobExporter sink = deviceSink(m_pDevice);
    // A silent read pings first, so no connection is tried to a device that does not answer.
    bool connected = silent ? sink.ping(1, 500) && sink.connect(true) : connect(sink);
    if (!connected) {
        if (silent)
            m_sPanel = L"Some wrong in accepting information";
        return false;
    }
    CKArmCmdIO io(static_cast<UINT>(sink.getTimeout()));
    CString error;
    bool ok = readArmVersions(io, &sink, m_versions, error);
    if (ok) {
        m_sFirmware = m_versions.firmware;
        m_sFpga = m_versions.fpga;
        m_sPanel = m_versions.panelLabel();
        m_bVersionsRead = true;
        // Done after the read because the folder depends on the device number just received.
        m_matching = listMatchingFirmware(matchingFirmwareFolder(m_versions.deviceNumber));
    } else if (silent) {
        m_sPanel = L"Some wrong in accepting information";
    } else {
        AfxMessageBox(error.GetString());
    }
    // A failed close is reported but does not change the result, as the versions have already
    // arrived.
    if (!sink.closeConnection())
        AfxMessageBox(L"Fail to close connection");
    return ok;
}

bool CKFirmwareUpgraderModel::upgrade(CKProgress* progress)
{
    if (m_pDevice == nullptr)
        return false;
    return m_pDevice->getEdition() == FIRMWARE_FOLDER_EDITION ? upgradeFolder(progress) : upgradeFile(progress);
}

bool CKFirmwareUpgraderModel::upgradeFile(CKProgress* progress)
{
    // The question is asked only when the name does not match, and OK lets the operator go on with
    // that file.
    if (!isMatchingFirmwareFile(m_sUpgradePath) && AfxMessageBox(kNotMatching, MB_OKCANCEL) == IDCANCEL)
        return false;
    if (AfxMessageBox(kConfirmOn, MB_OKCANCEL) == IDCANCEL)
        return false;
    CKSocketIOJobExporter sink = deviceSink(m_pDevice);
    if (!connect(sink))
        return false;
    bool ok = false;
    CString message;
    // Tested again because the operator may have accepted a name that does not match. A wrong
    // extension sends nothing, but the connection is still closed below.
    if (m_sUpgradePath.Right(4) == CString(L".bup")) {
        ok = sendFirmwareFile(&sink, FIRMWARE_KIND_MAIN, m_sUpgradePath, progress, message, &m_iResultCode);
    } else {
        message = kWrongExtension;
    }
    AfxMessageBox(message.GetString());
    if (!sink.closeConnection())
        AfxMessageBox(L"Fail to close connection");
    return ok;
}

bool CKFirmwareUpgraderModel::upgradeFolder(CKProgress* progress)
{
    // The comparison below needs the controller's versions, so they are read now if Read Info was
    // not used for this device.
    if (!m_bVersionsRead)
        readVersions(true);
    if (!m_bVersionsRead)
        return false;
    // The separator follows the path's own style: "/home/fw" gets "/", while "C:\fw" and a bare
    // "fw" get "\".
    CString folder = m_sUpgradePath;
    // A folder the operator picked is a path of this system ('/'); the
    // program's own names use '\\'.
    if (!folder.IsEmpty() && folder.Right(1) != CString(L"\\") && folder.Right(1) != CString(L"/"))
        folder += folder.Find(L'\\') < 0 && folder.Find(L'/') >= 0 ? L"/" : L"\\";
    std::vector<CString> bup = listFolderFiles(folder, L"bup");
    CKFirmwareCandidate main = findMainFirmware(bup, firmwareVersionNumber(m_sFirmware));
    CKFirmwareCandidate fpga = findFpgaFirmware(listFolderFiles(folder, L"rbf"), firmwareVersionNumber(m_sFpga));
    CKFirmwareCandidate panel = findPanelFirmware(bup, labelNumber(m_sPanel));
    // One missing, equal or older file is enough to raise the question; OK goes on with the files
    // that were found.
    const bool allNewer = main.found && main.newer && fpga.found && fpga.newer && panel.found && panel.newer;
    if (!allNewer && AfxMessageBox(kNotMatching, MB_OKCANCEL) == IDCANCEL)
        return false;
    if (AfxMessageBox(kConfirmOn, MB_OKCANCEL) == IDCANCEL)
        return false;
    CKSocketIOJobExporter sink = deviceSink(m_pDevice);
    if (!connect(sink))
        return false;
    // Holds references to the candidates above, which live until the function returns.
    struct Step {
        const CKFirmwareCandidate& file;
        const wchar_t* ext;
        int kind;
    };
    // The array order is the sending order: FPGA, main, panel.
    const Step steps[] = {{fpga, L".rbf", FIRMWARE_KIND_FPGA}, {main, L".bup", FIRMWARE_KIND_MAIN},
                          {panel, L".bup", FIRMWARE_KIND_PANEL}};
    bool ok = true;
    CString message;
    for (const Step& step : steps) {
        // A candidate that was not found has an empty name and fails here. It is skipped and the
        // result becomes false, but the remaining files are still sent.
        if (step.file.name.Right(4) != CString(step.ext)) {
            AfxMessageBox(kWrongExtension);
            ok = false;
            continue;
        }
        const bool sent = sendFirmwareFile(&sink, step.kind, folder + step.file.name, progress, message, &m_iResultCode);
        AfxMessageBox(message.GetString());
        // Unlike a wrong extension, a failed transfer ends the loop, so the later files are not
        // sent.
        if (!sent) {
            ok = false;
            break;
        }
    }
    if (!sink.closeConnection())
        AfxMessageBox(L"Fail to close connection");
    return ok;
}
