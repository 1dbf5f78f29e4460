// CKNetworkSettingDlg: the "Network" page of the System Setting dialog for
// the own controllers (dialog 175) without its window: the address the
// program reaches the controller at, and the controller's own Ethernet
// settings (group 12, write 9 of 29 bytes, read 10 answered with 33 bytes),
// exchanged with the controller or a parameter file.
//
// CKSETIPDLG: the "Tcp/IP" dialog (355) that gives one of the computer's
// Ethernet or wireless adapters that are up a fixed IPv4 address (mask
// 255.255.255.0, gateway a.b.c.1) through the system's network manager.
#pragma once

#include "orvex/armctl/arm_link_commands.h"
#include "orvex/machine/settings_page.h"
#include "platform/process.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr UINT IDD_NETWORK_SETTING = 175;
inline constexpr UINT IDD_SET_IP = 355;

// "A.B.C.D" with four numbers 0 to 255 as an address (first octet in the
// high byte); false for any other text.
bool parseDottedQuad(const CString& text, uint32_t& address);
CString dottedQuad(uint32_t address);

class CKNetworkSettingDlg : public platform::CDialogModel, public IKConsolePage {
public:
    enum : int {
        ID_CURRENT_IP = 1579, ID_CURRENT_PORT = 1580, ID_TIMEOUT = 1581, ID_NEW_IP = 1179, ID_MASK = 1180,
        ID_GATEWAY = 1181, ID_NEW_PORT = 1182, ID_READIN = 1281, ID_OUTPUT = 1132, ID_RESET = 1528,
        ID_LOCAL_NET = 1912,
    };
    static constexpr int MAC_IDS[6] = {1183, 1185, 1187, 1188, 1189, 1190};

    explicit CKNetworkSettingDlg(CKDevice* device);
    ~CKNetworkSettingDlg() override;

    // IKConsolePage
    platform::CDialogModel* pageModel() override { return this; }
    void setDevice(CKDevice* device) override;
    void setToFileMode(int flag) override { m_iToFile = flag; }
    bool validate() override { return updateData(true); }
    void storeToDevice() override;
    void readFromFile(CKOpUsp& file) override;
    void readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io) override;
    void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io) override;
    bool currentAddress(CString& host, int& port, int& timeoutMs) override;

    CKDevice* getDevice() const { return m_pDevice; }
    void loadFromDevice();
    void setDefaults();
    void enableControls();
    // The 29-byte write packet (sum not yet filled).
    std::array<BYTE, ARM_LINK_WRITE_NETWORK.length> buildWritePacket() const;
    // Takes the read reply's values (the reply from offset 12).
    void parseReadBlock(std::span<const BYTE> block);

    void doDataExchange(platform::CModelExchange& dx) override;

    // The device record keeps one address and one port, each shown in both
    // groups: the one the operator changed is the one stored ("Currently
    // Network Parameters" when both were).
    uint32_t m_uCurrentIp = 0;
    int m_iCurrentPort = 5000;
    int m_iTimeout = 2000;
    uint32_t m_uNewIp = 0, m_uMask = 0, m_uGateway = 0;
    int m_iNewPort = 5000;
    std::array<CString, 6> m_sMac;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override {}

private:
    void onReadin();
    void onOutput();
    void onReset();
    void macFromBytes(std::span<const BYTE> bytes);

    CKDevice* m_pDevice;
    int m_iToFile = 0;
    // The record's address and port as the page last read or stored them.
    uint32_t m_uStoredIp = 0;
    int m_iStoredPort = 5000;
};

class CKSETIPDLG : public platform::CDialogModel {
public:
    enum : int { ID_ADAPTER = 1911, ID_LOCAL_ADDRESS = 1908, ID_MODIFY = 1906, ID_NEW_ADDRESS = 1910 };
    CKSETIPDLG();
    // The back end's arguments for adapter `name` and address a.b.c.d.
    static std::vector<std::string> commandFor(const std::string& name, uint32_t address);

    const std::vector<std::string>& adapters() const { return m_Adapters; }
    const std::vector<std::string>& localAddresses() const { return m_Addresses; }

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    std::vector<std::string> m_Adapters;
    std::vector<std::string> m_Addresses;
};
