// The owner-drawn controls as real windows: the list control over a dialog
// model (check cells toggled by a click on an enabled row only, drawn
// through CDC), the arrow button (its pictures, press, and the release
// sent at once when the pointer leaves the shape), the drop-down list of a
// history edit, and the colour combo, colour list and cut-layer swatch
// boxes.
#include <gtest/gtest.h>

#include "orvex/controls/edit_history.h"
#include "orvex/controls/list_wnd.h"
#include "orvex/controls/ui/colour_boxes.h"
#include "orvex/controls/ui/direction_bt.h"
#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/controls/ui/list_wnd_window.h"
#include "orvex/document/document.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/ui/wx_support.h"
#include "ui/ui_test_support.h"

#include <wx/textctrl.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using uitest::UiTest;

constexpr UINT IDD_LIST_TEST = 60901;
constexpr int ID_LIST = 100;

// Two columns, two rows: row 0 enabled, row 1 disabled, each with a check
// cell in column 1.
class ListModel : public platform::CDialogModel {
public:
    ListModel() : platform::CDialogModel(IDD_LIST_TEST), rows(*this, ID_LIST) {}
    std::vector<std::pair<int, int>> toggled;
    CKListRows rows;

protected:
    void onInitDialog() override
    {
        setColumns(ID_LIST, {CString(L"Layer"), CString(L"Output")});
        for (int r = 0; r < 2; ++r) {
            rows.insertItem(r, r == 0 ? CString(L"red") : CString(L"blue"));
            rows.setCheck(r, 1, 0);
        }
        rows.enableRow(1, false);
    }
    void onCheckCell(int id, int row, int column) override
    {
        if (id == ID_LIST)
            toggled.emplace_back(row, column);
    }
};

void registerListTemplate()
{
    platform::DialogTemplate t;
    t.id = IDD_LIST_TEST;
    t.caption = L"List";
    t.cx = 200;
    t.cy = 120;
    t.controls = {{platform::ControlKind::ListCtrl, ID_LIST, L"", 4, 4, 190, 100, 0}};
    platform::registerDialogTemplate(t);
}

constexpr UINT IDD_HISTORY_TEST = 60902;
constexpr int ID_EDIT = 200;

// A dialog with one history edit, as the layer pages have them.
class HistoryModel : public platform::CDialogModel, public IKEditHistoryOwner {
public:
    explicit HistoryModel(int entries) : platform::CDialogModel(IDD_HISTORY_TEST), m_iEntries(entries) {}
    CKEditHistories* getHistories() override { return &m_Histories; }

protected:
    void onInitDialog() override
    {
        m_Histories.init(ID_EDIT);
        // Added oldest first: "v0" ends up last, the newest first.
        for (int i = 0; i < m_iEntries; ++i) {
            CString text;
            text.Format(L"v%d", i);
            m_Histories.add(ID_EDIT, text);
        }
    }
    void onLeave(int id) override { m_Histories.closeList(id); }
    void onDoubleClick(int id, int /*index*/) override { m_Histories.openList(id); }
    bool onKey(int id, int vkey) override { return historyListEvent(m_Histories, *this, id, vkey); }

private:
    int m_iEntries;
    CKEditHistories m_Histories{static_cast<int>(IDD_HISTORY_TEST)};
};

void registerHistoryTemplate()
{
    platform::DialogTemplate t;
    t.id = IDD_HISTORY_TEST;
    t.caption = L"History";
    t.cx = 200;
    t.cy = 120;
    t.controls = {{platform::ControlKind::Edit, ID_EDIT, L"", 10, 10, 80, 12, 0},
                  {platform::ControlKind::Button, IDOK, L"OK", 10, 90, 50, 14, 0}};
    platform::registerDialogTemplate(t);
}

constexpr UINT IDD_COLOURS_TEST = 60903;
constexpr int ID_COMBO = 300;
constexpr int ID_LIST_BOX = 301;
constexpr int ID_SWATCHES = 302;

