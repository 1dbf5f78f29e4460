// Settings that cannot be written or read whole lose nothing: a full disk at
// the end leaves every settings file as it was and says which could not be
// written (with what failed earlier in the run); a damaged step library or
// process-list file, damaged anywhere, is copied aside and reported; a
// damaged device record (a Device.ini cut anywhere) is reported, not used,
// and left on disk as it is.
#include "app_test_support.h"
#include "orvex/controls/edit_history.h"
#include "orvex/document/document.h"
#include "orvex/document/text_dialog.h"
#include "orvex/document/text_element.h"
#include "orvex/lgp/lgp_table.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shapecore/model/text_feeder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;

namespace {

namespace fs = std::filesystem;

std::string iniFolder() { return platform::mapPath((getModuleFolder() + L"ini").GetString()); }

// Every file under the ini tree with its bytes.
std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(iniFolder(), ec)) {
        if (e.is_regular_file())
            files[e.path().string()] = bytesOf(CString::FromUtf8(e.path().string()));
    }
    return files;
}

std::vector<std::string> shownTexts()
{
    std::vector<std::string> out;
    for (const auto& box : platform::shownMessageBoxes())
        out.push_back(box.text.ToUtf8());
    return out;
}

// The steps of a list, a composite's children counted too.
int stepsIn(CKObList& list)
{
    int n = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        ++n;
        if (auto* comp = dynamic_cast<CKMotionCtrlComp*>(list.GetNext(pos)))
            n += stepsIn(comp->m_CtrlList);
    }
    return n;
}

int stepsIn(CKMotionCtrlManager& library)
{
    return stepsIn(library.getSourceList());
}

int stepsIn(CKProcessControl& process)
{
    int n = 0;
    for (int i = 0; i < CKProcessControl::LIST_COUNT; ++i)
        n += stepsIn(process.getList(i));
    return n;
}

CKMotionCtrlIO* ioStep(const wchar_t* name, int bits)
{
    auto* step = new CKMotionCtrlIO;
    step->setName(name);
    step->m_iBits = bits;
    return step;
}

// `text` with `from` (its first occurrence after `after`) replaced by `to`.
std::string damaged(std::string text, const std::string& from, const std::string& to, const std::string& after = "")
{
    const size_t start = after.empty() ? 0 : text.find(after);
    const size_t at = text.find(from, start);
    if (start == std::string::npos || at == std::string::npos)
        return "<" + from + " not found>";
    return text.replace(at, from.size(), to);
}

// A started and ended program with two devices, layers and library steps.
// Each end flushes its files once, as the program's does.
class SettingsDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::DeferredFileSync sync;
        platform::deleteTree((getModuleFolder() + L"ini").GetString());
        RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
        CKSetting setting;
        setting.loadAll();
        setting.addDevice(new CKDevice(56140000, L"first"));
        setting.addDevice(new CKDevice(52220000, L"second"));
        setting.renumberDevices();
        setting.setCurrentDevice(0);
        for (int colour : {0xFF0000, 0x00FF00})
            setting.getCutLayers().AddTail(new CKIndexColor(colour));
        setting.getEngraveLayers().AddTail(new CKEngraveSetting);
        setting.getBmpLayers().AddTail(new CKEngraveSetting);
        for (int i = 0; i < 3; ++i)
            setting.getMotionCtrlManager()->getSourceList().AddTail(new CKMotionCtrlIO);
        setting.getDevice(0)->getProcessControl()->getList(0).AddTail(new CKMotionCtrlIO);
        ASSERT_TRUE(setting.saveAll());
        platform::clearShownMessageBoxes();
    }
    void TearDown() override { platform::setWriteFault(nullptr); }

    platform::DeferredFileSync m_sync;

    static std::string motionCtrl() { return platform::mapPath(CKSetting::getMotionCtrlPath().GetString()); }
    static std::string deviceFile(const char* name)
    {
        return platform::mapPath(CKDevice::folderOf(0).GetString()) + "/" + name;
    }
    static std::vector<std::string> copiesOf(const std::string& file)
    {
        std::vector<std::string> copies;
        const std::string prefix = fs::path(file).filename().string() + ".damaged-";
        for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                copies.push_back(e.path().string());
        return copies;
    }
};

} // namespace

