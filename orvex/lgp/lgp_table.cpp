/*
 * Keeps the table tool's settings in an ini file, resamples a value table to another number of
 * points and runs two dialogs over a dot grid. The table dialog copies the grid's four arrays when
 * it opens, edits the copies through a list and a cell edit box, and writes them back in commit,
 * which Apply and OK both call. Cell edits pass from beginEdit through endEdit to storeValue,
 * after which fillList redraws the list from the arrays. The engraving dialog loads its page from
 * the grid's engrave setting and stores it back on OK alone.
 */
#include "orvex/lgp/lgp_table.h"

#include <algorithm>
#include <cwchar>

#include "orvex/controls/tab_sheet.h"
#include "orvex/document/path_geometry.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"
#include "platform/profile_ini.h"

namespace {

constexpr const wchar_t* kSection = L"LGPTableSetting.ini";

CString readValue(const wchar_t* file, const wchar_t* key, const wchar_t* fallback)
{
    wchar_t buffer[128] = {0};
    GetPrivateProfileStringW(kSection, key, fallback, buffer, 128, file);
    return CString(buffer);
}

// The fallback serves a missing key only. Text that starts with a number gives that number, so
// "12mm" reads as 12, and text without one gives 0, not the fallback.
int readInt(const wchar_t* file, const wchar_t* key, const wchar_t* fallback)
{
    return static_cast<int>(std::wcstol(readValue(file, key, fallback).GetString(), nullptr, 10));
}

double readReal(const wchar_t* file, const wchar_t* key)
{
    return std::wcstod(readValue(file, key, L"0").GetString(), nullptr);
}

// A value that cannot be written is told at the end of the run.
void writeValue(const wchar_t* file, const wchar_t* key, const CString& value)
{
    writeIniText(file, kSection, key, value.GetString());
}

CString intText(int v)
{
    CString s;
    s.Format(L"%d", v);
    return s;
}

CString marginText(double v)
{
    CString s;
    s.Format(L"%.1f", v);
    return s;
}

CString valueText(double v)
{
    CString s;
    s.Format(L"%.3f", v);
    return s;
}

} // namespace

CString CKLGPTableSetting::getFilePath()
{
    return CKSetting::getLgpFolder() + L"LGPTableSetting.ini";
}

void CKLGPTableSetting::read(const wchar_t* file)
{
    m_iTableMode = readInt(file, L"TableLgpMode", L"0");
    m_bCross = readInt(file, L"Cross", L"1");
    m_bCrossCol = readInt(file, L"CrossCol", L"0");
    m_bCurveDist = readInt(file, L"TransformCurveDist", L"0");
    m_bCurveSize = readInt(file, L"TransformCurveSize", L"0");
    m_dLMargin = readReal(file, L"LMargin");
    m_dTMargin = readReal(file, L"TMargin");
    m_dRMargin = readReal(file, L"RMargin");
    m_dBMargin = readReal(file, L"BMargin");
    m_iXCount = readInt(file, L"XCount", L"3");
    m_iYCount = readInt(file, L"YCount", L"3");
    // The writer keeps the counts within 3 to 11 and the table control
    // shows any count, but a damaged file's count of billions would make
    // tables of billions of stations before the grid could refuse them: a
    // count above MAX_COUNT reads as MAX_COUNT.
    if (m_iXCount < 4)
        m_iXCount = 3;
    // Counts from 4 up pass unchanged here, even ones included: 4 stays 4 and 6 stays 6, though
    // the table control has no entry for them.
    if (m_iYCount < 4)
        m_iYCount = 3;
    m_iXCount = std::min(m_iXCount, MAX_COUNT);
    m_iYCount = std::min(m_iYCount, MAX_COUNT);
    engraveSetting.readIni(file, kSection);
}