// A combo and two list boxes whose items carry colours.
class ColoursModel : public platform::CDialogModel {
public:
    ColoursModel() : platform::CDialogModel(IDD_COLOURS_TEST) {}
    std::vector<std::pair<int, int>> selected, doubleClicked;

protected:
    void onInitDialog() override
    {
        for (int id : {ID_COMBO, ID_LIST_BOX, ID_SWATCHES}) {
            addItem(id, L"0", RGB(255, 0, 0));
            addItem(id, L"1", RGB(0, 255, 0));
            addItem(id, L"2", RGB(0, 0, 255));
            setSel(id, 1);
        }
    }
    void onSelect(int id, int index) override { selected.emplace_back(id, index); }
    void onDoubleClick(int id, int index) override { doubleClicked.emplace_back(id, index); }
};

void registerColoursTemplate()
{
    platform::DialogTemplate t;
    t.id = IDD_COLOURS_TEST;
    t.caption = L"Colours";
    t.cx = 260;
    t.cy = 160;
    t.controls = {{platform::ControlKind::ComboDropList, ID_COMBO, L"", 4, 4, 80, 100, 0},
                  {platform::ControlKind::ListBox, ID_LIST_BOX, L"", 4, 30, 80, 120, 0},
                  {platform::ControlKind::ListBox, ID_SWATCHES, L"", 100, 30, 80, 120, 0}};
    platform::registerDialogTemplate(t);
}

void sendKey(wxWindow* w, int code)
{
    wxKeyEvent e(wxEVT_CHAR_HOOK);
    e.m_keyCode = code;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

void sendMouse(wxWindow* w, wxEventType type, int x, int y)
{
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

} // namespace

TEST_F(UiTest, HistoryDropDownOpensWalksTakesAnEntryAndCloses)
{
    registerHistoryTemplate();
    CKListCtrlWindow<HistoryModel> dlg(nullptr, 3);
    ASSERT_TRUE(dlg.Create(IDD_HISTORY_TEST));
    dlg.ShowWindow(SW_SHOW);
    pump(50);
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(ID_EDIT)));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(dlg.historyLists(), nullptr);
    CKListWndWindow* drop = dlg.historyLists()->find(ID_EDIT);
    ASSERT_NE(drop, nullptr);
    drop->m_wait = [](int) {};
    EXPECT_FALSE(drop->IsShown());

    // A double-click in the edit opens the list below it, as wide as the
    // edit and five rows high (fewer than 9 entries), without scroll bar.
    sendMouse(edit, wxEVT_LEFT_DCLICK, 5, 5);
    ASSERT_TRUE(drop->IsShown());
    CKListWnd* list = drop->list();
    ASSERT_NE(list, nullptr);
    const wxRect editRect = edit->GetScreenRect();
    const wxRect dropRect = drop->GetScreenRect();
    EXPECT_EQ(dropRect.GetLeft(), editRect.GetLeft());
    EXPECT_EQ(dropRect.GetTop(), editRect.GetBottom() + 1);
    EXPECT_EQ(dropRect.width, editRect.width);
    const int rowHeight = list->getRowHeight();
    EXPECT_EQ(dropRect.height, 5 * rowHeight + 2);
    EXPECT_FALSE(list->isScrollBarVisible());

    // Down walks from no row to the newest entry, then the next; each goes
    // into the edit. Up on the first entry wraps to the last.
    sendKey(edit, WXK_DOWN);
    EXPECT_EQ(list->getHotRow(), 0);
    EXPECT_EQ(edit->GetValue(), wxString(L"v2"));
    sendKey(edit, WXK_DOWN);
    EXPECT_EQ(edit->GetValue(), wxString(L"v1"));
    sendKey(edit, WXK_UP);
    sendKey(edit, WXK_UP);
    EXPECT_EQ(list->getHotRow(), 2);
    EXPECT_EQ(edit->GetValue(), wxString(L"v0"));
    EXPECT_EQ(dlg.model().getText(ID_EDIT), CString(L"v0"));

    // Drawn through CDC: the one-pixel frame in window text, the hot row
    // (the third) on the highlight colour, text in the other rows.
    CImageDC picture(dropRect.width, dropRect.height);
    drop->paintInto(picture);
    const ListColours colours;
    EXPECT_EQ(picture.GetPixel(0, 0), colours.windowText);
    EXPECT_EQ(picture.GetPixel(dropRect.width - 1, dropRect.height - 1), colours.windowText);
    EXPECT_EQ(picture.GetPixel(1, 1 + 2 * rowHeight + 1), colours.highlight);
    EXPECT_EQ(picture.GetPixel(1, 1 + rowHeight / 2), colours.window);
    int ink = 0;
    for (int y = 1; y < 1 + rowHeight; ++y)
        for (int x = 2; x < dropRect.width - 1; ++x)
            ink += picture.GetPixel(x, y) != colours.window ? 1 : 0;
    EXPECT_GT(ink, 5) << "the first row's text";
    // Rows below the entries stay empty.
    EXPECT_EQ(picture.GetPixel(dropRect.width / 2, 1 + 4 * rowHeight + rowHeight / 2), colours.window);

    // A click on the second row takes its entry and closes the list.
    drop->leftDown(10, 1 + rowHeight + rowHeight / 2);
    EXPECT_EQ(edit->GetValue(), wxString(L"v1"));
    EXPECT_FALSE(drop->IsShown());
    EXPECT_FALSE(list->isShown());

    // The dialog moving closes it (the 200 ms check); so does Escape in the
    // edit, which then goes on to the dialog.
    sendMouse(edit, wxEVT_LEFT_DCLICK, 5, 5);
    ASSERT_TRUE(drop->IsShown());
    drop->checkParent();
    EXPECT_TRUE(drop->IsShown()) << "nothing moved";
    const wxPoint at = dlg.GetWx()->GetPosition();
    dlg.GetWx()->Move(at.x + 40, at.y + 30);
    pump(50, [&] { return dlg.GetWx()->GetPosition() != at; });
    drop->checkParent();
    EXPECT_FALSE(drop->IsShown());
    sendMouse(edit, wxEVT_LEFT_DCLICK, 5, 5);
    ASSERT_TRUE(drop->IsShown());
    sendKey(edit, WXK_ESCAPE);
    EXPECT_FALSE(drop->IsShown());
    EXPECT_FALSE(list->isShown());
    dlg.DestroyWindow();
    pump(20);
}

