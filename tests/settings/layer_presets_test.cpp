// The settings' layer presets, layer tables, extension operations, the
// motion-control library file and the debug dump, on disk.
#include "app_test_support.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace apptest;

namespace {

class LayerPresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::deleteTree(CKSetting::getSettingFolder().GetString());
        SHCreateDirectoryExW(nullptr, CKSetting::getSettingFolder().GetString(), nullptr);
    }

    static CString preset(const wchar_t* folder, const wchar_t* file)
    {
        return CKSetting::getPresetFolder(folder) + file;
    }
    // A preset file holding a named record of the folder's kind.
    static void writePreset(const wchar_t* folder, const wchar_t* file, const wchar_t* name)
    {
        // As the program writes a preset: every key.
        SHCreateDirectoryExW(nullptr, CKSetting::getPresetFolder(folder).GetString(), nullptr);
        if (CString(folder) == CKSetting::CUT_PRESET_FOLDER)
            CKCutSetting(name).writeIni(folder, preset(folder, file).GetString());
        else
            CKEngraveSetting(name).writeIni(preset(folder, file).GetString(), folder);
    }
    static std::vector<std::wstring> names(const CKObList& list)
    {
        std::vector<std::wstring> out;
        POSITION pos = list.GetHeadPosition();
        while (pos != nullptr) {
            CObject* o = list.GetNext(pos);
            if (auto* c = dynamic_cast<CKCutSetting*>(o))
                out.emplace_back(c->m_sName.GetString());
            else
                out.emplace_back(static_cast<CKEngraveSetting*>(o)->m_sName.GetString());
        }
        return out;
    }
};

TEST_F(LayerPresetsTest, PresetsAreTheNumberedFilesUpToTheFirstGap)
{
    const wchar_t* E = CKSetting::ENGRAVE_PRESET_FOLDER;
    writePreset(E, L"0.ini", L"zero");
    writePreset(E, L"1.ini", L"one");
    writePreset(E, L"3.ini", L"three");  // after a gap: not a preset
    writeBytes(preset(E, L"notes.txt"), "stray");
    {
        // Without "Default.ini": two presets and a default record of defaults.
        CKSetting s;
        s.loadPresetList(*s.getDefaultEngraveSetting(), s.getEngraveSettingPresets(), E);
        EXPECT_EQ(names(s.getEngraveSettingPresets()), (std::vector<std::wstring>{L"zero", L"one"}));
        EXPECT_TRUE(s.getDefaultEngraveSetting()->m_sName.IsEmpty());
        EXPECT_EQ(s.getEngraveSettingPreset(2), nullptr);
        EXPECT_EQ(s.getEngraveSettingPreset(-1), nullptr);
    }
    writePreset(E, L"Default.ini", L"default");
    CKSetting s;
    s.loadPresetList(*s.getDefaultEngraveSetting(), s.getEngraveSettingPresets(), E);
    EXPECT_EQ(names(s.getEngraveSettingPresets()).size(), 2u);
    EXPECT_EQ(s.getDefaultEngraveSetting()->m_sName, L"default");
}

TEST_F(LayerPresetsTest, RemovingAPresetRenumbersTheLaterFiles)
{
    CKSetting s;
    for (const wchar_t* name : {L"a", L"b", L"c"})
        s.getCutSettingPresets().AddTail(new CKCutSetting(name));
    s.saveCutSettingPresets();
    const wchar_t* C = CKSetting::CUT_PRESET_FOLDER;
    s.removeCutSettingPreset(0);
    EXPECT_EQ(names(s.getCutSettingPresets()), (std::vector<std::wstring>{L"b", L"c"}));
    EXPECT_EQ(iniValue(preset(C, L"0.ini"), C, L"Name"), L"b");
    EXPECT_EQ(iniValue(preset(C, L"1.ini"), C, L"Name"), L"c");
    EXPECT_FALSE(PathFileExistsW(preset(C, L"2.ini").GetString()));
    EXPECT_EQ(iniValue(preset(C, L"Default.ini"), C, L"Version"), L"1");

    // A preset without its file: nothing on disk moves.
    DeleteFileW(preset(C, L"1.ini").GetString());
    s.removeCutSettingPreset(1);
    EXPECT_EQ(s.getCutSettingPresets().GetCount(), 1);
    EXPECT_EQ(iniValue(preset(C, L"0.ini"), C, L"Name"), L"b");
    s.removeCutSettingPreset(5);  // no such preset: nothing happens
    EXPECT_EQ(s.getCutSettingPresets().GetCount(), 1);
}

