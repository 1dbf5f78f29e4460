// The network page and the computer-address dialog (see network_page.h).
#include "orvex/machine/network_page.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/op_usp.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/net_setting.h"
#include "platform/net_adapters.h"
#include "shapecore/model/exception.h"

#include <cstdio>

namespace {

// Factory values the page holds until a device is loaded and takes again on a reset. Addresses are
// kept as one 32-bit number with the first part in the highest byte.
constexpr uint32_t FACTORY_IP = 0xC0A80AC7u;       // 192.168.10.199
constexpr uint32_t FACTORY_MASK = 0xFFFFFF00u;     // 255.255.255.0
constexpr uint32_t FACTORY_GATEWAY = 0xC0A80A01u;  // 192.168.10.1
constexpr int FACTORY_PORT = 5000;
constexpr uint32_t SETIP_START = 0xC0A80165u;      // 192.168.1.101
// The longest the network manager may take to apply an address.
constexpr DWORD BACK_END_TIMEOUT_MS = 30000;

// Writes the highest byte first, whatever the byte order of the host: the shifts run 24, 16, 8, 0,
// so 0xC0A80AC7 becomes C0 A8 0A C7. The caller must leave four bytes from `at` on, as nothing
// here checks the size.
void putAddress(std::span<BYTE> p, size_t at, uint32_t address)
{
    for (int i = 0; i < 4; ++i)
        p[at + static_cast<size_t>(i)] = static_cast<BYTE>(address >> (24 - 8 * i));
}

// Inverse of putAddress, with the same need for four bytes from `at` on.
uint32_t getAddress(std::span<const BYTE> p, size_t at)
{
    uint32_t a = 0;
    for (int i = 0; i < 4; ++i)
        a = a << 8 | p[at + static_cast<size_t>(i)];
    return a;
}

// An address edit: a dotted quad, refused with a prompt otherwise.
void exchangeAddress(platform::CModelExchange& dx, int id, uint32_t& address)
{
    // The text starts as the member's value, which is what the edit shows; when saving, the text
    // taken back from the edit is parsed instead.
    CString text = dottedQuad(address);
    dx.text(id, text);
    if (dx.isSaving()) {
        uint32_t parsed = 0;
        if (!parseDottedQuad(text, parsed))
            dx.fail(id, CString(L"Please enter an IP address as four numbers from 0 to 255."), MB_OK | MB_ICONEXCLAMATION);
        address = parsed;
    }
}

} // namespace

bool parseDottedQuad(const CString& text, uint32_t& address)
{
    const std::string s = text.ToUtf8();
    uint32_t out = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        // Each part needs at least one digit, which refuses an empty text, "1..2.3" and leading
        // blanks.
        if (at >= s.size() || s[at] < '0' || s[at] > '9')
            return false;
        unsigned value = 0;
        size_t digits = 0;
        // Reading stops after a fourth digit: enough to detect a part that is too long, while the
        // value stays at 9999 or below and cannot overflow.
        while (at < s.size() && s[at] >= '0' && s[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(s[at] - '0');
            ++at;
            ++digits;
        }
        // The digit count matters beside the value: "0001" is only 1 but is refused for its four
        // digits, while "010" passes and is read as decimal 10.
        if (value > 255 || digits > 3)
            return false;
        out = out << 8 | value;
        if (part < 3) {
            if (at >= s.size() || s[at] != '.')
                return false;
            ++at;
        }
    }
    // Text left after the fourth part, such as a blank or a fifth part, refuses the whole address.
    if (at != s.size())
        return false;
    address = out;
    return true;
}

