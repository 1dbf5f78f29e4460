// Controls driven by id: lists, progress, slider, spin and tabs keep the
// platform's index and range rules; a spin's arrows, clicked through the X
// server, step toward their end of its range.
#include "ui_test_support.h"

#include "platform/ui/wx_support.h"

#include <wx/uiaction.h>
#include <wx/window.h>

#include <utility>
#include <vector>

using uitest::UiTest;

namespace {
// Checks the index and range rules of the basic controls by calling them directly, and the spin
// button also with simulated mouse clicks. Parent is a bare popup window that holds the controls;
// tests declare it before them, so it is destroyed after them. The click test puts a second window
// between the popup and the spin, which records each proposed step and can refuse it. Its checks
// therefore cover both what the parent was told and where the position ended up.
struct Parent : CWnd {
    Parent() { Create(nullptr, L"controls", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0); }
};
} // namespace

TEST_F(UiTest, ComboAndListBoxIndexes)
{
    Parent p;
    CComboBox combo;
    CListBox list;
    ASSERT_TRUE(combo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 20), &p, 10));
    ASSERT_TRUE(list.Create(WS_CHILD, CRect(0, 30, 100, 100), &p, 11));
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.AddString(L"a"), 0);
    EXPECT_EQ(combo.AddString(L"b"), 1);
    // Inserting in front moves the others up: the order is now z, a, b, so index 2 is "b" and "a"
    // is found at 1.
    EXPECT_EQ(combo.InsertString(0, L"z"), 0);
    // Only 0 to 2 are valid here; an index beyond them gives the error value.
    EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    CString text;
    combo.GetLBText(2, text);
    EXPECT_EQ(text, L"b");
    EXPECT_EQ(combo.FindStringExact(-1, L"A"), 1) << "case is ignored";
    combo.SetItemData(1, 77);
    EXPECT_EQ(combo.GetItemData(1), 77u);
    // Returns how many entries are left, not the index removed.
    EXPECT_EQ(combo.DeleteString(0), 2);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);

    EXPECT_EQ(list.AddString(L"x"), 0);
    EXPECT_EQ(list.AddString(L"y"), 1);
    // Adding strings selects nothing.
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    list.SetCurSel(1);
    list.GetText(list.GetCurSel(), text);
    EXPECT_EQ(text, L"y");
}

TEST_F(UiTest, ListControlRowsAndColumns)
{
    Parent p;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 200, 200), &p, 12));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 80);
    list.InsertColumn(1, L"Size", LVCFMT_LEFT, 60);
    EXPECT_EQ(list.InsertItem(0, L"one"), 0);
    EXPECT_EQ(list.InsertItem(9, L"two"), 1) << "past the end appends";
    EXPECT_TRUE(list.SetItemText(1, 1, L"2 KB"));
    // Two columns exist, numbered 0 and 1, so column 2 is refused.
    EXPECT_FALSE(list.SetItemText(1, 2, L"no column"));
    EXPECT_EQ(list.GetItemText(1, 1), L"2 KB");
    // Starting at -1 makes the search begin with the first row.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(UiTest, ProgressSliderSpinAndTabRanges)
{
    Parent p;
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD, CRect(0, 0, 100, 10), &p, 13));
    progress.SetRange(0, 30);
    struct Step {
        int set;
        int expect;
    };
    // Covers a value inside the range and one beyond each end: 31 is held at 30 and -5 at 0.
    for (const Step& s : {Step{10, 10}, Step{31, 30}, Step{-5, 0}}) {
        progress.SetPos(s.set);
        EXPECT_EQ(progress.GetPos(), s.expect) << s.set;
    }
    progress.SetRange(10, 20);
    progress.SetPos(15);
    EXPECT_EQ(progress.GetPos(), 15) << "a range not starting at 0";

    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD, CRect(0, 20, 100, 40), &p, 14));
    slider.SetRange(0, 100);
    slider.SetPos(18);
    EXPECT_EQ(slider.GetPos(), 18);
    slider.SetPos(150);
    EXPECT_EQ(slider.GetPos(), 100);

    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD, CRect(0, 50, 20, 70), &p, 15));
    spin.SetRange32(1, 9);
    spin.SetPos32(4);
    EXPECT_EQ(spin.GetPos32(), 4);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD, CRect(0, 80, 200, 150), &p, 16));
    tabs.InsertItem(0, L"One");
    tabs.InsertItem(1, L"Two");
    EXPECT_EQ(tabs.GetItemCount(), 2);
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // Two tabs have the indexes 0 and 1, so 3 is no tab and the call reports -1.
    EXPECT_EQ(tabs.SetCurSel(3), -1);
}

