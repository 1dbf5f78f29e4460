// Documents on disk: the ".dru" file form, opening and saving through the
// framework, damaged and unreadable files, the load progress and the
// clean-up of the opened file's copy in "Tmp".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "model/tree_text.h"
#include "orvex/document/control_progress.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/load_progress.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/paint_pump.h"
#include "platform/path_map.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

using tree_text::toText;

namespace {

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The stored form of a text: 256-byte blocks scrambled with the default key.
std::string scrambled(std::string text)
{
    const char* key = CKScrambleTextFeeder::getDefaultKey();
    for (size_t at = 0; at < text.size(); at += CKScrambleTextFeeder::BLOCK_SIZE) {
        const int n = static_cast<int>(std::min<size_t>(CKScrambleTextFeeder::BLOCK_SIZE, text.size() - at));
        CKScrambleTextFeeder::scrambleBytes(reinterpret_cast<unsigned char*>(&text[at]), n, key,
                                            static_cast<int>(std::strlen(key)));
    }
    return text;
}

std::string unscrambled(std::string bytes)
{
    const char* key = CKScrambleTextFeeder::getDefaultKey();
    for (size_t at = 0; at < bytes.size(); at += CKScrambleTextFeeder::BLOCK_SIZE) {
        const int n = static_cast<int>(std::min<size_t>(CKScrambleTextFeeder::BLOCK_SIZE, bytes.size() - at));
        CKScrambleTextFeeder::unscrambleBytes(reinterpret_cast<unsigned char*>(&bytes[at]), n, key,
                                              static_cast<int>(std::strlen(key)));
    }
    return bytes;
}

// The program's own fixture tree with every geometry kind.
CKRootCompound* everyClassTree()
{
    const std::string text = readBytes(std::string(ORVEX_TEST_DATA) + "/tree_every_class.txt");
    tree_text::StringFeeder f(text);
    CDRUClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    int result = 0;
    CKTextableObj* object = CKTextFileParser::readObject(&f, &factory, err, result);
    EXPECT_NE(object, nullptr) << err;
    return dynamic_cast<CKRootCompound*>(object);
}

class DocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = platform::programFolder() + "docfile-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        platform::clearShownMessageBoxes();
    }
    std::wstring path(const std::string& name) const { return platform::fromUtf8(folder + name); }
    std::string messages() const
    {
        std::string text;
        for (const auto& box : platform::shownMessageBoxes())
            text += box.text.ToUtf8() + "\n";
        return text;
    }

    std::string folder;
};

} // namespace

TEST_F(DocumentFileTest, DruFileIsTheScrambledTextAndRoundTripsByteForByte)
{
    // Several layers in each palette, names outside ASCII, every geometry kind.
    CKDoc doc;
    doc.setRootCompound(everyClassTree());
    ASSERT_NE(doc.findRootCompound(), nullptr);
    CKColorPalette* cut = doc.getColorPalette();
    cut->getIndexColor(cut->findOrAddColor(0x0000FF))->m_CutSetting.m_sName = L"切割 A";
    cut->getIndexColor(cut->findOrAddColor(0x00FF00))->m_bDisplayIncluded = 0;
    doc.getEngravingPalette()->findOrAddColor(0xFF0000);
    doc.getEngravingPalette()->findOrAddColor(0x123456);
    doc.getBmpPalette()->findOrAddColor(0x654321);
    doc.findRootCompound()->setName(L"板材 \"B\"");
    const std::string text = toText(doc);

    ASSERT_TRUE(doc.OnSaveDocument(path("plate.dru").c_str())) << messages();
    const std::string bytes = readBytes(folder + "plate.dru");
    EXPECT_EQ(bytes, scrambled(text));
    EXPECT_EQ(unscrambled(bytes), text);

    CKDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path("plate.dru").c_str())) << messages();
    EXPECT_EQ(toText(back), text);
    EXPECT_EQ(back.getColorPalette()->getCount(), 3);
    EXPECT_EQ(back.getColorPalette()->getIndexColor(1)->m_CutSetting.m_sName, CString(L"切割 A"));
    EXPECT_FALSE(back.getColorPalette()->isLayerDisplayed(2));
    // Every element knows its parent after the read.
    CKRootCompound* root = back.findRootCompound();
    CKObList* children = root->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        EXPECT_EQ(static_cast<CKElement*>(children->GetNext(pos))->getParent(), root);
    ASSERT_TRUE(back.OnSaveDocument(path("again.dru").c_str()));
    EXPECT_EQ(readBytes(folder + "again.dru"), bytes);
    EXPECT_EQ(back.getModifyCount(), 0);
}

