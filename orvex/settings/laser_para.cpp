/*
 * Keeps the laser parameters and energy tables in memory and moves them between an ini section and
 * a folder of text files. load checks the version, then readValues fills the members from the
 * field tables and the slope keys; save and listEntries walk the same tables in the same order.
 * The energy tables travel apart, through loadEnergyTables and saveEnergyTables, and the ini holds
 * just their count and the current index. insertTable, removeTable and renameTable shift that
 * index along with the list, which must stay sorted by file name, and mapEnergy interpolates in
 * the table it picks.
 */
#include "orvex/settings/laser_para.h"

#include "orvex/settings/text_table_file.h"
#include "platform/folders.h"

#include <algorithm>

namespace {

constexpr int BUFFER = 128;
using L = CKLaserPara;

// Keys in the writer's order after "Version"; "Energycount" and the slope
// values are written apart.
const IniField<L> FIELDS[] = {
    {L"WaterProtect1", &L::m_iWaterProtect1, L"%d", L"1"},
    {L"WaterProtect2", &L::m_iWaterProtect2, L"%d", L"1"},
    {L"EnableBlow", &L::m_iEnableBlow, L"%d", L"0"},
    {L"GateProtect", &L::m_iGateProtect, L"%d", L"0"},
    {L"LaserEnable", &L::m_iLaserEnable, L"%d", L"1"},
    {L"EnableLaserInfo", &L::m_iEnableLaserInfo, L"%d", L"0"},
    {L"Lasertype", &L::m_iLaserType, L"%d", L"0"},
    {L"Lasercontrol", &L::m_iLaserControl, L"%d", L"0"},
    {L"Laserfrequency", &L::m_iLaserFrequency, L"%d", L"5000"},
    {L"Laserpreeergy", &L::m_fPreEnergy, L"%.3f", L"1.0"},
    {L"LaserOnDelay", &L::m_iLaserOnDelay, L"%d", L"0"},
    {L"LaserOffDelay", &L::m_iLaserOffDelay, L"%d", L"0"},
    {L"Maxenergyratio", &L::m_fMaxEnergyRatio, L"%.3f", L"90.0"},
    {L"Currenindex", &L::m_iCurrentIndex, L"%d", L"0"},
};
// After "Energycount".
const IniField<L> SLOPE_FIELDS[] = {
    {L"Slopesteps", &L::m_iSlopeSteps, L"%d", L"8"},
    {L"Energylevellow", &L::m_fEnergyLevelLow, L"%.3f", L"25"},
    {L"Energylevelhigh", &L::m_fEnergyLevelHigh, L"%.3f", L"100"},
    {L"m_bSwitchHigh", &L::m_bSwitchHigh, L"%d", L"0", IniConv::Rule, IniFlag::One},
    {L"m_fLaserPulse", &L::m_fLaserPulse, L"%.3f", L"0"},
};

// The number has no leading zero, so index 7 gives "slope7". Callers start at 1, as value 0 has no
// key.
CString slopeKey(int i)
{
    CString key;
    key.Format(L"slope%d", i);
    return key;
}

// The backslash is added when the folder lacks one, so both spellings of a folder give the same
// path; an empty folder gives a bare file name.
CString tableFile(const wchar_t* folder, const CString& name)
{
    CString path(folder);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    return path + name + L".txt";
}

} // namespace

CKLaserPara::CKLaserPara()
{
    // The default member initializers have already run here, so the ramp starts from an
    // m_fEnergyLevelLow of 25.
    initSlopes();
    makeIdentityTable(m_EnergyTables.emplace_back());
    for (int i = 0; i < CKEnergyTable::POINTS; ++i)
        m_BuiltInTable[i] = 5 * i;
}

void CKLaserPara::makeIdentityTable(CKEnergyTable& table)
{
    table.name = L"table0";
    for (int i = 0; i < CKEnergyTable::POINTS; ++i)
        table.values[i] = 5 * i;
}

