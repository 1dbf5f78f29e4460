// The table tool "Table Distribution": a new table laid into a shape's box
// between the remembered margins, an edited grid put back in its target's
// place as one history entry, Cancel leaving the document alone, the
// fitting of the table into the preview, the wheel's zoom range, the dot
// counter's timers, the row and column tables and the engraving dialog
// opened over the working grid, and the painted preview and curves.
#include <gtest/gtest.h>

#include "lgp/lgp_budget_support.h"
#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_table.h"
#include "orvex/lgp/lgp_table_dlg.h"
#include "platform/dc_cairo.h"
#include "platform/dc_draw.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tool = CKLGPTableDlg;

std::wstring settingsFile()
{
    return CKLGPTableSetting::getFilePath().GetString();
}

void writeKey(const wchar_t* key, const wchar_t* value)
{
    std::filesystem::create_directories(std::filesystem::path(platform::mapPath(settingsFile())).parent_path());
    WritePrivateProfileStringW(L"LGPTableSetting.ini", key, value, settingsFile().c_str());
}

CString readKey(const wchar_t* key)
{
    wchar_t buffer[128] = {0};
    GetPrivateProfileStringW(L"LGPTableSetting.ini", key, L"", buffer, 128, settingsFile().c_str());
    return CString(buffer);
}

int rootCount(CKDoc& doc)
{
    CKObList* list = doc.getRootCompound()->getChildElementList();
    return list != nullptr ? static_cast<int>(list->GetCount()) : 0;
}

CKElement* rootChild(CKDoc& doc, int i)
{
    CKObList* list = doc.getRootCompound()->getChildElementList();
    POSITION pos = list != nullptr ? list->FindIndex(i) : nullptr;
    return pos != nullptr ? static_cast<CKElement*>(list->GetAt(pos)) : nullptr;
}

// A document and a settings file that starts empty.
struct Bench {
    Bench()
    {
        std::filesystem::remove(platform::mapPath(settingsFile()));
        doc.OnNewDocument();
    }
    // A new table in a closed rectangle (the tool owns it), initialised.
    std::unique_ptr<Tool> newTable(const CKRect& box)
    {
        auto tool = std::make_unique<Tool>(nullptr, new CKPath(box), nullptr, &doc);
        tool->init();
        return tool;
    }
    CKDoc doc;
};

// Timer calls in order, as "set ID PERIOD" and "kill ID".
struct TimerLog : IKLGPTableTimer {
    void setTimer(UINT id, UINT periodMs) override { calls.push_back("set " + std::to_string(id) + " " + std::to_string(periodMs)); }
    void killTimer(UINT id) override { calls.push_back("kill " + std::to_string(id)); }
    std::vector<std::string> calls;
};

platform::DialogAnswer answered(platform::DialogRequest& r)
{
    platform::DialogAnswer a;
    a.result = r.model != nullptr ? r.model->getResult() : IDCANCEL;
    return a;
}

} // namespace

// Counts are written within 3 to 11 and read from 3 to 1000 (a count of
// 2^31 - 1 would make the tables before the grid could refuse them).
TEST(LgpTableTool, StoredCountsReadWithinTheWritersRange)
{
    Bench b;
    const std::pair<const wchar_t*, int> cases[] = {
        {L"2147483647", 1000}, {L"1001", 1000}, {L"1000", 1000}, {L"12", 12}, {L"4", 4}, {L"3", 3},
        {L"-9", 3},           {L"x", 3}};
    for (const auto& [text, count] : cases) {
        writeKey(L"XCount", text);
        writeKey(L"YCount", text);
        CKLGPTableSetting s;
        s.read(settingsFile().c_str());
        EXPECT_EQ(s.m_iXCount, count) << CString(text).ToUtf8();
        EXPECT_EQ(s.m_iYCount, count) << CString(text).ToUtf8();
    }
}