TEST_F(SettingsDamage, FullDiskAtTheEndLeavesEverySettingsFileAsItWas)
{
    const auto before = snapshot();
    ASSERT_TRUE(before.count(platform::mapPath((CKSetting::getSettingFolder() + L"CutLayers.ini").GetString())));
    platform::setWriteFault([](const std::string&) { return ENOSPC; });
    {
        CKSetting setting;
        setting.loadAll();
        // Changes that every rebuilt file and some keys would carry.
        setting.getCutLayers().AddTail(new CKIndexColor(0x0000FF));
        setting.getEngraveLayers().AddTail(new CKEngraveSetting);
        setting.getBmpLayers().DeleteAll();
        setting.getMotionCtrlManager()->getSourceList().AddTail(new CKMotionCtrlIO);
        setting.getCurrentDevice()->getMotorX()->m_uiWorkArea = 777;
        EXPECT_FALSE(setting.saveAll());
    }
    platform::setWriteFault(nullptr);
    EXPECT_EQ(snapshot(), before);  // every file whole, nothing left beside them
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 1u);
    for (const char* name : {"CutLayers.ini", "EngraveLayers.ini", "BmpLayers.ini", "MotionCtrl", "MotorSetting.ini"})
        EXPECT_NE(texts[0].find(name), std::string::npos) << name;
    // With room again the next end writes them.
    {
        CKSetting setting;
        setting.loadAll();
        setting.getCutLayers().AddTail(new CKIndexColor(0x0000FF));
        EXPECT_TRUE(setting.saveAll());
        EXPECT_EQ(setting.getCutLayers().GetCount(), 3);
    }
    CKSetting reread;
    reread.loadAll();
    EXPECT_EQ(reread.getCutLayers().GetCount(), 3);
}

// A full disk for some files only: dialogs' own files written during the
// run (the edit histories, the text dialog's text, the light-guide-plate
// table), a key of a device record after its name, and the registry store.
// The message at the end names each of them, once, as the system names it
// (one kind of separator); each keeps what it held.
TEST_F(SettingsDamage, EveryFailedWriteOfTheRunIsNamedAtTheEnd)
{
    const CString deviceIni = CKDevice::folderOf(0) + L"\\Device.ini";
    const std::set<std::string> failing = {
        platform::mapPath(deviceIni.GetString()),
        platform::registryFilePath(),
        platform::mapPath(CKEditHistory::getFilePath().GetString()),
        platform::mapPath(CKTextModel::fontTextIniPath().GetString()),
        platform::mapPath(CKLGPTableSetting::getFilePath().GetString()),
    };
    const std::string deviceBefore = bytesOf(deviceIni);
    const std::string registryBefore = bytesOf(CString::FromUtf8(platform::registryFilePath().c_str()));
    platform::setWriteFault([&](const std::string& path) { return failing.count(path) != 0 ? ENOSPC : 0; });
    {
        CKSetting setting;
        setting.loadAll();
        CKEditHistory history(900, 1);
        history.add(L"kept");
        history.write();
        CKLGPTableSetting table;
        table.m_iXCount = 7;
        table.write(CKLGPTableSetting::getFilePath().GetString());
        CKDoc doc;
        doc.OnNewDocument();
        CKText text;
        CKTextModel dialog(&doc, &text, &setting, 1);
        dialog.init();
        dialog.typeText(CKTextModel::ID_TEXT, L"Hello");
        dialog.click(IDOK);
        ASSERT_EQ(dialog.getResult(), IDOK);
        ASSERT_TRUE(shownTexts().empty()) << "told at the end, not before";
        // At the end: a key after the name, and the current device (registry).
        setting.getDevice(0)->m_iRepeatTime = 5;
        setting.setCurrentDevice(1);
        EXPECT_FALSE(setting.saveAll());
    }
    platform::setWriteFault(nullptr);
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find('\\'), std::string::npos) << texts[0];
    std::istringstream lines(texts[0]);
    std::string line;
    std::getline(lines, line);  // what happened
    std::multiset<std::string> named;
    while (std::getline(lines, line)) {
        // A file's name, then the cause where one is known.
        const size_t cause = line.find(" (");
        if (cause != std::string::npos)
            EXPECT_EQ(line.substr(cause), " (the disk is full)") << line;
        named.insert(line.substr(0, cause));
    }
    EXPECT_EQ(named, std::multiset<std::string>(failing.begin(), failing.end()));
    EXPECT_EQ(bytesOf(deviceIni), deviceBefore);
    EXPECT_EQ(bytesOf(CString::FromUtf8(platform::registryFilePath().c_str())), registryBefore);
    // With room again the next end saves and says nothing.
    platform::clearShownMessageBoxes();
    {
        CKSetting setting;
        setting.loadAll();
        setting.getDevice(0)->m_iRepeatTime = 5;
        EXPECT_TRUE(setting.saveAll());
    }
    EXPECT_TRUE(shownTexts().empty());
    EXPECT_EQ(iniValue(deviceIni, L"Deviceinfo", L"Repeattime"), L"5");
}