// A nested dialog's window over a model it does not own: owner-drawn list
// controls with the colour column given, drop-downs on history edits.
TEST_F(UiTest, NestedModelWindowHasOwnerDrawnListsAndDropDowns)
{
    registerListTemplate();
    registerHistoryTemplate();
    ListModel listModel;
    {
        CKHistoryModelDialog dlg(&listModel, 1);
        ASSERT_TRUE(dlg.Create(IDD_LIST_TEST));
        auto* list = dynamic_cast<CKListCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(ID_LIST)));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getColorColumn(), 1);
        dlg.DestroyWindow();
    }
    HistoryModel historyModel(2);
    {
        CKHistoryModelDialog dlg(&historyModel);
        ASSERT_TRUE(dlg.Create(IDD_HISTORY_TEST));
        dlg.ShowWindow(SW_SHOW);
        pump(30);
        ASSERT_NE(dlg.historyLists(), nullptr);
        CKListWndWindow* drop = dlg.historyLists()->find(ID_EDIT);
        ASSERT_NE(drop, nullptr);
        drop->openFromEdit();
        EXPECT_TRUE(drop->IsShown());
        dlg.DestroyWindow();
    }
    pump(20);
}

TEST_F(UiTest, HistoryDropDownOfNineEntriesIsEightRowsHighWithAScrollBar)
{
    registerHistoryTemplate();
    CKListCtrlWindow<HistoryModel> dlg(nullptr, 9);
    ASSERT_TRUE(dlg.Create(IDD_HISTORY_TEST));
    dlg.ShowWindow(SW_SHOW);
    pump(50);
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(ID_EDIT)));
    ASSERT_NE(edit, nullptr);
    CKListWndWindow* drop = dlg.historyLists()->find(ID_EDIT);
    ASSERT_NE(drop, nullptr);
    sendMouse(edit, wxEVT_LEFT_DCLICK, 5, 5);
    ASSERT_TRUE(drop->IsShown());
    CKListWnd* list = drop->list();
    EXPECT_EQ(drop->GetSize().y, 8 * list->getRowHeight() + 2);
    EXPECT_TRUE(list->isScrollBarVisible());
    // End walks to the oldest entry, scrolled into view.
    sendKey(edit, WXK_END);
    EXPECT_EQ(list->getHotRow(), 8);
    EXPECT_EQ(list->getFirstRow(), 1);
    EXPECT_EQ(edit->GetValue(), wxString(L"v0"));
    // The size grip in the bottom-right corner: face colour first.
    const wxSize size = drop->GetSize();
    CImageDC picture(size.x, size.y);
    drop->paintInto(picture);
    const ListColours colours;
    const int grip = list->m_Metrics.vScrollWidth;
    int face = 0;
    for (int y = size.y - 1 - grip; y < size.y - 1; ++y)
        for (int x = size.x - 1 - grip; x < size.x - 1; ++x)
            face += picture.GetPixel(x, y) == colours.face ? 1 : 0;
    EXPECT_GT(face, grip * grip / 4);
    dlg.DestroyWindow();
    pump(20);
}