TEST(LgpTableTool, NewTableSitsInsideTheMarginsOfTheShapeBox)
{
    Bench b;
    for (const wchar_t* key : {L"LMargin", L"TMargin", L"RMargin", L"BMargin"})
        writeKey(key, L"5");
    writeKey(L"XCount", L"2");   // below 4: 3
    writeKey(L"YCount", L"5");
    writeKey(L"Cross", L"0");
    auto tool = b.newTable(CKRect(20.0, 30.0, 120.0, 80.0));
    CKGridDot* g = tool->getWorkingGrid();
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(tool->getTableWidth(), 100.0);
    EXPECT_DOUBLE_EQ(tool->getTableHeight(), 50.0);
    EXPECT_DOUBLE_EQ(g->m_dGridWidth, 90.0);
    EXPECT_DOUBLE_EQ(g->m_dGridHeight, 40.0);
    EXPECT_EQ(*g->XDistArray, (std::vector<double>{2.0, 2.0, 2.0}));
    EXPECT_EQ(*g->XSizeArray, (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(g->YDistArray->size(), 5u);
    EXPECT_EQ(g->m_iMarkTime, 800);
    EXPECT_EQ(g->m_iLGPMode, 0);
    EXPECT_EQ(g->m_bCrossPosition, 0);
    EXPECT_EQ(tool->getCheck(Tool::ID_CROSS_ROW), 0);
    EXPECT_EQ(tool->getCheck(Tool::ID_MARK_DOT), 0);
    EXPECT_FALSE(tool->isVisible(Tool::ID_ADJUST));
    EXPECT_GT(tool->getDotTotal(), 0);
    // Nothing reaches the document before OK.
    EXPECT_EQ(rootCount(b.doc), 0);

    tool->click(IDOK);
    ASSERT_EQ(tool->getResult(), IDOK);
    EXPECT_EQ(tool->getWorkingGrid(), nullptr);  // the document's now
    ASSERT_EQ(rootCount(b.doc), 1);
    auto* placed = dynamic_cast<CKGridDot*>(rootChild(b.doc, 0));
    ASSERT_EQ(placed, g);
    ASSERT_NE(placed->getTransformer(), nullptr);
    EXPECT_DOUBLE_EQ(placed->getTransformer()->x0, 25.0);
    EXPECT_DOUBLE_EQ(placed->getTransformer()->y0, 35.0);
    // The options and counts are remembered; counts within 3 to 11.
    EXPECT_EQ(readKey(L"XCount"), CString(L"3"));
    EXPECT_EQ(readKey(L"YCount"), CString(L"5"));
    EXPECT_EQ(readKey(L"LMargin"), CString(L"5.0"));
    EXPECT_EQ(readKey(L"Cross"), CString(L"0"));
    EXPECT_EQ(readKey(L"MarkTime"), CString(L"800"));
    // One history entry.
    b.doc.undo();
    EXPECT_EQ(rootCount(b.doc), 0);
    b.doc.redo();
    EXPECT_EQ(rootCount(b.doc), 1);
}

TEST(LgpTableTool, EditedGridReplacesItsTargetOnOkOnly)
{
    Bench b;
    writeKey(L"LMargin", L"7");  // an edited table does not read the file
    auto* target = new CKGridDot;
    target->XDistArray = new std::vector<double>{1.0, 1.5, 2.0};
    target->YDistArray = new std::vector<double>{1.0, 1.0, 1.0};
    target->XSizeArray = new std::vector<double>{0.5, 0.5, 0.5};
    target->YSizeArray = new std::vector<double>{0.5, 0.5, 0.5};
    target->m_dGridWidth = 30.0;
    target->m_dGridHeight = 20.0;
    target->m_dLMargin = 2.0;
    target->m_dRMargin = 3.0;
    target->m_bTransformCurveDist = 1;
    ASSERT_TRUE(target->generateDots(0));
    CKTransformer place(1.0, 0.0, 40.0, 0.0, 1.0, 60.0);
    target->setTransformer(place);
    auto* list = new CKObList(1);
    list->AddTail(target);
    b.doc.executeOperation(new CKOpAddElements(&b.doc, nullptr, b.doc.getRootCompound(), nullptr, list));
    const CKRect box = target->getBBox();

    for (int answer : {IDCANCEL, IDOK}) {
        Tool tool(nullptr, nullptr, target, &b.doc);
        tool.init();
        CKGridDot* g = tool.getWorkingGrid();
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g, target);
        EXPECT_DOUBLE_EQ(tool.getTableWidth(), 35.0);
        EXPECT_DOUBLE_EQ(g->m_dLMargin, 2.0);
        EXPECT_TRUE(g->getTransformer() == nullptr || g->getTransformer()->isNull());
        EXPECT_EQ(tool.getCheck(Tool::ID_CURVE_DIST), 1);
        // "Interval" cleared: the working grid changes, the target not.
        tool.click(Tool::ID_CURVE_DIST);
        EXPECT_EQ(g->m_bTransformCurveDist, 0);
        EXPECT_EQ(target->m_bTransformCurveDist, 1);
        tool.click(answer);
        ASSERT_EQ(tool.getResult(), answer);
        if (answer == IDCANCEL) {
            EXPECT_EQ(rootChild(b.doc, 0), target);
            EXPECT_EQ(b.doc.getUndoList().GetCount(), 1);
            continue;
        }
        ASSERT_EQ(rootCount(b.doc), 1);
        EXPECT_EQ(rootChild(b.doc, 0), g);
        const CKRect now = g->getBBox();
        EXPECT_NEAR((now.left + now.right) / 2.0, (box.left + box.right) / 2.0, 1e-6);
        EXPECT_NEAR((now.top + now.bottom) / 2.0, (box.top + box.bottom) / 2.0, 1e-6);
        // The margins written are the grid's; the curve option as left.
        EXPECT_EQ(readKey(L"LMargin"), CString(L"2.0"));
        EXPECT_EQ(readKey(L"TransformCurveDist"), CString(L"0"));
    }
    b.doc.undo();
    EXPECT_EQ(rootChild(b.doc, 0), target);
    EXPECT_EQ(rootCount(b.doc), 1);
}

TEST(LgpTableTool, CancelWritesNothingAndFreesTheGrid)
{
    Bench b;
    auto tool = b.newTable(CKRect(0.0, 0.0, 40.0, 30.0));
    tool->click(Tool::ID_MARK_DOT);
    EXPECT_EQ(tool->getWorkingGrid()->m_iLGPMode, 2);
    tool->click(Tool::ID_MARK_DOT);
    EXPECT_EQ(tool->getWorkingGrid()->m_iLGPMode, 0);
    tool->click(IDCANCEL);
    EXPECT_EQ(tool->getResult(), IDCANCEL);
    EXPECT_EQ(tool->getWorkingGrid(), nullptr);
    EXPECT_EQ(rootCount(b.doc), 0);
    EXPECT_FALSE(std::filesystem::exists(platform::mapPath(settingsFile())));
}

// The tool's grid takes its place in the document: it is generated from
// what the document's other grids leave of its budget. One that needs more
// is refused with the generation's message, and OK shows it again and puts
// nothing into the document; with room it goes in.
TEST(LgpTableTool, ATableBeyondWhatTheDocumentLeavesIsRefused)
{
    Bench b;
    size_t needs = 0;
    {
        auto probe = b.newTable(CKRect(0.0, 0.0, 40.0, 30.0));
        needs = probe->getWorkingGrid()->getReadPieces();
        probe->click(IDCANCEL);
    }
    ASSERT_GT(needs, 0u);
    auto* held = new CKGridDot;
    held->m_dGridWidth = held->m_dGridHeight = 10.0;
    held->m_dGridSize = 0.5;
    held->m_dRowDistance = held->m_dColDistance = 1.0;
    held->m_iDotDirection = 1;
    held->m_iLGPMode = 2;
    ASSERT_TRUE(held->generateDots(0));
    b.doc.getRootCompound()->addChildElement(held);
    const size_t heldPieces = held->getReadPieces();

    DocumentLimits limits(heldPieces + needs - 1, 1000000);
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    auto tool = b.newTable(CKRect(0.0, 0.0, 40.0, 30.0));
    tool->click(IDOK);
    EXPECT_NE(tool->getResult(), IDOK);
    EXPECT_NE(tool->getWorkingGrid(), nullptr) << "the tool still holds its grid";
    EXPECT_EQ(rootCount(b.doc), 1);
    const auto shown = script.shown();
    ASSERT_EQ(shown.size(), 2u);
    CString says;
    says.Format(L": its pitch tables give more than the %llu rows and dots left of the document's %llu.",
                static_cast<unsigned long long>(needs - 1), static_cast<unsigned long long>(heldPieces + needs - 1));
    EXPECT_NE(shown[0].text.Find(says), -1) << shown[0].text.ToUtf8();
    EXPECT_EQ(shown[1].text, shown[0].text);
    tool->click(IDCANCEL);

    DocumentLimits room(heldPieces + needs, 1000000);
    auto fits = b.newTable(CKRect(0.0, 0.0, 40.0, 30.0));
    fits->click(IDOK);
    EXPECT_EQ(fits->getResult(), IDOK);
    EXPECT_EQ(rootCount(b.doc), 2);
}

TEST(LgpTableTool, FitCentresTheWholeTableInThePreview)
{
    struct Case {
        CKRect area;
        const wchar_t* margin;
        double s, x0, y0;
    };
    // Preview (100, 50)-(500, 250): centre (300, 150).
    const Case cases[] = {
        {CKRect(0.0, 0.0, 100.0, 50.0), L"5", 4.0, 300.0 - 4.0 * 45.0, 150.0 - 4.0 * 20.0},
        {CKRect(0.0, 0.0, 200.0, 50.0), L"5", 2.0, 300.0 - 2.0 * 95.0, 150.0 - 2.0 * 20.0},
        {CKRect(0.0, 0.0, 50.0, 100.0), L"0", 2.0, 300.0 - 2.0 * 25.0, 150.0 - 2.0 * 50.0},
    };
    for (const Case& c : cases) {
        Bench b;
        writeKey(L"LMargin", c.margin);
        writeKey(L"TMargin", c.margin);
        auto tool = b.newTable(c.area);
        Tool::Layout l = tool->getLayout();
        l.preview = RECT{100, 50, 500, 250};
        tool->setLayout(l);
        const CKTransformer t = tool->getFitTransformer();
        EXPECT_DOUBLE_EQ(t.xx, c.s);
        EXPECT_DOUBLE_EQ(t.yy, c.s);
        EXPECT_DOUBLE_EQ(t.x0, c.x0);
        EXPECT_DOUBLE_EQ(t.y0, c.y0);
        tool->click(IDCANCEL);
    }
}

TEST(LgpTableTool, WheelZoomsFromTheFitTo128AndWarnsBeyond)
{
    Bench b;
    auto tool = b.newTable(CKRect(0.0, 0.0, 100.0, 50.0));
    const RECT f = tool->getLayout().preview;
    const POINT in{(f.left + f.right) / 2 + 7, (f.top + f.bottom) / 2 - 3};
    EXPECT_FALSE(tool->onMouseWheel(120, POINT{f.left - 1, f.top}));
    EXPECT_DOUBLE_EQ(tool->getZoom().getZoomFactor(), 1.0);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(tool->onMouseWheel(120, in));
    EXPECT_DOUBLE_EQ(tool->getZoom().getZoomFactor(), 128.0);
    EXPECT_EQ(tool->getBeeps(), 0);
    // The point under the cursor stays where it is.
    CKPoint p(in.x, in.y);
    tool->getZoom().transform(p);
    EXPECT_NEAR(p.x, in.x, 1e-9);
    EXPECT_NEAR(p.y, in.y, 1e-9);
    tool->onMouseWheel(120, in);
    EXPECT_DOUBLE_EQ(tool->getZoom().getZoomFactor(), 128.0);
    EXPECT_EQ(tool->getBeeps(), 1);
    for (int i = 0; i < 7; ++i)
        tool->onMouseWheel(-120, in);
    EXPECT_DOUBLE_EQ(tool->getZoom().getZoomFactor(), 1.0);
    // Out beyond the fitted view: back to it exactly.
    tool->onMouseWheel(-120, in);
    EXPECT_TRUE(tool->getZoom().isNull());
    tool->click(IDCANCEL);
}

TEST(LgpTableTool, CounterClimbsByHundredthsUntilTheSecondTimerStopsIt)
{
    Bench b;
    auto tool = b.newTable(CKRect(0.0, 0.0, 60.0, 40.0));
    EXPECT_EQ(tool->timerPeriod(Tool::TIMER_COUNT), 1u);
    EXPECT_EQ(tool->timerPeriod(Tool::TIMER_STOP), 1000u);
    TimerLog log;
    tool->setTimerSink(&log);
    const int total = tool->getDotTotal();
    ASSERT_GT(total, 0);
    const int step = std::max(total / 100, 1);
    tool->onTimer(Tool::TIMER_COUNT);
    EXPECT_EQ(tool->getCounter(), std::min(step, total));
    EXPECT_EQ(tool->getText(Tool::ID_COUNT), CString(std::to_wstring(std::min(step, total)).c_str()));
    for (int i = 0; i < 150; ++i)
        tool->onTimer(Tool::TIMER_COUNT);
    EXPECT_EQ(tool->getCounter(), total);  // capped
    // A regeneration starts the count again on both timers.
    const int paints = tool->getPreviewRepaints();
    tool->click(Tool::ID_CROSS_COL);
    EXPECT_EQ(tool->getCounter(), 0);
    EXPECT_EQ(tool->getPreviewRepaints(), paints + 1);
    EXPECT_TRUE(tool->isPreviewDirty());
    tool->onTimer(Tool::TIMER_STOP);
    EXPECT_EQ(tool->timerPeriod(Tool::TIMER_COUNT), 0u);
    EXPECT_EQ(tool->timerPeriod(Tool::TIMER_STOP), 0u);
    EXPECT_EQ(tool->getText(Tool::ID_COUNT), CString(std::to_wstring(tool->getDotTotal()).c_str()));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"set 0 1", "set 1 1000", "kill 0", "kill 1"}));
    tool->setTimerSink(nullptr);
    tool->click(IDCANCEL);
}