// Real clicks on the arrows of an up-down control: the parent hears each
// arrow's proposed step, which follows the range (the default range runs
// from 100 down to 0, so "+" proposes -1 there), may refuse it, and the
// position moves within the range.
TEST_F(UiTest, SpinArrowsStepTowardTheirEndOfTheRange)
{
    // The panel the spin sits on hears (position, proposed change) and may
    // refuse.
    Parent frame;
    struct SpinParent : CWnd {
        std::vector<std::pair<int, int>> heard;
        bool refuse = false;
        BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
        {
            // Only the header may be read until the code is known, because other notices do not
            // carry an NMUPDOWN.
            const auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
            if (nm->hdr.code != static_cast<UINT>(UDN_DELTAPOS))
                return FALSE;
            // iPos is the position before the step, so a recorded pair shows where the spin stood
            // and what it proposed.
            heard.emplace_back(nm->iPos, nm->iDelta);
            *result = refuse ? 1 : 0;
            // Marks the notice as handled, which makes the value in result count: nonzero refuses
            // the step.
            return TRUE;
        }
    } p;
    ASSERT_TRUE(p.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &frame, 1));
    auto& heard = p.heard;
    bool& refuse = p.refuse;
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(20, 20, 40, 40), &p, 15));
    frame.ShowWindow(SW_SHOW);
    wxWindow* w = spin.GetWx();
    // The clicks aim at screen coordinates, so the window must really be on the screen first.
    ASSERT_TRUE(pump(3000, [w] { return w->IsShownOnScreen(); }));
    pump(200);
    wxUIActionSimulator sim;
    auto click = [&](bool up) {
        // "-" left of "+" when the arrows lie side by side, else "+" above.
        const wxRect r = w->GetScreenRect();
        // Aims a quarter of the way in from either end. A spin 40 wide and 20 high at x = 100 is
        // clicked at x = 110 for "-" and at 129 for "+".
        if (r.width > r.height)
            sim.MouseMove(up ? r.GetRight() - r.width / 4 : r.x + r.width / 4, r.y + r.height / 2);
        else
            sim.MouseMove(r.x + r.width / 2, up ? r.y + r.height / 4 : r.GetBottom() - r.height / 4);
        pump(30);
        sim.MouseClick();
        const size_t before = heard.size();
        // Waits for the notice instead of a fixed time, as the click comes back through the X
        // server.
        pump(2000, [&] { return heard.size() > before; });
        pump(400);  // past the double-click time
    };

    int lower = 0, upper = 0;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(100, 0)) << "the default range";
    spin.SetPos32(50);
    click(true);
    click(false);
    click(false);
    // In the default range "+" steps toward 0: 50 goes to 49, then the two "-" clicks lead to 50
    // and 51.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{50, -1}, {49, 1}, {50, 1}}));
    EXPECT_EQ(spin.GetPos32(), 51);

    heard.clear();
    spin.SetRange32(1, 9);
    spin.SetPos32(8);
    click(true);
    click(true);  // at the top: heard, the position stays
    refuse = true;
    click(false);  // refused: the position stays
    refuse = false;
    click(false);
    // With 1 to 9, "+" proposes 1: 8 goes to 9, the next click proposes a step but stays at 9, the
    // refused one stays too, and the last returns to 8.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{8, 1}, {9, 1}, {9, -1}, {9, -1}}));
    EXPECT_EQ(spin.GetPos32(), 8);
    // The call returns the previous position, 8, while 20 is held at the upper end, 9.
    EXPECT_EQ(spin.SetPos32(20), 8);
    EXPECT_EQ(spin.GetPos32(), 9) << "a position beyond the range is kept within it";
}
