// A light-guide-plate document in the program's window, worked as the
// operator works it with keys typed through the display server: Ctrl+A,
// Ctrl+C, Ctrl+V of a grid the document has no room for twice shows the
// refusal and leaves the drawing as it was; Ctrl+S then saves a file that
// opens again. With room for exactly two the paste goes in, and the saved
// document at its budget opens again. A budget of a few hundred rows and
// dots (set through its seam) stands for the machine's millions.
#include "app_ui_test_support.h"

#include "lgp/lgp_budget_support.h"
#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/codepage.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/root_compound.h"

#include <string>
#include <tuple>
#include <vector>

#include <wx/uiaction.h>
#include <wx/window.h>

namespace {

using apptest::home;

// The dot grid of 10 x 10 mm at (100, 100): 0.5 mm dots 1 mm apart on rows
// 1 mm apart from the centre, 11 rows of 11 dots.
constexpr size_t kGridPieces = 132;

// Every row's place and every item's kind, ends, mark point and time.
std::vector<std::tuple<double, int, double, double, double, double, int>> rowsOf(const CKGridDot& grid)
{
    std::vector<std::tuple<double, int, double, double, double, double, int>> out;
    if (grid.getRows() == nullptr)
        return out;
    for (const CKGridDotRow* r : *grid.getRows())
        for (const CKGridDotLine* l : r->m_pLines)
            out.emplace_back(r->rowY, l->isLIne, l->dotStartx, l->dotEndx, l->markPt.x, l->markPt.y, l->markTime);
    return out;
}

class GridBudgetWindowTest : public apptest::AppUiTest {
protected:
    void SetUp() override
    {
        AppUiTest::SetUp();
        if (IsSkipped())
            return;
        m_file = (home() / "plate.dru").string();
        {
            CKDoc source;
            auto* grid = new CKGridDot;
            grid->m_dGridWidth = grid->m_dGridHeight = 10.0;
            grid->m_dGridSize = 0.5;
            grid->m_dRowDistance = grid->m_dColDistance = 1.0;
            grid->m_iDotDirection = 1;
            grid->m_iLGPMode = 2;
            ASSERT_TRUE(grid->generateDots(0));
            CKTransformer place(1, 0, 100, 0, 1, 100);
            grid->transformTransformer(&place);
            source.getRootCompound()->addChildElement(grid);
            ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(m_file).c_str()));
        }
        m_app = std::make_unique<CKApp>();
        m_script = std::make_unique<platform::DialogScript>();
        ASSERT_TRUE(m_app->InitInstance());
        m_wnd = apptest::openView(*m_app, m_file);
        ASSERT_NE(m_wnd, nullptr);
        m_doc = dynamic_cast<CKDoc*>(m_wnd->GetDocument());
        m_view = m_wnd->getView();
    }
    void TearDown() override
    {
        if (m_app) {
            m_script->answerButton(platform::DialogKind::MessageBox, IDNO);
            closeAndExit(*m_app);
        }
        m_script.reset();
        m_app.reset();
        CKView::clearClipboard();
        AppUiTest::TearDown();
    }
    static bool settle(const std::function<bool()>& done) { return pump(10000, done); }
    int children() const { return static_cast<int>(m_doc->getRootCompound()->getChildElementList()->GetCount()); }
    // The message boxes the program showed so far.
    std::vector<CString> boxes() const
    {
        std::vector<CString> out;
        for (const auto& e : m_script->shown())
            if (e.kind == platform::DialogKind::MessageBox)
                out.push_back(e.text);
        return out;
    }
    // The saved file opened in a new document: its root's children, or -1
    // when the open was refused.
    int reopened() const
    {
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDOK);
        CKDoc back;
        if (!back.OnOpenDocument(platform::fromUtf8(m_file).c_str()))
            return -1;
        return static_cast<int>(back.getRootCompound()->getChildElementList()->GetCount());
    }
    // The view takes the keyboard from a click on empty paper: a point of
    // its window near a corner that lies outside the grid (the first paint
    // fitted the grid into the window).
    void focusView()
    {
        wxWindow* panel = m_wnd->GetWx();
        ASSERT_TRUE(settle([panel] { return panel->IsShownOnScreen(); })) << "the view is not on the screen";
        const wxSize size = panel->GetClientSize();
        const CKRect grid =
            static_cast<CKElement*>(m_doc->getRootCompound()->getChildElementList()->GetHead())->getBBox();
        wxPoint empty(-1, -1);
        for (const wxPoint& p :
             {wxPoint(size.x - 60, size.y - 60), wxPoint(size.x - 60, 60), wxPoint(60, size.y - 60)}) {
            CKPoint at(p.x, p.y);
            CKTransformer back = m_view->transformer().getCounterTransformer();
            back.transform(at);
            if (at.x < grid.left || at.x > grid.right || at.y < grid.top || at.y > grid.bottom) {
                empty = p;
                break;
            }
        }
        ASSERT_NE(empty.x, -1) << "no empty paper in the window";
        m_sim.MouseMove(panel->ClientToScreen(empty));
        m_sim.MouseClick();
        ASSERT_TRUE(settle([panel] { return wxWindow::FindFocus() == panel; })) << "the view did not take the focus";
    }

    std::string m_file;
    std::unique_ptr<CKApp> m_app;
    std::unique_ptr<platform::DialogScript> m_script;
    CKViewWnd* m_wnd = nullptr;
    CKDoc* m_doc = nullptr;
    CKView* m_view = nullptr;
    wxUIActionSimulator m_sim;
};

} // namespace

