// The exported functions as the program calls them: fetched by name from the
// library opened by its file name, the settings set right before the parse.
#include <gtest/gtest.h>

#include "intake/dxf_test_support.h"
#include "intake/exports.h"
#include "intake/import_setting.h"

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "support/exception_text.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace dxf_test;

namespace {

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

::testing::Environment* const kKernel = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetImportSetting();
        ASSERT_TRUE(m_library.isLoaded());
        m_parse = m_library.function<IntakeParseFunc>("intake_parse");
        m_setDxf = m_library.function<IntakeSetUnionDxfFunc>("intake_setUnionDXF");
        m_setPlt = m_library.function<IntakeSetPltSettingFunc>("intake_setPltSetting");
        ASSERT_NE(m_parse, nullptr);
        ASSERT_NE(m_setDxf, nullptr);
        ASSERT_NE(m_setPlt, nullptr);
        // The loaded library's own settings start from the defaults too.
        m_setDxf(1.0, 0, 0, 0);
        m_setPlt(0, 0);
        m_path = CString::FromUtf8(writeTemp("line.dxf", drawing(line(10, 5, 20, 5))));
    }
    void TearDown() override
    {
        resetImportSetting();
        if (m_setDxf != nullptr && m_setPlt != nullptr) {
            m_setDxf(1.0, 0, 0, 0);
            m_setPlt(0, 0);
        }
    }

    // The start of the first path of the parsed line, or "none".
    std::string parsedStart(const CString& extension)
    {
        ListPalette palette;
        std::unique_ptr<CKRootCompound> root(m_parse(&palette, m_path, extension));
        if (root == nullptr)
            return "none";
        const auto paths = describeAll(root.get());
        return paths.empty() ? "empty" : paths.front();
    }

    platform::ScopedLibrary m_library{INTAKE_LIBRARY_NAME};
    IntakeParseFunc m_parse = nullptr;
    IntakeSetUnionDxfFunc m_setDxf = nullptr;
    IntakeSetPltSettingFunc m_setPlt = nullptr;
    CString m_path;
};

TEST_F(Exports, UnconfiguredDxfParseUsesScaleOne)
{
    EXPECT_EQ(parsedStart(L".dxf"), "c0 (410,395) L(420,395)");
}

TEST_F(Exports, DxfSettingsReachTheReader)
{
    m_setDxf(2.0, 0, 0, 0);
    EXPECT_EQ(parsedStart(L".dxf"), "c0 (420,390) L(440,390)");
    // The loaded library keeps its settings to itself (it exports only its
    // functions): the stored values are read from this test's own copy of
    // the objects, set through the same function.
    const CKImportSetting& s = importSetting();
    intake_setUnionDXF(0.5, 1, 1, 1);
    EXPECT_EQ(s.m_dDxfScale, 0.5);
    EXPECT_EQ(s.m_bDxfKeepArcs, 1);
    EXPECT_EQ(s.m_bDxfDropText, 1);
    EXPECT_EQ(s.m_bDxfMergeOpen, 1);
}

TEST_F(Exports, PlotterSettingsLeaveTheDxfScaleAlone)
{
    m_setDxf(2.0, 1, 0, 1);
    m_setPlt(1, 1);
    intake_setUnionDXF(2.0, 1, 0, 1);
    intake_setPltSetting(1, 1);
    const CKImportSetting& s = importSetting();
    EXPECT_EQ(s.m_dDxfScale, 2.0);
    EXPECT_EQ(s.m_bDxfKeepArcs, 1);
    EXPECT_EQ(s.m_bDxfMergeOpen, 1);
    EXPECT_EQ(s.m_bCorelDraw11, 1);
    EXPECT_EQ(s.m_bVerticalMirror, 1);
    EXPECT_EQ(parsedStart(L".dxf"), "c0 (420,390) L(440,390)");
}