TEST_F(UiTest, ColourBoxesDrawTheirItemsAndTellTheModel)
{
    registerColoursTemplate();
    CModelWindow<ColoursModel> dlg(nullptr);
    ASSERT_TRUE(dlg.Create(IDD_COLOURS_TEST));
    wxWindow* root = dlg.GetWx();
    auto* combo = replaceColourControl<CKColorComboBox>(root, &dlg.model(), ID_COMBO);
    auto* listBox = replaceColourControl<CKColorListBox>(root, &dlg.model(), ID_LIST_BOX);
    auto* swatches = replaceColourControl<CKLayersCtrl>(root, &dlg.model(), ID_SWATCHES);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(listBox, nullptr);
    ASSERT_NE(swatches, nullptr);
    dlg.ShowWindow(SW_SHOW);
    pump(50);

    // The combo mirrors the items and their colours; an item is filled with
    // its colour, the selected one dotted-framed.
    EXPECT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(combo->itemColour(2), RGB(0, 0, 255));
    CImageDC item(40, CKColorComboBox::ITEM_HEIGHT);
    item.SetAntialias(false);
    combo->drawItemInto(item, 0, false);
    EXPECT_EQ(item.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(item.GetPixel(20, 10), RGB(255, 0, 0));
    combo->drawItemInto(item, 2, true);
    EXPECT_EQ(item.GetPixel(20, 10), RGB(0, 0, 255));
    auto blackInRow = [](CImageDC& dc, int y) {
        int n = 0;
        for (int x = 0; x < dc.GetWidth(); ++x)
            n += dc.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
        return n;
    };
    EXPECT_GT(blackInRow(item, 0), 5) << "the focus frame";
    // A choice in the combo becomes the model's selection.
    combo->SetSelection(2);
    wxCommandEvent chosen(wxEVT_COMBOBOX, combo->GetId());
    chosen.SetInt(2);
    chosen.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(dlg.model().getSel(ID_COMBO), 2);
    ASSERT_FALSE(dlg.model().selected.empty());
    EXPECT_EQ(dlg.model().selected.back(), std::make_pair(ID_COMBO, 2));

    // The colour list: items 20 pixels tall, filled with their colours,
    // the selected one (1) framed; below the items the window colour.
    const wxSize listSize = listBox->GetClientSize();
    CImageDC list(listSize.x, listSize.y);
    listBox->paintInto(list);
    EXPECT_EQ(list.GetPixel(listSize.x / 2, 10), RGB(255, 0, 0));
    EXPECT_EQ(list.GetPixel(listSize.x / 2, 30), RGB(0, 255, 0));
    EXPECT_GT(blackInRow(list, 20), 5) << "the focus frame of the selected item";
    EXPECT_EQ(blackInRow(list, 0), 0);
    EXPECT_EQ(list.GetPixel(listSize.x / 2, 50), RGB(0, 0, 255));
    EXPECT_EQ(list.GetPixel(listSize.x / 2, 65), RGB(255, 255, 255));
    EXPECT_EQ(listBox->itemAt(45), 2);

    // The cut-layer swatches: as tall as their text; the selected one
    // framed in black two pixels wide, one pixel inside.
    const int h = swatches->itemHeight();
    ASSERT_GT(h, 6);
    const wxSize swatchSize = swatches->GetClientSize();
    CImageDC sw(swatchSize.x, swatchSize.y);
    swatches->paintInto(sw);
    EXPECT_EQ(sw.GetPixel(1, h / 2), RGB(255, 0, 0)) << "not selected: no frame";
    EXPECT_EQ(sw.GetPixel(0, h + h / 2), RGB(0, 255, 0));
    EXPECT_EQ(sw.GetPixel(1, h + h / 2), RGB(0, 0, 0));
    EXPECT_EQ(sw.GetPixel(2, h + h / 2), RGB(0, 0, 0));
    EXPECT_EQ(sw.GetPixel(3, h + h / 2), RGB(0, 255, 0));
    EXPECT_EQ(sw.GetPixel(swatchSize.x / 2, 2 * h + h / 2), RGB(0, 0, 255));
    EXPECT_EQ(sw.GetPixel(swatchSize.x / 2, 3 * h + h / 2), RGB(255, 255, 255));
    // A click selects in the model, a double-click reaches it.
    swatches->clickItem(2);
    EXPECT_EQ(dlg.model().getSel(ID_SWATCHES), 2);
    EXPECT_EQ(dlg.model().selected.back(), std::make_pair(ID_SWATCHES, 2));
    swatches->doubleClickItem(0);
    EXPECT_EQ(dlg.model().doubleClicked.back(), std::make_pair(ID_SWATCHES, 0));
    // Emptied, the swatch list draws nothing.
    dlg.model().resetItems(ID_SWATCHES);
    dlg.ShowModel();
    EXPECT_EQ(swatches->getCount(), 0);
    CImageDC empty(swatchSize.x, swatchSize.y);
    swatches->paintInto(empty);
    int drawn = 0;
    for (int y = 0; y < swatchSize.y; ++y)
        for (int x = 0; x < swatchSize.x; ++x)
            drawn += empty.GetPixel(x, y) != RGB(255, 255, 255) ? 1 : 0;
    EXPECT_EQ(drawn, 0);
    dlg.DestroyWindow();
    pump(20);
}

TEST_F(UiTest, OwnerDrawnListControlTogglesEnabledCheckCells)
{
    registerListTemplate();
    CKListCtrlWindow<ListModel> dlg(nullptr);
    ASSERT_TRUE(dlg.Create(IDD_LIST_TEST));
    dlg.ShowWindow(SW_SHOW);
    pump(50);
    auto* list = dynamic_cast<CKListCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(ID_LIST)));
    ASSERT_NE(list, nullptr);
    const ListLayout layout = list->layout();
    ASSERT_EQ(layout.columnWidths.size(), 2u);
    const int checkX = layout.columnWidths[0] + layout.columnWidths[1] / 2;
    const int row0 = CKListCtrl::HEADER_HEIGHT + CKListCtrl::ROW_HEIGHT / 2;
    const int row1 = row0 + CKListCtrl::ROW_HEIGHT;

    list->click(checkX, row0);
    EXPECT_EQ(dlg.model().rows.getCheck(0, 1), 1);
    EXPECT_EQ(dlg.model().rows.getSelectedItem(), 0);
    EXPECT_EQ(dlg.model().toggled, (std::vector<std::pair<int, int>>{{0, 1}}));
    // A disabled row only selects.
    list->click(checkX, row1);
    EXPECT_EQ(dlg.model().rows.getCheck(1, 1), 0);
    EXPECT_EQ(dlg.model().rows.getSelectedItem(), 1);
    EXPECT_EQ(dlg.model().toggled.size(), 1u);
    // A text cell only selects too.
    list->click(4, row0);
    EXPECT_EQ(dlg.model().rows.getCheck(0, 1), 1);

    // Drawn through CDC: the header on the face colour, the check box's
    // window-coloured inside in row 0, the mark black.
    const wxSize size = list->GetClientSize();
    CImageDC picture(size.x, size.y);
    list->paintInto(picture);
    const ListColours colours;
    EXPECT_EQ(picture.GetPixel(2, 2), colours.face);
    int black = 0;
    for (int y = CKListCtrl::HEADER_HEIGHT; y < CKListCtrl::HEADER_HEIGHT + CKListCtrl::ROW_HEIGHT; ++y)
        for (int x = layout.columnWidths[0]; x < size.x; ++x)
            black += picture.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
    EXPECT_GE(black, 7) << "the check mark of row 0";
    // Emptied, the list says so below its header.
    dlg.model().rows.deleteAllItems();
    dlg.ShowModel();
    CImageDC empty(size.x, size.y);
    list->paintInto(empty);
    int text = 0;
    for (int y = CKListCtrl::HEADER_HEIGHT + 10; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            text += empty.GetPixel(x, y) != colours.window ? 1 : 0;
    EXPECT_GT(text, 20) << "no items...";
    dlg.DestroyWindow();
}