TEST(LgpTableTool, RowAndColumnTablesChangeTheGridOnlyOnOk)
{
    Bench b;
    auto tool = b.newTable(CKRect(0.0, 0.0, 60.0, 40.0));
    CKGridDot* g = tool->getWorkingGrid();
    platform::DialogScript script;
    // "Row Setting": 5 points, then Cancel: nothing changes.
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_LGP_TABLE_CONTROL);
        r.model->select(CKLGPTableControlModel::ID_COUNT, 1);
        r.model->click(IDCANCEL);
        return answered(r);
    });
    tool->click(Tool::ID_ROW_SETTING);
    EXPECT_EQ(g->YDistArray->size(), 3u);
    // A double click in the top strip opens the columns' table: 5 points
    // and a typed first size, then OK.
    const RECT strip = tool->getLayout().xDist;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        auto* table = static_cast<CKLGPTableControlModel*>(r.model);
        EXPECT_EQ(table->rows(CKLGPTableControlModel::ID_LIST).size(), 2u);  // the columns' table
        table->select(CKLGPTableControlModel::ID_COUNT, 1);
        EXPECT_TRUE(table->beginEdit(1, 1));
        table->typeText(CKLGPTableControlModel::ID_CELL_EDIT, L"2");
        table->click(IDOK);
        return answered(r);
    });
    const int paints = tool->getDialogRepaints();
    tool->onDoubleClickAt(POINT{(strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2});
    EXPECT_EQ(*g->XDistArray, (std::vector<double>{2.0, 2.0, 2.0, 2.0, 2.0}));
    EXPECT_EQ((*g->XSizeArray)[0], 2.0);
    EXPECT_EQ(*g->YSizeArray, (std::vector<double>{2.0, 2.0, 2.0}));  // first sizes equal
    EXPECT_GT(tool->getDialogRepaints(), paints);
    // A script's table: a refused value keeps the old one.
    script.answer(platform::DialogKind::MessageBox, [](platform::DialogRequest&) { return platform::DialogAnswer{}; });
    tool->runTableControl(0, [](CKLGPTableControlModel& t) {
        ASSERT_TRUE(t.beginEdit(0, 1));
        EXPECT_FALSE(t.endEdit(L"10.5"));
    });
    EXPECT_EQ((*g->YDistArray)[0], 2.0);
    ASSERT_FALSE(script.shown().empty());
    EXPECT_EQ(script.shown().back().text, CString(L"Please input a number between 0.01 and 10.00."));
    tool->click(IDCANCEL);
}