TEST_F(GridBudgetWindowTest, CopyAndPasteOfAGridBeyondTheBudgetIsRefusedAndTheSavedFileOpens)
{
    const DocumentLimits limits(2 * kGridPieces - 1, 100000);
    ASSERT_EQ(children(), 1);
    focusView();
    m_sim.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return m_doc->getSelectCount() == 1; })) << "Ctrl+A did not select the grid";
    m_sim.Char('c', wxMOD_CONTROL);
    ASSERT_TRUE(settle([] { return !CKView::clipboard().IsEmpty(); })) << "Ctrl+C copied nothing";

    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
    m_sim.Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return !boxes().empty(); })) << "Ctrl+V showed no refusal";
    EXPECT_EQ(boxes().back(), CString(L"Dot grid 10 x 10 mm, 1 x 1 cells: more than the 131 rows and dots left of "
                                      L"the document's 263."));
    pump(100);
    EXPECT_EQ(children(), 1);
    EXPECT_FALSE(m_doc->canUndo());

    // Ctrl+S writes a file that opens again.
    const auto written = std::filesystem::last_write_time(m_file);
    m_doc->SetModifiedFlag(TRUE);
    m_sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return !m_doc->IsModified(); })) << "Ctrl+S did not save";
    EXPECT_GE(std::filesystem::last_write_time(m_file), written);
    EXPECT_EQ(reopened(), 1);

    // With room for two the paste goes in; the document at its budget is
    // saved and opens again.
    const DocumentLimits room(2 * kGridPieces, 100000);
    const size_t shown = boxes().size();
    m_sim.Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return children() == 2; })) << "Ctrl+V did not paste";
    EXPECT_EQ(boxes().size(), shown);
    m_sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return !m_doc->IsModified(); })) << "Ctrl+S did not save";
    EXPECT_EQ(reopened(), 2);
    EXPECT_EQ(m_script->unexpected(), 0u) << "a question nobody expected";
}

// The grid deleted with the Delete key and Ctrl+Z and Ctrl+Y typed in the
// program's window: while the history holds it the grid holds no rows and
// the history counts none; undone it has exactly the rows it had and the
// view paints it again (its picture rendered anew); redone it lets go of
// them again.
TEST_F(GridBudgetWindowTest, DeleteUndoAndRedoOfAGridHoldItsRowsOnlyInTheDrawing)
{
    auto* grid = dynamic_cast<CKGridDot*>(static_cast<CKElement*>(m_doc->getRootCompound()->getChildElementList()->GetHead()));
    ASSERT_NE(grid, nullptr);
    const auto made = rowsOf(*grid);
    ASSERT_EQ(grid->getPieceCount(), kGridPieces);
    focusView();
    m_sim.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return m_doc->getSelectCount() == 1; })) << "Ctrl+A did not select the grid";
    m_sim.Char(WXK_DELETE);
    ASSERT_TRUE(settle([this] { return children() == 0; })) << "Delete did not delete the grid";
    EXPECT_EQ(grid->getPieceCount(), 0u);
    EXPECT_EQ(m_doc->getHistoryPieces(), 0u);

    m_sim.Char('z', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return children() == 1; })) << "Ctrl+Z did not bring the grid back";
    EXPECT_EQ(rowsOf(*grid), made);
    EXPECT_TRUE(settle([grid] { return grid->getPreviewDC() != nullptr; })) << "the grid was not painted again";

    m_sim.Char('y', wxMOD_CONTROL);
    ASSERT_TRUE(settle([this] { return children() == 0; })) << "Ctrl+Y did not delete the grid again";
    EXPECT_EQ(grid->getPieceCount(), 0u);
    EXPECT_EQ(m_doc->getHistoryPieces(), 0u);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(m_script->unexpected(), 0u) << "a question nobody expected";
}
