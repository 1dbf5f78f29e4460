// The light-guide-plate windows open from their templates: the "Info of
// LGP" box shows its values, the engraving page greys its cut border with
// "Enable" cleared, the measuring window shows a measurement and the line
// grid's page greys an unchecked direction; the table tool, its value
// table and its engraving dialog open and take a click or a cell edit; the
// pages' history edits have their drop-downs, and the value table draws the
// cells that take no typing grey.
#include "app_ui_test_support.h"
#include "attached_controls_checks.h"

#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/ui/lgp_dialogs.h"
#include "orvex/lgp/ui/lgp_grid_dialogs_wnd.h"
#include "orvex/lgp/ui/lgp_table_wnd.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/path.h"

#include <wx/textctrl.h>
#include <wx/window.h>

namespace {

// Fixture for tests that run dialogs modally without a user. A test builds its dialogs as locals,
// queues answerers on a DialogScript, and reads the controls from inside an answerer, while the
// window exists. The findings go into locals that the test checks once DoModal has returned.
class LgpDialogWindows : public apptest::WindowTest {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the tests below can
        // create windows without asking for a display again.
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

// Looks a control up by its dialog id, which must first be turned into the toolkit's id.
// FindWindow searches nested children too, so a control on an embedded page is found from the
// outer window. Gives null when there is no such control; call it only while the dialog has its
// window.
wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// Reads a text field as the user would see it. A missing control, or one that is no text field,
// gives the same empty string as an empty field, so a check on the result means most against text
// that is not empty.
CString textOf(CDialog* dialog, int id)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    return edit != nullptr ? CString(edit->GetValue().wc_str()) : CString();
}

} // namespace

TEST_F(LgpDialogWindows, EachOpensOnceWithItsValues)
{
    CKLGPStatDlg stat(nullptr);
    stat.model().m_iRows = 12;
    stat.model().m_dMinGap = 0.0005;
    CString rows;
    CKLGPPageGridDotEngraveSettingDlg page(nullptr);
    CKEngraveSetting setting;
    // The border is switched off while its engrave-first flag stays on, so a grey delay field
    // cannot be put down to both flags being clear.
    setting.m_bCutBBox = 0;
    setting.m_bCutBBoxEngraveFirst = 1;
    page.model().loadFrom(setting);
    // Starts at the opposite of the expected value: if the answerer never reached this page, the
    // check at the end would fail instead of passing by default. verBaseEnabled below does the
    // same.
    bool delayEnabled = true;
    CKLGPMeasureDlg measure(nullptr, [] {});
    CString length;
    CKLGPPageGridSettingDlg linePage(nullptr);
    linePage.model().m_bVerLine = 0;
    bool verBaseEnabled = true;
    platform::DialogScript script;
    // One queued answer per dialog run below.
    const auto answerer = [&](platform::DialogRequest& r) {
        // One answerer serves all four windows and tells them apart by address, so the order of
        // the DoModal calls does not matter to it.
        if (r.dialog == &stat) {
            rows = textOf(r.dialog, CKLGPStatModel::ID_ROWS);
        } else if (r.dialog == &page) {
            delayEnabled = control(r.dialog, CKLGPEngravePageModel::ID_CUT_DELAY)->IsEnabled();
        } else if (r.dialog == &measure) {
            // The measurement is given to the model while the window is already open, so ShowModel
            // has to carry it to the controls before the length field is read.
            measure.model().setMeasurement(0.123456, 1, 2, 3, 4, CKPoint(5, 6), false);
            measure.ShowModel();
            length = textOf(r.dialog, CKLGPMeasureModel::ID_LENGTH);
        } else if (r.dialog == &linePage) {
            verBaseEnabled = control(r.dialog, CKLGPLineGridPageModel::ID_VER_BASE)->IsEnabled();
        }
        r.dialog->ClickButton(IDCANCEL);
        platform::DialogAnswer a;
        a.result = IDCANCEL;
        return a;
    };
    for (int i = 0; i < 4; ++i)
        script.answer(platform::DialogKind::Modal, answerer);
    stat.DoModal();
    page.DoModal();
    measure.DoModal();
    linePage.DoModal();
    EXPECT_EQ(rows, CString(L"12"));
    EXPECT_FALSE(delayEnabled);
    // The digits after the fourth decimal are cut off, not rounded: 0.123456 shows as 0.1234,
    // where rounding would give 0.1235.
    EXPECT_EQ(length, CString(L"0.1234"));
    EXPECT_FALSE(verBaseEnabled);
}