CString dottedQuad(uint32_t a)
{
    CString text;
    text.Format(L"%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    return text;
}

// ------------------------------------------------------------ the page

CKNetworkSettingDlg::CKNetworkSettingDlg(CKDevice* device)
    : platform::CDialogModel(IDD_NETWORK_SETTING), m_pDevice(device)
{
    setDefaults();
}

CKNetworkSettingDlg::~CKNetworkSettingDlg() = default;

void CKNetworkSettingDlg::onInitDialog()
{
    enableControls();
    // Defaults come before the device's values, because loadFromDevice does nothing without a
    // device and the page would then show the factory values.
    setDefaults();
    loadFromDevice();
    updateData(false);
}

void CKNetworkSettingDlg::setDevice(CKDevice* device)
{
    // Setting the same device again must not reload it, or edits not yet stored would be lost.
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    // With a null device this changes nothing: the former values stay on the page, but
    // enableControls disables their controls.
    loadFromDevice();
    enableControls();
    updateData(false);
}

void CKNetworkSettingDlg::doDataExchange(platform::CModelExchange& dx)
{
    exchangeAddress(dx, ID_CURRENT_IP, m_uCurrentIp);
    exchangeInRange(dx, ID_CURRENT_PORT, m_iCurrentPort, deviceRange::NET_PORT);
    exchangeInRange(dx, ID_TIMEOUT, m_iTimeout, deviceRange::NET_TIMEOUT);
    exchangeAddress(dx, ID_NEW_IP, m_uNewIp);
    exchangeAddress(dx, ID_MASK, m_uMask);
    exchangeAddress(dx, ID_GATEWAY, m_uGateway);
    exchangeInRange(dx, ID_NEW_PORT, m_iNewPort, deviceRange::NET_PORT);
    for (size_t i = 0; i < 6; ++i)
        dx.text(MAC_IDS[i], m_sMac[i], 2);
}

// Sets both the current and the new group, so that storeToDevice finds the same address and port
// in either. The timeout is not touched.
void CKNetworkSettingDlg::setDefaults()
{
    m_uNewIp = m_uCurrentIp = FACTORY_IP;
    m_uMask = FACTORY_MASK;
    m_uGateway = FACTORY_GATEWAY;
    m_iNewPort = m_iCurrentPort = FACTORY_PORT;
    for (CString& m : m_sMac)
        m = L"FF";
}

void CKNetworkSettingDlg::loadFromDevice()
{
    if (m_pDevice == nullptr)
        return;
    // The stored copy is the reference by which storeToDevice later tells whether the current
    // group was edited, so it must be set together with both groups.
    m_uStoredIp = m_uCurrentIp = m_uNewIp = m_pDevice->getIpAddress();
    m_uMask = m_pDevice->getSubnetMask();
    m_uGateway = m_pDevice->getGateway();
    m_iStoredPort = m_iCurrentPort = m_iNewPort = m_pDevice->getPort();
    m_iTimeout = m_pDevice->getNetSetting()->m_iTimeout;
    // The mask keeps the text at two digits, and the format pads a small byte: 10 becomes "0A".
    for (int i = 0; i < 6; ++i)
        m_sMac[static_cast<size_t>(i)].Format(L"%02X", m_pDevice->getMacByte(i) & 255);
}

// Merges the two groups into one address and one port, writes them to the device and makes both
// groups and the stored copies equal again. Without a device it returns before changing or showing
// anything.
void CKNetworkSettingDlg::storeToDevice()
{
    if (m_pDevice == nullptr)
        return;
    // The address and the port the operator typed, in either group; both
    // groups then show them.
    const uint32_t ip = m_uCurrentIp != m_uStoredIp ? m_uCurrentIp : m_uNewIp;
    // The current group wins if it differs from the stored value, otherwise the new group counts.
    // With 5000 stored, 6000 as current and 7000 as new, the device gets 6000; with the current
    // port still 5000 it gets 7000.
    const int port = m_iCurrentPort != m_iStoredPort ? m_iCurrentPort : m_iNewPort;
    m_pDevice->setIpAddress(ip);
    m_pDevice->setSubnetMask(m_uMask);
    m_pDevice->setGateway(m_uGateway);
    m_pDevice->setPort(port);
    m_uStoredIp = m_uCurrentIp = m_uNewIp = ip;
    m_iStoredPort = m_iCurrentPort = m_iNewPort = port;
    m_pDevice->getNetSetting()->m_iTimeout = m_iTimeout;
    for (int i = 0; i < 6; ++i)
        m_pDevice->setMacByte(i, hexTextToInt(m_sMac[static_cast<size_t>(i)].GetString()) & 255);
    // Shows the merged values, as the group that lost still displays its old ones.
    updateData(false);
}

void CKNetworkSettingDlg::enableControls()
{
    const bool on = m_pDevice != nullptr;
    for (int id : {ID_CURRENT_IP, ID_CURRENT_PORT, ID_TIMEOUT, ID_NEW_IP, ID_MASK, ID_GATEWAY, ID_NEW_PORT, ID_READIN,
                   ID_OUTPUT, ID_RESET, ID_LOCAL_NET})
        enable(id, on);
    for (int id : MAC_IDS)
        enable(id, on);
}

// Gives the members as they stand; text typed since the last updateData(true) is not included.
bool CKNetworkSettingDlg::currentAddress(CString& host, int& port, int& timeoutMs)
{
    host = dottedQuad(m_uCurrentIp);
    port = m_iCurrentPort;
    timeoutMs = m_iTimeout;
    return true;
}

// Layout of the write packet: address at 8, mask at 12, gateway at 16, the six MAC bytes at 20 to
// 25, port at 26. The address and the port come from the new group, and readFromFile relies on the
// same offsets.
std::array<BYTE, ARM_LINK_WRITE_NETWORK.length> CKNetworkSettingDlg::buildWritePacket() const
{
    std::array<BYTE, ARM_LINK_WRITE_NETWORK.length> p{};
    initArmLinkRequest(p, ARM_LINK_WRITE_NETWORK);
    putAddress(p, 8, m_uNewIp);
    putAddress(p, 12, m_uMask);
    putAddress(p, 16, m_uGateway);
    for (size_t i = 0; i < 6; ++i)
        p[20 + i] = static_cast<BYTE>(hexTextToInt(m_sMac[i].GetString()) & 255);
    armPutU16(p, 26, static_cast<uint16_t>(m_iNewPort));
    return p;
}

void CKNetworkSettingDlg::macFromBytes(std::span<const BYTE> bytes)
{
    for (size_t i = 0; i < 6; ++i)
        m_sMac[i].Format(L"%02X", bytes[i]);
}

// The read block starts directly with the values, so its offsets are 8 less than in the write
// packet: address 0, mask 4, gateway 8, MAC 12 to 17. No port is taken from it, so both port
// members keep their values.
void CKNetworkSettingDlg::parseReadBlock(std::span<const BYTE> block)
{
    m_uNewIp = m_uCurrentIp = getAddress(block, 0);
    m_uMask = getAddress(block, 4);
    m_uGateway = getAddress(block, 8);
    macFromBytes(block.subspan(12, 6));
}

void CKNetworkSettingDlg::readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    std::array<BYTE, armParameterBlockSize(ARM_LINK_READ_NETWORK)> block{};
    readControllerBlock(link, io, ARM_LINK_READ_NETWORK, replyGeneral, block);
    parseReadBlock(block);
    // Both address members now hold the controller's address, so it is stored whichever group
    // storeToDevice picks.
    storeToDevice();
    // Needed when there is no device: storeToDevice then returns before it shows anything.
    updateData(false);
}