TEST_F(DocumentFileTest, ExtensionsAndEmptyFiles)
{
    CKDoc source;
    source.getRootCompound()->setName(L"x");
    const std::string stored = scrambled(toText(source));
    struct Case {
        const char* name;
        const char* bytes;  // null: the stored document
        bool opens;
        bool hasRoot;
        bool message = false;  // a box is shown
    };
    const Case cases[] = {
        {"a.dru", nullptr, true, true},
        {"b.LGP", nullptr, true, true},
        {"c.Dru", nullptr, true, true},
        {"empty.dru", "", true, false},
        {"noext", nullptr, false, false, true},
        {"dir.dru/noext", nullptr, false, false, true},
        {"d.txt", nullptr, false, false, true},
        // A foreign drawing is imported; one its reader cannot read leaves
        // an empty document after the reader's own message.
        {"e.dxf", nullptr, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder + c.name, c.bytes != nullptr ? std::string(c.bytes) : stored);
        platform::clearShownMessageBoxes();
        CKDoc doc;
        EXPECT_EQ(doc.OnOpenDocument(path(c.name).c_str()) != FALSE, c.opens);
        EXPECT_EQ(doc.findRootCompound() != nullptr, c.hasRoot);
        EXPECT_EQ(!platform::shownMessageBoxes().empty(), c.message);
    }

    // The framework's storing of a path that is not ".dru" writes no
    // document text (the import library writes those files).
    CKDoc doc;
    ASSERT_TRUE(doc.CDocument::OnSaveDocument(path("out.tap").c_str()));
    EXPECT_EQ(readBytes(folder + "out.tap"), "");
}

// A stored document cut at any place reads only where the cut falls between
// two top-level properties (just before or just after the comma that
// separates them, or at the very start); a cut inside a word, a number, a
// quoted string or a nested object is refused with the reader's message.
TEST_F(DocumentFileTest, EveryCutInsideAPropertyIsRefused)
{
    CKDoc doc;
    doc.setRootCompound(everyClassTree());
    ASSERT_NE(doc.findRootCompound(), nullptr);
    doc.getColorPalette()->getIndexColor(doc.getColorPalette()->findOrAddColor(0x0000FF))->m_CutSetting.m_sName =
        L"切割 \"A\"";
    doc.getEngravingPalette()->findOrAddColor(0x123456);
    doc.getBmpPalette()->findOrAddColor(0x654321);
    const std::string text = toText(doc);
    std::set<size_t> between = {0, text.size()};
    for (const char* name : {",verMinor=", ",colorPalette=", ",engravingPalette=", ",bitmapPalette=", ",root="}) {
        const size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        between.insert(at);
        between.insert(at + 1);
    }
    for (size_t n = 0; n <= text.size(); ++n) {
        CKDoc back;
        CDRUClassFactory factory;
        char err[IKTextable::ERROR_SIZE] = "";
        const int code = tree_text::fromText(back, text.substr(0, n), err, &factory);
        if (between.count(n) != 0) {
            EXPECT_EQ(code, 1) << "cut at " << n << ": " << err;
        } else {
            EXPECT_LT(code, 0) << "cut at " << n << ": ..." << text.substr(n > 30 ? n - 30 : 0, std::min<size_t>(n, 30));
            EXPECT_NE(err[0], 0) << "cut at " << n;
        }
    }
}

TEST_F(DocumentFileTest, DamagedFilesAreRefusedAndLeftUntouched)
{
    CKDoc good;
    good.getRootCompound()->setName(L"whole");
    const std::string text = toText(good);
    const struct {
        std::string text;
        const char* says;  // a part of the message ("" for any)
    } damaged[] = {
        {text.substr(0, text.size() / 2), ""},                           // cut off inside a palette
        {text.substr(0, text.find(",bitmapPalette=") - 2), ""},          // inside a palette's end
        {text.substr(0, text.size() - 3), ""},                           // cut off inside the root
        {text.substr(0, text.find(",root=") + 4), "CKDoc: Missing =. ("},  // inside a property name
        {text + ",root=CKRootCompound(clr=x)", "CKRootCompound: Wrong value. (x)"},  // a nested reader fails
        {text + ",\x01garbage", "CKDoc: Wrong property name."},         // a character that starts no token
        {"verMajor=1,colorPalette=CKRootCompound()", "CKDoc: Wrong value. (CKRootCompound)"},
    };
    for (const auto& [t, says] : damaged) {
        SCOPED_TRACE(t.substr(t.size() > 40 ? t.size() - 40 : 0));
        const std::string bytes = scrambled(t);
        writeBytes(folder + "bad.dru", bytes);
        platform::clearShownMessageBoxes();
        CKDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(path("bad.dru").c_str()));
        // The reader's message is shown; nothing of the text stays.
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        EXPECT_NE(messages().find(": "), std::string::npos);
        EXPECT_NE(messages().find(". ("), std::string::npos);
        EXPECT_NE(messages().find(says), std::string::npos) << messages();
        // It names the file, and a reader that stopped at the end of the
        // text says so rather than showing an empty token.
        EXPECT_NE(messages().find("The document " + folder + "bad.dru is damaged and was not opened ("),
                  std::string::npos)
            << messages();
        EXPECT_EQ(messages().find("()"), std::string::npos) << messages();
        EXPECT_EQ(doc.findRootCompound(), nullptr);
        EXPECT_EQ(doc.getColorPalette()->getCount(), 1);
        EXPECT_EQ(readBytes(folder + "bad.dru"), bytes);
    }

    // A missing file is reported too.
    platform::clearShownMessageBoxes();
    CKDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path("missing.dru").c_str()));
    EXPECT_EQ(platform::shownMessageBoxes().size(), 1u);
}

