// The program's import and the geometry library's import of the same DXF
// give the same drawing: `orvextool import` (the document's import with the
// program folder's settings) against `shapetool dxf` with the matching
// options, after the placement the program documents: the mirror about the
// box's middle under "AutoHoriMirror", and with --open the move of the box's
// top-left corner to the work area's (no device: (0, 0)). Colours compare as
// RGB, since the two palettes number them differently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/tree_text.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/palettes.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "platform/process.h"
#include "shapecore/model/element.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = std::string(ORVEX_BIN_DIR);

// A program that could not be started gives -1, so it cannot pass for one that ended with 0.
int run(const std::vector<std::string>& argv, std::string* out = nullptr)
{
    const platform::ProcessResult r = platform::runProcess(argv, 300000, out);
    return r.started ? static_cast<int>(r.exitCode) : -1;
}

// The geometry as a visit sees it, each element with its colour as RGB.
struct Step {
    std::string word;
    std::vector<double> values;
};

// Turns a visit into a flat list of steps, so that two drawings can be compared without walking
// two trees side by side. The colour function is passed in because each drawing needs its own
// palette to turn an index into RGB.
class Recorder : public CKElementVisitor {
public:
    explicit Recorder(std::function<long long(int)> rgb) : m_rgb(std::move(rgb)) {}
    void moveTo(const CKPoint& p) override { steps.push_back({"move", {p.x, p.y}}); }
    void lineTo(const CKPoint& p) override { steps.push_back({"line", {p.x, p.y}}); }
    void curveTo(const CKPoint& a, const CKPoint& b, const CKPoint& e) override
    {
        steps.push_back({"curve", {a.x, a.y, b.x, b.y, e.x, e.y}});
    }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement* e, CKTransformer*) override
    {
        // The class name is part of the step, so an element of another type fails even where its
        // outline is the same. The colour fits a double exactly, so it can share the list with the
        // coordinates.
        steps.push_back({std::string("begin ") + e->GetRuntimeClass()->m_lpszClassName,
                         {static_cast<double>(m_rgb(e->getColorIndex()))}});
        return 1;
    }
    void endElement(CKElement*) override { steps.push_back({"end", {}}); }

    std::vector<Step> steps;

private:
    std::function<long long(int)> m_rgb;
};

// The sizes are checked before any indexing. An ASSERT here leaves only this function and not the
// calling test, so the remaining files are still compared.
void expectSameSteps(const std::vector<Step>& got, const std::vector<Step>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].word, want[i].word) << "step " << i;
        ASSERT_EQ(got[i].values.size(), want[i].values.size()) << "step " << i;
        // The tolerance takes up the rounding of the text files and of the placement. Colours are
        // whole numbers, so for them it amounts to an exact comparison.
        for (size_t k = 0; k < got[i].values.size(); ++k)
            ASSERT_NEAR(got[i].values[k], want[i].values[k], 1e-5) << "step " << i << " value " << k;
    }
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The project's own DXF drawings: the sample and the reader's fixtures.
std::vector<std::string> projectDxfFiles()
{
    std::vector<std::string> files = {std::string(ORVEX_TEST_DATA) + "/../../samples/panel.dxf"};
    for (const auto& entry : fs::directory_iterator(std::string(ORVEX_TEST_DATA) + "/dxf"))
        if (entry.path().extension() == ".dxf")
            files.push_back(entry.path().string());
    // A directory is listed in no fixed order, so the fixtures are sorted to keep runs alike; the
    // sample stays first.
    std::sort(files.begin() + 1, files.end());
    return files;
}

} // namespace

