// The device's speed-limit tables: corner angles and small circles.
#include "orvex/settings/device.h"

#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/text_table_file.h"
#include "platform/folders.h"

#include <cmath>

namespace {

// Two angles closer than this are one table row, both when a row is inserted and when a speed is
// looked up.
constexpr double ANGLE_TOLERANCE = 1e-8;

// A name made only of decimal digits, as a number; -1 for any other name.
int digitsName(const CString& name)
{
    // Nine digits at most keep the number inside an int (999999999 fits, ten digits might not). An
    // empty name, as in ".txt", gives -1 rather than 0.
    if (name.IsEmpty() || name.GetLength() > 9)
        return -1;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return -1;
    }
    return _wtoi(name.GetString());
}

} // namespace

CString CKDevice::getDefaultLimitFolder()
{
    return getModuleFolder() + L"DefaulLMTSpeed\\";
}

std::vector<CString> CKDevice::angleLimitLines() const
{
    std::vector<CString> lines;
    for (const CKAngleLimit& p : m_AngleLimits) {
        CString line;
        line.Format(L"%f\t%f\n", p.angle, p.speed);
        lines.push_back(line);
    }
    return lines;
}

void CKDevice::saveLimitAngles(const wchar_t* file) const
{
    writeTextLines(file, angleLimitLines());
}

