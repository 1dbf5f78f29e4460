// Controls driven by id: lists, progress, slider, spin and tabs keep the
// platform's index and range rules.
#include "ui_test_support.h"

using uitest::UiTest;

namespace {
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
    EXPECT_EQ(combo.InsertString(0, L"z"), 0);
    EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    CString text;
    combo.GetLBText(2, text);
    EXPECT_EQ(text, L"b");
    EXPECT_EQ(combo.FindStringExact(-1, L"A"), 1) << "case is ignored";
    combo.SetItemData(1, 77);
    EXPECT_EQ(combo.GetItemData(1), 77u);
    EXPECT_EQ(combo.DeleteString(0), 2);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);

    EXPECT_EQ(list.AddString(L"x"), 0);
    EXPECT_EQ(list.AddString(L"y"), 1);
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
    EXPECT_FALSE(list.SetItemText(1, 2, L"no column"));
    EXPECT_EQ(list.GetItemText(1, 1), L"2 KB");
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
    EXPECT_EQ(tabs.SetCurSel(3), -1);
}
