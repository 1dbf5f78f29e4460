// A document read while the main frame is up: the load shows its progress
// in the main frame's bar, and windows repaint during the load (not only
// once the loop runs again).
#include "app_ui_test_support.h"

#include "model/tree_text.h"
#include "orvex/document/control_progress.h"
#include "orvex/document/document.h"
#include "platform/codepage.h"
#include "shapecore/model/text_feeder.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstring>
#include <fstream>

using apptest::AppUiTest;
using apptest::home;

TEST_F(AppUiTest, WindowsRepaintAndTheBarMovesWhileADocumentLoads)
{
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* f = mainFrame(app);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(getMainFrameProgressBar(), nullptr) << "the main frame installs its bar";

    // A frame of its own that counts its paints and what the bar showed then.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "paint", wxPoint(20, 20), wxSize(200, 150));
    auto* panel = new wxPanel(frame);
    int paints = 0;
    int highestBar = -1;
    bool barShown = false;
    panel->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(panel);
        ++paints;
        if (f->m_wndProgress.IsWindowVisible()) {
            barShown = true;
            highestBar = std::max(highestBar, f->m_wndProgress.GetPos());
        }
    });
    frame->Show();
    ASSERT_TRUE(pump(30000, [&] { return paints > 0; })) << "the frame is painted by the loop";
    // The toolkit paints a window at most once a frame of the screen: a
    // window damaged right after its paint is painted again only a frame
    // later, and a short load (an empty document, on a fast machine) is over
    // by then. The loop runs a few frames first, so that the window's next
    // paint is due at once, at the load's first pump.
    pump(100);

    // The stored form of an empty document.
    CKDoc source;
    source.getRootCompound();
    std::string text = tree_text::toText(source);
    const char* key = CKScrambleTextFeeder::getDefaultKey();
    for (size_t at = 0; at < text.size(); at += CKScrambleTextFeeder::BLOCK_SIZE) {
        const int n = static_cast<int>(std::min<size_t>(CKScrambleTextFeeder::BLOCK_SIZE, text.size() - at));
        CKScrambleTextFeeder::scrambleBytes(reinterpret_cast<unsigned char*>(&text[at]), n, key,
                                            static_cast<int>(std::strlen(key)));
    }
    const std::string file = (home() / "paint.dru").string();
    std::ofstream(file, std::ios::binary) << text;

    // Damage the frame, then load without running the loop.
    const int before = paints;
    barShown = false;
    panel->Refresh();
    {
        CKDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(platform::fromUtf8(file).c_str()));
    }
    EXPECT_GT(paints, before) << "painted during the load";
    EXPECT_TRUE(barShown) << "the main frame's bar is up while the file is read";
    EXPECT_GE(highestBar, 0);
    EXPECT_FALSE(f->m_wndProgress.IsWindowVisible()) << "hidden after the load";

    frame->Destroy();
    pump(30);
    closeAndExit(app);
    EXPECT_EQ(getMainFrameProgressBar(), nullptr) << "the bar is released with the frame";
}