TEST(DxfImportTools, ProgramImportEqualsLibraryImportAfterPlacement)
{
    const std::string dir = platform::programFolder() + "dxf_tools/";
    fs::create_directories(dir);
    const fs::path settingFile = fs::path(platform::programFolder()) / "ini" / "Setting" / "Setting.ini";
    // Other tests of this executable may share the home: their settings file
    // comes back afterwards, whatever happens here.
    struct Restore {
        // The members are initialized in this order, and each relies on the one before: `had`
        // looks at `file`, and `bytes` is read only if `had` is true. The destructor also runs
        // when a failed ASSERT leaves the test early.
        fs::path file;
        bool had = fs::exists(file);
        std::string bytes = had ? readAll(file.string()) : std::string();
        ~Restore()
        {
            fs::remove(file);
            if (had)
                std::ofstream(file, std::ios::binary) << bytes;
        }
    } restore{settingFile};
    struct Case {
        const char* settings;   // the [OPERTION] keys written before the run
        std::vector<std::string> libraryOptions;
        bool mirror;
        bool open;
    };
    // Each row pairs the program's settings with the library options that must give the same
    // drawing. With no settings the program merges, so the library needs --merge; DxfKeepMerge=0
    // goes with leaving it out. DxfKeepText=1 is paired with --drop-text.
    const Case cases[] = {
        {"", {"--merge"}, false, false},
        {"DxfKeepArc=1\nDxfKeepMerge=0\nAutoHoriMirror=1\n", {"--keep-arcs"}, true, false},
        {"", {"--merge"}, false, true},
        {"DxfKeepText=1\nAutoHoriMirror=1\n", {"--drop-text", "--merge"}, true, true},
    };
    int compared = 0;
    for (const Case& c : cases) {
        // Rows with empty settings must run with no settings file at all, so the previous row's
        // file goes first.
        fs::remove(settingFile);
        if (*c.settings != 0) {
            fs::create_directories(settingFile.parent_path());
            std::ofstream(settingFile) << "[OPERTION]\n" << c.settings;
        }
        for (const std::string& file : projectDxfFiles()) {
            SCOPED_TRACE(file + " settings: " + c.settings + (c.open ? " --open" : ""));
            const std::string libraryOut = dir + "library.txt";
            const std::string programOut = dir + "program.dru";
            // Old outputs are deleted so that neither the check for a missing program file nor the
            // later reading can meet the result of the file before.
            fs::remove(libraryOut);
            fs::remove(programOut);
            std::vector<std::string> library = {kBin + "/shapetool", "dxf"};
            library.insert(library.end(), c.libraryOptions.begin(), c.libraryOptions.end());
            library.insert(library.end(), {file, "-o", libraryOut});
            std::string listing;
            const int libraryCode = run(library, &listing);
            std::vector<std::string> program = {kBin + "/orvextool", "import"};
            if (c.open)
                program.push_back("--open");
            program.insert(program.end(), {file, "-o", programOut});
            const int programCode = run(program);
            if (libraryCode != 0) {
                // Nothing the library reads is a failure of the program too.
                EXPECT_NE(programCode, 0);
                EXPECT_FALSE(fs::exists(programOut));
                continue;
            }
            ASSERT_EQ(programCode, 0);

            // The library's drawing and the colours its palette received.
            std::vector<long long> libraryColours;
            std::istringstream lines(listing);
            for (std::string line; std::getline(lines, line);) {
                unsigned index = 0, r = 0, g = 0, b = 0;
                // The colour is packed with red in the low byte, as the palette's getColor() gives
                // it: RGB(255, 128, 0) becomes 33023. The printed index is not used further; a
                // colour's place in the vector stands for it, so the listing has to count up from
                // 0.
                if (std::sscanf(line.c_str(), " %u: RGB(%u, %u, %u)", &index, &r, &g, &b) == 4)
                    libraryColours.push_back(static_cast<long long>(r | g << 8 | b << 16));
            }
            tree_text::StringFeeder feeder(readAll(libraryOut));
            CDRUClassFactory factory;
            char error[IKTextable::ERROR_SIZE] = "";
            int result = 0;
            std::unique_ptr<CKTextableObj> read(CKTextFileParser::readObject(&feeder, &factory, error, result));
            // `expected` only borrows the object that `read` owns. A parse that fails, or gives
            // some other type, ends in null here.
            auto* expected = dynamic_cast<CKRootCompound*>(read.get());
            ASSERT_NE(expected, nullptr) << error;

            // The documented placement.
            CKRect box = expected->getBBox();
            ASSERT_TRUE(box.isValid());
            if (c.mirror) {
                // This maps x to left + right - x and leaves y alone. With a box from 10 to 30, x
                // = 10 goes to 30 and 30 to 10, so the drawing stays in its place.
                CKTransformer mirror(-1.0, 0.0, box.left + box.right, 0.0, 1.0, 0.0);
                expected->transform(&mirror);
                box = expected->getBBox();
            }
            if (c.open) {
                // The move comes after the mirror and uses the box measured again after it, so
                // that the corner brought to (0, 0) is the final drawing's.
                CKTransformer move(1.0, 0.0, -box.left, 0.0, 1.0, -box.top);
                expected->pushDownTransformer(&move);
            }
            Recorder want([&](int i) {
                // An index outside the palette gives -1, a value that no RGB colour has; the
                // program's side below does the same.
                return i >= 0 && i < static_cast<int>(libraryColours.size()) ? libraryColours[i] : -1LL;
            });
            expected->visit(&want, nullptr);

            // The program's file is judged by loading it as a document, so its saving and loading
            // are tested along with the import.
            CKDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(platform::fromUtf8(programOut).c_str()));
            ASSERT_NE(doc.findRootCompound(), nullptr);
            CKColorPalette* palette = doc.getColorPalette();
            Recorder got([&](int i) {
                return i >= 0 && i < palette->getCount() ? static_cast<long long>(palette->getColor(i)) : -1LL;
            });
            doc.findRootCompound()->visit(&got, nullptr);
            expectSameSteps(got.steps, want.steps);
            ++compared;
        }
    }
    // Files that the library refuses are skipped above, so without this count the test would pass
    // even if nothing had been compared, for instance because shapetool did not start. Four cases
    // with at least five readable drawings each make the 20.
    EXPECT_GE(compared, 4 * 5) << "the sample and the fixtures import in every case";
}
