// The "Ordering Method" and "Color order" dialog models.
#include "orvex/layers/order_dialogs.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/lists.h"

#include <gtest/gtest.h>

namespace {

using platform::DialogKind;
using platform::DialogRequest;

// Gives each test its own settings, a new document and a dialog script that records the boxes
// shown. The document's colour rows start as white, red, blue, which the order traces below rely
// on.
class OrderDialogs : public ::testing::Test {
protected:
    OrderDialogs()
    {
        // The pointer that was installed before is kept for the destructor to put back, because
        // `setting` dies with the fixture and must not stay installed.
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
        doc.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
        doc.getColorPalette()->findOrAddColor(RGB(0, 0, 255));
    }
    ~OrderDialogs() override { setAppSetting(m_previous); }

    int boxes() const
    {
        // Counts every message box since the fixture was built, so a test that loops has to
        // compare with a count taken earlier.
        int n = 0;
        for (const auto& e : script.shown())
            n += e.kind == DialogKind::MessageBox ? 1 : 0;
        return n;
    }
    CKOrderPara& para() { return *setting.getOrderPara(); }

    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;

private:
    CKSetting* m_previous = nullptr;
};

TEST_F(OrderDialogs, OrderParaEnablesTheEditOfTheOrderType)
{
    para().m_iOrderType = 2;
    CKOrderParaModel dlg(&setting);
    EXPECT_FALSE(dlg.isEnabled(CKOrderParaModel::ID_ROW_HEIGHT));
    dlg.init();
    // Type 2 checks ID_CLOSEST, where only the radius applies, and neither ID_OPTIMIZE nor ID_ALL
    // can be chosen. The click on ID_BY_COLUMN below has to switch all of this without another
    // init().
    EXPECT_EQ(dlg.getCheck(CKOrderParaModel::ID_CLOSEST), 1);
    EXPECT_TRUE(dlg.isEnabled(CKOrderParaModel::ID_RADIUS));
    EXPECT_FALSE(dlg.isEnabled(CKOrderParaModel::ID_OPTIMIZE));
    EXPECT_FALSE(dlg.isEnabled(CKOrderParaModel::ID_ALL));
    dlg.click(CKOrderParaModel::ID_BY_COLUMN);
    EXPECT_TRUE(dlg.isEnabled(CKOrderParaModel::ID_COL_WIDTH));
    EXPECT_FALSE(dlg.isEnabled(CKOrderParaModel::ID_RADIUS));
    EXPECT_FALSE(dlg.isEnabled(CKOrderParaModel::ID_ROW_HEIGHT));
    EXPECT_TRUE(dlg.isEnabled(CKOrderParaModel::ID_ALL));
}

TEST_F(OrderDialogs, OrderParaRangesApplyToDisabledEditsAndOkSetsAutoOrder)
{
    // Every case runs with type 1 (By Column), so the row height and radius edits are disabled,
    // yet OK still checks their ranges. The radius limits themselves are accepted: 0.1 and 1000
    // pass, 0.05 and 1000.5 do not.
    struct Case {
        const wchar_t* edit;
        int id;
        bool accepted;
    };
    const Case cases[] = {
        {L"0.05", CKOrderParaModel::ID_ROW_HEIGHT, false},  // disabled: By Row is not chosen
        {L"100.5", CKOrderParaModel::ID_ROW_HEIGHT, false},
        {L"0.05", CKOrderParaModel::ID_COL_WIDTH, false},
        {L"0.05", CKOrderParaModel::ID_RADIUS, false},  // a radius needs to move the windows on
        {L"1000.5", CKOrderParaModel::ID_RADIUS, false},
        {L"0.1", CKOrderParaModel::ID_RADIUS, true},
        {L"1000", CKOrderParaModel::ID_RADIUS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // An accepted case writes to the shared settings, so each round puts them back. Optimize
        // has to start at false, because the click below toggles it.
        para().m_iOrderType = 1;
        para().m_dRadius = 10;
        para().m_bAutoOrder = false;
        para().m_bOptimizePathStart = false;
        CKOrderParaModel dlg(&setting);
        dlg.init();
        const int before = boxes();
        dlg.typeText(c.id, c.edit);
        dlg.click(CKOrderParaModel::ID_OPTIMIZE);
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult() == IDOK, c.accepted);
        // A refused OK shows exactly one message box and leaves the settings as they were, even
        // the Optimize flag that was clicked before it.
        EXPECT_EQ(boxes() - before, c.accepted ? 0 : 1);
        // Nothing in the loop clicks an auto order control; OK itself turns the flag on.
        EXPECT_EQ(para().m_bAutoOrder, c.accepted);
        EXPECT_EQ(para().m_bOptimizePathStart, c.accepted);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(para().m_dRadius, std::wcstod(c.edit, nullptr));
        }
    }
}