TEST_F(Exports, ZeroOrInvalidScaleIsTakenAsOne)
{
    for (double scale : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        m_setDxf(scale, 0, 0, 0);
        EXPECT_EQ(parsedStart(L".dxf"), "c0 (410,395) L(420,395)") << scale;
    }
}

TEST_F(Exports, ExtensionIsComparedExactly)
{
    for (const wchar_t* extension : {L".DXF", L".Dxf", L"dxf", L".dxf ", L"", L".txt", L".bmp"})
        EXPECT_EQ(parsedStart(extension), "none") << CString(extension).ToUtf8();
    EXPECT_EQ(parsedStart(L".dxf"), "c0 (410,395) L(420,395)");
}

TEST_F(Exports, MissingFileGivesNoDrawingAndNoMessage)
{
    platform::clearShownMessageBoxes();
    ListPalette palette;
    EXPECT_EQ(m_parse(&palette, CString(L"/no/such/folder/drawing.dxf"), CString(L".dxf")), nullptr);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

// The three writers as the program calls them, each over an earlier file,
// its write failing part-way (the disk filling up) or at its rename: the
// earlier file stays byte for byte with nothing beside it, and the failure
// is told naming the file (the G-code writer's exception, the others' box
// and false). Without the fault each replaces the file.
TEST_F(Exports, AFailedWriteLeavesTheEarlierFileAsItWas)
{
    auto writeTap = m_library.function<IntakeWriteTapFileFunc>("intake_writeTapFile");
    auto writeDxf = m_library.function<IntakeWriteDxfFileFunc>("intake_writeDxfFile");
    auto saveAi = m_library.function<IntakeSaveAIFileFunc>("intake_saveAIFile");
    ASSERT_NE(writeTap, nullptr);
    ASSERT_NE(writeDxf, nullptr);
    ASSERT_NE(saveAi, nullptr);
    CKRootCompound root;
    auto* p = new CKPath(CKPoint(1, 2));
    p->addSegment(new CKLineTo(CKPoint(30, 40)));
    root.addChildElement(p);
    ListPalette palette;
    const std::filesystem::path folder = std::filesystem::path(writeTemp("writers-mark", "")).parent_path() / "writers";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Each writer answers whether it wrote and what it told.
    const std::pair<const char*, std::function<bool(const CString&, std::string&)>> writers[] = {
        {"out.tap",
         [&](const CString& file, std::string& told) {
             try {
                 writeTap(file, &root);
             } catch (CFileException* e) {
                 told = testsupport::takeExceptionText(e);
                 return false;
             }
             return true;
         }},
        {"out.dxf", [&](const CString& file, std::string&) { return writeDxf(file, &root); }},
        {"out.ai",
         [&](const CString& file, std::string&) { return saveAi(file, root.getChildElementList(), &palette); }},
    };
    const std::string old = "the earlier file";
    for (const auto& [name, write] : writers) {
        const std::string file = (folder / name).string();
        for (const platform::WriteStage stage : {platform::WriteStage::Write, platform::WriteStage::Rename}) {
            SCOPED_TRACE(std::string(name) + " at stage " + std::to_string(static_cast<int>(stage)));
            std::ofstream(file, std::ios::binary) << old;
            platform::setWriteStageFault([&, stage = stage](const std::string& path, platform::WriteStage at) {
                return path == file && at == stage ? ENOSPC : 0;
            });
            platform::clearShownMessageBoxes();
            std::string told;
            EXPECT_FALSE(write(CString::FromUtf8(file), told));
            platform::setWriteFault(nullptr);
            for (const auto& box : platform::shownMessageBoxes())
                told += box.text.ToUtf8();
            EXPECT_NE(told.find(file), std::string::npos) << told;
            EXPECT_EQ(readFileBytes(file), old);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
                      1);
        }
        std::string told;
        EXPECT_TRUE(write(CString::FromUtf8(file), told)) << name;
        EXPECT_NE(readFileBytes(file), old) << name;
        std::filesystem::remove(file);
    }
}

} // namespace