void CKNetworkSettingDlg::readFromFile(CKOpUsp& file)
{
    std::array<BYTE, ARM_LINK_WRITE_NETWORK.length> record{};
    // A file without a network record leaves the page unchanged.
    if (!file.findRecord(record, ARM_LINK_WRITE_NETWORK.group, ARM_LINK_WRITE_NETWORK.sub))
        return;
    // Only the page's members change here, not the device. The stored copies keep their old
    // values, so a later storeToDevice sees an address or port that differs from them as an edit
    // and takes it.
    m_uNewIp = m_uCurrentIp = getAddress(record, 8);
    m_uMask = getAddress(record, 12);
    m_uGateway = getAddress(record, 16);
    macFromBytes(std::span<const BYTE>(record).subspan(20, 6));
    m_iNewPort = m_iCurrentPort = armU16(record, 26);
    updateData(false);
}

void CKNetworkSettingDlg::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    auto packet = buildWritePacket();
    // File output needs both the mode flag and a file; otherwise the packet goes by way of the
    // link.
    const bool toFile = m_iToFile != 0 && file != nullptr;
    writeParameterPacket(link, file, io, toFile, ARM_LINK_WRITE_NETWORK, replyGeneral, packet);
    if (!toFile) {
        // The controller answers at its new address from now on.
        m_uCurrentIp = m_uNewIp;
        m_iCurrentPort = m_iNewPort;
    }
    storeToDevice();
    updateData(false);
}