TEST(LgpTableTool, OpenCellEditEndsWithItsTypedTextOrStopsTheCommit)
{
    CKGridDot grid;
    grid.XDistArray = new std::vector<double>{2.0, 2.0, 2.0};
    grid.YDistArray = new std::vector<double>{2.0, 2.0, 2.0};
    grid.XSizeArray = new std::vector<double>{1.0, 1.0, 1.0};
    grid.YSizeArray = new std::vector<double>{1.0, 1.0, 1.0};
    struct Case {
        const wchar_t* typed;
        int key;     // 0: OK pressed with the edit open
        int result;  // the table's result after OK
        double stored;
    };
    const Case cases[] = {
        {L"3.5", VK_RETURN, IDOK, 3.5},
        {L"3.5", VK_ESCAPE, IDOK, 2.0},
        {L"4.25", 0, IDOK, 4.25},
        {L"0", 0, platform::CDialogModel::RESULT_OPEN, 2.0},
    };
    for (const Case& c : cases) {
        platform::DialogScript script;
        (*grid.YDistArray)[1] = 2.0;
        CKLGPTableControlModel table(&grid, 0);
        table.init();
        ASSERT_TRUE(table.beginEdit(1, 1));
        EXPECT_EQ(table.getText(CKLGPTableControlModel::ID_CELL_EDIT), CString(L"2.000"));
        EXPECT_TRUE(table.isVisible(CKLGPTableControlModel::ID_CELL_EDIT));
        table.typeText(CKLGPTableControlModel::ID_CELL_EDIT, c.typed);
        if (c.key != 0) {
            table.key(CKLGPTableControlModel::ID_CELL_EDIT, c.key);
            EXPECT_FALSE(table.isVisible(CKLGPTableControlModel::ID_CELL_EDIT));
            EXPECT_EQ(table.getResult(), platform::CDialogModel::RESULT_OPEN);  // the key was the edit's
        }
        table.click(IDOK);
        EXPECT_EQ(table.getResult(), c.result) << CString(c.typed).ToUtf8();
        EXPECT_DOUBLE_EQ((*grid.YDistArray)[1], c.stored) << CString(c.typed).ToUtf8();
    }
}