void CKLGPTableSetting::readJudged(const wchar_t* file)
{
    CKIniRecordIo io;
    io.read = [this](const wchar_t* f) { read(f); };
    io.write = [this](const wchar_t* f) { write(f); };
    // Its engraving record is set on the dot grid's engraving page.
    io.ranges = storeKeyRanges(CKStoreRecord::DotGrid);
    io.numbersTold = true;
    io.versioned = true;
    io.textKeys = {L"Name"};
    CString otherVersions;
    const CString reason = readIniRecordWhole(file, io, &otherVersions);
    const CString kept = L"The record holds its defaults in their place, and the file is left as it is until the table "
                         L"is confirmed.";
    if (!reason.IsEmpty())
        reportDamagedFile(L"light-guide-plate table settings", true, file,
                          otherVersions.IsEmpty() ? reason : reason + L"; " + otherVersions,
                          L"Every value that reads whole is used and the rest take their defaults; the file is left as "
                          L"it is until the table is confirmed.");
    else if (!otherVersions.IsEmpty())
        reportOtherVersion(L"light-guide-plate table settings", true, file, otherVersions, kept, false);
}

void CKLGPTableSetting::write(const wchar_t* file) const
{
    writeValue(file, L"TableLgpMode", intText(m_iTableMode));
    writeValue(file, L"Cross", intText(m_bCross));
    writeValue(file, L"CrossCol", intText(m_bCrossCol));
    writeValue(file, L"TransformCurveDist", intText(m_bCurveDist));
    writeValue(file, L"TransformCurveSize", intText(m_bCurveSize));
    writeValue(file, L"MarkPoint", intText(m_bMarkPoint));
    writeValue(file, L"MarkTime", intText(m_iMarkTime));
    writeValue(file, L"LMargin", marginText(m_dLMargin));
    writeValue(file, L"TMargin", marginText(m_dTMargin));
    writeValue(file, L"RMargin", marginText(m_dRMargin));
    writeValue(file, L"BMargin", marginText(m_dBMargin));
    // The file holds fewer stations than a grid may have: a table of 15 is stored as 11.
    writeValue(file, L"XCount", intText(std::clamp(m_iXCount, 3, 11)));
    writeValue(file, L"YCount", intText(std::clamp(m_iYCount, 3, 11)));
    engraveSetting.writeIni(file, kSection);
}

// Replaces the array in place. An empty array or an n below 2 leaves it as it was, and a single
// value resampled linearly becomes n copies of itself. For example, {1, 3, 2} taken linearly to 5
// points gives 1, 2, 3, 2.5, 2.
void resampleLgpArray(std::vector<double>& a, int n, bool linear)
{
    const int b = static_cast<int>(a.size());
    if (b <= 0 || n < 2)
        return;
    const int m = (n - 1) / 2;
    std::vector<double> out;
    if (linear) {
        std::vector<double> dense;
        const int steps = std::max(m, 1);
        for (int k = 0; k + 1 < b; ++k)
            for (int j = 0; j < steps; ++j)
                dense.push_back(a[k] + j * (a[k + 1] - a[k]) / steps);
        dense.push_back(a[b - 1]);
        // From b old values, dense holds (b - 1) * steps + 1 entries. Going from 5 values to 7
        // points makes 4 * 3 + 1 = 13 entries and a stride of 12 / 6 = 2, so entries 0, 2, 4 and
        // so on up to 12 are taken.
        const int e = (static_cast<int>(dense.size()) - 1) / (n - 1);
        for (int i = 0; i < n - 1; ++i)
            out.push_back(dense[std::min(static_cast<size_t>(i * e), dense.size() - 1)]);
        out.push_back(dense.back());
    } else {
        // The fit works on an array of the new length, so the first, middle and last old values
        // are set at its places 0, m and n - 1. The middle one is the value at (b - 1) / 2, which
        // for four values is the second.
        std::vector<double> help(static_cast<size_t>(n), a[0]);
        help[static_cast<size_t>(m)] = a[static_cast<size_t>((b - 1) / 2)];
        help[static_cast<size_t>(n - 1)] = a[static_cast<size_t>(b - 1)];
        // The places between repeat the value before them: {1, 3, 1} taken to 5 points stands as
        // 1, 1, 3, 3, 1 before the fit.
        for (int i = 1; i < n; ++i)
            if (i != m && i != n - 1)
                help[static_cast<size_t>(i)] = help[static_cast<size_t>(i - 1)];
        double pa = 0, pb = 0, pc = 0;
        fitParabola(help.data(), n, pa, pb, pc);
        for (int i = 0; i < n; ++i)
            out.push_back(pa * i * i + pb * i + pc);
    }
    a = std::move(out);
}