void CKLaserPara::initSlopes()
{
    m_iSlopeSteps = 8;
    std::fill(std::begin(m_fSlopes), std::end(m_fSlopes), 0.0f);
    const float low = m_fEnergyLevelLow;
    m_fSlopes[1] = low;
    // Six equal steps lead from the low level at value 1 to 100 at value 7. With a low level of 25
    // a step is 12.5, so values 2 to 6 are 37.5, 50, 62.5, 75 and 87.5.
    for (int i = 2; i <= 6; ++i)
        m_fSlopes[i] = low + (100.0f - low) * static_cast<float>(i - 1) / 6.0f;
    m_fSlopes[7] = 100.0f;
}

float CKLaserPara::clampToSlope(float value, int i) const
{
    if (i < 0 || i >= SLOPES)
        return value;
    return std::min(value, m_fSlopes[i]);
}

void CKLaserPara::load(const wchar_t* file, bool armRanges)
{
    // When the version check fails, the members keep the values they had before the call.
    if (m_Version.load(file, SECTION, BUFFER))
        readValues(file, armRanges);
}

void CKLaserPara::readValues(const wchar_t* file, bool armRanges)
{
    readIniFields(*this, FIELDS, file, SECTION, BUFFER);
    readIniFields(*this, SLOPE_FIELDS, file, SECTION, BUFFER);
    // A slope key absent from the file reads as 0 and replaces what initSlopes put there; the ramp
    // is not worked out again from the low level just read.
    for (int i = 1; i < SLOPES; ++i) {
        const CString text = readIniText(file, SECTION, slopeKey(i).GetString(), L"0", BUFFER);
        m_fSlopes[i] = static_cast<float>(iniRuleDecimal(text.GetString()));
    }
    if (!armRanges)
        return;
    // A stored frequency of 0 becomes 10 here, and a pre-burning energy of 120 becomes 100. Both
    // limits themselves are allowed values.
    m_iLaserFrequency = std::clamp(m_iLaserFrequency, MIN_FREQUENCY, MAX_FREQUENCY);
    m_fPreEnergy = std::clamp(m_fPreEnergy, 0.0f, 100.0f);
}

void CKLaserPara::save(const wchar_t* file) const
{
    if (m_Version.unread)
        return;
    m_Version.save(file, SECTION);
    writeIniFields(*this, FIELDS, file, SECTION);
    // The count comes from the list as it stands and is not read back by readValues: the files in
    // the folder decide how many tables there are.
    CString count;
    count.Format(L"%d", static_cast<int>(m_EnergyTables.size()));
    writeIniText(file, SECTION, L"Energycount", count.GetString());
    writeIniFields(*this, SLOPE_FIELDS, file, SECTION);
    for (int i = 1; i < SLOPES; ++i) {
        CString value;
        value.Format(L"%.3f", static_cast<double>(m_fSlopes[i]));
        writeIniText(file, SECTION, slopeKey(i).GetString(), value.GetString());
    }
}

// The entries follow the order in which save writes the keys, so a change to one of the two
// belongs in the other as well. Unlike save, this lists the values even when m_Version.unread is
// set.
CKIniEntries CKLaserPara::listEntries() const
{
    CKIniEntries out;
    out.push_back({SECTION, L"Version", iniNumberText(m_Version.value)});
    listIniFields(*this, FIELDS, SECTION, out);
    out.push_back({SECTION, L"Energycount", iniNumberText(static_cast<int>(m_EnergyTables.size()))});
    listIniFields(*this, SLOPE_FIELDS, SECTION, out);
    for (int i = 1; i < SLOPES; ++i)
        out.push_back({SECTION, slopeKey(i), iniNumberText(static_cast<double>(m_fSlopes[i]))});
    return out;
}

std::vector<CString> CKLaserPara::energyTableFiles(const wchar_t* folder)
{
    std::vector<CString> names;
    CString pattern(folder);
    if (!pattern.IsEmpty() && pattern[pattern.GetLength() - 1] != L'\\')
        pattern += L'\\';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((pattern + L"*.*").GetString(), &data);
    // A folder that is missing or can't be searched gives an empty list, which loadEnergyTables
    // answers with the identity table.
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const CString name(data.cFileName);
            // Copies of damaged tables kept beside them are no tables.
            if (name != L"." && name != L".." && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                name.Find(L".damaged-") < 0)
                names.push_back(name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const CString& a, const CString& b) { return fileNameBefore(a, b); });
    return names;
}