// A device whose name cannot be written stops the device list's save there
// (with its own message); the later devices, not written, are named at the
// end with it.
TEST_F(SettingsDamage, DevicesAfterOneThatCannotBeSavedAreNamed)
{
    const CString first = CKDevice::folderOf(0) + L"\\Device.ini";
    const CString second = CKDevice::folderOf(1) + L"\\Device.ini";
    const std::string failing = platform::mapPath(first.GetString());
    const std::string secondBefore = bytesOf(second);
    platform::setWriteFault([&](const std::string& path) { return path == failing ? ENOSPC : 0; });
    {
        CKSetting setting;
        setting.loadAll();
        setting.getDevice(0)->setName(L"renamed");
        setting.getDevice(1)->m_iRepeatTime = 9;
        EXPECT_FALSE(setting.saveAll());
    }
    platform::setWriteFault(nullptr);
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "\u8bbe\u59070Save device ID failed");
    EXPECT_NE(texts[1].find("\n" + failing + " (the disk is full)\n" + platform::mapPath(second.GetString())),
              std::string::npos)
        << texts[1];
    EXPECT_EQ(bytesOf(second), secondBefore);
}

TEST_F(SettingsDamage, DamagedLibraryAndProcessListsAreCopiedAsideAndReported)
{
    struct Case {
        std::string file;
        const char* what;
    };
    const Case cases[] = {{motionCtrl(), "motion-control library"}, {deviceFile("ProcessCtrl"), "process lists"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = bytesOf(CString::FromUtf8(c.file));
        const std::string wholeLibrary = bytesOf(CString::FromUtf8(motionCtrl()));
        const std::string cut = whole.substr(0, whole.size() / 2);
        writeBytes(CString::FromUtf8(c.file), cut);
        platform::clearShownMessageBoxes();
        {
            CKSetting setting;
            setting.loadAll();
            const auto texts = shownTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.what), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find("damaged"), std::string::npos) << texts[0];
            const auto copies = copiesOf(c.file);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_NE(texts[0].find(fs::path(copies[0]).filename().string()), std::string::npos);
            EXPECT_EQ(bytesOf(CString::FromUtf8(copies[0])), cut);
            setting.saveAll();
        }
        // The end leaves the damaged file as it is, with its copy aside.
        EXPECT_EQ(bytesOf(CString::FromUtf8(c.file)), cut);
        EXPECT_EQ(bytesOf(CString::FromUtf8(copiesOf(c.file)[0])), cut);
        fs::remove(copiesOf(c.file)[0]);
        writeBytes(CString::FromUtf8(c.file), whole);
        writeBytes(CString::FromUtf8(motionCtrl()), wholeLibrary);
    }
}

TEST_F(SettingsDamage, DamagedFileThatCannotBeCopiedIsNotWrittenOver)
{
    const std::string cut = bytesOf(CString::FromUtf8(motionCtrl())).substr(0, 20);
    writeBytes(CString::FromUtf8(motionCtrl()), cut);
    platform::setWriteFault(
        [](const std::string& path) { return path.find(".damaged-") != std::string::npos ? ENOSPC : 0; });
    {
        CKSetting setting;
        setting.loadAll();
        const auto texts = shownTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("No copy of it could be kept"), std::string::npos) << texts[0];
        setting.saveAll();
    }
    EXPECT_EQ(bytesOf(CString::FromUtf8(motionCtrl())), cut);
    EXPECT_TRUE(copiesOf(motionCtrl()).empty());
}