// Documents without the root (an empty drawing, a layer template) or
// without some palettes (earlier versions) open without a message, with
// what they hold.
TEST_F(DocumentFileTest, DocumentsWithoutSomePartsOpen)
{
    CKDoc layers;
    layers.getColorPalette()->findOrAddColor(0x0000FF);
    layers.getEngravingPalette()->findOrAddColor(0x00FF00);
    layers.getBmpPalette()->findOrAddColor(0xFF0000);
    const std::string text = toText(layers);
    ASSERT_EQ(text.find(",root="), std::string::npos) << "an empty drawing is stored without a root";
    struct Case {
        std::string text;
        int cutLayers, engravingLayers, bitmapLayers;
    };
    const Case cases[] = {
        {text, 2, 2, 2},
        {text.substr(0, text.find(",bitmapPalette=")), 2, 2, 1},
        {text.substr(0, text.find(",engravingPalette=") + 1), 2, 1, 1},
        {"verMajor=1,verMinor=2", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        writeBytes(folder + "template.dru", scrambled(c.text));
        platform::clearShownMessageBoxes();
        CKDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path("template.dru").c_str())) << messages();
        EXPECT_TRUE(platform::shownMessageBoxes().empty()) << messages();
        EXPECT_EQ(doc.findRootCompound(), nullptr);
        EXPECT_EQ(doc.getColorPalette()->getCount(), c.cutLayers);
        EXPECT_EQ(doc.getEngravingPalette()->getCount(), c.engravingLayers);
        EXPECT_EQ(doc.getBmpPalette()->getCount(), c.bitmapLayers);
    }
}

TEST_F(DocumentFileTest, FailedSaveKeepsTheOldFile)
{
    writeBytes(folder + "keep.dru", "old bytes");
    // A folder where the mirror file would be renamed to makes the save fail.
    std::filesystem::create_directories(folder + "taken.dru/inside");
    CKDoc doc;
    doc.getRootCompound();
    EXPECT_FALSE(doc.OnSaveDocument(path("taken.dru").c_str()));
    EXPECT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "taken.dru"));
    // No mirror file is left behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(readBytes(folder + "keep.dru"), "old bytes");
}

TEST_F(DocumentFileTest, LoadProgressStepsBySizeAndProperty)
{
    struct Record {
        int step = -1;
        int steps = 0;
        int created = 0;
        bool ended = false;
    };
    static Record record;
    class Recorder : public CKLoadProgressRecorder {
    public:
        ~Recorder() override
        {
            record.step = getStep();
            record.steps = getStepCount();
            record.ended = !isActive();
        }
    };
    const LoadProgressMaker previous = setLoadProgressMaker([] {
        ++record.created;
        return new Recorder;
    });

    CKDoc source;
    source.getRootCompound();
    const std::string text = toText(source) + ",unknown=1";  // an unknown property is no step
    struct Case {
        size_t size;
        int step;
        int steps;
    };
    // verMajor, verMinor, three palettes and the root are six properties;
    // the bar stops stepping at 100.
    const Case cases[] = {{0, 20, 5}, {10239, 20, 5}, {10240, 10, 6}, {102399, 10, 6}, {102400, 14, 6},
                          {511999, 14, 6}, {512000, 16, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string padded = text;
        if (padded.size() < c.size)
            padded.append(c.size - padded.size(), ' ');
        writeBytes(folder + "p.dru", scrambled(padded));
        ASSERT_EQ(readBytes(folder + "p.dru").size(), std::max(c.size, text.size()));
        record = Record();
        CKDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path("p.dru").c_str())) << messages();
        EXPECT_EQ(record.created, 1);
        EXPECT_EQ(record.step, c.step);
        EXPECT_EQ(record.steps, c.steps);
        EXPECT_TRUE(record.ended);
        EXPECT_EQ(doc.getProgress(), nullptr);
    }
    setLoadProgressMaker(previous);

    const std::pair<unsigned long long, int> sizes[] = {{0, 20},      {10239, 20},  {10240, 10}, {102399, 10},
                                                        {102400, 14}, {511999, 14}, {512000, 16}};
    for (const auto& [size, step] : sizes)
        EXPECT_EQ(loadProgressStep(size), step) << size;
}

