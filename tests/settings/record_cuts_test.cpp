// Every settings file the program writes whole, written by the program's own
// writer and then cut at every byte: each cut either reads every value as it
// was written, or is told (one message box naming the file) and marked, so
// that no save at the end writes over it. A table of lines of any length
// (the speed-limit and correction tables) and the registry store cut at a
// line end read as the shorter table they then are.
#include "app_test_support.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shapecore/model/text_feeder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace apptest;

namespace {

namespace fs = std::filesystem;

constexpr int ARM_ID = 0;  // a G-TORQ-OX machine: model record and cut-material record
constexpr int RD_ID = 1;   // an NRTD-KE machine: RD motors, motion, other settings, circle table

std::vector<std::string> shownTexts()
{
    std::vector<std::string> out;
    for (const auto& box : platform::shownMessageBoxes())
        out.push_back(box.text.ToUtf8());
    return out;
}

// Removes the copies kept beside a file.
void removeCopies(const CString& file)
{
    const fs::path path(platform::mapPath(file.GetString()));
    for (const auto& e : fs::directory_iterator(path.parent_path()))
        if (e.path().filename().string().rfind(path.filename().string() + ".damaged-", 0) == 0)
            fs::remove(e.path());
}

std::string textOf(IKTextable& record)
{
    CKStringTextFeeder sink;
    record.writeText(&sink);
    return sink.text();
}

// What an ini record's writer writes of it, in memory.
std::string written(const CString& file, const std::function<void(const wchar_t*)>& write)
{
    platform::IniOverlay scratch(file.GetString());
    write(file.GetString());
    return scratch.bytes();
}

std::string joined(const std::vector<CString>& texts)
{
    std::string out;
    for (const CString& t : texts)
        out += t.ToUtf8();
    return out;
}

// The first cut that holds every value: just after the first line-end
// character of the last line (a cut between CR and LF loses nothing).
size_t firstWholeCut(const std::string& bytes)
{
    const bool wide = bytes.compare(0, 2, "\xFF\xFE") == 0;
    const size_t unit = wide ? 2 : 1;
    size_t end = bytes.size();
    const auto lineEnd = [&](size_t at) { return (bytes[at] == '\r' || bytes[at] == '\n') && (!wide || bytes[at + 1] == 0); };
    while (end >= unit && lineEnd(end - unit))
        end -= unit;
    return end == bytes.size() ? end : end + unit;
}

bool atLineEnd(const std::string& bytes, size_t cut)
{
    return cut == 0 || bytes[cut - 1] == '\n' || (bytes[cut - 1] == '\r' && cut < bytes.size());
}

// One kind of record file.
struct Kind {
    std::string name;
    CString file;
    std::function<bool()> read;               // as the program reads it; false when found damaged
    std::function<std::string()> values;      // what the record holds, as its writer writes it
    bool anyLength = false;                   // a table of lines or the registry: any line end ends one
    const CKDamagedFiles* marks = nullptr;    // where a damaged file is marked (none for the registry)
    // What the reader itself writes into a missing file (keys read without a
    // default), first in the file: a cut that leaves exactly these bytes is
    // a first start's file and reads as one.
    std::string firstStart;
};

// A settings folder the program wrote: options, presets, layer tables,
// additional operations, steps, and two devices with every record, none at
// its defaults.
void writeSettings()
{
    platform::DeferredFileSync sync;
    platform::deleteTree((getModuleFolder() + L"ini").GetString());
    RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
    CKSetting s;
    s.loadAll();
    s.m_iGridSpaceX = 12;
    s.m_fBorderEnergy = 55.5f;
    s.m_dLowAcceleration = 321.25;
    s.m_sSavePath = L"/tmp/jobs/";
    auto* cut = new CKCutSetting(L"steel 3 mm");
    cut->m_fEnergy = 62.5f;
    s.getCutSettingPresets().AddTail(cut);
    auto* engrave = new CKEngraveSetting(L"oak");
    engrave->m_iScanDpi = 600;
    s.getEngraveSettingPresets().AddTail(engrave);
    s.getDefaultBitmapSetting()->m_iScanDpi = 300;
    auto* dot = new CKLGPGridDotSetting(L"dots");
    s.getLgpGridDotPresets().AddTail(dot);
    s.getDefaultLgpGridSetting()->m_sName = L"lines";
    s.getCutLayers().AddTail(new CKIndexColor(0xFF0000));
    s.getCutLayers().AddTail(new CKIndexColor(0x00FF00));
    s.getEngraveLayers().AddTail(new CKEngraveSetting(L"layer"));
    auto* op = new CKExtendOp;
    op->setName(L"Cut");
    s.getPreOps().AddTail(op);
    auto* step = new CKMotionCtrlIO;
    step->setName(L"air");
    step->m_iBits = 3;
    s.getMotionCtrlManager()->getSourceList().AddTail(step);

    auto* arm = new CKDevice(68140000, L"arm");
    arm->getMotorX()->m_dRl = 55.125;
    arm->getMotorX()->m_uiRp = 8000;
    arm->getMotorX()->m_uiWorkArea = 900;
    arm->getNetSetting()->m_iDefaultGateway = static_cast<int>(0xC0A80001u);
    arm->getLaserPara()->m_fEnergyLevelHigh = 80.0f;
    CKEnergyTable table;
    table.name = L"table1";
    CKLaserPara::makeIdentityTable(table);
    table.name = L"table1";
    table.values[11] = 55;
    arm->getLaserPara()->insertTable(table);
    arm->getMotionPara()->setHorAdjust({1200.0, 0.25});
    arm->getMotionPara()->setHorAdjust({6000.0, 0.5});
    arm->insertAngleLimit(30.0, 1500.0);
    arm->insertAngleLimit(90.0, 600.0);
    arm->getProcessControl()->m_FileEndList.AddTail(step->clone());
    s.addDevice(arm);
    auto* rd = new CKDevice(52220000, L"rd");
    rd->getMotorX()->m_uiWorkArea = 1300;
    rd->insertAngleLimit(45.0, 2000.0);
    auto* row = new CKLimitDiameter;
    row->m_dDiameter = 5.0;
    row->m_dSpeed = 1200.0;
    CKDevice::insertCircleLimit(row, rd->getCircleLimits());
    s.addDevice(rd);
    rd->getRDMotionPara()->insertHorAdjust({3000.0, 0.125});
    rd->getRDMotionPara()->insertVerAdjust({3000.0, -0.25});
    arm->getMotionPara()->setVerAdjust({2400.0, -0.5});
    s.renumberDevices();
    ASSERT_TRUE(s.saveAll());
    // The correction tables and the cut-material record are written by
    // their dialogs.
    arm->getCutMaterialPara()->m_dCutDist = 42.5;
    arm->getCutMaterialPara()->save((CKDevice::folderOf(ARM_ID) + CKCutMaterialPara::FILE_NAME).GetString());
    for (bool horizontal : {true, false}) {
        arm->getMotionPara()->saveAdjustList(CKDevice::folderOf(ARM_ID).GetString(), horizontal);
        rd->getRDMotionPara()->saveAdjustList(CKDevice::folderOf(RD_ID).GetString(), horizontal);
    }
    platform::clearShownMessageBoxes();
}

class RecordFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeSettings();
        m_setting = std::make_unique<CKSetting>();
        m_setting->loadAll();
        ASSERT_TRUE(shownTexts().empty()) << shownTexts()[0];
        for (int id : {ARM_ID, RD_ID}) {
            m_devices.push_back(std::make_unique<CKDevice>());
            m_devices.back()->load(id);
        }
        ASSERT_TRUE(shownTexts().empty()) << shownTexts()[0];
    }

    std::vector<Kind> kinds();

    std::unique_ptr<CKSetting> m_setting;
    std::vector<std::unique_ptr<CKDevice>> m_devices;
};