void CKLaserPara::readEnergyTableLines(const std::vector<CString>& lines, CKEnergyTable& table)
{
    // The line's position decides the point, and the label before the colon is not looked at: the
    // fourth line fills values[3], the point for 15 %. A missing line or one without a colon gives
    // 0.
    for (int i = 0; i < CKEnergyTable::POINTS; ++i) {
        table.values[i] = 0;
        if (i < static_cast<int>(lines.size())) {
            const int colon = lines[static_cast<size_t>(i)].Find(L':');
            if (colon >= 0)
                table.values[i] = iniPlainInt(lines[static_cast<size_t>(i)].Mid(colon + 1).GetString());
        }
    }
}

std::vector<CString> CKLaserPara::energyTableLines(const CKEnergyTable& table)
{
    std::vector<CString> lines;
    for (int i = 0; i < CKEnergyTable::POINTS; ++i) {
        CString line;
        // The doubled percent sign prints one, so point 3 with the value 12 becomes "%15: 12".
        line.Format(L"%%%d: %d\n", 5 * i, table.values[i]);
        lines.push_back(line);
    }
    return lines;
}

CString CKLaserPara::energyTableFile(const wchar_t* folder, const CString& name)
{
    return tableFile(folder, name);
}

void CKLaserPara::loadEnergyTables(const wchar_t* folder)
{
    m_EnergyTables.clear();
    m_iTablesRead = 0;
    CString pattern(folder);
    if (!pattern.IsEmpty() && pattern[pattern.GetLength() - 1] != L'\\')
        pattern += L'\\';
    for (const CString& name : energyTableFiles(folder)) {
        std::vector<CString> lines;
        // A file that can't be read is skipped, which moves the tables after it one position down.
        if (!readTextLines((pattern + name).GetString(), lines))
            continue;
        CKEnergyTable table;
        // Cutting at the last dot keeps earlier dots in the name: "a.b.txt" becomes "a.b".
        const int dot = name.ReverseFind(L'.');
        table.name = dot < 0 ? name : name.Left(dot);
        readEnergyTableLines(lines, table);
        m_EnergyTables.push_back(table);
        ++m_iTablesRead;
    }
    if (m_EnergyTables.empty()) {
        makeIdentityTable(m_EnergyTables.emplace_back());
        for (int i = 0; i < CKEnergyTable::POINTS; ++i)
            m_BuiltInTable[i] = 5 * i;
        // An index read earlier from the ini is reset, since table0 is the sole entry. When files
        // were read the index is left alone, even past the end; currentEnergyTable copes with
        // that.
        m_iCurrentIndex = 0;
        m_iTablesRead = 1;
    }
}

bool CKLaserPara::fileNameBefore(const CString& a, const CString& b)
{
    return a.CompareNoCase(b) < 0;
}

bool CKLaserPara::tableBefore(const CString& a, const CString& b)
{
    // The extension takes part because it can change the order: "a" sorts before "a-1", but
    // "a-1.txt" sorts before "a.txt", as '-' comes before '.'. Comparing bare names would break
    // the sorted order that insertTable relies on.
    return fileNameBefore(a + L".txt", b + L".txt");
}