// A table of a few keys (made by hand or key by key by a tool) is no damaged
// table: a block with an empty "Color" is skipped, a missing key takes its
// reader's default and a block that "Num" counts but the file lacks is an
// entry of colour 0 with the defaults. Nothing is told, and a save writes
// the table again with every key.
TEST_F(LayerPresetsTest, CutLayerTableOfAFewKeysReadsWithTheReadersDefaults)
{
    const CString file = CKSetting::getSettingFolder() + L"CutLayers.ini";
    const std::string partial = "[CUTLAYERS]\r\nVersion=0\r\nNum=3\r\n[BLOCK0]\r\nColor=\r\n[BLOCK1]\r\nColor=255\r\n"
                                "Version=1\r\nSpeedMin=600\r\n";
    writeBytes(file, partial);
    platform::clearShownMessageBoxes();
    CKSetting s;
    s.loadCutLayers();
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    EXPECT_FALSE(s.getDamagedFiles().has(file));
    ASSERT_EQ(s.getCutLayers().GetCount(), 2);
    const auto* read = static_cast<CKIndexColor*>(s.getCutLayers().GetHead());
    const auto* missing = static_cast<CKIndexColor*>(s.getCutLayers().GetTail());
    EXPECT_EQ(read->m_Color, 255);
    EXPECT_DOUBLE_EQ(read->m_CutSetting.m_dCuttingSpeedS, 10.0);
    EXPECT_EQ(read->m_CutSetting.m_fEnergy, missing->m_CutSetting.m_fEnergy);
    EXPECT_EQ(missing->m_Color, 0);
    EXPECT_DOUBLE_EQ(missing->m_CutSetting.m_dCuttingSpeedS, 5000.0 / 60.0);
    s.saveAll();
    EXPECT_NE(bytesOf(file).find("[BLOCK1]\r\nColor=0\r\n"), std::string::npos) << bytesOf(file);
}

TEST_F(LayerPresetsTest, DefaultCutLayerBlockIsTheGoldenFile)
{
    CKSetting s;
    s.getCutLayers().AddTail(new CKIndexColor(255));
    s.saveCutLayers();
    const std::string golden = bytesOf(CString::FromUtf8(std::string(ORVEX_TEST_DATA) + "/layers/cut_layers_default.ini"));
    EXPECT_EQ(bytesOf(CKSetting::getSettingFolder() + L"CutLayers.ini"), crlf(golden));
}