TEST(LgpTableTool, EngraveSettingIsRememberedAfterOk)
{
    Bench b;
    auto tool = b.newTable(CKRect(0.0, 0.0, 60.0, 40.0));
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_LGP_TABLE_ENGRAVE);
        auto* engrave = static_cast<CKLGPTableEngraveModel*>(r.model);
        engrave->page().typeText(CKLGPEngravePageModel::ID_SPEED, L"1200");
        // Enter inside the page confirms the engraving dialog.
        engrave->key(CKLGPEngravePageModel::ID_SPEED, VK_RETURN);
        return answered(r);
    });
    tool->click(Tool::ID_ENGRAVE);
    EXPECT_DOUBLE_EQ(tool->getWorkingGrid()->getEngraveSetting().m_dWorkSpeedS, 20.0);
    EXPECT_DOUBLE_EQ(tool->settings().engraveSetting.m_dWorkSpeedS, 20.0);
    tool->click(IDOK);
    // A new table reads the remembered setting back.
    auto again = b.newTable(CKRect(0.0, 0.0, 60.0, 40.0));
    EXPECT_DOUBLE_EQ(again->getWorkingGrid()->getEngraveSetting().m_dWorkSpeedS, 20.0);
    again->click(IDCANCEL);
}

namespace {

// The painted tool on a small layout: strips above and left of the
// preview.
struct Painted {
    explicit Painted(Tool& tool) : picture(320, 200)
    {
        Tool::Layout l;
        l.client = RECT{0, 0, 320, 200};
        l.frame = RECT{5, 5, 265, 185};
        l.xDist = RECT{60, 10, 260, 50};
        l.xSize = RECT{60, 50, 260, 58};
        l.yDist = RECT{10, 60, 35, 180};
        l.ySize = RECT{35, 60, 60, 180};
        l.preview = RECT{60, 60, 260, 180};
        tool.setLayout(l);
        picture.SetAntialias(false);
        picture.setRecording(false);
        tool.paint(&picture);
    }
    // Whether the colour lies within a pixel of (x, y).
    bool near(int x, int y, COLORREF colour)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (picture.GetPixel(x + dx, y + dy) == colour)
                    return true;
        return false;
    }
    CImageDC picture;
};