// A cell with colours of its own is drawn in them, its neighbours in the
// row keep the window colours; given column widths and row height place
// the cells, and the hit tests agree with them.
TEST_F(UiTest, OwnerDrawnListControlDrawsEachCellInItsOwnColours)
{
    registerListTemplate();
    CKListCtrlWindow<ListModel> dlg(nullptr);
    ASSERT_TRUE(dlg.Create(IDD_LIST_TEST));
    dlg.ShowWindow(SW_SHOW);
    pump(30);
    auto* list = dynamic_cast<CKListCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(ID_LIST)));
    ASSERT_NE(list, nullptr);
    list->setColumnWidths({50});
    list->setRowHeight(24);
    ASSERT_TRUE(dlg.model().rows.setCellColors(0, 0, nullptr, RGB(200, 0, 0), RGB(0, 200, 0)));
    dlg.ShowModel();
    const wxSize size = list->GetClientSize();
    struct Case {
        int row, column;
        RECT rect;
    };
    const int top = CKListCtrl::HEADER_HEIGHT;
    for (const Case& c : {Case{0, 0, {0, top, 50, top + 24}}, Case{0, 1, {50, top, size.x, top + 24}},
                          Case{1, 0, {0, top + 24, 50, top + 48}}, Case{2, 0, {0, 0, 0, 0}}, Case{0, 2, {0, 0, 0, 0}}}) {
        const RECT r = list->cellRect(c.row, c.column);
        EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom),
                  std::make_tuple(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom))
            << c.row << "," << c.column;
        if (c.rect.right > c.rect.left) {
            EXPECT_EQ(list->rowAt(c.rect.top + 1), c.row);
            EXPECT_EQ(list->columnAt(c.rect.right - 1), c.column);
        }
    }

    CImageDC picture(size.x, size.y);
    list->paintInto(picture);
    const ListColours colours;
    EXPECT_EQ(picture.GetPixel(48, top + 1), RGB(0, 200, 0));
    EXPECT_EQ(picture.GetPixel(size.x - 3, top + 1), colours.window);
    EXPECT_EQ(picture.GetPixel(48, top + 24 + 1), colours.window);
    // The text of the coloured cell is red, the other cells have none.
    int red = 0, redElsewhere = 0;
    for (int y = top; y < top + 48; ++y)
        for (int x = 0; x < size.x; ++x) {
            const COLORREF p = picture.GetPixel(x, y);
            const bool reddish = GetRValue(p) > GetGValue(p) + 60 && GetRValue(p) > GetBValue(p) + 60;
            (x < 50 && y < top + 24 ? red : redElsewhere) += reddish ? 1 : 0;
        }
    EXPECT_GT(red, 5);
    EXPECT_EQ(redElsewhere, 0);
    dlg.DestroyWindow();
}