TEST_F(LgpDialogWindows, GridDialogsAndTheHelpBoxOpen)
{
    CKLGPGridDotDlgModel dot(CKLGPGridDlgBase::MODE_NEW, nullptr, new CKGridDot, nullptr);
    CKLGPGridDlgModel line(CKLGPGridDlgBase::MODE_NEW, nullptr, new CKLGPGrid(1), nullptr);
    CKParamHelpModel help;
    // The models are initialised before the windows are built on them, and the windows hold to
    // these same objects: the checks after the run read the models directly.
    dot.init();
    line.init();
    help.init();
    CKLGPGridDlgWnd dotWindow(dot);
    CKLGPGridDlgWnd lineWindow(line);
    CKParamHelpDlg helpWindow(help);
    bool dotPages = false, lineToggleShown = false, helpPicture = false;
    CString lineWidth;
    platform::DialogScript script;
    const auto answerer = [&](platform::DialogRequest& r) {
        if (r.dialog == &dotWindow) {
            // Size belongs to the geometry page and speed to the engraving page. Finding both from
            // the one outer window shows that both pages were created inside it.
            dotPages = control(r.dialog, CKLGPDotGridPageModel::ID_SIZE) != nullptr &&
                       control(r.dialog, CKLGPEngravePageModel::ID_SPEED) != nullptr;
        } else if (r.dialog == &lineWindow) {
            lineToggleShown = control(r.dialog, CKLGPGridDlgBase::ID_TOGGLE) != nullptr;
            lineWidth = textOf(r.dialog, CKLGPLineGridPageModel::ID_WIDTH);
        } else if (r.dialog == &helpWindow) {
            helpPicture = control(r.dialog, CKParamHelpModel::ID_PICTURE) != nullptr;
        }
        r.dialog->ClickButton(IDCANCEL);
        platform::DialogAnswer a;
        a.result = IDCANCEL;
        return a;
    };
    for (int i = 0; i < 3; ++i)
        script.answer(platform::DialogKind::Modal, answerer);
    dotWindow.DoModal();
    lineWindow.DoModal();
    helpWindow.DoModal();
    EXPECT_TRUE(dotPages);
    EXPECT_GT(dotWindow.getFullWidth(), dotWindow.getNarrowWidth());
    EXPECT_GT(dotWindow.getNarrowWidth(), 0);
    EXPECT_TRUE(lineToggleShown);
    // Compared with the model's own text instead of a fixed number, so the check follows the
    // default width if that changes.
    EXPECT_EQ(lineWidth, line.geometryPage().getText(CKLGPLineGridPageModel::ID_WIDTH));
    EXPECT_TRUE(helpPicture);
    const wxBitmap picture = makeParamHelpBitmap();
    EXPECT_EQ(picture.GetWidth(), 500);
    EXPECT_EQ(picture.GetHeight(), 400);
}

