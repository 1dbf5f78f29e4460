// The controller's Ethernet link of a device (address, mask, gateway, port,
// time-out, connection type, MAC address), kept in section "NetSetting" of
// the device's "NetSetting.ini", and the small text functions of addresses
// and MAC bytes.
#pragma once

#include "orvex/settings/ini_values.h"

class CKNetSetting {
public:
    CKNetSetting() = default;
    virtual ~CKNetSetting() = default;

    // Writes the section, every value "%d" (addresses as signed numbers of
    // their 32-bit value). A record whose file held a version other than 1
    // leaves the file's section as it is.
    void save(const wchar_t* file) const;
    // Reads the section when its "Version" is 1 (buffers of 128 characters).
    // The addresses and MAC bytes keep their value when their key is absent.
    void load(const wchar_t* file);
    CKIniEntries listEntries() const;

    // "%d.%d.%d.%d", first octet from the most significant byte.
    CString getIpAddressText() const;
    // The peer a connection tries, as its failure names it: "A.B.C.D, port
    // P" for an ARM controller; for an RD controller the address over the
    // network link, else "USB, " and the port's name (the port is then the
    // position in the RD link page's list, see rdComPortName).
    CString linkText(bool rd) const;
    // The RD link page's port list: 0 "Auto", then COM3, COM4 ...
    static CString rdComPortName(int index);
    // MAC byte 0 to 5; another index is ignored by the setter, reads as 0.
    void setMacByte(int index, int value);
    int getMacByte(int index) const;

    int m_iIpAddress = static_cast<int>(0xC0A80A64u);       // 192.168.10.100
    int m_iDefaultGateway = static_cast<int>(0xC0A80A01u);  // 192.168.10.1
    int m_iSubnetMask = static_cast<int>(0xFFFFFF00u);      // 255.255.255.0
    int m_iPort = 5000;
    int m_iTimeout = 2000;                                  // ms
    int m_iConnectType = 1;                                 // 1: network link
    int m_iMac[6] = {255, 255, 255, 255, 255, 255};
    CKIniVersion m_Version;

    static constexpr const wchar_t* SECTION = L"NetSetting";
};

// The value of a hexadecimal text, most significant digit first ("0"-"9",
// "a"-"f", "A"-"F"); any other character, and the empty text, give 0.
int hexTextToInt(const wchar_t* text);
// "0000" to "1111" give "0" to "F"; any other text gives "0".
CString fourBitTextToHexDigit(const wchar_t* text);
// "%d.%d.%d.%d", most significant byte first.
CString ipToText(uint32_t address);
