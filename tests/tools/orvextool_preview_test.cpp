// orvextool viewctrl, filepreview and the split lines of view script, run as
// a program. The control: 400 x 300 pixels over 200 by 100 mm, zoom 1.8,
// pixel = (1.8 x + 30, 1.8 y + 70).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvex/document/document.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tool_steps.h"

namespace {

std::string home()
{
    return platform::programFolder() + "preview-home";
}

std::string writeFile(const std::string& name, const std::string& text)
{
    const std::string path = home() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// A document of paths, each a polyline on a layer.
std::string writeDoc(const std::string& name, const std::vector<std::pair<std::vector<CKPoint>, int>>& paths)
{
    const std::string path = home() + "/" + name;
    CKDoc doc;
    doc.OnNewDocument();
    for (const auto& [points, layer] : paths) {
        auto* p = new CKPath(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            p->addSegment(new CKLineTo(points[i]));
        p->setColorIndex(layer);
        doc.getRootCompound()->addChildElement(p);
    }
    doc.getRootCompound()->syncParent(nullptr);
    EXPECT_TRUE(doc.OnSaveDocument(platform::fromUtf8(path).c_str()));
    return path;
}

class OrvextoolPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        std::filesystem::remove_all(home(), ec);
        std::filesystem::create_directories(home());
    }
};

}  // namespace

TEST_F(OrvextoolPreview, ViewCtrlScript)
{
    const std::string doc = writeDoc("lines.dru", {{{{20, 50}, {180, 50}}, 0}, {{{20, 20}, {180, 20}}, 1}});
    const std::string script = writeFile("ctrl.txt",
                                         "add " + doc + "\n"
                                         "wheel 120 210 160\n"
                                         "fit\n"
                                         "down 210 160\n"
                                         "up 210 160\n"
                                         "cursor 354 160\n"
                                         "down 354 160\n"
                                         "move 372 160\n"
                                         "up 372 160\n"
                                         "selectable 0\n"
                                         "print\n"
                                         "frobnicate\n");
    toolsteps::runSteps({{{"viewctrl", "script", script}, 1, VIEWCTRL_OUT}}, home());
}

TEST_F(OrvextoolPreview, FilePreviewScript)
{
    const std::string dxf = writeFile("lines.dxf", "0\nSECTION\n2\nENTITIES\n"
                                                   "0\nLINE\n8\n0\n62\n1\n10\n10.0\n20\n0.0\n11\n30.0\n21\n5.0\n"
                                                   "0\nLINE\n8\n0\n62\n1\n10\n10.0\n20\n0.0\n11\n10.0\n21\n5.0\n"
                                                   "0\nENDSEC\n0\nEOF\n");
    const std::string script = writeFile("fp.txt",
                                         "select " + dxf + "\n"
                                         "select " + dxf + "\n"
                                         "setting OPERTION/AutoHoriMirror 1\n"
                                         "preview 0\n"
                                         "select " + dxf + "\n"
                                         "preview 1\n"
                                         "select " + dxf + "\n"
                                         "select " + home() + "\n"
                                         "paint " + home() + "/fp.png\n");
    toolsteps::runSteps({{{"filepreview", "script", script}, 0, FILEPREVIEW_OUT}}, home());
    EXPECT_TRUE(std::filesystem::exists(home() + "/fp.png"));
}

TEST_F(OrvextoolPreview, ViewScriptSplitsThroughTheDialog)
{
    // 0..2400 by 0..600: two cells of the default grid.
    const std::string doc = writeDoc("rect.dru", {{{{0, 0}, {2400, 0}, {2400, 600}, {0, 600}, {0, 0}}, 0}});
    const std::string script = writeFile("split.txt",
                                         "answer dialog 341 cancel\n"
                                         "cmd 33057\n"
                                         "answer dialog 341 ok 600 1000 0 5 0 0\n"
                                         "cmd 33057\n"
                                         "split add\n"
                                         "setting DIVIDEELEMENT/DRectWidth 0\n"
                                         "split add\n");
    toolsteps::runSteps({{{"view", "script", doc, script}, 0, SPLIT_OUT}}, home());
}