TEST_F(LgpDialogWindows, TableToolAndItsDialogsOpen)
{
    CKDoc doc;
    doc.OnNewDocument();
    CKLGPTableDlg tool(nullptr, new CKPath(CKRect(0.0, 0.0, 60.0, 40.0)), nullptr, &doc);
    tool.init();
    CKLGPTableWnd toolWindow(tool);
    CKGridDot grid;
    // The four arrays have the same length, giving each of the three points one distance and one
    // size in both directions. The distances are all 2.0 and the sizes all 1.0, so a value shown
    // in a cell tells which kind it came from.
    grid.XDistArray = new std::vector<double>{2.0, 2.0, 2.0};
    grid.YDistArray = new std::vector<double>{2.0, 2.0, 2.0};
    grid.XSizeArray = new std::vector<double>{1.0, 1.0, 1.0};
    grid.YSizeArray = new std::vector<double>{1.0, 1.0, 1.0};
    // With 0 as the second argument the table's distance column works on the Y arrays: the edit
    // made in row 1 below is looked for in YDistArray.
    CKLGPTableControlModel table(&grid, 0);
    table.init();
    CKLGPTableSettingDlg tableWindow(table);
    CKLGPTableEngraveModel engrave(&grid);
    engrave.init();
    CKLGPTableEngraveSettingDlg engraveWindow(engrave);
    bool countShown = false, editShown = false, speedShown = false;
    CString editText;
    platform::DialogScript script;
    const auto answerer = [&](platform::DialogRequest& r) {
        int result = IDCANCEL;
        if (r.dialog == &toolWindow) {
            countShown = control(r.dialog, CKLGPTableDlg::ID_COUNT) != nullptr;
            r.dialog->ClickButton(CKLGPTableDlg::ID_CROSS_COL);
        } else if (r.dialog == &tableWindow) {
            // The box is asked for only after beginEdit has succeeded. Row 1, column 1 is the
            // distance of the second point.
            editShown = tableWindow.beginEdit(1, 1) && tableWindow.editBox()->IsShown();
            // Taken before SetValue replaces it, so this is the text the table itself put in the
            // box.
            editText = CString(tableWindow.editBox()->GetValue().wc_str());
            tableWindow.editBox()->SetValue(L"3.5");
            // Ends the edit before OK is clicked, so the typed 3.5 has left the edit box by the
            // time the dialog closes.
            tableWindow.endEdit();
            result = IDOK;
        } else if (r.dialog == &engraveWindow) {
            speedShown = control(r.dialog, CKLGPEngravePageModel::ID_SPEED) != nullptr;
            result = IDOK;
        }
        // The click goes through the dialog's own button handling, which is how the model gets the
        // result checked after the run; the returned answer carries the same code.
        r.dialog->ClickButton(result);
        platform::DialogAnswer a;
        a.result = result;
        return a;
    };
    for (int i = 0; i < 3; ++i)
        script.answer(platform::DialogKind::Modal, answerer);
    toolWindow.DoModal();
    tableWindow.DoModal();
    engraveWindow.DoModal();
    EXPECT_TRUE(countShown);
    EXPECT_GT(tool.getLayout().preview.right, tool.getLayout().preview.left);
    EXPECT_EQ(tool.getResult(), IDCANCEL);
    EXPECT_EQ(tool.getCheck(CKLGPTableDlg::ID_CROSS_COL), 1);
    EXPECT_TRUE(editShown);
    // The stored 2.0 is shown with three decimals.
    EXPECT_EQ(editText, CString(L"2.000"));
    EXPECT_EQ(table.getResult(), IDOK);
    // Table rows count from 0 like the array: the text 3.5 typed in row 1 ends up in element 1.
    EXPECT_DOUBLE_EQ((*grid.YDistArray)[1], 3.5);
    EXPECT_TRUE(speedShown);
    EXPECT_EQ(engrave.getResult(), IDOK);
}

TEST_F(LgpDialogWindows, PagesHistoryEditsOpenTheirDropDowns)
{
    using apptest::historyDropDownOpens;
    CKLGPGridDotDlgModel dot(CKLGPGridDlgBase::MODE_NEW, nullptr, new CKGridDot, nullptr);
    CKLGPGridDlgModel line(CKLGPGridDlgBase::MODE_NEW, nullptr, new CKLGPGrid(1), nullptr);
    dot.init();
    line.init();
    CKLGPGridDlgWnd dotWindow(dot);
    CKLGPGridDlgWnd lineWindow(line);
    platform::DialogScript script;
    const auto answerer = [&](platform::DialogRequest& r) {
        if (r.dialog == &dotWindow) {
            // The window keeps a single set of history lists for both pages, while each page model
            // has its own histories, so a field is checked against the histories of the page it
            // belongs to. These checks run in the answerer because a drop-down needs the live
            // window. They are EXPECTs since a fatal ASSERT returns no value and cannot stand in a
            // lambda that returns an answer.
            EXPECT_TRUE(historyDropDownOpens(dotWindow.historyLists(), dot.geometryPage().getHistories(),
                                             r.dialog->GetWx(), CKLGPDotGridPageModel::ID_SIZE));
            EXPECT_TRUE(historyDropDownOpens(dotWindow.historyLists(), dot.engravePage().getHistories(),
                                             r.dialog->GetWx(), CKLGPEngravePageModel::ID_SPEED));
        } else if (r.dialog == &lineWindow) {
            EXPECT_TRUE(historyDropDownOpens(lineWindow.historyLists(), line.geometryPage().getHistories(),
                                             r.dialog->GetWx(), CKLGPLineGridPageModel::ID_WIDTH));
        }
        r.dialog->ClickButton(IDCANCEL);
        platform::DialogAnswer a;
        a.result = IDCANCEL;
        return a;
    };
    for (int i = 0; i < 2; ++i)
        script.answer(platform::DialogKind::Modal, answerer);
    dotWindow.DoModal();
    lineWindow.DoModal();

    // The pages in windows of their own.
    CKLGPPageGridDotEngraveSettingDlg page(nullptr);
    CKLGPPageGridSettingDlg linePage(nullptr);
    // The first script's two answers have been used by the two runs above; the single pages get a
    // script and an answerer of their own.
    platform::DialogScript pages;
    const auto pageAnswerer = [&](platform::DialogRequest& r) {
        if (r.dialog == &page) {
            EXPECT_TRUE(historyDropDownOpens(page.historyLists(), page.model().getHistories(), r.dialog->GetWx(),
                                             CKLGPEngravePageModel::ID_SPEED));
        } else if (r.dialog == &linePage) {
            EXPECT_TRUE(historyDropDownOpens(linePage.historyLists(), linePage.model().getHistories(),
                                             r.dialog->GetWx(), CKLGPLineGridPageModel::ID_WIDTH));
        }
        r.dialog->ClickButton(IDCANCEL);
        platform::DialogAnswer a;
        a.result = IDCANCEL;
        return a;
    };
    for (int i = 0; i < 2; ++i)
        pages.answer(platform::DialogKind::Modal, pageAnswerer);
    page.DoModal();
    linePage.DoModal();
}