TEST_F(UiTest, ArrowButtonPressesAndReleasesWhenThePointerLeavesTheShape)
{
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"Arrows", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    std::vector<std::pair<int, int>> heard;
    auto* button = new CKDirectionBt(frame.GetWx(), wxID_ANY, CString(), wxRect(10, 10, 50, 50), CKDirectionButton::UP,
                                     2, CKDirectionBt::Colours{},
                                     [&](int first, int second) { heard.emplace_back(first, second); });
    pump(50);
    // The up arrow's picture: its colour inside, black outside the shape.
    CImageDC& normal = button->picture(CKDirectionButton::NORMAL);
    EXPECT_EQ(normal.GetPixel(25, 35), RGB(250, 207, 194));
    EXPECT_EQ(normal.GetPixel(2, 2), 0u);
    EXPECT_EQ(button->picture(CKDirectionButton::PRESSED).GetPixel(25, 35), RGB(0, 0, 255));

    auto send = [&](wxEventType type, int x, int y) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    };
    // Outside the triangle a press does nothing.
    send(wxEVT_LEFT_DOWN, 2, 2);
    EXPECT_TRUE(heard.empty());
    send(wxEVT_LEFT_DOWN, 25, 35);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1, CKDirectionButton::UP}}));
    EXPECT_EQ(button->shownState(), CKDirectionButton::PRESSED);
    // Dragged off the shape: released at once, the capture dropped; the
    // button coming up elsewhere says nothing more.
    send(wxEVT_MOTION, 2, 2);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), std::make_pair(0, 0));
    EXPECT_FALSE(button->HasCapture());
    send(wxEVT_LEFT_UP, 2, 2);
    EXPECT_EQ(heard.size(), 2u);
    button->Enable(false);
    EXPECT_EQ(button->shownState(), CKDirectionButton::DISABLED);
    frame.DestroyWindow();
    pump(20);
}