// A Device.ini whose type code is lost to damage (cut inside it, an empty
// file), is missing (the file cut before it, or made without it) or is no
// whole number names no machine: told, the device is not used and its
// folder is left as it is (no motor record of another machine written into
// it). Any other Device.ini is used: a cut at a line end is a file of fewer
// keys (they take their read defaults, without a word), a cut inside the
// last line is told and costs only that line's value, and the file stays as
// it is until the device is saved.
TEST_F(SettingsDamage, DeviceRecordWithoutItsTypeIsNotUsedAndOtherCutsCostOnlyTheirValues)
{
    const CString file = CKDevice::folderOf(0) + L"\\Device.ini";
    // Values that are not the read defaults.
    std::string whole = bytesOf(file);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Repeattime=1\r", "Repeattime=4\r"},
                                   {"ZRlRatio=1.000\r", "ZRlRatio=1.500\r"}}) {
        ASSERT_NE(whole.find(from), std::string::npos) << from;
        whole.replace(whole.find(from), from.size(), to);
    }
    const size_t type = whole.find("DeviceType=");
    ASSERT_NE(type, std::string::npos);
    struct Case {
        const char* name;
        std::string bytes;
        bool used;
        const char* reason;  // empty: nothing told
        int typeCode;
        const wchar_t* deviceName;
        int repeatTime;
    };
    const Case cases[] = {
        {"cut in the type code", whole.substr(0, type + 13), false, "the last line, \"DeviceType=56\", has no line end",
         0, L"", 0},
        {"empty file", "", false, "it is empty", 0, L"", 0},
        {"type code that is no number", whole.substr(0, type) + "DeviceType=56x40000\r\n", false,
         "\"56x40000\" is not a whole number", 0, L"", 0},
        {"cut before the type code", whole.substr(0, type), false, "it holds no device type (\"DeviceType\")", 0,
         L"", 0},
        {"made without the type code", whole.substr(0, type) + whole.substr(whole.find('\n', type) + 1), false,
         "it holds no device type (\"DeviceType\")", 0, L"", 0},
        {"cut before the name", whole.substr(0, whole.find("Devicename=")), true, "", 56140000, L"dev1", 1},
        {"cut after the name", whole.substr(0, whole.find("Startup=")), true, "", 56140000, L"first", 1},
        {"cut in the last value", whole.substr(0, whole.find("ZRlRatio=") + 10), true,
         "the last line, \"ZRlRatio=1\", has no line end", 56140000, L"first", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, c.bytes);
        const auto before = snapshot();
        platform::clearShownMessageBoxes();
        {
            CKSetting setting;
            setting.loadAll();
            ASSERT_EQ(setting.getDeviceCount(), 2);
            CKDevice& device = *setting.getDevice(0);
            EXPECT_EQ(device.isDamaged(), !c.used);
            if (!c.used) {
                EXPECT_EQ(setting.getCurrentDevice(), setting.getDevice(1));
            }
            const auto texts = shownTexts();
            if (*c.reason == 0) {
                EXPECT_TRUE(texts.empty()) << texts[0];
            } else {
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_NE(texts[0].find("Device.ini is damaged"), std::string::npos) << texts[0];
                EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
                EXPECT_NE(texts[0].find("A copy of the file as it was is kept as"), std::string::npos) << texts[0];
            }
            if (c.used) {
                EXPECT_EQ(device.getTypeCode(), c.typeCode);
                EXPECT_EQ(device.getName(), CString(c.deviceName));
                // The keys the file lacks take their read defaults; the
                // whole lines keep theirs.
                EXPECT_EQ(device.m_iRepeatTime, c.repeatTime);
                EXPECT_DOUBLE_EQ(device.m_dZRlRatio, 1.0);
            }
            setting.saveAll();
        }
        // A copy of a told record is kept beside it, as of every record.
        int copies = 0;
        for (const std::string& copy : copiesOf(deviceFile("Device.ini")))
            copies += bytesOf(CString::FromUtf8(copy.c_str())) == c.bytes;
        EXPECT_EQ(copies, *c.reason != 0 ? 1 : 0);
        const auto after = snapshot();
        if (!c.used) {
            // The damaged device's folder is as it was.
            const std::string folder = platform::mapPath(CKDevice::folderOf(0).GetString());
            for (const auto& [path, bytes] : before) {
                if (path.rfind(folder + "/", 0) == 0) {
                    EXPECT_EQ(after.at(path), bytes) << path;
                }
            }
        } else if (*c.reason != 0) {
            EXPECT_EQ(bytesOf(file), c.bytes);  // left until the device is saved
        }
        for (const std::string& copy : copiesOf(platform::mapPath(file.GetString())))
            fs::remove(copy);
        writeBytes(file, whole);
    }
}