CKLGPTableControlModel::CKLGPTableControlModel(CKGridDot* grid, int mode, std::function<void()> applied)
    : platform::CDialogModel(IDD_LGP_TABLE_CONTROL), m_pGrid(grid), m_iMode(mode), m_applied(std::move(applied))
{
}

// The distance array of the edited axis sets the number of points. The size array may be shorter,
// which is why fillList and storeValue check its length separately.
int CKLGPTableControlModel::pointCount() const
{
    return static_cast<int>(m_iMode == 1 ? m_xDist.size() : m_yDist.size());
}

void CKLGPTableControlModel::onInitDialog()
{
    for (int id : {ID_ROW, ID_COL, ID_TOOL})
        show(id, false);
    if (findControl(ID_CELL_EDIT) == nullptr)
        addControl(ID_CELL_EDIT, platform::ControlKind::Edit);
    show(ID_CELL_EDIT, false);
    resetItems(ID_COUNT);
    // Entry i stands for 3 + 2 * i points. onSelect and fillList convert between index and count
    // by this rule, so the entries must keep this order and spacing.
    for (const wchar_t* n : {L"3", L"5", L"7", L"9", L"11"})
        addItem(ID_COUNT, n);
    // The dialog works on copies, so Cancel without an earlier Apply leaves the grid as it was. An
    // array the grid lacks becomes an empty copy.
    auto copy = [](const std::vector<double>* from) { return from != nullptr ? *from : std::vector<double>(); };
    m_xDist = copy(m_pGrid->XDistArray);
    m_yDist = copy(m_pGrid->YDistArray);
    m_xSize = copy(m_pGrid->XSizeArray);
    m_ySize = copy(m_pGrid->YSizeArray);
    fillList();
}

// In mode 1 the points run across: row 0 holds distances, row 1 sizes, and column 3 is point 2. In
// mode 0 they run down, with distances in column 1 and sizes in column 2. When the result is
// false, point and distance may still have been written and must not be used.
bool CKLGPTableControlModel::cellPoint(int row, int column, int& point, bool& distance) const
{
    if (column <= 0)
        return false;
    if (m_iMode == 1) {
        point = column - 1;
        distance = row == 0;
        return (row == 0 || row == 1) && point < pointCount();
    }
    point = row;
    distance = column == 1;
    return (column == 1 || column == 2) && row >= 0 && row < pointCount();
}

bool CKLGPTableControlModel::isEditable(int row, int column) const
{
    int point = 0;
    bool distance = false;
    if (!cellPoint(row, column, point, distance))
        return false;
    // With the curve option on, the parabola through three points sets the others, so of 7 points
    // just 0, 3 and 6 take typing.
    const bool curve = distance ? m_pGrid->m_bTransformCurveDist != 0 : m_pGrid->m_bTransformCurveSize != 0;
    const int n = pointCount();
    return !curve || point == 0 || point == (n - 1) / 2 || point == n - 1;
}