constexpr COLORREF kAzure = RGB(0, 128, 255);
constexpr COLORREF kOrange = RGB(255, 128, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

} // namespace

TEST(LgpTableTool, PaintShowsFramesGridAndCurves)
{
    Bench b;
    auto tool = b.newTable(CKRect(0.0, 0.0, 100.0, 60.0));
    Painted p(*tool);
    EXPECT_EQ(p.picture.GetPixel(300, 100), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(p.picture.GetPixel(7, 7), kBlack);
    // Equal values lie across the middle of their strip: X distances
    // azure at y = 50 - 20, Y sizes orange at x = 60 - 12.5.
    EXPECT_TRUE(p.near(110, 30, kAzure));
    EXPECT_TRUE(p.near(47, 90, kOrange));
    EXPECT_EQ(p.picture.GetPixel(110, 15), kBlack);
    // The grid's dots inside the preview, nothing of it outside.
    bool lit = false;
    for (int y = 61; y < 179 && !lit; ++y)
        for (int x = 61; x < 259 && !lit; ++x)
            lit = p.picture.GetPixel(x, y) != kBlack;
    EXPECT_TRUE(lit);
    EXPECT_FALSE(tool->isPreviewDirty());
    tool->click(IDCANCEL);
}

TEST(LgpTableTool, CurveOptionDrawsTheParabolaThroughFirstMiddleAndLast)
{
    // X distances 1, 3, 1 over the 200 px of the preview; the strip is
    // 40 px high (k 0.3): a value v lies at 50 - 12 - 12 (v - 1).
    for (int curve : {0, 1}) {
        Bench b;
        auto tool = b.newTable(CKRect(0.0, 0.0, 100.0, 60.0));
        *tool->getWorkingGrid()->XDistArray = {1.0, 3.0, 1.0};
        tool->getWorkingGrid()->m_bTransformCurveDist = curve;
        Painted p(*tool);
        // A quarter along: the segment gives 2.0 (y 26), the parabola
        // -2u^2 + 4u + 1 at u = 0.4995 gives 2.4990 (y 20).
        const int x = 60 + 50;
        EXPECT_EQ(p.near(x, 26, kAzure), curve == 0) << curve;
        EXPECT_EQ(p.near(x, 20, kAzure), curve == 1) << curve;
        tool->click(IDCANCEL);
    }
}
