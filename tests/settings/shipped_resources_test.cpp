// What the program ships besides its code: a picture for every toolbar
// button (the desktop's standard one, a drawn one, or a colour tile), each
// drawn picture used and well formed; the user's manual beside the
// programs, naming the pictures it shows, which are shipped with it.
#include "orvex/res/string_table.h"
#include "orvex/res/toolbar_pictures.h"
#include "orvex/shell/window_resources.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The texts that follow each `opening` up to the next double quote.
std::vector<std::string> quoted(const std::string& text, const std::string& opening)
{
    std::vector<std::string> out;
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
        at += opening.size();
        const size_t end = text.find('"', at);
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(at, end - at));
    }
    return out;
}

} // namespace

TEST(ShippedResources, EveryToolbarButtonHasAPicture)
{
    registerWindowResources();
    // The framework's file commands and About take the desktop's pictures
    // without a face of their own.
    const std::set<UINT> framework = {57600, 57601, 57603, 57664};
    const ToolbarIds bars[] = {kMainToolbar,    kDrawToolbar,    kNodeToolbar,  kAlignToolbar,
                               kLgpToolbar,     kRunToolbar,     kEngraveToolbar, kBridgeToolbar,
                               kVisionToolbar,  kColorToolbar,   kBitmapToolbar};
    int drawn = 0;
    for (const ToolbarIds& bar : bars) {
        const platform::ToolbarTemplate* t = platform::findToolbarTemplate(bar.resource);
        ASSERT_NE(t, nullptr) << bar.resource;
        for (UINT id : t->buttons) {
            if (id == 0 || id == ID_PREVIEW_SLIDER)
                continue;
            const platform::ButtonFace* face = platform::findButtonFace(id);
            if (face == nullptr) {
                EXPECT_EQ(framework.count(id), 1u) << id << " shows a letter tile";
                continue;
            }
            const bool stock = face->stock != platform::StockPicture::None;
            EXPECT_TRUE(stock || !face->picture.empty() || face->filled) << id << " shows a letter tile";
            drawn += face->picture.empty() ? 0 : 1;
        }
    }
    EXPECT_EQ(drawn, static_cast<int>(commandPictures().size()));
}

TEST(ShippedResources, DrawnPicturesAreSvgAndEachIsUsed)
{
    std::set<std::string> used;
    for (const CommandPicture& c : commandPictures()) {
        const std::string svg = toolbarPicture(c.picture);
        ASSERT_FALSE(svg.empty()) << c.picture << " is not shipped";
        EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << c.picture;
        EXPECT_NE(svg.find("viewBox=\"0 0 24 24\""), std::string::npos) << c.picture;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << c.picture;
        used.insert(c.picture);
    }
    for (const ToolbarPictureFile* f = toolbarPictureFiles; f->name != nullptr; ++f)
        EXPECT_EQ(used.count(f->name), 1u) << f->name << ".svg is shown by no button";
    EXPECT_TRUE(toolbarPicture("no such picture").empty());
}

TEST(ShippedResources, ManualLiesBesideTheProgramsWithItsPictures)
{
    // The help file is the program folder's "Manual\OrvexUserManual.html",
    // found beside the programs when the settings folder has none.
    EXPECT_EQ(std::wstring(LoadString(274)), L"Manual\\OrvexUserManual.html");
    const fs::path manual = fs::path(ORVEX_BIN_DIR) / "Manual" / "OrvexUserManual.html";
    ASSERT_TRUE(fs::is_regular_file(manual));
    std::ifstream in(manual);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The chapters an operator needs.
    for (const char* chapter : {"id=\"machine\"", "id=\"import\"", "id=\"edit\"", "id=\"layers\"", "id=\"order\"",
                                "id=\"engrave\"", "id=\"preview\"", "id=\"run\"", "id=\"offline\"", "id=\"lgp\""})
        EXPECT_NE(html.find(chapter), std::string::npos) << chapter;
    // Every picture it shows is there; every link inside it leads somewhere.
    int pictures = 0;
    for (const std::string& source : quoted(html, "src=\"")) {
        ++pictures;
        EXPECT_TRUE(fs::is_regular_file(manual.parent_path() / source)) << source;
    }
    EXPECT_GE(pictures, 5);
    for (const std::string& target : quoted(html, "href=\"#"))
        EXPECT_NE(html.find("id=\"" + target + "\""), std::string::npos) << target;
}
