/*
 * Moves the scan record between memory and its ini file. Loading checks the version first, then
 * fetches each value as text and converts it, dividing the scaled ones by 100. Saving and listing
 * both walk the table built by keyValues, which pairs each key with its current value and its
 * stored form. Loading does not use that table, so a new or changed key has to be handled in both
 * places with the same scaling. The setters and getters touch memory only.
 */
#include "orvex/settings/scan_para_setting.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr int BUFFER = 128;

// The position in these arrays ties a key to the array element with the same index, for loading
// and saving alike.
const wchar_t* const FOCUS_KEYS[4] = {L"TestFocus1", L"TestFocus2", L"TestFocus3", L"TestFocus4"};
const wchar_t* const REAL_KEYS[4] = {L"RealTest1", L"RealTest2", L"RealTest3", L"RealTest4"};

// The default is given in hundredths too, as it takes the same path as text from the file: "200.0"
// gives 2.0.
double readScaled(const wchar_t* file, const wchar_t* key, const wchar_t* def)
{
    return iniRuleDecimal(readIniText(file, CKScanParaSetting::SECTION, key, def, BUFFER).GetString()) / 100.0;
}

int readInt(const wchar_t* file, const wchar_t* key, const wchar_t* def)
{
    return iniRuleInt(readIniText(file, CKScanParaSetting::SECTION, key, def, BUFFER).GetString());
}

// How a key's value is kept in the file.
enum class Stored { Hundredths, WholeHundredths, Integer };

struct KeyValue {
    // Not owned; it points to string literals, which outlive the table.
    const wchar_t* key;
    Stored stored;
    // A double holds every 32-bit int exactly, so counts and flags come back unchanged when cast
    // to int.
    double value;  // the record's value (mm, mm/s, a count or a flag)
};

// The keys and the record's values, in the writer's order.
std::vector<KeyValue> keyValues(const CKScanParaSetting& r)
{
    std::vector<KeyValue> out = {
        {L"Version", Stored::Integer, static_cast<double>(r.m_Version.value)},
        {L"Xpre", Stored::Hundredths, r.m_dXPrecision},
        {L"Ypre", Stored::Hundredths, r.m_dYPrecision},
        {L"ScanSpeed", Stored::Hundredths, r.m_dScanSpeed},
        {L"Scan", Stored::Integer, r.m_bScan ? 1.0 : 0.0},
        {L"doRealTest", Stored::Integer, r.m_bDoRealTest ? 1.0 : 0.0},
        {L"HeadFocusDis", Stored::Hundredths, r.m_dHeadFocusDis},
        {L"YHeadFocusDis", Stored::Hundredths, r.m_dYHeadFocusDis},
        {L"TestDis", Stored::Integer, static_cast<double>(r.m_iTestDis)},
    };
    for (int i = 0; i < 4; ++i)
        out.push_back({FOCUS_KEYS[i], Stored::Integer, static_cast<double>(r.m_iTestFocus[i])});
    for (int i = 0; i < 4; ++i)
        out.push_back({REAL_KEYS[i], Stored::Hundredths, r.m_dRealTest[i]});
    out.push_back({L"HeadUpDis", Stored::WholeHundredths, static_cast<double>(r.m_iHeadUpDis)});
    return out;
}

CString fileText(const KeyValue& k)
{
    CString text;
    switch (k.stored) {
    case Stored::Hundredths:
        // 2.0 mm is written as "200.000".
        text.Format(L"%.3f", k.value * 100.0);
        break;
    // Converting a double outside the int range is undefined, hence the clamp before the cast:
    // 30000000 mm would give 3000000000 and is stored as 2147483647.
    case Stored::WholeHundredths:
        // Whole millimetres times 100, kept in the int range.
        text.Format(L"%d", static_cast<int>(std::clamp(k.value * 100.0, double(INT_MIN), double(INT_MAX))));
        break;
    case Stored::Integer:
        text.Format(L"%d", static_cast<int>(k.value));
        break;
    }
    return text;
}

} // namespace

void CKScanParaSetting::load(const wchar_t* folder)
{
    // FILE_NAME begins with a backslash, which serves as the separator.
    const CString path = CString(folder) + FILE_NAME;
    const wchar_t* file = path.GetString();
    // On false the fields keep the values they had before the call.
    if (!m_Version.load(file, SECTION, BUFFER))
        return;
    m_dXPrecision = readScaled(file, L"Xpre", L"200.0");
    m_dYPrecision = readScaled(file, L"Ypre", L"200.0");
    m_dScanSpeed = readScaled(file, L"ScanSpeed", L"50000.0");
    // Only 1 counts as on; a stored 2 reads as false and is saved as 0.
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
    // Both ways drop the part below a millimetre: "1050" gives 1050 / 100 = 10, and "1050.0" gives
    // 10.5, cut to 10. The default "1000.0" takes the decimal way.
    if (isIntegerText(up.GetString()))
        m_iHeadUpDis = iniPlainInt(up.GetString()) / 100;
    else
        m_iHeadUpDis = iniTruncate(iniPlainDecimal(up.GetString()) / 100.0);
}

void CKScanParaSetting::save(const wchar_t* folder)
{
    if (m_Version.unread)
        return;
    const CString path = CString(folder) + FILE_NAME;
    // The table holds copies of the fields made at this point, and each key is written by its own
    // call.
    for (const KeyValue& k : keyValues(*this))
        writeIniText(path.GetString(), SECTION, k.key, fileText(k).GetString());
}

CKIniEntries CKScanParaSetting::listEntries() const
{
    CKIniEntries out;
    for (const KeyValue& k : keyValues(*this)) {
        // The list shows the record's own values, not the file's scaled ones: a HeadUpDis of 10 is
        // listed as 10 but stored as 1000. The cast picks the integer text for whole values.
        const bool whole = k.stored != Stored::Hundredths;
        out.push_back({SECTION, k.key, whole ? iniNumberText(static_cast<int>(k.value)) : iniNumberText(k.value)});
    }
    return out;
}

// Values are taken without a range check and reach the file unscaled at the next save.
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

// Unlike the focus points, these are multiplied by 100 when saved, so 1.25 is written as
// "125.000".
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