// Rebuilds columns and rows from the arrays, so it has to run after a change to them. Cells that
// take no typing are greyed, apart from the label column.
void CKLGPTableControlModel::fillList()
{
    std::vector<platform::ModelRow>& rows = this->rows(ID_LIST);
    rows.clear();
    const int n = pointCount();
    auto cell = [this](int row, int column, const CString& text) {
        platform::ModelCell c;
        c.text = text;
        if (column > 0 && !isEditable(row, column)) {
            c.textColour = RGB(150, 150, 150);
            c.backColour = RGB(230, 230, 230);
        }
        return c;
    };
    if (m_iMode == 1) {
        std::vector<CString> headers = {L" "};
        for (int i = 0; i < n; ++i)
            headers.push_back(intText(i + 1));
        setColumns(ID_LIST, headers);
        for (int r = 0; r < 2; ++r) {
            platform::ModelRow row;
            row.cells.push_back(cell(r, 0, LoadString(r == 0 ? 212 : 213)));
            const std::vector<double>& values = r == 0 ? m_xDist : m_xSize;
            for (int i = 0; i < n; ++i)
                row.cells.push_back(cell(r, i + 1, i < static_cast<int>(values.size()) ? valueText(values[i]) : CString()));
            rows.push_back(row);
        }
    } else {
        setColumns(ID_LIST, {L" ", LoadString(211), LoadString(213)});
        for (int i = 0; i < n; ++i) {
            platform::ModelRow row;
            row.cells.push_back(cell(i, 0, intText(i + 1)));
            row.cells.push_back(cell(i, 1, valueText(m_yDist[i])));
            row.cells.push_back(cell(i, 2, i < static_cast<int>(m_ySize.size()) ? valueText(m_ySize[i]) : CString()));
            rows.push_back(row);
        }
    }
    // 3 points select entry 0 and 11 points entry 4. An even count or one beyond 11 has no entry
    // and clears the selection.
    const int index = (n - 3) / 2;
    setSel(ID_COUNT, n >= 3 && n <= 11 && n % 2 == 1 ? index : -1);
}

bool CKLGPTableControlModel::beginEdit(int row, int column)
{
    if (!isEditable(row, column))
        return false;
    m_iEditRow = row;
    m_iEditColumn = column;
    std::vector<platform::ModelRow>& rows = this->rows(ID_LIST);
    CString text;
    if (row < static_cast<int>(rows.size()) && column < static_cast<int>(rows[static_cast<size_t>(row)].cells.size()))
        text = rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)].text;
    if (findControl(ID_CELL_EDIT) == nullptr)
        addControl(ID_CELL_EDIT, platform::ControlKind::Edit);
    setText(ID_CELL_EDIT, text);
    show(ID_CELL_EDIT, true);
    return true;
}

void CKLGPTableControlModel::cancelEdit()
{
    m_iEditRow = m_iEditColumn = -1;
    if (findControl(ID_CELL_EDIT) != nullptr)
        show(ID_CELL_EDIT, false);
}

bool CKLGPTableControlModel::onKey(int id, int vkey)
{
    if (id != ID_CELL_EDIT)
        return false;
    if (vkey == VK_RETURN)
        endEdit();
    else if (vkey == VK_ESCAPE)
        cancelEdit();
    else
        return false;
    return true;
}

