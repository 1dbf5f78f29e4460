// The view's Import (Ctrl+I) and File > Open (Ctrl+O), typed on the
// keyboard, on a DXF file that gives nothing to place: a drawing read whole
// that holds nothing, a file of no bytes, and a file that cannot be read as
// a drawing (its reader says why first). Each says in a message box what it
// found: the import places nothing, the open shows an empty drawing.
#include "app_ui_test_support.h"

#include <wx/uiaction.h>

#include <fstream>
#include <string>
#include <vector>

using apptest::home;

namespace {

class ImportNothingTest : public apptest::SquaresTest {
protected:
    void SetUp() override
    {
        SquaresTest::SetUp();
        if (IsSkipped())
            return;
        startOn({{CKRect(100, 100, 300, 300), RGB(255, 0, 0)}, {CKRect(500, 100, 700, 300), RGB(0, 0, 255)}});
        ASSERT_NE(m_wnd, nullptr);
    }
    static bool settle(const std::function<bool()>& done) { return pump(10000, done); }
    std::vector<CString> boxes() const
    {
        std::vector<CString> out;
        for (const auto& e : m_script->shown())
            if (e.kind == platform::DialogKind::MessageBox)
                out.push_back(e.text);
        return out;
    }
    // A click on empty paper between the squares gives the view the keyboard.
    void focusView()
    {
        wxWindow* panel = m_wnd->GetWx();
        m_sim.MouseMove(onScreen(400, 350));
        m_sim.MouseClick();
        ASSERT_TRUE(settle([panel] { return wxWindow::FindFocus() == panel; })) << "the view did not take the focus";
    }
};

} // namespace

TEST_F(ImportNothingTest, ImportAndOpenSayWhatTheFileHeld)
{
    const apptest::fs::path folder = home() / "drawings";
    apptest::fs::create_directories(folder);
    const std::string empty = (folder / "empty.dxf").string();
    std::ofstream(empty, std::ios::binary) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    const std::string zero = (folder / "zero.dxf").string();
    std::ofstream(zero, std::ios::binary).close();
    const std::string unreadable = (folder / "unreadable.dxf").string();
    std::ofstream(unreadable, std::ios::binary) << "\x01\x02 this is no drawing\n";
    struct Case {
        std::string file;
        std::string says;
        size_t boxes;  // the reader may say why first
    };
    const Case cases[] = {
        {empty,
         empty + " holds no drawing: nothing in it has a size to place (the file is empty, or cut short before its "
                 "drawing). Nothing was imported.",
         1},
        {zero,
         zero + " holds no drawing: nothing in it has a size to place (the file is empty, or cut short before its "
                "drawing). Nothing was imported.",
         1},
        {unreadable,
         unreadable +
             " could not be read as a drawing: it is damaged, or not a file of its kind. Nothing was imported.",
         2},
    };
    CMainFrame* frame = mainFrame(*m_app);
    const int squares = static_cast<int>(m_doc->getRootCompound()->getChildElementList()->GetCount());
    for (const Case& c : cases) {
        for (const char key : {'i', 'o'}) {
            SCOPED_TRACE(c.file + (key == 'i' ? " imported" : " opened"));
            focusView();
            const size_t before = boxes().size();
            m_script->answerPath(platform::DialogKind::FileOpen, CString::FromUtf8(c.file.c_str()));
            for (size_t i = 0; i < c.boxes; ++i)
                m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
            m_sim.Char(key, wxMOD_CONTROL);
            ASSERT_TRUE(settle([&] { return boxes().size() == before + c.boxes; }))
                << "no message box after Ctrl+" << key << ": "
                << (boxes().size() - before) << " boxes, the first: "
                << (boxes().size() > before ? boxes()[before].ToUtf8() : std::string("none"));
            EXPECT_EQ(boxes().back().ToUtf8(), c.says);
            EXPECT_EQ(m_script->pending(), 0u);
            if (key == 'o') {
                // Opened, it is an empty drawing of its own (closed here:
                // a drawing opened from a file asks, No).
                ASSERT_TRUE(settle([&] {
                    CMDIChildWnd* active = frame->MDIGetActive();
                    return active != nullptr && active->GetActiveDocument() != m_doc;
                })) << "no drawing opened";
                CMDIChildWnd* child = frame->MDIGetActive();
                ASSERT_NE(child, nullptr);
                auto* opened = dynamic_cast<CKDoc*>(child->GetActiveDocument());
                ASSERT_NE(opened, nullptr);
                EXPECT_NE(opened, m_doc);
                EXPECT_TRUE(opened->findRootCompound() == nullptr || opened->findRootCompound()->isEmpty());
                m_script->answerButton(platform::DialogKind::MessageBox, IDNO);
                child->SendMessage(WM_CLOSE);
                ASSERT_TRUE(settle([&] {
                    CMDIChildWnd* active = frame->MDIGetActive();
                    return active != nullptr && active->GetActiveDocument() == m_doc;
                })) << "the opened drawing did not close";
                continue;
            }
            // Nothing to place: a click on the paper adds nothing.
            pump(200);
            m_sim.MouseMove(onScreen(400, 500));
            m_sim.MouseClick();
            pump(200);
            EXPECT_EQ(static_cast<int>(m_doc->getRootCompound()->getChildElementList()->GetCount()), squares);
        }
    }
    EXPECT_EQ(m_script->unexpected(), 0u);
}
