// The tab sheet of page models: the sixteen-page limit, the tabs it puts
// up and which page is shown.
#include "orvex/controls/tab_sheet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TabSheet, SixteenPagesAndTheActivePage)
{
    platform::CDialogModel owner(0);
    owner.addControl(1515, platform::ControlKind::Tab);
    CKTabSheet tabs(owner, 1515);
    std::vector<std::unique_ptr<platform::CDialogModel>> pages;
    // The seventeenth call, with i = 16, is the first refused, so the sheet keeps indexes 0 to 15.
    for (int i = 0; i < 17; ++i) {
        pages.push_back(std::make_unique<platform::CDialogModel>(0));
        CString caption;
        caption.Format(L"Page %d", i);
        EXPECT_EQ(tabs.addPage(caption, pages.back().get(), 300 + i), i < 16) << i;
    }
    tabs.initPages();
    EXPECT_EQ(owner.getItemCount(1515), 16);
    EXPECT_EQ(owner.getItem(1515, 3), CString(L"Page 3"));
    EXPECT_EQ(owner.getSel(1515), 0);
    EXPECT_TRUE(pages[0]->isShown());
    EXPECT_FALSE(pages[1]->isShown());
    EXPECT_TRUE(pages[1]->isInitialized());
    // A successful call returns the page active before it, and an index outside 0 to 15 returns -1
    // and changes nothing. That is why the call with 5 still reports 0.
    EXPECT_EQ(tabs.setActivePage(0), 0);
    EXPECT_EQ(tabs.setActivePage(-1), -1);
    EXPECT_EQ(tabs.setActivePage(16), -1);
    EXPECT_EQ(tabs.setActivePage(5), 0);
    EXPECT_TRUE(pages[5]->isShown());
    EXPECT_FALSE(pages[0]->isShown());
    EXPECT_EQ(owner.getSel(1515), 5);
    // The vector keeps owning the models. Removal hides the shown page and empties the tab
    // control, but pages[5] can still be read afterwards.
    tabs.removeAllPages();
    EXPECT_EQ(tabs.getPageCount(), 0);
    EXPECT_FALSE(pages[5]->isShown());
    EXPECT_EQ(owner.getItemCount(1515), 0);
}

} // namespace