namespace {

struct NoView : IKLayerDialogView {
    void redrawView() override {}
    void layerDialogHidden(UINT) override {}
};

} // namespace

// The Cut Setting dialog shows the user's cut-layer colours as swatches and
// gives its speed edit (a page's history edit) its drop-down list.
TEST_F(UiTest, CutSettingDialogHasLayerSwatchesAndHistoryDropDowns)
{
    CKSetting setting;
    CKSetting* previous = setAppSetting(&setting);
    setting.getCutLayers().AddTail(new CKIndexColor(RGB(255, 0, 0)));
    setting.getCutLayers().AddTail(new CKIndexColor(RGB(0, 0, 255)));
    CKDoc doc;
    doc.OnNewDocument();
    NoView view;
    {
        CKIndexColorDlg dlg(nullptr, &view, &setting, &doc);
        ASSERT_TRUE(dlg.Create(IDD_INDEX_COLOR));
        dlg.ShowWindow(SW_SHOW);
        pump(50);
        auto* swatches = dynamic_cast<CKLayersCtrl*>(
            dlg.GetWx()->FindWindow(platform::ui::toWxId(CKIndexColorDlg::ID_LAYER_COLOURS)));
        ASSERT_NE(swatches, nullptr);
        ASSERT_EQ(swatches->getCount(), 2);
        const wxSize size = swatches->GetClientSize();
        CImageDC picture(size.x, size.y);
        swatches->paintInto(picture);
        const int h = swatches->itemHeight();
        EXPECT_EQ(picture.GetPixel(size.x / 2, h / 2), RGB(255, 0, 0));
        EXPECT_EQ(picture.GetPixel(size.x / 2, h + h / 2), RGB(0, 0, 255));

        // The layer list keeps the layer colour in its colour column (3).
        auto* layers = dynamic_cast<CKListCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(1544)));
        ASSERT_NE(layers, nullptr);
        EXPECT_EQ(layers->getColorColumn(), 3);

        // "Apply" stores the speed into its history; a double-click in the
        // edit then opens the drop-down with it.
        auto* speed = dynamic_cast<wxTextCtrl*>(dlg.GetWx()->FindWindow(platform::ui::toWxId(1076)));
        ASSERT_NE(speed, nullptr);
        ASSERT_NE(dlg.historyLists(), nullptr);
        CKListWndWindow* drop = dlg.historyLists()->find(1076);
        ASSERT_NE(drop, nullptr);
        dlg.ClickButton(1543);
        sendMouse(speed, wxEVT_LEFT_DCLICK, 5, 5);
        EXPECT_TRUE(drop->IsShown());
        ASSERT_NE(drop->list(), nullptr);
        EXPECT_GE(drop->list()->getCount(), 1);
        dlg.DestroyWindow();
    }
    pump(20);
    setAppSetting(previous);
}