TEST_F(LayerPresetsTest, TableBlocksOfAnotherVersionSurviveTheRewrite)
{
    const CString file = CKSetting::getSettingFolder() + L"EngraveLayers.ini";
    writeBytes(file, "[ENGRAVELAYERS]\r\nVersion=0\r\nNum=1\r\n[BLOCK0]\r\nVersion=7\r\nColor=99\r\nFuture=yes\r\n");
    CKSetting s;
    s.loadEngraveLayerTable(s.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS");
    ASSERT_EQ(s.getEngraveLayers().GetCount(), 1);
    s.saveEngraveLayerTable(s.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS");
    EXPECT_EQ(bytesOf(file),
              "[ENGRAVELAYERS]\r\nVersion=0\r\nNum=1\r\n[BLOCK0]\r\nVersion=7\r\nColor=99\r\nFuture=yes\r\n");
}

// A damaged table saved deliberately keeps the keys the program does not
// know from the lines that read whole; its cut last line is not made a
// line of the new table.
TEST_F(LayerPresetsTest, DamagedTableSavedDeliberatelyKeepsWhatReadWhole)
{
    const CString file = CKSetting::getSettingFolder() + L"EngraveLayers.ini";
    writeBytes(file, "[ENGRAVELAYERS]\r\nVersion=0\r\nNum=1\r\n[BLOCK0]\r\nFuture=yes\r\nColo");
    platform::clearShownMessageBoxes();
    CKSetting s;
    s.loadEngraveLayerTable(s.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS");
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    ASSERT_EQ(s.getEngraveLayers().GetCount(), 1);
    s.saveEngraveLayerTable(s.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS");
    const std::string saved = bytesOf(file);
    EXPECT_NE(saved.find("[BLOCK0]\r\nFuture=yes\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Colo\r\n"), std::string::npos) << saved;
    EXPECT_EQ(iniValue(file, L"ENGRAVELAYERS", L"Num"), L"1");
}

TEST_F(LayerPresetsTest, ExtensionOperationsSkipMissingKeys)
{
    const CString path = CKSetting::getExtendSettingPath();
    SHCreateDirectoryExW(nullptr, (CKSetting::getSettingFolder() + L"ExtendSetting").GetString(), nullptr);
    writeBytes(path, "[ExtendSetting]\r\nPreOpCount=3\r\nNextOpCount=1\r\n[PreOp]\r\nOp1=(name=A,type=1,delay=5)\r\n"
                     "Op3=(name=,type=0,writePort=2,writePortHighPulse=1)\r\n[NextOp]\r\nOp1=(name=N,type=1,delay=7)\r\n");
    CKSetting s;
    s.getPreOps().AddTail(new CKExtendOp);
    s.loadExtendOps(path, true);
    ASSERT_EQ(s.getPreOps().GetCount(), 2);
    ASSERT_EQ(s.getNextOps().GetCount(), 1);
    EXPECT_EQ(static_cast<CKExtendOp*>(s.getPreOps().GetTail())->getDisplayText(), L"2-H");

    s.loadExtendOps(path, false);  // without clearing, the lists grow
    EXPECT_EQ(s.getPreOps().GetCount(), 4);
    s.loadExtendOps(path, true);
    s.saveExtendOps();
    EXPECT_EQ(iniValue(path, L"ExtendSetting", L"PreOpCount"), L"2");
    EXPECT_EQ(iniValue(path, L"PreOp", L"Op2"), L"(name=,type=0,writePort=2,writePortHighPulse=1)");
    EXPECT_EQ(iniValue(path, L"PreOp", L"Op3"), L"(name=,type=0,writePort=2,writePortHighPulse=1)");  // left
}

TEST_F(LayerPresetsTest, SaveAllAndLoadAllCarryEveryList)
{
    {
        CKSetting s;
        s.getDefaultCutSetting()->m_fEnergy = 44.0f;
        s.getDefaultBitmapSetting()->m_iScanDpi = 333;
        s.getEngraveSettingPresets().AddTail(new CKEngraveSetting(L"e0"));
        s.getBmpLayers().AddTail(new CKEngraveSetting(L"b0"));
        s.getCutLayers().AddTail(new CKIndexColor(0x00FF00));
        auto* op = new CKExtendOp;
        op->m_iType = CKExtendOp::KIND_DELAY;
        s.getNextOps().AddTail(op);
        auto* io = new CKMotionCtrlIO;
        io->m_iBits = 6;
        s.getMotionCtrlManager()->getSourceList().AddTail(io);
        s.saveAll();
    }
    CKSetting s;
    ASSERT_TRUE(s.loadAll());
    EXPECT_FLOAT_EQ(s.getDefaultCutSetting()->m_fEnergy, 44.0f);
    EXPECT_EQ(s.getDefaultBitmapSetting()->m_iScanDpi, 333);
    EXPECT_EQ(names(s.getEngraveSettingPresets()), std::vector<std::wstring>{L"e0"});
    EXPECT_EQ(names(s.getBmpLayers()), std::vector<std::wstring>{L"b0"});
    ASSERT_EQ(s.getCutLayers().GetCount(), 1);
    EXPECT_EQ(static_cast<CKIndexColor*>(s.getCutLayers().GetHead())->m_Color, 0x00FF00);
    ASSERT_EQ(s.getNextOps().GetCount(), 1);
    EXPECT_EQ(static_cast<CKExtendOp*>(s.getNextOps().GetHead())->getDisplayText(), L"100ms");
    CKObList& steps = s.getMotionCtrlManager()->getSourceList();
    ASSERT_EQ(steps.GetCount(), 1);
    EXPECT_EQ(static_cast<CKMotionCtrlIO*>(steps.GetHead())->m_iBits, 6);
    EXPECT_EQ(s.getMotionCtrlManager()->getPrototypeList().GetCount(), 3);

    // The library file is stored scrambled, not as plain text.
    const std::string stored = bytesOf(CKSetting::getMotionCtrlPath());
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("CKMotionCtrlManager"), std::string::npos);
}

TEST_F(LayerPresetsTest, DebugDumpLines)
{
    CKSetting s;
    s.getDefaultEngraveSetting()->m_dWorkSpeedS = 100.0;
    s.getDefaultEngraveSetting()->m_fEnergy = 120.0f;
    s.getDefaultEngraveSetting()->m_femaleEngraving = 1;
    s.getDefaultBitmapSetting()->m_iScanDpi = 300;
    const CString file = CKSetting::getSettingFolder() + L"dump.txt";
    ASSERT_TRUE(s.writeDebugDump(file.GetString()));
    EXPECT_EQ(bytesOf(file), "[Hidden from user]\n"
                             "ClockFrequency = 9830400.000000\n"
                             "ArcSqrTolerance = 0.002000\n"
                             "MinEngraveDpi = 450\n"
                             "EngraveSkipPulses = 0\n"
                             "\n[Engraving]\n"
                             "FemaleEngraving = 1\n"
                             "EngravingSpeed = 6000\n"
                             "EngravingEnergy = 100.000000\n"
                             "EngravingScanDpi = 500\n"
                             "\n[Bitmap engraving]\n"
                             "BitmapEngravingSpeed = 15000\n"
                             "BitmapEngravingEnergy = 100.000000\n"
                             "BitmapScanDpi = 300\n");
    // A write that fails says so and leaves the earlier dump as it was.
    const std::string earlier = bytesOf(file);
    s.getDefaultBitmapSetting()->m_iScanDpi = 600;
    platform::setWriteFault(
        [](const std::string& path) { return path.find("dump.txt") != std::string::npos ? ENOSPC : 0; });
    EXPECT_FALSE(s.writeDebugDump(file.GetString()));
    platform::setWriteFault(nullptr);
    EXPECT_EQ(bytesOf(file), earlier);
}

} // namespace

namespace {

// The sections of an ini text, in file order, each once.
std::vector<std::wstring> sectionsOf(const std::string& bytes)
{
    std::vector<std::wstring> out;
    for (const platform::IniEntry& e : platform::listIniEntries(bytes))
        if (out.empty() || out.back() != e.section)
            out.push_back(e.section);
    return out;
}

} // namespace

// A "Num" that is negative, not a number or too large costs only itself:
// it is told (the file, the key and why), a copy of the table is kept, the
// blocks the file holds are read (a gap between them is no block), and the
// table is written again with their count, every block kept.
TEST_F(LayerPresetsTest, ACountOutOfRangeIsToldAndCostsOnlyItself)
{
    const struct {
        const char* num;
        const char* why;
    } counts[] = {{"-1", "is -1, outside 0 to 1024"},
                  {"abc", "is \"abc\", not a number"},
                  {"", "is empty"},
                  {"5000", "is 5000, outside 0 to 1024"}};
    for (const auto& c : counts) {
        for (const bool cut : {true, false}) {
            SCOPED_TRACE(std::string(cut ? "cut" : "engraving") + " table, Num=" + c.num);
            SetUp();
            const std::string section = cut ? "CUTLAYERS" : "ENGRAVELAYERS";
            const CString file = CKSetting::getSettingFolder() + (cut ? L"CutLayers.ini" : L"EngraveLayers.ini");
            const std::string original = "[" + section + "]\r\nVersion=0\r\nNum=" + c.num +
                                         "\r\n[BLOCK0]\r\nColor=255\r\nName=first\r\n[BLOCK2]\r\nColor=65280\r\n"
                                         "Name=second\r\nFuture=kept\r\n";
            writeBytes(file, original);
            platform::clearShownMessageBoxes();
            beginDamageRun();
            CKSetting s;
            CKObList& table = cut ? s.getCutLayers() : s.getEngraveLayers();
            if (cut)
                s.loadCutLayers();
            else
                s.loadEngraveLayerTable(table, L"EngraveLayers.ini", L"ENGRAVELAYERS");
            const auto& shown = platform::shownMessageBoxes();
            ASSERT_EQ(shown.size(), 1u);
            const std::string text = shown[0].text.ToUtf8();
            EXPECT_NE(text.find(systemPath(file).ToUtf8()), std::string::npos) << text;
            EXPECT_NE(text.find("its \"Num\" in [" + section + "] " + c.why), std::string::npos) << text;
            EXPECT_NE(text.find("The 2 blocks the file holds are read"), std::string::npos) << text;
            EXPECT_FALSE(s.getDamagedFiles().has(file));
            ASSERT_EQ(table.GetCount(), 2);
            const auto colour = [&](int i) {
                CObject* o = table.GetAt(table.FindIndex(i));
                return cut ? static_cast<CKIndexColor*>(o)->m_Color : static_cast<CKEngraveSetting*>(o)->m_color;
            };
            EXPECT_EQ(colour(0), 255);
            EXPECT_EQ(colour(1), 65280);

            s.savePresetsAndTables();
            const std::string saved = bytesOf(file);
            const std::wstring wsection(section.begin(), section.end());
            EXPECT_EQ(iniValue(file, wsection.c_str(), L"Num"), L"2");
            EXPECT_EQ(sectionsOf(saved), (std::vector<std::wstring>{wsection, L"BLOCK0", L"BLOCK1"})) << saved;
            EXPECT_EQ(iniValue(file, L"BLOCK1", L"Color"), L"65280");
            EXPECT_EQ(iniValue(file, L"BLOCK1", L"Name"), L"second");
            int copies = 0;
            for (const auto& e :
                 std::filesystem::directory_iterator(platform::mapPath(CKSetting::getSettingFolder().GetString()))) {
                std::string kept;
                copies += e.path().filename().string().find(".damaged-") != std::string::npos &&
                          platform::readWholeFile(e.path().string(), kept) && kept == original;
            }
            EXPECT_EQ(copies, 1);
        }
    }
}

// Blocks beyond "Num" (added by hand, the count left as it was) are not
// read and cost nothing: nothing is told, the end of a run keeps them as
// they are, a table grown to their numbers moves them up behind it (no
// layer is written into them), and one shrunk leaves them where they are.
TEST_F(LayerPresetsTest, BlocksBeyondTheCountAreKept)
{
    const CString file = CKSetting::getSettingFolder() + L"CutLayers.ini";
    writeBytes(file, "[CUTLAYERS]\r\nVersion=0\r\nNum=1\r\n[BLOCK0]\r\nColor=255\r\n"
                     "[BLOCK1]\r\nColor=65280\r\nFuture=kept\r\n[block3]\r\nColor=9\r\n");
    platform::clearShownMessageBoxes();
    beginDamageRun();
    CKSetting s;
    s.loadCutLayers();
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    ASSERT_EQ(s.getCutLayers().GetCount(), 1);
    s.savePresetsAndTables();
    EXPECT_EQ(iniValue(file, L"CUTLAYERS", L"Num"), L"1");
    EXPECT_EQ(sectionsOf(bytesOf(file)), (std::vector<std::wstring>{L"CUTLAYERS", L"BLOCK0", L"BLOCK1", L"block3"}));
    const std::string once = bytesOf(file);
    s.savePresetsAndTables();
    EXPECT_EQ(bytesOf(file), once);

    // Grown to two layers: the new one is BLOCK1, the blocks beyond follow.
    s.getCutLayers().AddTail(new CKIndexColor(0x123456));
    s.saveCutLayers();
    EXPECT_EQ(iniValue(file, L"CUTLAYERS", L"Num"), L"2");
    EXPECT_EQ(iniValue(file, L"BLOCK1", L"Color"), std::to_wstring(0x123456));
    EXPECT_EQ(iniValue(file, L"BLOCK1", L"Future"), L"<missing>");
    EXPECT_EQ(iniValue(file, L"BLOCK2", L"Color"), L"65280");
    EXPECT_EQ(iniValue(file, L"BLOCK2", L"Future"), L"kept");
    EXPECT_EQ(iniValue(file, L"BLOCK3", L"Color"), L"9");
    {
        CKSetting again;
        again.loadCutLayers();
        EXPECT_EQ(again.getCutLayers().GetCount(), 2);
    }

    // Shrunk to none: the layers read go, the blocks beyond stay.
    s.getCutLayers().DeleteAll();
    s.saveCutLayers();
    EXPECT_EQ(iniValue(file, L"CUTLAYERS", L"Num"), L"0");
    EXPECT_EQ(sectionsOf(bytesOf(file)), (std::vector<std::wstring>{L"CUTLAYERS", L"BLOCK2", L"BLOCK3"}));
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}