// One kind of record file, cut.
class RecordCuts : public RecordFolder, public ::testing::WithParamInterface<const char*> {};

std::vector<Kind> RecordFolder::kinds()
{
    CKSetting& s = *m_setting;
    std::vector<Kind> out;
    const auto marked = [&s](const CString& file) { return [&s, file] { return !s.getDamagedFiles().has(file); }; };
    const auto setting = [&](std::string name, const CString& file, std::function<void()> load,
                             std::function<void(const wchar_t*)> write) {
        (void)load;
        out.push_back({std::move(name), file, [&s, file] { return s.loadRecordFile(file); },
                       [file, write] { return written(file, write); }, false, &s.getDamagedFiles(), {}});
    };
    setting("Setting.ini", CKSetting::getSettingIniPath(), [&s] { s.loadSettingIni(); },
            [&s](const wchar_t* f) { s.saveSettingIniTo(f); });
    {
        CKSetting fresh;
        platform::IniOverlay none(CKSetting::getSettingIniPath().GetString());
        fresh.loadSettingIniFrom(CKSetting::getSettingIniPath().GetString());
        out.back().firstStart = none.bytes();
    }
    const CString cutFolder = CKSetting::getPresetFolder(CKSetting::CUT_PRESET_FOLDER);
    setting("cut preset", cutFolder + L"0.ini", [&s] { s.loadCutSettingPresets(); },
            [&s](const wchar_t* f) { s.getCutSettingPreset(0)->writeIni(CKSetting::CUT_PRESET_FOLDER, f); });
    const CString engraveFolder = CKSetting::getPresetFolder(CKSetting::ENGRAVE_PRESET_FOLDER);
    setting("engraving preset", engraveFolder + L"0.ini",
            [&s] {
                s.loadPresetList(*s.getDefaultEngraveSetting(), s.getEngraveSettingPresets(),
                                 CKSetting::ENGRAVE_PRESET_FOLDER);
            },
            [&s](const wchar_t* f) { s.getEngraveSettingPreset(0)->writeIni(f, CKSetting::ENGRAVE_PRESET_FOLDER); });
    const CString bitmapFolder = CKSetting::getPresetFolder(CKSetting::BITMAP_PRESET_FOLDER);
    setting("default bitmap preset", bitmapFolder + L"Default.ini",
            [&s] {
                s.loadPresetList(*s.getDefaultBitmapSetting(), s.getBitmapSettingPresets(),
                                 CKSetting::BITMAP_PRESET_FOLDER);
            },
            [&s](const wchar_t* f) { s.getDefaultBitmapSetting()->writeIni(f, CKSetting::BITMAP_PRESET_FOLDER); });
    const CString lgp = CKSetting::getLgpFolder();
    setting("dot-grid preset", lgp + L"GridDotSetting\\0.ini", [&s] { s.loadLgpSettings(); },
            [&s](const wchar_t* f) { s.getLgpGridDotPreset(0)->save(f, CKSetting::LGP_GRID_DOT_FOLDER); });
    setting("line-grid default", lgp + L"LGPGridSetting\\Default.ini", [&s] { s.loadLgpSettings(); },
            [&s](const wchar_t* f) { s.getDefaultLgpGridSetting()->save(f, CKSetting::LGP_GRID_FOLDER); });
    setting("light-guide-plate options", lgp + L"Option.ini", [&s] { s.loadLgpSettings(); },
            [&s](const wchar_t* f) { s.getLgpDisplaySetting()->save(f, L"LGPSetting"); });
    setting("cut layer table", CKSetting::getSettingFolder() + L"CutLayers.ini", [&s] { s.loadCutLayers(); },
            [&s](const wchar_t*) {});
    out.back().values = [&s] {
        std::string text;
        for (POSITION pos = s.getCutLayers().GetHeadPosition(); pos != nullptr;) {
            auto* layer = static_cast<CKIndexColor*>(s.getCutLayers().GetNext(pos));
            text += std::to_string(layer->m_Color) + written(L"x.ini", [layer](const wchar_t* f) {
                        layer->m_CutSetting.writeIni(L"S", f);
                    });
        }
        return text;
    };
    setting("engraving layer table", CKSetting::getSettingFolder() + L"EngraveLayers.ini",
            [&s] { s.loadEngraveLayerTable(s.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS"); },
            [&s](const wchar_t* f) {
                int i = 0;
                for (POSITION pos = s.getEngraveLayers().GetHeadPosition(); pos != nullptr; ++i)
                    static_cast<CKEngraveSetting*>(s.getEngraveLayers().GetNext(pos))
                        ->writeIni(f, (L"BLOCK" + std::to_wstring(i)).c_str());
            });
    setting("additional operations", CKSetting::getExtendSettingPath(), [&s] { s.loadExtendSettings(); },
            [&s](const wchar_t*) {});
    out.back().values = [&s] {
        std::string text;
        for (CKObList* list : {&s.getPreOps(), &s.getNextOps()})
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
                text += static_cast<CKExtendOp*>(list->GetNext(pos))->toText().ToUtf8() + ";";
        return text;
    };
    out.push_back({"motion-control library", CKSetting::getMotionCtrlPath(),
                   [&s, ok = marked(CKSetting::getMotionCtrlPath())] {
                       s.loadMotionCtrl();
                       return ok();
                   },
                   [&s] { return textOf(*s.getMotionCtrlManager()); }, false, &s.getDamagedFiles(), {}});
    out.push_back({"registry store", CString::FromUtf8(platform::registryFilePath().c_str()),
                   [&s] {
                       const size_t before = platform::shownMessageBoxes().size();
                       s.loadRegistryValues();
                       return platform::shownMessageBoxes().size() == before;
                   },
                   [] { return platform::registryExport(HKEY_CURRENT_USER, nullptr); }, true, nullptr, {}});

    for (auto& owned : m_devices) {
        CKDevice* d = owned.get();
        const CString folder = CKDevice::folderOf(d->getFolder());
        const std::string device = d->getName().ToUtf8() + " ";
        const auto deviceKind = [&](std::string name, const CString& fileName, std::function<std::string()> values,
                                    bool anyLength) {
            out.push_back({device + name, folder + L"\\" + fileName, [d, fileName] { return d->loadRecordFile(fileName); },
                           std::move(values), anyLength, &d->getDamagedFiles(), {}});
        };
        for (const CKDevice::RecordFile& record : d->recordFiles()) {
            const CString file = folder + L"\\" + record.name;
            const auto io = record;
            deviceKind(record.name.ToUtf8(), record.name,
                       io.isTable ? std::function<std::string()>([io] { return joined(io.table.write()); })
                                  : std::function<std::string()>([io, file] { return written(file, io.ini.write); }),
                       record.isTable);
        }
        deviceKind("LimitAngle.txt", L"LimitAngle.txt", [d] { return joined(d->angleLimitLines()); }, true);
        deviceKind("ProcessCtrl", L"ProcessCtrl", [d] { return textOf(*d->getProcessControl()); }, false);
        if (!d->isRdController()) {
            for (const wchar_t* table : {L"table0", L"table1"}) {
                deviceKind(CString(table).ToUtf8(), CString(L"EnergyTable\\") + table + L".txt",
                           [d, table] {
                               const int i = d->getLaserPara()->findTable(table);
                               return i < 0 ? std::string("none")
                                            : joined(CKLaserPara::energyTableLines(d->getLaserPara()->m_EnergyTables[static_cast<size_t>(i)]));
                           },
                           false);
            }
        }
    }
    return out;
}

} // namespace

TEST_P(RecordCuts, EveryCutReadsWholeOrIsToldAndMarked)
{
    platform::DeferredFileSync sync;
    std::vector<Kind> all = kinds();
    Kind* kind = nullptr;
    for (Kind& k : all)
        if (k.name == GetParam())
            kind = &k;
    ASSERT_NE(kind, nullptr) << GetParam();
    {
        Kind& k = *kind;
        const std::string whole = bytesOf(k.file);
        ASSERT_FALSE(whole.empty());
        const std::string expected = k.values();
        const size_t wholeFrom = firstWholeCut(whole);
        const std::string shown = systemPath(k.file).ToUtf8();
        int told = 0;
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            writeBytes(k.file, whole.substr(0, cut));
            platform::clearShownMessageBoxes();
            const bool read = k.read();
            const auto texts = shownTexts();
            if (!read) {
                ++told;
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_NE(texts[0].find(shown + " "), std::string::npos) << texts[0];
                EXPECT_NE(texts[0].find("damaged ("), std::string::npos) << texts[0];
                if (k.marks != nullptr) {
                    EXPECT_TRUE(k.marks->has(k.file));
                }
                removeCopies(k.file);
                continue;
            }
            ASSERT_TRUE(texts.empty()) << texts[0];
            if (!k.firstStart.empty() && whole.substr(0, cut) == k.firstStart)
                continue;
            // Read whole: every value as written, or (a table of any
            // length cut at a line end) the shorter table it now is.
            if (cut >= wholeFrom || !k.anyLength || !atLineEnd(whole, cut)) {
                EXPECT_EQ(k.values(), expected)
                    << "cut at " << cut << " of " << whole.size() << " read without a message";
            }
        }
        EXPECT_GT(told, 0);
        writeBytes(k.file, whole);
        ASSERT_TRUE(k.read());
        EXPECT_EQ(k.values(), expected);
    }
}