// Starts the count again on each call, so a new scan replaces the last one. The numbers stay in
// listing order, which is why chooseDefaultLimitTable compares them all.
int CKDevice::scanDefaultLimitTables()
{
    m_iDefaultLimitTableCount = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((getDefaultLimitFolder() + L"*.*").GetString(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        // In a do-while loop, continue goes to the condition below, so a skipped entry still moves
        // the listing on.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const CString name(data.cFileName);
        const int dot = name.ReverseFind(L'.');
        if (dot < 0 || name.Mid(dot).CompareNoCase(L".txt") != 0)
            continue;
        // Only names that are a number name a table: "notes.txt" is no table 0.
        const int number = digitsName(name.Left(dot));
        if (number >= 0)
            m_iDefaultLimitTables[m_iDefaultLimitTableCount++] = number;
    } while (m_iDefaultLimitTableCount < MAX_DEFAULT_LIMIT_TABLES && FindNextFileW(find, &data));
    FindClose(find);
    return m_iDefaultLimitTableCount;
}

int CKDevice::chooseDefaultLimitTable(int n) const
{
    // The numbers in order of size, whatever order the listing gave: the
    // number equal to n, else the largest below it (a large machine takes
    // the largest table there is); none when n is below every number.
    int chosen = -1;
    for (int i = 0; i < m_iDefaultLimitTableCount; ++i) {
        const int k = m_iDefaultLimitTables[i];
        // With tables 6, 9 and 13, n = 10 gives 9, n = 20 gives 13 and n = 5 leaves -1.
        if (k <= n && k > chosen)
            chosen = k;
    }
    return chosen;
}

// Reads the given file, or else the default table that suits the X motor. Each early return comes
// before the old limits are cleared, so a failed load leaves them as they were.
void CKDevice::loadAngleLimits(const wchar_t* file)
{
    std::vector<CString> lines;
    if (!readTextLines(file, lines)) {
        const CKMotorSetting* motorX = getMotorX();
        if (motorX == nullptr)
            return;
        // Default tables are numbered in hundreds of m_dOrig: 1300 gives n = 13.
        const int n = iniTruncate(motorX->m_dOrig / 100.0);
        scanDefaultLimitTables();
        const int k = chooseDefaultLimitTable(n);
        if (k < 0)
            return;
        CString name;
        // Writes at least two digits, so table 6 is read from "06.txt" and table 13 from "13.txt".
        name.Format(L"%d%d.txt", k / 10, k % 10);
        if (!readTextLines((getDefaultLimitFolder() + name).GetString(), lines))
            return;
    }
    clearAngleLimits();
    for (const CString& line : lines) {
        double angle = 0.0;
        double speed = 0.0;
        if (readTabPair(line, angle, speed))
            insertAngleLimit(angle, speed);
    }
}

// Keeps the rows in rising order of angle with no angle twice, which getAngleLimitSpeed relies on.
// A repeated angle takes the later speed.
void CKDevice::insertAngleLimit(double angle, double speed)
{
    for (auto it = m_AngleLimits.begin(); it != m_AngleLimits.end(); ++it) {
        if (std::fabs(it->angle - angle) < ANGLE_TOLERANCE) {
            it->speed = speed;
            return;
        }
        if (it->angle > angle) {
            m_AngleLimits.insert(it, CKAngleLimit{angle, speed});
            return;
        }
    }
    m_AngleLimits.push_back(CKAngleLimit{angle, speed});
}

double CKDevice::getAngleLimitSpeed(double angle, double speed) const
{
    // Without a table the caller's speed falls in a straight line with the angle: 100 at 45 gives
    // 50, and at 90 gives 0. It is not divided by 60, unlike the table speeds.
    if (m_AngleLimits.empty())
        return speed * (1.0 - angle / 90.0);
    // Stays at the last row when the angle is larger than every row.
    size_t upper = m_AngleLimits.size() - 1;
    for (size_t i = 0; i < m_AngleLimits.size(); ++i) {
        if (std::fabs(angle - m_AngleLimits[i].angle) < ANGLE_TOLERANCE)
            return m_AngleLimits[i].speed / 60.0;
        if (angle < m_AngleLimits[i].angle) {
            upper = i;
            break;
        }
    }
    const CKAngleLimit& hi = m_AngleLimits[upper];
    // Outside the table the nearest end row holds; nothing is extrapolated.
    if (angle > hi.angle || upper == 0)
        return hi.speed / 60.0;
    const CKAngleLimit& lo = m_AngleLimits[upper - 1];
    // Rows with equal speeds need no interpolation, and equal angles would make the division below
    // fail.
    if (std::fabs(hi.angle - lo.angle) < ANGLE_TOLERANCE || std::fabs(hi.speed - lo.speed) < ANGLE_TOLERANCE)
        return lo.speed / 60.0;
    // Between rows (30, 1200) and (60, 600), angle 40 gives 1200 - 600 * 10 / 30 = 1000, returned
    // as 16.667.
    const double limit = lo.speed + (hi.speed - lo.speed) * (angle - lo.angle) / (hi.angle - lo.angle);
    return limit / 60.0;
}

void CKDevice::createCircleLimits()
{
    // The other circle methods do nothing while the table is null, so this has to run before a
    // load. A second call keeps the existing table.
    if (m_pCircleLimits == nullptr)
        m_pCircleLimits = new CKObList(10);
}

void CKDevice::saveCircleLimits(const wchar_t* file) const
{
    if (m_pCircleLimits == nullptr)
        return;
    CString path;
    if (file != nullptr)
        path = file;
    else
        path.Format(L"%s%d\\circleSpeed.txt", getDeviceIniFolder().GetString(), m_iId);
    writeTextLines(path.GetString(), circleLimitLines());
}

std::vector<CString> CKDevice::circleLimitLines() const
{
    std::vector<CString> lines;
    if (m_pCircleLimits == nullptr)
        return lines;
    POSITION pos = m_pCircleLimits->GetHeadPosition();
    while (pos != nullptr) {
        const auto* row = static_cast<const CKLimitDiameter*>(m_pCircleLimits->GetNext(pos));
        lines.push_back(row->toText() + L"\r\n");
    }
    return lines;
}

void CKDevice::loadCircleLimits(const wchar_t* file)
{
    if (m_pCircleLimits == nullptr)
        return;
    std::vector<CString> lines;
    if (readTextLines(file, lines))
        readCircleLines(lines);
}

void CKDevice::readCircleLines(const std::vector<CString>& lines)
{
    if (m_pCircleLimits == nullptr)
        return;
    m_pCircleLimits->DeleteAll();
    for (const CString& line : lines) {
        auto* row = new CKLimitDiameter;
        // insertCircleLimit takes over the row, so only a line that fails to parse is deleted
        // here.
        if (row->fromString(line))
            insertCircleLimit(row, m_pCircleLimits);
        else
            delete row;
    }
}

// Links the row in rising order of diameter, or deletes it after copying its speed when that
// diameter is already there. The caller must not use the row afterwards.
void CKDevice::insertCircleLimit(CKLimitDiameter* row, CKObList* table)
{
    POSITION pos = table->GetHeadPosition();
    while (pos != nullptr) {
        // GetNext moves pos on, so the position of the row being compared is kept for
        // InsertBefore.
        const POSITION current = pos;
        auto* existing = static_cast<CKLimitDiameter*>(table->GetNext(pos));
        if (existing->m_dDiameter == row->m_dDiameter) {
            existing->m_dSpeed = row->m_dSpeed;
            delete row;
            return;
        }
        if (existing->m_dDiameter > row->m_dDiameter) {
            table->InsertBefore(current, row);
            return;
        }
    }
    table->AddTail(row);
}

// Returns -1 for no limit: an empty table, or a diameter at or above the last row's.
double CKDevice::getCircleLimitSpeed(double diameter) const
{
    if (m_pCircleLimits == nullptr || m_pCircleLimits->IsEmpty())
        return -1.0;
    const CKLimitDiameter* previous = nullptr;
    POSITION pos = m_pCircleLimits->GetHeadPosition();
    while (pos != nullptr) {
        const auto* row = static_cast<const CKLimitDiameter*>(m_pCircleLimits->GetNext(pos));
        if (row->m_dDiameter > diameter) {
            if (previous == nullptr)
                return row->m_dSpeed / 60.0;
            // Rows (5, 600) and (10, 1200) give 600 + 600 * 2 / 5 = 840 for diameter 7, returned
            // as 14. Diameters differ from row to row, so the divisor is not zero.
            const double limit = previous->m_dSpeed + (row->m_dSpeed - previous->m_dSpeed) *
                                                          (diameter - previous->m_dDiameter) /
                                                          (row->m_dDiameter - previous->m_dDiameter);
            return limit / 60.0;
        }
        previous = row;
    }
    return -1.0;
}