// While the current device's record is damaged another device stands in
// for it, but "current" keeps naming it: repaired, it is current again.
// Only a device the operator makes current takes its place for good.
TEST_F(SettingsDamage, ADamagedCurrentDeviceStaysCurrentInTheStore)
{
    {
        CKSetting setting;
        setting.loadAll();
        setting.addDevice(new CKDevice(56140000, L"third"));
        setting.renumberDevices();
        setting.setCurrentDevice(1);
        setting.saveAll();
    }
    const CString file = CKDevice::folderOf(1) + L"\\Device.ini";
    const std::string whole = bytesOf(file);
    // Cut inside its type code: the record names no machine and is not used.
    const std::string damaged = whole.substr(0, whole.find("DeviceType=") + 13);
    const auto startAndEnd = [](const std::function<void(CKSetting&)>& during) {
        CKSetting setting;
        setting.loadAll();
        const CString current = setting.getCurrentDevice() != nullptr ? setting.getCurrentDevice()->getName() : L"";
        during(setting);
        setting.saveAll();
        return current;
    };
    writeBytes(file, damaged);
    EXPECT_EQ(startAndEnd([](CKSetting&) {}), CString(L"first")) << "the stand-in";
    writeBytes(file, whole);
    EXPECT_EQ(startAndEnd([](CKSetting&) {}), CString(L"second"));

    writeBytes(file, damaged);
    EXPECT_EQ(startAndEnd([](CKSetting& s) { s.setCurrentDevice(2); }), CString(L"first"));
    writeBytes(file, whole);
    EXPECT_EQ(startAndEnd([](CKSetting&) {}), CString(L"third")) << "the operator's choice";
}

// Every cut point of a device record the program wrote, once narrow and
// once UTF-16 (a name outside the code page widens it). A cut is told
// exactly when its last line has no line end (half a character, a line cut
// inside) or nothing is left; a cut that took the type code leaves no
// machine (the device is not used), told or not. Any other cut gives a
// device that is used: each whole line keeps its value, the rest take their
// read defaults.
TEST(DeviceRecordCuts, EveryCutKeepsTheWholeLinesAndIsToldWhenALineIsCut)
{
    platform::DeferredFileSync sync;  // the disk is waited for once
    const int id = 7;
    const CString file = CKDevice::folderOf(id) + L"\\Device.ini";
    const CString output = getModuleFolder() + L"out\\Cutter1.USP";
    for (const wchar_t* name : {L"Cutter1", L"Cutter\u0E01"}) {
        SCOPED_TRACE(CString(name).ToUtf8());
        platform::deleteTree(CKDevice::folderOf(id).GetString());
        CKDevice written(57140000, name);
        written.m_iStartup = 1;
        written.m_iRepeatTime = 3;
        written.m_iRepeatDelayTime = 250;
        written.m_bParaToFile = true;
        written.m_sParaFilePath = output;
        written.m_iMachineMode = 2;
        written.m_dRealZRl = 80.5;
        written.m_dZRlRatio = 1.25;
        ASSERT_TRUE(written.save(id));
        const std::string whole = bytesOf(file);
        const bool wide = whole.compare(0, 2, "\xFF\xFE") == 0;
        ASSERT_EQ(wide, CString(name) != L"Cutter1");
        const size_t unit = wide ? 2 : 1;
        const size_t bom = wide ? 2 : 0;
        const auto units = [wide](const std::string& text) {
            std::string out;
            for (char c : text) {
                out += c;
                if (wide)
                    out += '\0';
            }
            return out;
        };
        // Where the line of a key ends (just after its CR).
        const auto endOf = [&](const char* key) {
            const size_t at = whole.find(units(key));
            EXPECT_NE(at, std::string::npos) << key;
            return whole.find(units("\r"), at) + unit;
        };
        const size_t typeEnd = endOf("DeviceType=");
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            writeBytes(file, whole.substr(0, cut));
            const bool atLineEnd = cut > bom && (cut - bom) % unit == 0 &&
                                   (whole[cut - unit] == '\r' || whole[cut - unit] == '\n') &&
                                   (!wide || whole[cut - 1] == 0);
            const bool told = !atLineEnd;
            platform::clearShownMessageBoxes();
            CKDevice read;
            read.load(id);
            EXPECT_EQ(read.isDamaged(), cut < typeEnd);
            if (read.isDamaged())
                continue;
            EXPECT_EQ(read.getDamagedFiles().has(file), told);
            EXPECT_EQ(platform::shownMessageBoxes().size(), told ? 1u : 0u);
            const auto kept = [&](const char* key) { return cut >= endOf(key); };
            EXPECT_EQ(read.getTypeCode(), kept("DeviceType=") ? 57140000 : 0);
            EXPECT_EQ(read.getName(), kept("Devicename=") ? CString(name) : CString(L"dev1"));
            EXPECT_EQ(read.m_iStartup, kept("Startup=") ? 1 : 0);
            EXPECT_EQ(read.m_iRepeatTime, kept("Repeattime=") ? 3 : 1);
            EXPECT_EQ(read.m_iRepeatDelayTime, kept("Repeatdelaytime=") ? 250 : 0);
            EXPECT_EQ(read.m_bParaToFile, kept("Sysparatofile="));
            EXPECT_EQ(read.m_sParaFilePath, kept("Tofilepath=") ? output : CKDevice::defaultParameterFile());
            EXPECT_EQ(read.m_iMachineMode, kept("Machinemode=") ? 2 : 0);
            EXPECT_DOUBLE_EQ(read.m_dRealZRl, kept("RealZRl=") ? 80.5 : 72.0);
            EXPECT_DOUBLE_EQ(read.m_dZRlRatio, kept("ZRlRatio=") ? 1.25 : 1.0);
            if (told) {
                // The cut file stays as it is until the device is saved.
                EXPECT_TRUE(read.save(id));
                EXPECT_EQ(bytesOf(file), whole.substr(0, cut));
                const std::string folder = platform::mapPath(CKDevice::folderOf(id).GetString());
                for (const auto& e : fs::directory_iterator(folder))
                    if (e.path().filename().string().rfind("Device.ini.damaged-", 0) == 0)
                        fs::remove(e.path());
            }
        }
    }
}