bool CKNetworkSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_READIN: onReadin(); return true;
    case ID_OUTPUT: onOutput(); return true;
    case ID_RESET: onReset(); return true;
    case ID_LOCAL_NET: {
        CKSETIPDLG dialog;
        // The dialog deals with this computer's own address; its result is not used and the page's
        // values stay as they are.
        runModal(dialog);
        return true;
    }
    default: return false;
    }
}

void CKNetworkSettingDlg::onReadin()
{
    // The values are taken before the question and the transfer, because the connection below uses
    // the address, port and timeout just typed. A refused edit ends the procedure before the
    // operator is asked.
    if (m_pDevice == nullptr || !updateData(true) || !confirmReadin(*this))
        return;
    enable(ID_READIN, false);
    if (m_iToFile != 0)
        runFileProcedure(*this, 0, false, [this](CKOpUsp& file, CKArmCmdIO&) { readFromFile(file); });
    else
        runControllerProcedure(*this, 0, dottedQuad(m_uCurrentIp), m_iCurrentPort, m_iTimeout,
                               [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { readFromController(link, io); });
    enable(ID_READIN, true);
}

void CKNetworkSettingDlg::onOutput()
{
    if (m_pDevice == nullptr || !updateData(true))
        return;
    enable(ID_OUTPUT, false);
    if (m_iToFile != 0)
        runFileProcedure(*this, 0, true,
                         [this](CKOpUsp& file, CKArmCmdIO& io) { writeParameters(nullptr, &file, io); });
    else if (askSettingsPassword(*this))
        runControllerProcedure(*this, 0, dottedQuad(m_uCurrentIp), m_iCurrentPort, m_iTimeout,
                               [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) {
                                   writeParameters(link, nullptr, io);
                               });
    enable(ID_OUTPUT, true);
}

void CKNetworkSettingDlg::onReset()
{
    if (messageBox(IDS_RECOVER_DEFAULT, MB_OKCANCEL) != IDOK)
        return;
    setDefaults();
    // The reset values go straight into the device's settings; nothing is sent to the controller.
    storeToDevice();
    updateData(false);
}

// ------------------------------------------------------------ CKSETIPDLG

CKSETIPDLG::CKSETIPDLG() : platform::CDialogModel(IDD_SET_IP) {}

std::vector<std::string> CKSETIPDLG::commandFor(const std::string& name, uint32_t address)
{
    const std::string a = dottedQuad(address).ToUtf8();
    const std::string gateway = dottedQuad((address & 0xFFFFFF00u) | 1u).ToUtf8();
    return {"nmcli", "device", "modify", name, "ipv4.method", "manual", "ipv4.addresses", a + "/24",
            "ipv4.gateway", gateway};
}

void CKSETIPDLG::onInitDialog()
{
    setText(ID_NEW_ADDRESS, dottedQuad(SETIP_START));
    resetItems(ID_ADAPTER);
    resetItems(ID_LOCAL_ADDRESS);
    m_Adapters.clear();
    m_Addresses.clear();
    // Only Ethernet and wireless adapters that are up are offered. If the list cannot be had,
    // m_Adapters stays empty and the modify box is disabled below.
    if (auto list = platform::listNetAdapters()) {
        for (const platform::NetAdapter& a : *list)
            if ((a.type == platform::ADAPTER_TYPE_ETHERNET || a.type == platform::ADAPTER_TYPE_WIRELESS) && a.up)
                m_Adapters.push_back(a.name);
    }
    // Items are added in the order of m_Adapters, because onOK uses the selected position as an
    // index into it.
    for (const std::string& name : m_Adapters)
        addItem(ID_ADAPTER, CString::FromUtf8(name));
    if (!m_Adapters.empty())
        setSel(ID_ADAPTER, 0);
    if (auto hosts = platform::hostIpv4Addresses()) {
        for (const std::string& a : *hosts)
            if (a != "127.0.0.1")
                m_Addresses.push_back(a);
    }
    for (const std::string& a : m_Addresses)
        addItem(ID_LOCAL_ADDRESS, CString::FromUtf8(a));
    // The last address is preselected, but the first adapter; onSelect aligns the two positions
    // only once the operator selects something.
    if (!m_Addresses.empty())
        setSel(ID_LOCAL_ADDRESS, static_cast<int>(m_Addresses.size()) - 1);
    setCheck(ID_MODIFY, 0);
    enable(ID_MODIFY, !m_Adapters.empty());
    enable(ID_NEW_ADDRESS, false);
}

bool CKSETIPDLG::onClick(int id)
{
    if (id != ID_MODIFY)
        return false;
    if (m_Adapters.empty())
        setCheck(ID_MODIFY, 0);
    // The address can be edited only while the box is ticked, the same condition under which onOK
    // applies it.
    enable(ID_NEW_ADDRESS, getCheck(ID_MODIFY) == 1);
    return true;
}

// A position the other list does not have falls back to its first entry: with three adapters and
// one address, choosing the third adapter selects address 0. An empty list is left alone.
void CKSETIPDLG::onSelect(int id, int index)
{
    // The adapter and the local address at the same position go together.
    if (id == ID_ADAPTER && !m_Addresses.empty())
        setSel(ID_LOCAL_ADDRESS, index >= 0 && index < static_cast<int>(m_Addresses.size()) ? index : 0);
    else if (id == ID_LOCAL_ADDRESS && !m_Adapters.empty())
        setSel(ID_ADAPTER, index >= 0 && index < static_cast<int>(m_Adapters.size()) ? index : 0);
}

void CKSETIPDLG::onOK()
{
    const int sel = getSel(ID_ADAPTER);
    if (m_Adapters.empty() || sel < 0 || sel >= static_cast<int>(m_Adapters.size()))
        return;
    // Without the tick, OK closes the dialog and leaves the computer's address as it is.
    if (getCheck(ID_MODIFY) != 1) {
        endDialog(IDOK);
        return;
    }
    uint32_t address = 0;
    if (!parseDottedQuad(getText(ID_NEW_ADDRESS), address)) {
        messageBox(CString(L"Please enter an IP address as four numbers from 0 to 255."), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The name is one of the listed adapters, passed as one argument; no
    // shell sees it.
    const std::string& name = m_Adapters[static_cast<size_t>(sel)];
    if (name.empty())
        return;
    const std::vector<std::string> argv = commandFor(name, address);
    const platform::ProcessResult r = platform::runProcess(argv, BACK_END_TIMEOUT_MS);
    // The three outcomes are tested in this order because an exit code means something only for a
    // process that started and finished.
    if (!r.started || r.timedOut || r.exitCode != 0) {
        CString text;
        if (!r.started)
            text.Format(L"The address of %s could not be changed: nmcli could not be run.", CString::FromUtf8(name).GetString());
        else if (r.timedOut)
            text.Format(L"The address of %s could not be changed: nmcli did not finish.", CString::FromUtf8(name).GetString());
        else
            text.Format(L"The address of %s could not be changed: nmcli ended with code %d.",
                        CString::FromUtf8(name).GetString(), r.exitCode);
        messageBox(text, MB_OK | MB_ICONEXCLAMATION);
        // After a failure the dialog stays open, so the operator can change the entry and try
        // again.
        return;
    }
    endDialog(IDOK);
}
