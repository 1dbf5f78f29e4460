/*
 * Carries a group of scan settings between an ini section and the object's members. load reads the
 * version first and goes on to the other keys only when that succeeds, so a false result leaves
 * the remaining members as they were. Distances and speeds are kept in the file at 100 times their
 * member value: readScaled divides on the way in, scaledText multiplies on the way out. save takes
 * its texts from fileTexts, while listEntries reports the members unscaled.
 */
#include "orvex/app/scan_para_setting.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int BUFFER = 128;

// The position in these two arrays ties a key to its member: index 0 is TestFocus1 or RealTest1.
// Reordering them would move stored values to other slots.
const wchar_t* const FOCUS_KEYS[4] = {L"TestFocus1", L"TestFocus2", L"TestFocus3", L"TestFocus4"};
const wchar_t* const REAL_KEYS[4] = {L"RealTest1", L"RealTest2", L"RealTest3", L"RealTest4"};

// The default is a text in file units and passes through the same division, so L"5000.0" stands
// for a member value of 50.0.
double readScaled(const wchar_t* file, const wchar_t* key, const wchar_t* def)
{
    return iniRuleDecimal(readIniText(file, CKScanParaSetting::SECTION, key, def, BUFFER).GetString()) / 100.0;
}

int readInt(const wchar_t* file, const wchar_t* key, const wchar_t* def)
{
    return iniRuleInt(readIniText(file, CKScanParaSetting::SECTION, key, def, BUFFER).GetString());
}

// Counterpart of readScaled. Three decimals remain after the multiplication, so 2.0 becomes
// 200.000 and 1.234567 becomes 123.457, which reads back as 1.23457.
CString scaledText(double value)
{
    CString text;
    text.Format(L"%.3f", value * 100.0);
    return text;
}

CString intText(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

// The keys with their file texts, in the writer's order.
std::vector<std::pair<const wchar_t*, CString>> fileTexts(const CKScanParaSetting& r)
{
    std::vector<std::pair<const wchar_t*, CString>> out;
    out.push_back({L"Version", intText(r.m_Version.value)});
    out.push_back({L"Xpre", scaledText(r.m_dXPrecision)});
    out.push_back({L"Ypre", scaledText(r.m_dYPrecision)});
    out.push_back({L"ScanSpeed", scaledText(r.m_dScanSpeed)});
    out.push_back({L"Scan", intText(r.m_bScan ? 1 : 0)});
    out.push_back({L"doRealTest", intText(r.m_bDoRealTest ? 1 : 0)});
    out.push_back({L"HeadFocusDis", scaledText(r.m_dHeadFocusDis)});
    out.push_back({L"YHeadFocusDis", scaledText(r.m_dYHeadFocusDis)});
    out.push_back({L"TestDis", intText(r.m_iTestDis)});
    for (int i = 0; i < 4; ++i)
        out.push_back({FOCUS_KEYS[i], intText(r.m_iTestFocus[i])});
    for (int i = 0; i < 4; ++i)
        out.push_back({REAL_KEYS[i], scaledText(r.m_dRealTest[i])});
    // Whole millimetres times 100; the product is kept in the int range.
    const long long up = static_cast<long long>(r.m_iHeadUpDis) * 100;
    // The multiplication is done in long long because an int product could overflow before the
    // clamp sees it: 30000000 gives 3000000000, which is written as 2147483647.
    out.push_back({L"HeadUpDis", intText(static_cast<int>(std::clamp<long long>(up, INT_MIN, INT_MAX)))});
    return out;
}

} // namespace