// Damage inside a step list, in a class word or in a list name: the read
// says so, keeps the file aside and uses the steps before the damage,
// instead of dropping the rest of the file without a word.
TEST_F(SettingsDamage, DamageInsideStepListsIsReportedAndKeptAside)
{
    CKMotionCtrlManager library;
    for (int i = 1; i <= 4; ++i)
        library.getSourceList().AddTail(ioStep(CString(std::wstring(1, L'a' + i - 1).c_str()), i));
    const std::string lib = textOf(library);
    CKProcessControl process;
    process.m_DeviceProcessBeforeList.AddTail(ioStep(L"s1", 1));
    process.m_DeviceProcessBeforeList.AddTail(ioStep(L"s2", 2));
    process.m_FileEndList.AddTail(ioStep(L"e1", 3));
    const std::string lists = textOf(process);
    const char* const notRead = "could not be read";

    struct Case {
        const char* name;
        bool isLibrary;
        std::string text;
        int stepsKept;
        const char* reason;
    };
    const Case cases[] = {
        {"bad value in step 2 of 4", true, damaged(lib, "m_iBits=2", "m_iBits=x"), 1,
         "CKMotionCtrlIO: Wrong value. (x)"},
        {"garbled class word of step 3", true, damaged(lib, "CKMotionCtrlIO", "CKMotionCtrlIX", "m_iBits=2"), 3,
         "a \"CKMotionCtrlIX\" in it could not be read"},
        {"garbled list name", true, damaged(lib, "m_sourceList", "m_sourceLisT"), 0, notRead},
        {"bad value in the first process list", false, damaged(lists, "m_iBits=2", "m_iBits=x"), 1,
         "CKMotionCtrlIO: Wrong value. (x)"},
        {"garbled name of the second process list", false, damaged(lists, "m_FileEndList", "m_FileEndLisT"), 2,
         notRead},
        {"element word garbled", false, damaged(lists, ",e=", ",f=", "m_iBits=1"), 2, notRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.isLibrary ? motionCtrl() : deviceFile("ProcessCtrl");
        const std::string stored = scrambled(c.text);
        // Only this file is damaged (the end leaves a damaged file as it is).
        writeBytes(CString::FromUtf8(motionCtrl()), scrambled(lib));
        writeBytes(CString::FromUtf8(deviceFile("ProcessCtrl")), scrambled(lists));
        writeBytes(CString::FromUtf8(file), stored);
        platform::clearShownMessageBoxes();
        {
            CKSetting setting;
            setting.loadAll();
            EXPECT_EQ(c.isLibrary ? stepsIn(*setting.getMotionCtrlManager())
                                  : stepsIn(*setting.getDevice(0)->getProcessControl()),
                      c.stepsKept);
            const auto texts = shownTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.isLibrary ? "motion-control library" : "process lists"), std::string::npos)
                << texts[0];
            EXPECT_NE(texts[0].find(std::string(c.reason) + ")"), std::string::npos) << texts[0];
            const auto copies = copiesOf(file);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_NE(texts[0].find(fs::path(copies[0]).filename().string()), std::string::npos);
            setting.saveAll();
        }
        // The end leaves the damaged file as it is, a copy kept aside.
        EXPECT_EQ(bytesOf(CString::FromUtf8(file)), stored);
        EXPECT_EQ(bytesOf(CString::FromUtf8(copiesOf(file)[0])), stored);
        fs::remove(copiesOf(file)[0]);
    }
}