// Without a maker of its own the document loads with CKControlProgress: it
// drives the main frame's bar when one is installed and lets windows repaint
// after showing the bar and after each step.
TEST_F(DocumentFileTest, DefaultLoadDriverDrivesTheMainFramesBarAndPumpsPaint)
{
    struct Bar : IKProgressBarControl {
        std::vector<std::string> calls;
        void setRange32(int lower, int upper) override
        {
            calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
        }
        void setStep(int step) override { calls.push_back("step " + std::to_string(step)); }
        void setPos(int pos) override { calls.push_back("pos " + std::to_string(pos)); }
        void stepIt() override { calls.push_back("stepit"); }
        void setStyle(unsigned style) override
        {
            calls.push_back((style & CKControlProgress::WS_VISIBLE_STYLE) != 0 ? "shown" : "hidden");
        }
    } bar;
    int pumped = 0;
    size_t callsAtFirstPump = 0;
    const platform::PaintPump previousPump = platform::setPaintPump([&] {
        if (++pumped == 1)
            callsAtFirstPump = bar.calls.size();
    });

    CKDoc source;
    source.getRootCompound();
    writeBytes(folder + "p.dru", scrambled(toText(source)));
    // No bar installed: the driver only records, and the pump still runs.
    {
        CKDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path("p.dru").c_str())) << messages();
        EXPECT_EQ(pumped, 6);  // after begin and after each of five steps
        EXPECT_TRUE(bar.calls.empty());
    }
    pumped = 0;
    ASSERT_EQ(setMainFrameProgressBar(&bar), nullptr);
    {
        CKDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path("p.dru").c_str())) << messages();
    }
    EXPECT_EQ(setMainFrameProgressBar(nullptr), &bar);
    platform::setPaintPump(previousPump);

    // A small file steps by 20: five steps of six properties reach 100.
    const std::vector<std::string> expected = {"range 0 100", "step 1", "pos 0",  "hidden", "step 20",
                                               "shown",       "pos 0",  "stepit", "stepit", "stepit",
                                               "stepit",      "stepit", "pos 100", "pos 0", "hidden"};
    EXPECT_EQ(bar.calls, expected);
    EXPECT_EQ(pumped, 6);
    EXPECT_EQ(callsAtFirstPump, 7u);  // the bar is shown at 0 before windows repaint
}

TEST_F(DocumentFileTest, ClosingRemovesOnlyTheOpenedFilesCopyInTmp)
{
    const std::string tmp = platform::programFolder() + "Tmp/";
    std::filesystem::create_directories(tmp + "sub");
    writeBytes(tmp + "plate.dru", "copy");
    writeBytes(tmp + "other.dru", "other");
    writeBytes(platform::programFolder() + "outside.dru", "outside");
    struct Case {
        const wchar_t* opened;
        const char* removed;  // null: nothing
    };
    const Case cases[] = {
        {L"C:\\work\\plate.dru", "plate.dru"},
        {L"/home/u/other.dru", "other.dru"},
        {L"C:\\work\\sub", nullptr},          // a folder stays
        {L"C:\\work\\..", nullptr},           // never the parent
        {L"C:\\work\\", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        {
            CKDoc doc;
            doc.setOpenedFilePath(c.opened);
        }
        if (c.removed != nullptr) {
            EXPECT_FALSE(std::filesystem::exists(tmp + c.removed)) << c.removed;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(tmp + "sub"));
    EXPECT_TRUE(std::filesystem::exists(platform::programFolder() + "outside.dru"));
    EXPECT_TRUE(std::filesystem::exists(platform::programFolder() + "Tmp"));
}

TEST_F(DocumentFileTest, NewDocumentsTakeTheApplicationsSettings)
{
    CKDoc withoutSetting;
    EXPECT_EQ(withoutSetting.getSetting(), nullptr);
    CKSetting setting;
    CKSetting* previous = setAppSetting(&setting);
    CKDoc doc;
    EXPECT_EQ(doc.getSetting(), &setting);
    setAppSetting(previous);
}