void CKScanParaSetting::load(const wchar_t* folder)
{
    const CString path = CString(folder) + FILE_NAME;
    // This pointer refers to the text held by path, so path must stay alive and unchanged until
    // the last read below.
    const wchar_t* file = path.GetString();
    if (!m_Version.load(file, SECTION, BUFFER))
        return;
    m_dXPrecision = readScaled(file, L"Xpre", L"200.0");
    m_dYPrecision = readScaled(file, L"Ypre", L"200.0");
    m_dScanSpeed = readScaled(file, L"ScanSpeed", L"50000.0");
    // Exactly 1 means true; a stored 2 or -1 reads as false, as 0 does.
    m_bScan = readInt(file, L"Scan", L"1") == 1;
    m_bDoRealTest = readInt(file, L"doRealTest", L"1") == 1;
    m_dHeadFocusDis = readScaled(file, L"HeadFocusDis", L"5000.0");
    m_dYHeadFocusDis = readScaled(file, L"YHeadFocusDis", L"1000.0");
    m_iTestDis = readInt(file, L"TestDis", L"10");
    for (int i = 0; i < 4; ++i)
        m_iTestFocus[i] = readInt(file, FOCUS_KEYS[i], L"0");
    for (int i = 0; i < 4; ++i)
        m_dRealTest[i] = readScaled(file, REAL_KEYS[i], L"0.0");
    // Hundredths of a millimetre: an integer text divides in integers, a
    // decimal text is truncated after dividing.
    const CString up = readIniText(file, SECTION, L"HeadUpDis", L"1000.0", BUFFER);
    // Both branches drop the part below a whole millimetre: 1050 gives 10, and 1050.0 gives 10.5
    // and then 10. A following save writes 1000. The default has a decimal point and so takes the
    // second branch, also giving 10.
    if (isIntegerText(up.GetString()))
        m_iHeadUpDis = iniPlainInt(up.GetString()) / 100;
    else
        m_iHeadUpDis = iniTruncate(iniPlainDecimal(up.GetString()) / 100.0);
}

void CKScanParaSetting::save(const wchar_t* folder)
{
    // While the version is marked unread nothing is written, so the stored keys keep their texts.
    if (m_Version.unread)
        return;
    const CString path = CString(folder) + FILE_NAME;
    // The loop holds the returned vector until it ends, which keeps each text's buffer valid
    // during its write.
    for (const auto& [key, text] : fileTexts(*this))
        writeIniText(path.GetString(), SECTION, key, text.GetString());
}

// Uses the keys and order of fileTexts but member units: an X precision of 2.0 is listed as 2.0,
// not 200.000. A new setting needs a line here, in fileTexts and in load.
CKIniEntries CKScanParaSetting::listEntries() const
{
    CKIniEntries out;
    out.push_back({SECTION, L"Version", iniNumberText(m_Version.value)});
    out.push_back({SECTION, L"Xpre", iniNumberText(m_dXPrecision)});
    out.push_back({SECTION, L"Ypre", iniNumberText(m_dYPrecision)});
    out.push_back({SECTION, L"ScanSpeed", iniNumberText(m_dScanSpeed)});
    out.push_back({SECTION, L"Scan", iniNumberText(m_bScan ? 1 : 0)});
    out.push_back({SECTION, L"doRealTest", iniNumberText(m_bDoRealTest ? 1 : 0)});
    out.push_back({SECTION, L"HeadFocusDis", iniNumberText(m_dHeadFocusDis)});
    out.push_back({SECTION, L"YHeadFocusDis", iniNumberText(m_dYHeadFocusDis)});
    out.push_back({SECTION, L"TestDis", iniNumberText(m_iTestDis)});
    for (int i = 0; i < 4; ++i)
        out.push_back({SECTION, FOCUS_KEYS[i], iniNumberText(m_iTestFocus[i])});
    for (int i = 0; i < 4; ++i)
        out.push_back({SECTION, REAL_KEYS[i], iniNumberText(m_dRealTest[i])});
    out.push_back({SECTION, L"HeadUpDis", iniNumberText(m_iHeadUpDis)});
    return out;
}

void CKScanParaSetting::setTestFocus(int a, int b, int c, int d)
{
    m_iTestFocus[0] = a;
    m_iTestFocus[1] = b;
    m_iTestFocus[2] = c;
    m_iTestFocus[3] = d;
}

void CKScanParaSetting::getTestFocus(int& a, int& b, int& c, int& d) const
{
    a = m_iTestFocus[0];
    b = m_iTestFocus[1];
    c = m_iTestFocus[2];
    d = m_iTestFocus[3];
}

// Values are in member units; a first value of 1.5 is saved as RealTest1=150.000.
void CKScanParaSetting::setRealTest(double a, double b, double c, double d)
{
    m_dRealTest[0] = a;
    m_dRealTest[1] = b;
    m_dRealTest[2] = c;
    m_dRealTest[3] = d;
}

void CKScanParaSetting::getRealTest(double& a, double& b, double& c, double& d) const
{
    a = m_dRealTest[0];
    b = m_dRealTest[1];
    c = m_dRealTest[2];
    d = m_dRealTest[3];
}