class RecordingColourView : public IKColorOrderView {
public:
    void applyColorOrder(CKObList* colours) override
    {
        // The receiver owns the list but not the colour entries in it. Their values are copied out
        // first, then RemoveAll detaches the entries so that only the list is freed.
        std::vector<int> order;
        for (POSITION pos = colours->GetHeadPosition(); pos != nullptr;)
            order.push_back(static_cast<CKIndexColor*>(colours->GetNext(pos))->getColor());
        applied.push_back(order);
        colours->RemoveAll();
        delete colours;
    }
    std::vector<std::vector<int>> applied;
};

TEST_F(OrderDialogs, ColorOrderMovesRowsAndHandsTheLayersOver)
{
    RecordingColourView view;
    para().m_bAutoOrder = false;
    CKOrderColorModel dlg(&view, &doc, &setting);
    dlg.init();
    ASSERT_EQ(dlg.list().getItemCount(), 3);
    EXPECT_EQ(dlg.list().getItemText(2, 0), L"2");
    EXPECT_EQ(dlg.getCheck(CKOrderColorModel::ID_AUTO_SORT), 0);
    EXPECT_FALSE(dlg.isEnabled(CKOrderColorModel::ID_PARAMETERS));
    EXPECT_FALSE(dlg.isEnabled(CKOrderColorModel::ID_APPLY));
    const int white = 0xFFFFFF, red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    dlg.select(CKOrderColorModel::ID_LIST, 2);
    dlg.click(CKOrderColorModel::ID_TOP);  // blue, white, red
    dlg.click(CKOrderColorModel::ID_TOP);  // already first: nothing
    dlg.click(CKOrderColorModel::ID_DOWN);  // white, blue, red
    EXPECT_EQ(dlg.list().getSelectedItem(), 1);
    // Column 0 shows the position and not a number tied to the layer: blue read "2" at the start
    // and reads "1" here.
    EXPECT_EQ(dlg.list().getItemText(1, 0), L"1");
    EXPECT_TRUE(dlg.isEnabled(CKOrderColorModel::ID_APPLY));
    dlg.click(CKOrderColorModel::ID_APPLY);
    dlg.dragRow(2, 0);  // red, white, blue
    dlg.click(CKOrderColorModel::ID_APPLY);
    ASSERT_EQ(view.applied.size(), 2u) << "Apply twice: two orders";
    EXPECT_EQ(view.applied[0], (std::vector<int>{white, blue, red}));
    EXPECT_EQ(view.applied[1], (std::vector<int>{red, white, blue}));
    // Apply is enabled by a change of the order and disabled again once that order has been handed
    // over.
    EXPECT_FALSE(dlg.isEnabled(CKOrderColorModel::ID_APPLY));
    // Clicking outside the rows clears the selection; Up then does nothing.
    dlg.select(CKOrderColorModel::ID_LIST, -1);
    dlg.click(CKOrderColorModel::ID_UP);
    // Auto Sort and "..." (the Ordering Method dialog, confirmed).
    dlg.click(CKOrderColorModel::ID_AUTO_SORT);
    EXPECT_TRUE(dlg.isEnabled(CKOrderColorModel::ID_PARAMETERS));
    // The answer must be registered before the click on ID_PARAMETERS, since the nested dialog is
    // answered during that click.
    script.answer(DialogKind::Modal, [](DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_ORDER_PARA);
        r.model->click(CKOrderParaModel::ID_CLOSEST);
        r.model->click(IDOK);
        platform::DialogAnswer answer;
        answer.result = IDOK;
        return answer;
    });
    dlg.click(CKOrderColorModel::ID_PARAMETERS);
    EXPECT_EQ(para().m_iOrderType, 2);
    EXPECT_TRUE(dlg.isEnabled(CKOrderColorModel::ID_APPLY));
    // The nested dialog's OK has already set this flag. Clearing it here shows that OK in the
    // outer dialog sets it as well.
    para().m_bAutoOrder = false;
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_TRUE(para().m_bAutoOrder);
    // The caller takes over the list, again without its entries. Red is still at the head from the
    // drag, so neither Up without a selection nor Auto Sort moved a row.
    CKObList* result = dlg.takeResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetCount(), 3);
    EXPECT_EQ(static_cast<CKIndexColor*>(result->GetHead())->getColor(), red);
    result->RemoveAll();
    delete result;
}

} // namespace