// Five points with the distances on a curve: only the first, middle and
// last distance take typing, so rows 1 and 3 of the distance column are
// drawn grey (the model's cell colours) while their size cells stay white.
TEST_F(LgpDialogWindows, ValueTableDrawsTheCellsThatTakeNoTypingGrey)
{
    CKGridDot grid;
    // Round brackets matter here: they make five elements of 2.0, where braces would make the two
    // elements 5 and 2.0.
    grid.XDistArray = new std::vector<double>(5, 2.0);
    grid.YDistArray = new std::vector<double>(5, 2.0);
    grid.XSizeArray = new std::vector<double>(5, 1.0);
    grid.YSizeArray = new std::vector<double>(5, 1.0);
    // Puts the distances on a curve. Of rows 0 to 4 only 0, 2 and 4 then take typing in the
    // distance column.
    grid.m_bTransformCurveDist = 1;
    CKLGPTableControlModel table(&grid, 0);
    table.init();
    CKLGPTableSettingDlg tableWindow(table);
    std::vector<COLORREF> backs;
    bool listDrawn = false, editOnDoubleClick = false, noEditOnGrey = false;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        CKListCtrl* list = tableWindow.list();
        listDrawn = list != nullptr && control(r.dialog, CKLGPTableControlModel::ID_LIST) == list;
        if (list != nullptr) {
            const wxSize size = list->GetClientSize();
            // The picture has the size of the list's client area, so the rectangles from cellRect
            // can be used on it without any shift. Painting into it keeps the colours independent
            // of what is on the screen.
            CImageDC picture(size.x, size.y);
            list->paintInto(picture);
            // A point of each cell clear of its text: its top right corner.
            for (const auto& [row, column] : std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {1, 2}, {2, 1}, {0, 1}}) {
                const RECT cell = list->cellRect(row, column);
                backs.push_back(picture.GetPixel(cell.right - 2, cell.top + 1));
            }
            // A double-click on a grey cell opens no edit box; on a white
            // one it does, over that cell.
            const auto doubleClick = [list](int row, int column) {
                const RECT cell = list->cellRect(row, column);
                // The event is handed straight to the list and handled before ProcessEvent
                // returns, so the edit box can be examined on the next line without pumping
                // messages. Its position is the middle of the cell in the list's client
                // coordinates.
                wxMouseEvent e(wxEVT_LEFT_DCLICK);
                e.SetPosition(wxPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
                e.SetEventObject(list);
                list->GetEventHandler()->ProcessEvent(e);
            };
            // The grey cell has to come first: after the white one the edit box would already be
            // open, and its being shown would say nothing about the grey cell.
            doubleClick(1, 1);
            noEditOnGrey = tableWindow.editBox() == nullptr || !tableWindow.editBox()->IsShown();
            doubleClick(2, 1);
            // A visible box is not enough: the model must also name row 2, column 1 as the cell
            // being edited, and the box must start at that cell's top edge.
            editOnDoubleClick = tableWindow.editBox() != nullptr && tableWindow.editBox()->IsShown() &&
                                table.getEditRow() == 2 && table.getEditColumn() == 1 &&
                                tableWindow.editBox()->GetPosition().y == list->cellRect(2, 1).top;
        }
        r.dialog->ClickButton(IDCANCEL);
        platform::DialogAnswer a;
        a.result = IDCANCEL;
        return a;
    });
    tableWindow.DoModal();
    EXPECT_TRUE(listDrawn);
    // In the order the cells were sampled: distances of rows 1 and 3 grey, then the size of row 1
    // and the distances of rows 2 and 0 white. Comparing whole vectors also fails when nothing was
    // sampled.
    const std::vector<COLORREF> expected = {RGB(230, 230, 230), RGB(230, 230, 230), RGB(255, 255, 255),
                                            RGB(255, 255, 255), RGB(255, 255, 255)};
    EXPECT_EQ(backs, expected);
    EXPECT_TRUE(noEditOnGrey);
    EXPECT_TRUE(editOnDoubleClick);
}