// Every kind of record file, the settings store's and both devices'.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, RecordCuts,
    ::testing::Values("Setting.ini", "cut preset", "engraving preset", "default bitmap preset", "dot-grid preset",
                      "line-grid default", "light-guide-plate options", "cut layer table", "engraving layer table",
                      "additional operations", "motion-control library", "registry store", "arm MotorSetting.ini",
                      "arm MotionPara.ini", "arm OX-HorAdjustListFile.txt", "arm OX-VerAdjustListFile.txt",
                      "arm NetSetting.ini", "arm LaserPara.ini", "arm ControlPara.ini", "arm TWYSetting.ini",
                      "arm CutMaterialSetting.ini", "arm LimitAngle.txt", "arm ProcessCtrl", "arm table0",
                      "arm table1", "rd MotorSetting.ini", "rd NetSetting.ini", "rd LaserPara.ini",
                      "rd ControlPara.ini", "rd RDOtherSetting.ini", "rd RDMotionPara.ini",
                      "rd RD-HorAdjustListFile.txt", "rd RD-VerAdjustListFile.txt", "rd circleSpeed.txt",
                      "rd LimitAngle.txt", "rd ProcessCtrl"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name;
        for (const char* c = info.param; *c != 0; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

namespace {

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        return "<" + from + " not found>";
    return text.replace(at, from.size(), to);
}

} // namespace

// A digit flipped where the value still reads, but lies outside what the
// record's dialogs accept, is damage too; one inside reads as it stands.
TEST_F(RecordFolder, ValuesOutsideWhatTheDialogsAcceptAreDamage)
{
    CKDevice& arm = *m_devices[0];
    const CString folder = CKDevice::folderOf(ARM_ID) + L"\\";
    struct Case {
        const wchar_t* file;
        std::string from, to;
        const char* reason;  // empty: reads as it stands
    };
    const Case cases[] = {
        {L"EnergyTable\\table1.txt", "%55: 55", "%55: 155", "its power for 55% is 155, not one of 0 to 100"},
        {L"EnergyTable\\table1.txt", "%55: 55", "%55: 56", ""},
        {L"LaserPara.ini", "Energylevelhigh=80.000", "Energylevelhigh=180.000", "\"Energylevelhigh\" is 180"},
        {L"MotorSetting.ini", "Rp=8000", "Rp=-8000", "\"Rp\" is -8000"},
        {L"MotorSetting.ini", "Rp=8000", "Rp=8001", ""},
        {L"NetSetting.ini", "Port=5000", "Port=95000", "\"Port\" is 95000"},
        {L"ControlPara.ini", "Laserstartpostype=0", "Laserstartpostype=7", "\"Laserstartpostype\" is 7"},
        {L"MotorSetting.ini", "Rl=55.125", "Rl=55.1x5", "\"Rl\" in [MotorX] is \"55.1x5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8() + " " + c.to);
        const CString file = folder + c.file;
        const std::string whole = bytesOf(file);
        writeBytes(file, replaced(whole, c.from, c.to));
        platform::clearShownMessageBoxes();
        const bool read = arm.loadRecordFile(c.file);
        const auto texts = shownTexts();
        if (*c.reason == 0) {
            EXPECT_TRUE(read);
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_FALSE(read);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
        }
        writeBytes(file, whole);
        ASSERT_TRUE(arm.loadRecordFile(c.file));
    }
    // The record keeps what it held: the laser fires as written.
    EXPECT_EQ(arm.getLaserPara()->m_fEnergyLevelHigh, 80.0f);
    EXPECT_EQ(arm.getMotorX()->m_uiRp, 8000u);
}

// The end of the program writes no damaged file (however often it starts:
// one copy is kept); a record saved deliberately writes its file again.
TEST_F(RecordFolder, TheEndLeavesDamagedFilesAsTheyAreUntilSavedDeliberately)
{
    m_devices.clear();
    m_setting.reset();
    const CString motor = CKDevice::folderOf(ARM_ID) + L"\\MotorSetting.ini";
    const CString table = CKDevice::folderOf(ARM_ID) + L"\\EnergyTable\\table1.txt";
    const CString options = CKSetting::getSettingIniPath();
    const CString preset = CKSetting::getPresetFolder(CKSetting::CUT_PRESET_FOLDER) + L"0.ini";
    const CString registry = CString::FromUtf8(platform::registryFilePath().c_str());
    std::vector<std::pair<CString, std::string>> cut;
    for (const CString& file : {motor, table, options, preset, registry}) {
        const std::string whole = bytesOf(file);
        // Inside a line, never at its end.
        size_t at = whole.size() * 2 / 3;
        while (at > 0 && (whole[at - 1] == '\r' || whole[at - 1] == '\n' || whole[at - 1] == '='))
            --at;
        cut.emplace_back(file, whole.substr(0, at));
        writeBytes(file, cut.back().second);
    }
    for (int start = 0; start < 2; ++start) {
        platform::clearShownMessageBoxes();
        CKSetting s;
        s.loadAll();
        EXPECT_EQ(shownTexts().size(), cut.size()) << ::testing::PrintToString(shownTexts());
        s.getCurrentDevice()->getMotorX()->m_uiWorkArea = 1000;
        s.m_iGridSpaceX = 20;
        s.saveAll();
        for (const auto& [file, bytes] : cut) {
            EXPECT_EQ(bytesOf(file), bytes) << file.ToUtf8();
            const fs::path path(platform::mapPath(file.GetString()));
            int copies = 0;
            for (const auto& e : fs::directory_iterator(path.parent_path()))
                copies += e.path().filename().string().rfind(path.filename().string() + ".damaged-", 0) == 0;
            EXPECT_EQ(copies, 1) << file.ToUtf8();
        }
    }
    // Saved deliberately: the device's motor and power table changed and
    // confirmed, the options confirmed, the preset saved from its dialog.
    {
        platform::clearShownMessageBoxes();
        CKSetting s;
        s.loadAll();
        CKDevice* device = s.getCurrentDevice();
        const CKDevice::RecordImages before = device->recordImages();
        device->getMotorX()->m_uiWorkArea = 1001;
        for (CKEnergyTable& t : device->getLaserPara()->m_EnergyTables) {
            if (t.name == L"table1")
                t.values[1] = 7;
        }
        device->releaseChangedFiles(before);
        ASSERT_TRUE(device->save(device->getId()));
        s.savePresetFile(CKSetting::CUT_PRESET_FOLDER, 0);
        s.releaseDamagedFile(options);
        s.saveAll();
    }
    platform::clearShownMessageBoxes();
    CKSetting s;
    s.loadAll();
    // Only the registry store, which no dialog saves, is still told.
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("registry"), std::string::npos) << texts[0];
    fs::remove(platform::mapPath(registry.GetString()));
}

// Names of presets of any length are read whole, as the devices' are.
TEST(PresetNames, LongNamesReadBackWhole)
{
    platform::DeferredFileSync sync;
    platform::deleteTree((getModuleFolder() + L"ini").GetString());
    const CString name = CString(std::wstring(300, L'n').c_str()) + L" \u00e9nd";
    {
        CKSetting s;
        s.getCutSettingPresets().AddTail(new CKCutSetting(name));
        s.getEngraveSettingPresets().AddTail(new CKEngraveSetting(name + L"2"));
        auto* dot = new CKLGPGridDotSetting(name + L"3");
        s.getLgpGridDotPresets().AddTail(dot);
        s.saveCutSettingPresets();
        s.savePresetList(*s.getDefaultEngraveSetting(), s.getEngraveSettingPresets(), CKSetting::ENGRAVE_PRESET_FOLDER);
        s.saveLgpSettings();
    }
    CKSetting s;
    s.loadPresetsAndTables();
    ASSERT_NE(s.getCutSettingPreset(0), nullptr);
    EXPECT_EQ(s.getCutSettingPreset(0)->m_sName, name);
    ASSERT_NE(s.getEngraveSettingPreset(0), nullptr);
    EXPECT_EQ(s.getEngraveSettingPreset(0)->m_sName, name + L"2");
    ASSERT_NE(s.getLgpGridDotPreset(0), nullptr);
    EXPECT_EQ(s.getLgpGridDotPreset(0)->getName(), name + L"3");
    EXPECT_TRUE(s.getDamagedFiles().empty());
}

// A step library is judged by the values read, not by its bytes: another
// number form or a line end after it is the same library; a value the step
// dialogs refuse is damage.
TEST(StepLibraryValues, JudgedByTheValuesNotTheBytes)
{
    CKMotionCtrlManager library;
    auto* motor = new CKMotionCtrlMotor;
    motor->setName(L"move");
    motor->m_dDistanceXZ = 25.5;
    library.getSourceList().AddTail(motor);
    auto* io = new CKMotionCtrlIO;
    io->setName(L"air");
    io->m_iBits = 3;
    library.getSourceList().AddTail(io);
    const std::string text = textOf(library);
    ASSERT_NE(text.find("m_dDistanceXZ=25.500"), std::string::npos);
    struct Case {
        std::string text;
        const char* reason;  // empty: reads whole
    };
    const Case cases[] = {
        {text, ""},
        {text + "\r\n", ""},
        {replaced(text, "m_dDistanceXZ=25.500", "m_dDistanceXZ=25.5"), ""},
        {replaced(text, "m_iBits=3", "m_iBits=99"), "sets output bit 99"},
        {replaced(text, "m_uiSpeed=3000", "m_uiSpeed=-5"), "negative speed"},
        {replaced(text, "m_dwTimeMS=1000", "m_dwTimeMS=-1"), "negative time"},
        {replaced(text, "m_bDelay=0", "m_bDelay=2"), "part of it could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CKMotionCtrlManager read;
        CKMotionCtrlClassFactory factory;
        char err[IKTextable::ERROR_SIZE] = "";
        const int rc = readRecordTextWhole(read, c.text, err, &factory);
        if (*c.reason == 0) {
            EXPECT_EQ(rc, IKTextable::PARSE_OK) << err;
            EXPECT_EQ(textOf(read), text);
        } else {
            EXPECT_NE(rc, IKTextable::PARSE_OK);
            EXPECT_NE(std::string(err).find(c.reason), std::string::npos) << err;
        }
    }
}