int CKLaserPara::findTable(const CString& name) const
{
    for (size_t i = 0; i < m_EnergyTables.size(); ++i)
        if (m_EnergyTables[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int CKLaserPara::insertTable(const CKEnergyTable& table)
{
    // The binary search needs a list already in tableBefore order. A table whose name compares
    // equal goes after the ones present.
    auto at = std::upper_bound(m_EnergyTables.begin(), m_EnergyTables.end(), table,
                               [](const CKEnergyTable& a, const CKEnergyTable& b) { return tableBefore(a.name, b.name); });
    // The position is taken before the insert, which may reallocate the vector and make the
    // iterator invalid. Inserting at 2 while the current index is 2 pushes that table to 3, so the
    // index follows.
    const int index = static_cast<int>(at - m_EnergyTables.begin());
    // The current index keeps naming the table it named.
    if (index <= m_iCurrentIndex)
        ++m_iCurrentIndex;
    m_EnergyTables.insert(at, table);
    return index;
}

int CKLaserPara::renameTable(int index, const CString& name)
{
    if (index < 0 || index >= static_cast<int>(m_EnergyTables.size()))
        return -1;
    // A copy, because removeTable erases the element before it is inserted again.
    CKEnergyTable table = m_EnergyTables[static_cast<size_t>(index)];
    if (table.name != name)
        m_RemovedTableFiles.push_back(table.name);
    table.name = name;
    // Noted before the removal, since both calls below may shift the current index. For another
    // table the shifts suffice: with current 2 of four tables, moving table 0 to the end gives 1
    // after the removal and still 1 after the insert at 3.
    const bool wasCurrent = index == m_iCurrentIndex;
    removeTable(index);
    const int placed = insertTable(table);
    if (wasCurrent)
        m_iCurrentIndex = placed;
    return placed;
}

void CKLaserPara::removeTable(int index)
{
    if (index < 0 || index >= static_cast<int>(m_EnergyTables.size()))
        return;
    m_EnergyTables.erase(m_EnergyTables.begin() + index);
    // Removing the current table itself leaves the index as it is, so it then picks the table that
    // slid into its place, or lies past the end if that was the last one.
    if (index < m_iCurrentIndex)
        --m_iCurrentIndex;
}

void CKLaserPara::saveEnergyTables(const wchar_t* folder, const std::function<bool(const CString& file)>& keep) const
{
    SHCreateDirectoryExW(nullptr, folder, nullptr);
    // A renamed table's old file would come back as an extra table at the
    // next load; it goes unless a table still has that name.
    for (const CString& old : m_RemovedTableFiles)
        if (findTable(old) < 0)
            DeleteFileW(tableFile(folder, old).GetString());
    // The old files go before the tables are written. On a file system that ignores letter case,
    // deleting "A.txt" after writing "a.txt" would remove the renamed table's new file.
    m_RemovedTableFiles.clear();
    for (const CKEnergyTable& table : m_EnergyTables) {
        const CString file = tableFile(folder, table.name);
        // An empty std::function throws when called, so keep is tested first.
        if (!keep || !keep(file))
            writeTextLines(file.GetString(), energyTableLines(table));
    }
}

// The pointer leads into the list or this object, so it must not be kept across a change to the
// tables.
const int* CKLaserPara::currentEnergyTable() const
{
    if (m_EnergyTables.empty())
        return m_BuiltInTable;
    if (m_iCurrentIndex < 0 || m_iCurrentIndex >= static_cast<int>(m_EnergyTables.size()))
        return m_EnergyTables.front().values;
    return m_EnergyTables[static_cast<size_t>(m_iCurrentIndex)].values;
}

float CKLaserPara::mapEnergy(float percent) const
{
    if (!(percent >= 0.0f))  // below 0, or not a number
        return 0.0f;
    if (m_EnergyTables.empty())
        return percent;
    const int* v = currentEnergyTable();
    if (percent >= 100.0f)
        return static_cast<float>(v[CKEnergyTable::POINTS - 1]);
    // The cap at 19 keeps v[i + 1] inside the 21 points, even if a percentage just below 100
    // rounds up to 20 in the division.
    const int i = std::min(static_cast<int>(percent / 5.0f), CKEnergyTable::POINTS - 2);
    // For 37 % the index is 7 and the point starts at 35; with v[7] = 30 and v[8] = 40 the result
    // is 30 + 2 / 5 * 10 = 34.
    return static_cast<float>(v[i]) + (percent - 5.0f * static_cast<float>(i)) / 5.0f *
                                          static_cast<float>(v[i + 1] - v[i]);
}
