/*
 * Keeps a device's network link in its ini section and turns addresses, ports and MAC digits into
 * text or numbers. Saving, loading and listing handle the plain fields through one table and the
 * six MAC bytes in a loop of their own, with keys from macKey. Addresses are held as signed ints
 * and become unsigned before their octets are taken. The free functions at the end use no state of
 * the record.
 */
#include "orvex/settings/net_setting.h"

#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"

#include <cwchar>

namespace {

constexpr int BUFFER = 128;

// Keys in the writer's order, "Version" (written first) and the MAC bytes
// (written last) apart.
const IniField<CKNetSetting> FIELDS[] = {
    {L"ConnectType", &CKNetSetting::m_iConnectType, L"%d", L"1"},
    {L"Ipaddress", &CKNetSetting::m_iIpAddress, L"%d", nullptr},
    {L"Subnetmask", &CKNetSetting::m_iSubnetMask, L"%d", nullptr},
    {L"Defaultgateway", &CKNetSetting::m_iDefaultGateway, L"%d", nullptr},
    {L"Port", &CKNetSetting::m_iPort, L"%d", L"5000"},
    {L"Timeout", &CKNetSetting::m_iTimeout, L"%d", L"2000"},
};

CString macKey(int index)
{
    // Keys count from 1: index 0 is PA1 and index 5 is PA6.
    CString key;
    key.Format(L"PA%d", index + 1);
    return key;
}

} // namespace

void CKNetSetting::save(const wchar_t* file) const
{
    if (m_Version.unread)
        return;
    m_Version.save(file, SECTION);
    writeIniFields(*this, FIELDS, file, SECTION);
    for (int i = 0; i < 6; ++i)
        writeIniText(file, SECTION, macKey(i).GetString(), iniNumberText(m_iMac[i]).GetString());
}

void CKNetSetting::load(const wchar_t* file)
{
    if (!m_Version.load(file, SECTION, BUFFER))
        return;
    readIniFields(*this, FIELDS, file, SECTION, BUFFER);
    for (int i = 0; i < 6; ++i) {
        const CString text = readIniText(file, SECTION, macKey(i).GetString(), L"", BUFFER);
        if (!text.IsEmpty())
            m_iMac[i] = iniRuleInt(text.GetString());
    }
}

CKIniEntries CKNetSetting::listEntries() const
{
    CKIniEntries out;
    out.push_back({SECTION, L"Version", iniNumberText(m_Version.value)});
    listIniFields(*this, FIELDS, SECTION, out);
    for (int i = 0; i < 6; ++i)
        out.push_back({SECTION, macKey(i), iniNumberText(m_iMac[i])});
    return out;
}

CString CKNetSetting::getIpAddressText() const
{
    // The default address is negative as an int, -1062729116; the cast restores 0xC0A80A64 for
    // ipToText.
    return ipToText(static_cast<uint32_t>(m_iIpAddress));
}

// m_iPort has two meanings here: a port number when rd is false, and a list position when rd is
// true and m_iConnectType is not 1, where 2 names COM4.
CString CKNetSetting::linkText(bool rd) const
{
    CString text;
    if (!rd)
        text.Format(L"%s, port %d", getIpAddressText().GetString(), m_iPort);
    else if (m_iConnectType == 1)
        text = getIpAddressText();
    else
        text = L"USB, " + rdComPortName(m_iPort);
    return text;
}

CString CKNetSetting::rdComPortName(int index)
{
    if (index <= 0)
        return LoadString(IDS_PORT_AUTO);
    CString name;
    name.Format(L"COM%d", index + 2);
    return name;
}

// Only the index is checked; the value is stored as given.
void CKNetSetting::setMacByte(int index, int value)
{
    if (index >= 0 && index < 6)
        m_iMac[index] = value;
}

int CKNetSetting::getMacByte(int index) const
{
    return index >= 0 && index < 6 ? m_iMac[index] : 0;
}

// Each digit moves the sum up by four bits: "1F" gives 1 * 16 + 15 = 31. A bad character discards
// the digits already read, so "0x1F" gives 0, while "FFFFFFFF" comes back as -1.
int hexTextToInt(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    uint32_t value = 0;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        int digit;
        if (*p >= L'0' && *p <= L'9')
            digit = *p - L'0';
        else if (*p >= L'a' && *p <= L'f')
            digit = *p - L'a' + 10;
        else if (*p >= L'A' && *p <= L'F')
            digit = *p - L'A' + 10;
        else
            return 0;
        // Unsigned arithmetic: a text longer than eight digits keeps its low
        // 32 bits instead of overflowing a signed int.
        value = value * 16u + static_cast<uint32_t>(digit);
    }
    return static_cast<int>(value);
}

// "1011" passes through 1, 2, 5 and 11, which is "B". The length test comes first so that the loop
// reads exactly four characters, and four bits keep the index within the 16 digits.
CString fourBitTextToHexDigit(const wchar_t* text)
{
    static const wchar_t* const DIGITS = L"0123456789ABCDEF";
    if (text == nullptr || std::wcslen(text) != 4)
        return CString(L"0");
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        if (text[i] != L'0' && text[i] != L'1')
            return CString(L"0");
        value = value * 2 + (text[i] - L'0');
    }
    return CString(DIGITS[value]);
}

CString ipToText(uint32_t address)
{
    CString s;
    s.Format(L"%d.%d.%d.%d", static_cast<int>((address >> 24) & 0xFF), static_cast<int>((address >> 16) & 0xFF),
             static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF));
    return s;
}
