/*
 * Moves a device's motion record between memory and its ini section, and keeps two correction
 * tables that turn an engraving speed into an offset. A load reads the ini part first and goes on
 * to the tables only if the version was accepted; saving the section and saving a table are
 * separate calls. Rows from a file or a setter go through insertAdjust, which keeps the speeds
 * ascending, and lookupAdjust relies on that order. Table speeds are in mm/min, while lookups are
 * asked in mm/s.
 */
#include "orvex/settings/motion_para.h"

#include "orvex/settings/text_table_file.h"

#include <cmath>

namespace {

constexpr int BUFFER = 100;

// Keys in the writer's order, "Version" (written first) apart. The jump
// speeds' read default stops at the blank: 20000.0.
const IniField<CKMotionPara> FIELDS[] = {
    {L"Noloadspeeds", &CKMotionPara::m_dNoloadSpeed, L"%.3f", L"333.333"},
    {L"JumpNoloadspeedX", &CKMotionPara::m_dJumpNoloadSpeedX, L"%.3f", L"20000.0 / 60.0"},
    {L"JumpNoloadspeedY", &CKMotionPara::m_dJumpNoloadSpeedY, L"%.3f", L"20000.0 / 60.0"},
    {L"Lowspeed", &CKMotionPara::m_dLowSpeed, L"%.3f", L"100.0"},
    {L"Xaccel", &CKMotionPara::m_dXAccel, L"%.3f", L"3000.0"},
    {L"XDecel", &CKMotionPara::m_dXDecel, L"%.3f", L"3000.0"},
    {L"Yaccel", &CKMotionPara::m_dYAccel, L"%.3f", L"1000.0"},
    {L"YDecel", &CKMotionPara::m_dYDecel, L"%.3f", L"1000.0"},
    {L"Engravepresetfls", &CKMotionPara::m_dEngraveStartSpeedX, L"%.3f", L"8.333"},
    {L"Engraveacceleration", &CKMotionPara::m_dEngraveAccelX, L"%.3f", L"3000.0"},
    {L"Engraveaccelerateextension", &CKMotionPara::m_dEngraveOvershootX, L"%.3f", L"10.0"},
    {L"Accelerateextensionauto", &CKMotionPara::m_iAutoOvershootX, L"%d", L"0"},
    {L"Engravepresetflsy", &CKMotionPara::m_dEngraveStartSpeedY, L"%.3f", L"8.333"},
    {L"Engraveaccelerationy", &CKMotionPara::m_dEngraveAccelY, L"%.3f", L"1000.0"},
    {L"Engraveaccelerateextensiony", &CKMotionPara::m_dEngraveOvershootY, L"%.3f", L"10.0"},
    {L"Accelerateextensionyauto", &CKMotionPara::m_iAutoOvershootY, L"%d", L"0"},
    {L"Compensate", &CKMotionPara::m_iCompensate, L"%d", L"0"},
    {L"Xcom", &CKMotionPara::m_dXCompensation, L"%.3f", L"0.0"},
    {L"Xlimitlenth", &CKMotionPara::m_dXLimitLength, L"%.3f", L"5"},
    {L"Xheadline", &CKMotionPara::m_dXHeadLine, L"%.3f", L"5"},
    {L"Ycom", &CKMotionPara::m_dYCompensation, L"%.3f", L"0.0"},
    {L"Ylimitlenth", &CKMotionPara::m_dYLimitLength, L"%.3f", L"5"},
    {L"Yheadline", &CKMotionPara::m_dYHeadLine, L"%.3f", L"5"},
};


} // namespace

void CKMotionPara::save(const wchar_t* file) const
{
    if (m_Version.unread)
        return;
    m_Version.save(file, SECTION);
    writeIniFields(*this, FIELDS, file, SECTION);
}

void CKMotionPara::load(const wchar_t* folder)
{
    loadIni((CString(folder) + L"\\MotionPara.ini").GetString());
    // loadIni has settled m_Version.unread by now. After a refusal the tables keep what they held,
    // like the ini fields.
    if (m_Version.unread)
        return;
    loadAdjustList(folder, true);
    loadAdjustList(folder, false);
}

void CKMotionPara::loadIni(const wchar_t* file)
{
    if (m_Version.load(file, SECTION, BUFFER))
        readIniFields(*this, FIELDS, file, SECTION, BUFFER);
}