// The edit is over even when the value is refused: the cell is forgotten before the message shows,
// so isEditing is already false by then and a second call returns true.
bool CKLGPTableControlModel::endEdit(const CString& text)
{
    if (findControl(ID_CELL_EDIT) != nullptr)
        show(ID_CELL_EDIT, false);
    if (!isEditing())
        return true;
    const int row = m_iEditRow, column = m_iEditColumn;
    m_iEditRow = m_iEditColumn = -1;
    // Text without a number reads as 0 and falls below MIN_VALUE, while "1.5mm" reads as 1.5 and
    // is taken.
    const double value = std::wcstod(text.GetString(), nullptr);
    // A text that reads as nan is refused with those out of range.
    if (!(value >= MIN_VALUE && value <= MAX_VALUE)) {
        CString message;
        message.Format(LoadString(183).GetString(), MIN_VALUE, MAX_VALUE);
        messageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
    rows(ID_LIST)[static_cast<size_t>(row)].cells[static_cast<size_t>(column)].text = text;
    storeValue(row, column, value);
    fillList();
    return true;
}

void CKLGPTableControlModel::storeValue(int row, int column, double value)
{
    // first is passed by value because the loop changes other[0], from which it comes. With {1, 2,
    // 1.5} and a new value of 2 the result is 2, 4, 3. A first value of 0 gives no ratio and
    // leaves the array alone.
    auto rescale = [value](std::vector<double>& other, double first) {
        if (first == 0.0)
            return;
        for (double& v : other)
            v *= value / first;
    };
    if (m_iMode == 1) {
        const size_t i = static_cast<size_t>(column - 1);
        if (row == 0 && i < m_xDist.size()) {
            m_xDist[i] = value;
        } else if (row == 1 && i < m_xSize.size()) {
            // The first sizes of both axes stay equal.
            if (column == 1 && !m_ySize.empty())
                rescale(m_ySize, m_ySize[0]);
            m_xSize[i] = value;
        }
        return;
    }
    const size_t i = static_cast<size_t>(row);
    if (column == 1 && i < m_yDist.size()) {
        m_yDist[i] = value;
    } else if (column == 2 && i < m_ySize.size()) {
        if (row == 0 && !m_xSize.empty())
            rescale(m_xSize, m_xSize[0]);
        m_ySize[i] = value;
    }
}

bool CKLGPTableControlModel::commit()
{
    // An edit left open ends with what was typed; a refused value stops
    // the commit.
    if (isEditing() && !endEdit())
        return false;
    // The pointer comes by reference, so a newly made vector lands in the grid's member. An
    // existing vector is overwritten, not replaced, and keeps its address.
    auto store = [](std::vector<double>*& to, const std::vector<double>& from) {
        if (to == nullptr)
            to = new std::vector<double>;
        *to = from;
    };
    store(m_pGrid->XDistArray, m_xDist);
    store(m_pGrid->YDistArray, m_yDist);
    store(m_pGrid->XSizeArray, m_xSize);
    store(m_pGrid->YSizeArray, m_ySize);
    return true;
}

void CKLGPTableControlModel::onSelect(int id, int index)
{
    if (id != ID_COUNT || index < 0)
        return;
    if (isEditing() && !endEdit()) {
        // The refused edit keeps the count as it was.
        const int n = pointCount();
        setSel(ID_COUNT, n >= 3 && n <= 11 && n % 2 == 1 ? (n - 3) / 2 : -1);
        return;
    }
    const int n = 3 + 2 * index;
    // Choosing the present count again must not resample, since a curve fit would replace the
    // values between its three points.
    if (n == pointCount())
        return;
    std::vector<double>& dist = m_iMode == 1 ? m_xDist : m_yDist;
    std::vector<double>& size = m_iMode == 1 ? m_xSize : m_ySize;
    // Distances and sizes of the edited axis are resampled together so that their points keep
    // matching; the other axis is not touched. The grid sees the result at the next commit.
    resampleLgpArray(dist, n, m_pGrid->m_bTransformCurveDist == 0);
    resampleLgpArray(size, n, m_pGrid->m_bTransformCurveSize == 0);
    fillList();
}

bool CKLGPTableControlModel::onClick(int id)
{
    if (id != ID_APPLY)
        return false;
    if (commit() && m_applied)
        m_applied();
    return true;
}

// m_applied is not called here: whoever ran the dialog acts on IDOK itself, as
// CKLGPTableDlg::runTableControl does by regenerating.
void CKLGPTableControlModel::onOK()
{
    if (commit())
        endDialog(IDOK);
}

CKLGPTableEngraveModel::CKLGPTableEngraveModel(CKGridDot* grid)
    : platform::CDialogModel(IDD_LGP_TABLE_ENGRAVE), m_pGrid(grid), m_pPage(new CKLGPEngravePageModel)
{
    m_pPage->setHost(this);
}

CKLGPTableEngraveModel::~CKLGPTableEngraveModel()
{
    delete m_pPage;
}

void CKLGPTableEngraveModel::onInitDialog()
{
    m_pPage->loadFrom(m_pGrid->getEngraveSetting());
    CKTabSheet tabs(*this, ID_TABS);
    tabs.addPage(CString(), m_pPage, IDD_LGP_ENGRAVE_PAGE);
    tabs.initPages();
    m_pPage->validate(false);
    m_pPage->updateControlStates();
}

void CKLGPTableEngraveModel::onOK()
{
    // A page that fails its check keeps the dialog open and the grid's engrave setting unchanged.
    if (!m_pPage->validate(true))
        return;
    m_pPage->saveTo(m_pGrid->getEngraveSetting());
    endDialog(IDOK);
}
