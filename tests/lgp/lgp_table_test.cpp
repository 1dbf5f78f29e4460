// The table tool's pieces: resampling a value table, the cells that take
// typing under the curve options, the range of a typed value, the first
// sizes of both axes kept equal, and the settings file's counts.
#include <gtest/gtest.h>

#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_table.h"
#include "platform/codepage.h"
#include "platform/dialog_hook.h"
#include "platform/folders.h"
#include "platform/profile_ini.h"

#include <filesystem>

namespace {

using Table = CKLGPTableControlModel;

// A grid with 3-point tables of distances and sizes.
struct TableGrid {
    TableGrid()
    {
        grid.XDistArray = new std::vector<double>{2.0, 3.0, 4.0};
        grid.YDistArray = new std::vector<double>{1.0, 2.0, 3.0};
        grid.XSizeArray = new std::vector<double>{1.0, 1.5, 2.0};
        grid.YSizeArray = new std::vector<double>{2.0, 2.0, 4.0};
    }
    CKGridDot grid;
};

} // namespace

TEST(LgpTable, ResamplingLinearAndOnTheParabola)
{
    struct Case {
        std::vector<double> in;
        int n;
        bool linear;
        std::vector<double> out;
    };
    const Case cases[] = {
        {{1, 3, 5}, 5, true, {1, 2, 3, 4, 5}},
        {{1, 2, 4, 8, 16}, 3, true, {1, 4, 16}},
        {{1, 2, 3}, 3, true, {1, 2, 3}},
        // Through (0, 1), (2, 5), (4, 17): y = x^2 + 1.
        {{1, 5, 17}, 5, false, {1, 2, 5, 10, 17}},
        {{2, 2, 2, 2, 2}, 7, true, {2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = c.in;
        resampleLgpArray(v, c.n, c.linear);
        ASSERT_EQ(v.size(), c.out.size());
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-9) << i;
    }
}

TEST(LgpTable, CellsTypingAndTheFirstSizesOfBothAxes)
{
    TableGrid t;
    t.grid.m_bTransformCurveDist = 1;
    Table cols(&t.grid, 1);
    cols.init();
    ASSERT_EQ(cols.rows(Table::ID_LIST).size(), 2u);
    EXPECT_EQ(cols.rows(Table::ID_LIST)[0].cells[0].text, CString(L"Col interval"));
    EXPECT_EQ(cols.rows(Table::ID_LIST)[0].cells[2].text, CString(L"3.000"));
    EXPECT_EQ(cols.getSel(Table::ID_COUNT), 0);
    // With "Interval" only the first, middle and last distance take typing;
    // labels never do.
    EXPECT_FALSE(cols.isEditable(0, 0));
    EXPECT_TRUE(cols.isEditable(0, 1));
    EXPECT_TRUE(cols.isEditable(1, 2));
    cols.setSel(Table::ID_COUNT, 1);
    cols.select(Table::ID_COUNT, 1);  // 5 points on the parabola
    ASSERT_EQ(cols.m_xDist.size(), 5u);
    EXPECT_FALSE(cols.isEditable(0, 2));
    EXPECT_TRUE(cols.isEditable(0, 3));
    EXPECT_EQ(cols.rows(Table::ID_LIST)[0].cells[2].textColour, static_cast<LONG>(RGB(150, 150, 150)));
    EXPECT_NEAR(cols.m_xSize[1], 1.25, 1e-9);  // sizes linear
    // Out of range: 183 with the limits, the value kept.
    platform::DialogScript script;
    for (const wchar_t* bad : {L"0", L"10.5"}) {
        ASSERT_TRUE(cols.beginEdit(1, 1));
        EXPECT_FALSE(cols.endEdit(bad));
    }
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Please input a number between 0.01 and 10.00."));
    EXPECT_DOUBLE_EQ(cols.m_xSize[0], 1.0);
    // The first column size rescales the row sizes.
    ASSERT_TRUE(cols.beginEdit(1, 1));
    EXPECT_TRUE(cols.endEdit(L"3"));
    EXPECT_DOUBLE_EQ(cols.m_xSize[0], 3.0);
    EXPECT_EQ(cols.m_ySize, (std::vector<double>{3.0, 3.0, 6.0}));
    // Nothing reaches the grid before OK.
    EXPECT_DOUBLE_EQ((*t.grid.XSizeArray)[0], 1.0);
    cols.click(IDOK);
    EXPECT_EQ(cols.getResult(), IDOK);
    EXPECT_DOUBLE_EQ((*t.grid.XSizeArray)[0], 3.0);
    EXPECT_EQ(t.grid.XDistArray->size(), 5u);
    // And the other way round in the rows' table.
    Table rows(&t.grid, 0);
    rows.init();
    ASSERT_TRUE(rows.beginEdit(0, 2));
    EXPECT_TRUE(rows.endEdit(L"1.5"));
    EXPECT_DOUBLE_EQ(rows.m_xSize[0], 1.5);
    EXPECT_DOUBLE_EQ(rows.m_ySize[0], 1.5);
}

TEST(LgpTable, SettingsFileCountsAndDefaults)
{
    const std::string folder = platform::programFolder() + "lgptable/";
    std::filesystem::create_directories(folder);
    const std::wstring file = platform::fromUtf8(folder + "LGPTableSetting.ini");
    std::filesystem::remove(folder + "LGPTableSetting.ini");
    CKLGPTableSetting s;
    s.read(file.c_str());
    EXPECT_EQ(s.m_bCross, 1);
    EXPECT_EQ(s.m_iXCount, 3);
    s.m_iXCount = 12;
    s.m_iYCount = 2;
    s.m_dLMargin = 5.04;
    s.write(file.c_str());
    CKLGPTableSetting back;
    back.read(file.c_str());
    EXPECT_EQ(back.m_iXCount, 11);  // written as 11
    EXPECT_EQ(back.m_iYCount, 3);
    EXPECT_DOUBLE_EQ(back.m_dLMargin, 5.0);
    WritePrivateProfileStringW(L"LGPTableSetting.ini", L"XCount", L"2", file.c_str());
    WritePrivateProfileStringW(L"LGPTableSetting.ini", L"YCount", L"12", file.c_str());
    back.read(file.c_str());
    EXPECT_EQ(back.m_iXCount, 3);
    EXPECT_EQ(back.m_iYCount, 12);
}

TEST(LgpTable, EngraveDialogStoresOnlyOnOk)
{
    CKGridDot grid;
    grid.getEngraveSetting().m_dWorkSpeedS = 10.0;
    {
        CKLGPTableEngraveModel dlg(&grid);
        dlg.init();
        EXPECT_EQ(dlg.page().getText(CKLGPEngravePageModel::ID_SPEED), CString(L"600"));
        dlg.page().typeText(CKLGPEngravePageModel::ID_SPEED, L"1200");
        dlg.click(IDCANCEL);
        EXPECT_DOUBLE_EQ(grid.getEngraveSetting().m_dWorkSpeedS, 10.0);
    }
    CKLGPTableEngraveModel dlg(&grid);
    dlg.init();
    dlg.page().typeText(CKLGPEngravePageModel::ID_SPEED, L"1200");
    dlg.page().typeText(CKLGPEngravePageModel::ID_MIN_POWER, L"90");
    dlg.page().typeText(CKLGPEngravePageModel::ID_POWER, L"50");
    platform::DialogScript script;
    // Enter inside the page is this dialog's OK: refused once, then passes.
    dlg.key(CKLGPEngravePageModel::ID_SPEED, VK_RETURN);
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    dlg.key(CKLGPEngravePageModel::ID_SPEED, VK_RETURN);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_DOUBLE_EQ(grid.getEngraveSetting().m_dWorkSpeedS, 20.0);
    EXPECT_FLOAT_EQ(grid.getEngraveSetting().m_fEnergy, 90.0f);
    EXPECT_EQ(script.shown().size(), 1u);
}

TEST(LgpTable, ParabolaLayoutAndCrossedColumns)
{
    // Pitches on the parabola through 1, 2, 3 (a straight line: 1 + t) over
    // 10 mm: c = 12, d = -72, m = 5, so lines at 1, 2.5, 4.5 and 7; equal
    // pitches of 1 over 10 mm give 9 columns.
    TableGrid t;
    *t.grid.XDistArray = {1.0, 1.0, 1.0};
    *t.grid.YDistArray = {1.0, 2.0, 3.0};
    t.grid.m_dGridWidth = 10.0;
    t.grid.m_dGridHeight = 10.0;
    t.grid.m_bTransformCurveDist = 1;
    t.grid.m_bCrossPosition = 0;
    ASSERT_TRUE(t.grid.generateDots(0));
    const CKGridDotRowList* rows = t.grid.getRows();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 4u);
    const double gaps[] = {1.5, 2.0, 2.5};
    for (size_t i = 0; i + 1 < rows->size(); ++i)
        EXPECT_NEAR((*rows)[i + 1]->rowY - (*rows)[i]->rowY, gaps[i], 1e-9) << i;
    EXPECT_EQ((*rows)[0]->m_pLines.size(), 9u);
    const int plain = t.grid.getDotCount();
    // Crossed columns: every second dot of a line moves half a line pitch
    // down into a line of its own; no dot is lost.
    t.grid.m_bCrossCol = 1;
    ASSERT_TRUE(t.grid.generateDots(0));
    rows = t.grid.getRows();
    ASSERT_EQ(rows->size(), 8u);
    EXPECT_EQ(t.grid.getDotCount(), plain);
    EXPECT_EQ((*rows)[0]->m_pLines.size(), 5u);
    EXPECT_EQ((*rows)[1]->m_pLines.size(), 4u);
    EXPECT_NEAR((*rows)[1]->rowY - (*rows)[0]->rowY, 0.75, 1e-9);
}