// Every bit of a stored library and of stored process lists flipped in
// turn: a flip either still reads as a whole file with every step (a
// changed digit, say) or is reported; no flip loses a step silently.
TEST(StepFileDamage, NoFlippedBitLosesAStepWithoutAMessage)
{
    CKMotionCtrlManager library;
    auto* comp = new CKMotionCtrlComp;
    comp->setName(L"both \u00f6");
    comp->m_CtrlList.AddTail(new CKMotionCtrlMotor);
    comp->m_CtrlList.AddTail(ioStep(L"inner", 7));
    library.getSourceList().AddTail(ioStep(L"first", 1));
    library.getSourceList().AddTail(comp);
    library.getSourceList().AddTail(new CKMotionCtrlMotor);
    library.getSourceList().AddTail(ioStep(L"\u7EC4 last", 31));
    CKProcessControl process;
    process.m_DeviceProcessBeforeList.AddTail(comp->clone());
    process.m_FileNoloadAfterList.AddTail(ioStep(L"after", 2));
    process.m_FileEndList.AddTail(new CKMotionCtrlMotor);

    struct Subject {
        const char* name;
        IKTextable& record;
        int steps;
        // Reads the stored bytes into a fresh record as the settings do: its
        // steps, or -1 when the read reports damage.
        std::function<int(const std::string&)> readBack;
    };
    const auto readInto = [](auto& fresh, const std::string& stored) {
        CKMotionCtrlClassFactory factory;
        char err[IKTextable::ERROR_SIZE] = "";
        const int rc = readRecordTextWhole(fresh, unscrambled(stored), err, &factory);
        return rc == IKTextable::PARSE_OK ? stepsIn(fresh) : -1;
    };
    const Subject subjects[] = {
        {"library", library, 6,
         [&](const std::string& stored) {
             CKMotionCtrlManager fresh;
             return readInto(fresh, stored);
         }},
        {"process lists", process, 5,
         [&](const std::string& stored) {
             CKProcessControl fresh;
             return readInto(fresh, stored);
         }},
    };
    const CString path = freshFolder(L"flips") + L"\\file";
    for (const Subject& s : subjects) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(writeTextRecordFile(s.record, path.GetString(), true));
        const std::string whole = bytesOf(path);
        ASSERT_EQ(s.readBack(whole), s.steps);
        int reported = 0, readWhole = 0;
        for (size_t at = 0; at < whole.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string flipped = whole;
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
                const int got = s.readBack(flipped);
                if (got < 0)
                    ++reported;
                else if (got == s.steps)
                    ++readWhole;
                else
                    ADD_FAILURE() << "byte " << at << " bit " << bit << ": " << got << " of " << s.steps
                                  << " steps read without a message";
            }
        }
        // Most flips garble the text; those in a number's digits read on.
        EXPECT_GT(reported, 0);
        EXPECT_GT(readWhole, 0);
    }
}