CKIniEntries CKMotionPara::listEntries() const
{
    CKIniEntries out;
    out.push_back({SECTION, L"Version", iniNumberText(m_Version.value)});
    listIniFields(*this, FIELDS, SECTION, out);
    return out;
}

CString CKMotionPara::adjustFileName(const wchar_t* folder, bool horizontal)
{
    return CString(folder) + (horizontal ? L"\\OX-HorAdjustListFile.txt" : L"\\OX-VerAdjustListFile.txt");
}

// Walks to the first faster row and inserts before it: 3000 put into 1000 and 5000 lands between
// them. Speeds are compared exactly, so 3000.0 and 3000.0004 are two rows.
void CKMotionPara::insertAdjust(CKAdjustList& table, const CKAdjustPair& pair)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->speed > pair.speed) {
            table.insert(it, pair);
            return;
        }
        if (it->speed == pair.speed) {
            it->offset = pair.offset;
            return;
        }
    }
    table.push_back(pair);
}

// The comparison is exact, so a row at 1000.5 matches no argument, and a speed that is absent
// changes nothing.
void CKMotionPara::removeAdjust(CKAdjustList& table, int speed)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->speed == static_cast<double>(speed)) {
            table.erase(it);
            return;
        }
    }
}

void CKMotionPara::clearAdjustList(CKAdjustList& table)
{
    table.clear();
}

void CKMotionPara::freeTables()
{
    clearAdjustList(m_HorAdjust);
    clearAdjustList(m_VerAdjust);
}

// Finds the rows on both sides of the speed and weights their offsets. With rows 6000/0.1 and
// 12000/0.3, a speed of 150 mm/s becomes 9000 and gives 0.1 + 0.2 * 3000 / 6000 = 0.2.
double CKMotionPara::lookupAdjust(double speed, const CKAdjustList& table)
{
    if (table.empty())
        return 0.0;
    const double s = speed * 60.0;
    const CKAdjustPair* lower = nullptr;
    const CKAdjustPair* upper = nullptr;
    for (size_t i = 0; i < table.size(); ++i) {
        const CKAdjustPair& p = table[i];
        if (s < p.speed) {
            upper = &p;
            break;
        }
        // A hit within 0.0001 mm/min needs no neighbour, and past the last row there is none, so
        // both cases answer this row's offset.
        if (std::fabs(s - p.speed) < 0.0001 || i + 1 == table.size())
            return p.offset;
        lower = &p;
    }
    // The first row was already faster than s. The table is not empty and the loop did not return,
    // so upper is set here.
    if (lower == nullptr)
        return upper->offset;
    // The divisor is above zero as long as the table was built by insertAdjust, which never keeps
    // two rows of equal speed.
    return lower->offset + (upper->offset - lower->offset) * (s - lower->speed) / (upper->speed - lower->speed);
}

std::vector<CString> CKMotionPara::adjustLines(const CKAdjustList& table)
{
    std::vector<CString> lines;
    for (const CKAdjustPair& p : table) {
        CString line;
        // Three decimals are kept, so speeds 1000.0001 and 1000.0002 both become 1000.000 and read
        // back as one row with the later offset.
        line.Format(L"%.3f\t%.3f\n", p.speed, p.offset);
        lines.push_back(line);
    }
    return lines;
}

void CKMotionPara::readAdjustLines(const std::vector<CString>& lines, CKAdjustList& table)
{
    // Cleared before parsing, so lines without a usable pair leave an empty table. The lines may
    // come in any order; of two with the same speed the later offset wins.
    clearAdjustList(table);
    for (const CString& line : lines) {
        CKAdjustPair pair;
        if (readTabPair(line, pair.speed, pair.offset))
            insertAdjust(table, pair);
    }
}

void CKMotionPara::saveAdjustFile(const wchar_t* file, const CKAdjustList& table)
{
    writeTextLines(file, adjustLines(table));
}

void CKMotionPara::loadAdjustFile(const wchar_t* file, CKAdjustList& table)
{
    std::vector<CString> lines;
    if (readTextLines(file, lines))
        readAdjustLines(lines, table);
}

void CKMotionPara::saveAdjustList(const wchar_t* folder, bool horizontal) const
{
    saveAdjustFile(adjustFileName(folder, horizontal).GetString(), horizontal ? m_HorAdjust : m_VerAdjust);
}

void CKMotionPara::loadAdjustList(const wchar_t* folder, bool horizontal)
{
    loadAdjustFile(adjustFileName(folder, horizontal).GetString(), horizontal ? m_HorAdjust : m_VerAdjust);
}
