// Every settings file kind the program reads, written by the program into
// one settings folder (an ARM and an RD device, and a device of every model
// record): (a) the file whole reads without a word and gives the values it
// holds; (b) each key, row or step property taken out in turn reads without
// a word, that value at its reader's default and every other one the
// file's; (c) the file cut at every byte is told exactly when the cut
// leaves a last line without its end (or a table short of the rows its
// writer always writes), every whole line keeping its value and only the
// cut value and what is missing taking their defaults; (d) an ini file
// written from nothing one key at a time reads without a word, its values
// used.
#include "app_test_support.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/scan_para_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "orvex/settings/store_ranges.h"
#include "orvextool_run.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "platform/registry.h"
#include "shapecore/model/text_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

using namespace apptest;

namespace {

// Each read that follows is a run of its own: a damage an earlier read told
// is told again (a run tells each damage once).
void clearTold()
{
    platform::clearShownMessageBoxes();
    beginDamageRun();
}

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

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    const size_t from = s.find_first_not_of(" \t");
    if (from == std::string::npos)
        return std::string();
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// ---- The values of a file, line by line ------------------------------------

// A line of a file that holds a value: an ini key, a registry value, a
// table row, a property of a step text.
struct ValueLine {
    size_t begin = 0;  // where it starts
    size_t end = 0;    // just after its line end's first character: a cut there keeps it whole
    size_t next = 0;   // where the next one starts
    std::string section;
    std::string key;
    std::string value;
};

// The value lines of an ini or registry text (a key line holds "=", a
// registry value that ends in a backslash goes on on the next lines), or,
// for a table, its rows.
std::vector<ValueLine> valueLines(const std::string& text, bool table)
{
    std::vector<ValueLine> out;
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        ValueLine l;
        l.begin = pos;
        std::string line;
        for (;;) {
            const size_t stop = text.find_first_of("\r\n", pos);
            const size_t textEnd = stop == std::string::npos ? text.size() : stop;
            line += text.substr(pos, textEnd - pos);
            l.end = stop == std::string::npos ? text.size() : stop + 1;
            pos = stop == std::string::npos ? text.size() : stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
            if (table || line.empty() || line.back() != '\\' || pos >= text.size())
                break;
        }
        l.next = pos;
        line = trimmed(line);
        if (line.empty())
            continue;
        if (table) {
            l.key = line;
            out.push_back(l);
        } else if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (line[0] != ';' && line.find('=') != std::string::npos) {
            const size_t eq = line.find('=');
            l.section = section;
            l.key = trimmed(line.substr(0, eq));
            l.value = trimmed(line.substr(eq + 1));
            out.push_back(l);
        }
    }
    return out;
}

// A record's values by name.
using Values = std::map<std::string, std::string>;

// The name and value a line gives; an empty name for a line that is no
// value of its own (a count of the lines that follow).
using Naming = std::function<std::pair<std::string, std::string>(const ValueLine&)>;

std::pair<std::string, std::string> keyName(const ValueLine& l)
{
    return {lower(l.section) + "/" + lower(l.key), l.value};
}

std::pair<std::string, std::string> rowName(const ValueLine& l)
{
    return {l.key, "row"};
}

// An energy table row "%55: 60": its level and its power.
std::pair<std::string, std::string> levelName(const ValueLine& l)
{
    const size_t colon = l.key.find(':');
    return {l.key.substr(0, colon), colon == std::string::npos ? "" : trimmed(l.key.substr(colon + 1))};
}

// An additional operation is named by its text (a missing one is skipped:
// the later ones move up); the counts are no values of their own.
std::pair<std::string, std::string> operationName(const ValueLine& l)
{
    const std::string section = lower(l.section);
    if (section == "extendsetting")
        return {"", ""};
    return {section + "/" + l.value, "op"};
}

Values valuesOf(const std::vector<ValueLine>& lines, const Naming& naming)
{
    Values out;
    for (const ValueLine& l : lines) {
        const auto [name, value] = naming(l);
        if (!name.empty())
            out[name] = value;
    }
    return out;
}

// ---- Step texts --------------------------------------------------------------

// The leaf properties of a record's text, "Class(name=value,list=CKObList(
// e=Class(...)))": each named by its path (class words, property names,
// list elements numbered), with the range of "name=value" in the text.
class StepText {
public:
    explicit StepText(const std::string& text) : m_t(text) { object(""); }
    const std::vector<ValueLine>& properties() const { return m_out; }

private:
    void blanks()
    {
        while (m_i < m_t.size() && std::isspace(static_cast<unsigned char>(m_t[m_i])))
            ++m_i;
    }
    std::string word()
    {
        const size_t from = m_i;
        while (m_i < m_t.size() && (std::isalnum(static_cast<unsigned char>(m_t[m_i])) || m_t[m_i] == '_'))
            ++m_i;
        return m_t.substr(from, m_i - from);
    }
    bool object(const std::string& prefix)
    {
        blanks();
        const std::string cls = word();
        blanks();
        if (cls.empty() || m_i >= m_t.size() || m_t[m_i] != '(')
            return false;
        ++m_i;
        const std::string path = prefix + "/" + cls;
        int element = 0;
        for (;;) {
            blanks();
            if (m_i >= m_t.size())
                return false;
            if (m_t[m_i] == ')') {
                ++m_i;
                return true;
            }
            const size_t begin = m_i;
            const std::string name = word();
            blanks();
            if (name.empty() || m_i >= m_t.size() || m_t[m_i] != '=')
                return false;
            ++m_i;
            blanks();
            const std::string at = path + "/" + (name == "e" ? "e#" + std::to_string(element++) : name);
            const size_t save = m_i;
            const std::string inner = word();
            blanks();
            if (!inner.empty() && m_i < m_t.size() && m_t[m_i] == '(') {
                m_i = save;
                if (!object(at))
                    return false;
            } else {
                m_i = save;
                scalar();
                ValueLine l;
                l.begin = begin;
                l.end = l.next = m_i;
                l.key = at;
                l.value = trimmed(m_t.substr(save, m_i - save));
                m_out.push_back(l);
            }
            blanks();
            if (m_i < m_t.size() && m_t[m_i] == ',')
                ++m_i;
        }
    }
    void scalar()
    {
        if (m_i < m_t.size() && m_t[m_i] == '"') {
            for (++m_i; m_i < m_t.size() && m_t[m_i] != '"'; ++m_i)
                if (m_t[m_i] == '\\')
                    ++m_i;
            ++m_i;
            return;
        }
        while (m_i < m_t.size() && m_t[m_i] != ',' && m_t[m_i] != ')')
            ++m_i;
    }

    const std::string& m_t;
    size_t m_i = 0;
    std::vector<ValueLine> m_out;
};

std::pair<std::string, std::string> propertyName(const ValueLine& l)
{
    return {l.key, l.value};
}

// `text` without one property (and the comma that parts it from the next
// or the one before).
std::string withoutProperty(const std::string& text, const ValueLine& p)
{
    size_t from = p.begin;
    size_t to = p.end;
    if (to < text.size() && text[to] == ',')
        ++to;
    else if (from > 0 && text[from - 1] == ',')
        --from;
    return text.substr(0, from) + text.substr(to);
}

// A step property's default: the value a step of its class holds as it is
// made, found by the property's path below its list element.
std::string stepDefault(const std::string& path, bool& known)
{
    static const std::map<std::string, Values> defaults = [] {
        std::map<std::string, Values> out;
        CKMotionCtrlIO io;
        CKMotionCtrlMotor motor;
        for (IKTextable* step : std::initializer_list<IKTextable*>{&io, &motor}) {
            const std::string text = textOf(*step);
            StepText parsed(text);
            const std::string cls = text.substr(0, text.find('('));
            out[cls] = valuesOf(parsed.properties(), propertyName);
        }
        return out;
    }();
    known = false;
    const size_t element = path.rfind("/e#");
    if (element == std::string::npos)
        return std::string();
    const size_t clsAt = path.find('/', element + 1);
    const size_t clsEnd = path.find('/', clsAt + 1);
    const std::string cls = path.substr(clsAt + 1, clsEnd - clsAt - 1);
    const auto found = defaults.find(cls);
    if (found == defaults.end())
        return std::string();
    const auto value = found->second.find(path.substr(clsAt));
    known = value != found->second.end();
    return known ? value->second : std::string();
}

// ---- The kinds ---------------------------------------------------------------

enum class Form { Ini, Registry, Table, Steps };

// One kind of record file.
struct Kind {
    std::string name;
    CString file;
    Form form = Form::Ini;
    // Reads the file as the program does; false when it told the file
    // damaged.
    std::function<bool()> read;
    // The writer's text of what the record holds (the plain text of steps).
    std::function<std::string()> text;
    // Whether the record is used at all (a device whose type code was lost
    // is not).
    std::function<bool()> used;
    // Whether the file is marked damaged (not to be written until saved);
    // none for the registry store, which marks itself.
    std::function<bool()> marked;
    Naming naming = keyName;
    // A table damaged short of these rows.
    size_t rowsAlwaysWritten = 0;
    // A key ("section/key") that counts the blocks after it, with the
    // prefix of the values it counts.
    std::map<std::string, std::string> counts;
    // A key ("section/key") the record cannot do without (a device's type
    // code): a file without it, however it came to lack it, is not used.
    std::string required;
    // How the program writes the record at its end (or when its device is
    // saved).
    std::function<void()> save;
    // What the record's dialogs accept, where its keys are ranged (a
    // device's records: their pages' ranges by file name).
    std::vector<CKKeyRange> ranges;
    // `save` is the record's dialog's (a deliberate save), not the end's.
    bool savedByItsDialog = false;

    std::vector<ValueLine> lines(const std::string& bytes) const
    {
        if (form == Form::Steps)
            return StepText(unscrambled(bytes)).properties();
        return valueLines(bytes, form == Form::Table);
    }
    Values values() const
    {
        const std::string t = text();
        if (form == Form::Steps)
            return valuesOf(StepText(t).properties(), propertyName);
        return valuesOf(valueLines(t, form == Form::Table), naming);
    }
};

// A settings folder the program wrote: options, presets, layer tables,
// additional operations, steps, and devices with every record, none at its
// defaults.
constexpr int MODEL_DEVICES[] = {65140000, 64140000, 58140000, 57140000, 59140000, 43140000};
constexpr int SCAN_ID = 2 + static_cast<int>(std::size(MODEL_DEVICES));  // a W-TORQ-OX machine with a scan record

// A number one step away, in its own form: 0 and 1 swap (flags), other
// whole numbers grow by one (255 falls by one), decimals by one with their
// digits.
std::string perturbed(const std::string& v)
{
    if (v == "0")
        return "1";
    if (v == "1")
        return "0";
    size_t i = v.size() > 1 && v[0] == '-' ? 1 : 0;
    const size_t digits = v.find_first_not_of("0123456789", i);
    if (v.empty() || digits == i || (digits == std::string::npos ? v.size() : digits) > 15)
        return v;
    if (digits == std::string::npos)
        return std::to_string(std::stoll(v) + (v == "255" ? -1 : 1));  // a byte at its top goes down
    if (v[digits] != '.' || v.find_first_not_of("0123456789", digits + 1) != std::string::npos ||
        digits + 1 == v.size())
        return v;
    const int decimals = static_cast<int>(v.size() - digits - 1);
    return platform::format("%.*f", decimals, std::stod(v) + 1.0);
}

// Every ini file under the settings folder, but the device records, with
// its numbers one step away from what they were; the counts, versions and
// type codes stay. Answers the files as they were.
std::map<std::string, std::string> perturbIniFiles()
{
    std::map<std::string, std::string> before;
    const fs::path root(platform::mapPath((getModuleFolder() + L"ini").GetString()));
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || e.path().extension() != ".ini" || name == "Device.ini")
            continue;
        const CString file = CString::FromUtf8(e.path().string().c_str());
        std::string text = bytesOf(file);
        before[e.path().string()] = text;
        const std::vector<ValueLine> lines = valueLines(text, false);
        for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
            const std::string key = lower(l->key);
            if (key == "version" || key == "num" || key.find("count") != std::string::npos || key == "devicetype" ||
                key == "currentindex")
                continue;
            const size_t at = text.find('=', l->begin) + 1;
            const size_t valueAt = text.find(l->value, at);
            text.replace(valueAt, l->value.size(), perturbed(l->value));
        }
        writeBytes(file, text);
    }
    return before;
}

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
    s.getBitmapSettingPresets().AddTail(new CKEngraveSetting(L"photo"));
    s.getDefaultBitmapSetting()->m_iScanDpi = 300;
    s.getLgpGridDotPresets().AddTail(new CKLGPGridDotSetting(L"dots"));
    s.getLgpGridPresets().AddTail(new CKLGPGridSetting(L"lines 2"));
    s.getDefaultLgpGridSetting()->m_sName = L"lines";
    s.getCutLayers().AddTail(new CKIndexColor(0xFF0000));
    s.getCutLayers().AddTail(new CKIndexColor(0x00FF00));
    s.getEngraveLayers().AddTail(new CKEngraveSetting(L"layer"));
    s.getBmpLayers().AddTail(new CKEngraveSetting(L"bitmap layer"));
    for (const auto& [list, name] : {std::pair{&s.getPreOps(), L"Cut"}, {&s.getPreOps(), L"Wait"},
                                     {&s.getNextOps(), L"Back"}}) {
        auto* op = new CKExtendOp;
        op->setName(name);
        list->AddTail(op);
    }
    auto* step = new CKMotionCtrlIO;
    step->setName(L"air");
    step->m_iBits = 3;
    s.getMotionCtrlManager()->getSourceList().AddTail(step);
    auto* move = new CKMotionCtrlMotor;
    move->setName(L"feed");
    move->m_dDistanceXZ = 25.5;
    s.getMotionCtrlManager()->getSourceList().AddTail(move);

    auto* arm = new CKDevice(68140000, L"arm");
    arm->getMotorX()->m_dRl = 55.125;
    arm->getMotorX()->m_uiRp = 8000;
    arm->getMotorX()->m_uiWorkArea = 900;
    arm->getNetSetting()->m_iDefaultGateway = static_cast<int>(0xC0A80001u);
    arm->getLaserPara()->m_fEnergyLevelHigh = 80.0f;
    CKEnergyTable table;
    CKLaserPara::makeIdentityTable(table);
    table.name = L"table1";
    table.values[11] = 55;
    arm->getLaserPara()->insertTable(table);
    arm->getMotionPara()->setHorAdjust({1200.0, 0.25});
    arm->getMotionPara()->setHorAdjust({6000.0, 0.5});
    arm->insertAngleLimit(30.0, 1500.0);
    arm->insertAngleLimit(90.0, 600.0);
    arm->getProcessControl()->m_FileEndList.AddTail(step->clone());
    arm->getProcessControl()->m_DeviceProcessBeforeList.AddTail(move->clone());
    s.addDevice(arm);
    auto* rd = new CKDevice(52220000, L"rd");
    rd->getMotorX()->m_uiWorkArea = 1300;
    rd->insertAngleLimit(45.0, 2000.0);
    CKDevice::insertCircleLimit(new CKLimitDiameter(5.0, 1200.0), rd->getCircleLimits());
    CKDevice::insertCircleLimit(new CKLimitDiameter(20.0, 3000.0), rd->getCircleLimits());
    rd->getProcessControl()->m_FileNoloadAfterList.AddTail(step->clone());
    s.addDevice(rd);
    rd->getRDMotionPara()->insertHorAdjust({3000.0, 0.125});
    rd->getRDMotionPara()->insertVerAdjust({3000.0, -0.25});
    arm->getMotionPara()->setVerAdjust({2400.0, -0.5});
    for (int code : MODEL_DEVICES)
        s.addDevice(new CKDevice(code, CString(std::to_wstring(code).c_str())));
    auto* scan = new CKDevice(56140000, L"scan");
    scan->setAdvancedSetting(new CKScanParaSetting);
    s.addDevice(scan);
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
    clearTold();
}

class RecordFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeSettings();
        load();
    }

    void load()
    {
        m_devices.clear();
        m_setting = std::make_unique<CKSetting>();
        m_setting->loadAll();
        ASSERT_TRUE(shownTexts().empty()) << shownTexts()[0];
        for (int id = 0; id <= SCAN_ID; ++id) {
            m_devices.push_back(std::make_unique<CKDevice>());
            m_devices.back()->load(id);
        }
        // The scan record is made for machines with a focusing head.
        m_devices[SCAN_ID]->setAdvancedSetting(new CKScanParaSetting);
        ASSERT_TRUE(m_devices[SCAN_ID]->loadRecordFile(L"ScanPara.ini"));
        ASSERT_TRUE(shownTexts().empty()) << shownTexts()[0];
    }

    std::vector<Kind> kinds();

    std::unique_ptr<CKSetting> m_setting;
    std::vector<std::unique_ptr<CKDevice>> m_devices;
};

// The folder with none of its ini values at the reader's defaults: each
// one step away, then written again by the program.
class RecordKinds : public RecordFolder {
protected:
    void SetUp() override
    {
        writeSettings();
        const std::map<std::string, std::string> before = perturbIniFiles();
        {
            platform::DeferredFileSync sync;
            CKSetting s;
            s.loadAll();
            CKDevice& arm = *s.getDevice(ARM_ID);
            arm.getCutMaterialPara()->save((CKDevice::folderOf(ARM_ID) + CKCutMaterialPara::FILE_NAME).GetString());
            CKDevice& scan = *s.getDevice(SCAN_ID);
            scan.setAdvancedSetting(new CKScanParaSetting);
            scan.loadRecordFile(L"ScanPara.ini");
            // A value taken beyond what its dialogs accept: that file goes
            // back to what the program wrote.
            std::vector<const CKDamagedFiles*> marks = {&s.getDamagedFiles()};
            for (int i = 0; i < s.getDeviceCount(); ++i)
                marks.push_back(&s.getDevice(i)->getDamagedFiles());
            for (const CKDamagedFiles* m : marks) {
                for (const auto& [path, reason] : m->files()) {
                    const CString file = CString::FromUtf8(path.c_str());
                    removeCopies(file);
                    writeBytes(file, before.at(path));
                }
            }
            s.saveAll();
            clearTold();
        }
        load();
    }
};

// One group of record kinds.
class RecordKindGroup : public RecordKinds, public ::testing::WithParamInterface<const char*> {};

std::vector<Kind> RecordFolder::kinds()
{
    CKSetting& s = *m_setting;
    std::vector<Kind> out;
    const auto storeMark = [&s](const CString& file) { return [&s, file] { return s.getDamagedFiles().has(file); }; };
    const auto always = [] { return true; };
    const CString root = getModuleFolder();
    const auto relative = [&root](const CString& file) { return systemPath(file).Mid(systemPath(root).GetLength()).ToUtf8(); };
    // The store's ini records, each with its writer.
    const auto storeKind = [&](const CString& file, std::function<void(const wchar_t*)> write) {
        Kind k;
        k.name = "store " + relative(file);
        k.file = file;
        k.read = [&s, file] { return s.loadRecordFile(file); };
        k.text = [file, write] { return written(file, write); };
        k.used = always;
        k.marked = storeMark(file);
        k.save = [&s] { s.saveAll(); };
        out.push_back(k);
    };
    storeKind(CKSetting::getSettingIniPath(), [&s](const wchar_t* f) { s.saveSettingIniTo(f); });
    // The keys the save never writes (the reader writes a missing one's
    // default) hold their values too.
    out.back().text = [&s, file = out.back().file] {
        std::string text = written(file, [&s](const wchar_t* f) { s.saveSettingIniTo(f); });
        const Values have = valuesOf(valueLines(text, false), keyName);
        for (const CKIniEntry& e : s.listSettingIni()) {
            const std::string section = e.section.ToUtf8();
            const std::string key = e.key.ToUtf8();
            if (have.count(lower(section) + "/" + lower(key)) == 0)
                text += "[" + section + "]\r\n" + key + "=" + e.text.ToUtf8() + "\r\n";
        }
        return text;
    };
    const CString cutFolder = CKSetting::getPresetFolder(CKSetting::CUT_PRESET_FOLDER);
    out.back().ranges = storeKeyRanges(CKStoreRecord::Settings);
    storeKind(cutFolder + L"0.ini",
              [&s](const wchar_t* f) { s.getCutSettingPreset(0)->writeIni(CKSetting::CUT_PRESET_FOLDER, f); });
    out.back().ranges = storeKeyRanges(CKStoreRecord::CutSetting);
    storeKind(cutFolder + L"Default.ini",
              [&s](const wchar_t* f) { s.getDefaultCutSetting()->writeIni(CKSetting::CUT_PRESET_FOLDER, f); });
    out.back().ranges = storeKeyRanges(CKStoreRecord::CutSetting);
    for (const wchar_t* folderName : {CKSetting::ENGRAVE_PRESET_FOLDER, CKSetting::BITMAP_PRESET_FOLDER}) {
        const bool engrave = CString(folderName) == CKSetting::ENGRAVE_PRESET_FOLDER;
        const CString folder = CKSetting::getPresetFolder(folderName);
        const CKStoreRecord record = engrave ? CKStoreRecord::EngraveSetting : CKStoreRecord::BitmapSetting;
        storeKind(folder + L"0.ini", [&s, engrave, folderName](const wchar_t* f) {
            (engrave ? s.getEngraveSettingPreset(0) : s.getBitmapSettingPreset(0))->writeIni(f, folderName);
        });
        out.back().ranges = storeKeyRanges(record);
        storeKind(folder + L"Default.ini", [&s, engrave, folderName](const wchar_t* f) {
            (engrave ? s.getDefaultEngraveSetting() : s.getDefaultBitmapSetting())->writeIni(f, folderName);
        });
        out.back().ranges = storeKeyRanges(record);
    }
    const CString lgp = CKSetting::getLgpFolder();
    const CString dot = CKSetting::LGP_GRID_DOT_FOLDER;
    const CString line = CKSetting::LGP_GRID_FOLDER;
    storeKind(lgp + dot + L"\\0.ini",
              [&s](const wchar_t* f) { s.getLgpGridDotPreset(0)->save(f, CKSetting::LGP_GRID_DOT_FOLDER); });
    out.back().ranges = storeKeyRanges(CKStoreRecord::DotGrid);
    storeKind(lgp + dot + L"\\Default.ini",
              [&s](const wchar_t* f) { s.getDefaultLgpGridDotSetting()->save(f, CKSetting::LGP_GRID_DOT_FOLDER); });
    out.back().ranges = storeKeyRanges(CKStoreRecord::DotGrid);
    storeKind(lgp + line + L"\\0.ini",
              [&s](const wchar_t* f) { s.getLgpGridPreset(0)->save(f, CKSetting::LGP_GRID_FOLDER); });
    out.back().ranges = storeKeyRanges(CKStoreRecord::LineGrid);
    storeKind(lgp + line + L"\\Default.ini",
              [&s](const wchar_t* f) { s.getDefaultLgpGridSetting()->save(f, CKSetting::LGP_GRID_FOLDER); });
    out.back().ranges = storeKeyRanges(CKStoreRecord::LineGrid);
    storeKind(lgp + L"Option.ini", [&s](const wchar_t* f) { s.getLgpDisplaySetting()->save(f, L"LGPSetting"); });
    // The layer tables and the additional operations, as their writers lay
    // them out.
    storeKind(CKSetting::getSettingFolder() + L"CutLayers.ini", [&s](const wchar_t* f) {
        writeIniText(f, L"CUTLAYERS", L"Version", L"0");
        writeIniText(f, L"CUTLAYERS", L"Num", iniNumberText(static_cast<int>(s.getCutLayers().GetCount())).GetString());
        int i = 0;
        for (POSITION pos = s.getCutLayers().GetHeadPosition(); pos != nullptr; ++i) {
            const auto* layer = static_cast<const CKIndexColor*>(s.getCutLayers().GetNext(pos));
            const std::wstring section = L"BLOCK" + std::to_wstring(i);
            writeIniText(f, section.c_str(), L"Color", iniNumberText(layer->m_Color).GetString());
            layer->m_CutSetting.writeIni(section.c_str(), f);
        }
    });
    out.back().counts = {{"cutlayers/num", "block"}};
    out.back().ranges = storeKeyRanges(CKStoreRecord::CutSetting);
    for (const auto& [list, fileName, section] :
         {std::tuple{&s.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS"},
          std::tuple{&s.getBmpLayers(), L"BmpLayers.ini", L"BMPLAYERS"}}) {
        storeKind(CKSetting::getSettingFolder() + fileName, [list = list, section = section](const wchar_t* f) {
            writeIniText(f, section, L"Version", L"0");
            writeIniText(f, section, L"Num", iniNumberText(static_cast<int>(list->GetCount())).GetString());
            int i = 0;
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr; ++i)
                static_cast<const CKEngraveSetting*>(list->GetNext(pos))
                    ->writeIni(f, (L"BLOCK" + std::to_wstring(i)).c_str());
        });
        out.back().counts = {{lower(CString(section).ToUtf8()) + "/num", "block"}};
        out.back().ranges =
            storeKeyRanges(list == &s.getBmpLayers() ? CKStoreRecord::BitmapSetting : CKStoreRecord::EngraveSetting);
    }
    storeKind(CKSetting::getExtendSettingPath(), [&s](const wchar_t* f) {
        writeIniText(f, L"ExtendSetting", L"PreOpCount", iniNumberText(static_cast<int>(s.getPreOps().GetCount())).GetString());
        writeIniText(f, L"ExtendSetting", L"NextOpCount", iniNumberText(static_cast<int>(s.getNextOps().GetCount())).GetString());
        for (const auto& [list, section] : {std::pair{&s.getPreOps(), L"PreOp"}, std::pair{&s.getNextOps(), L"NextOp"}}) {
            int i = 1;
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr; ++i)
                writeIniText(f, section, (L"Op" + std::to_wstring(i)).c_str(),
                             static_cast<const CKExtendOp*>(list->GetNext(pos))->toText().GetString());
        }
    });
    out.back().naming = operationName;
    out.back().counts = {{"extendsetting/preopcount", "preop/"}, {"extendsetting/nextopcount", "nextop/"}};
    {
        Kind k;
        k.name = "store MotionCtrl";
        k.file = CKSetting::getMotionCtrlPath();
        k.form = Form::Steps;
        k.read = [&s, file = k.file] { return s.loadRecordFile(file); };
        k.text = [&s] { return textOf(*s.getMotionCtrlManager()); };
        k.used = always;
        k.marked = storeMark(k.file);
        k.save = [&s] { s.saveAll(); };
        out.push_back(k);
    }
    {
        Kind k;
        k.name = "store registry";
        k.file = CString::FromUtf8(platform::registryFilePath().c_str());
        k.form = Form::Registry;
        k.read = [&s] {
            const size_t before = platform::shownMessageBoxes().size();
            s.loadRegistryValues();
            return platform::shownMessageBoxes().size() == before;
        };
        k.text = [] { return platform::registryExport(HKEY_CURRENT_USER, nullptr); };
        k.used = always;
        out.push_back(k);
    }

    for (size_t i = 0; i < m_devices.size(); ++i) {
        CKDevice* d = m_devices[i].get();
        const CString folder = CKDevice::folderOf(d->getFolder()) + L"\\";
        const std::string group = i == ARM_ID ? "arm " : i == RD_ID ? "rd " : "model ";
        const auto deviceKind = [&](const CString& fileName, Form form, std::function<std::string()> text) {
            Kind k;
            k.name = group + relative(folder + fileName);
            k.file = folder + fileName;
            k.form = form;
            k.read = [d, fileName] { return d->loadRecordFile(fileName); };
            k.text = std::move(text);
            k.used = always;
            k.marked = [d, file = k.file] { return d->getDamagedFiles().has(file); };
            k.save = [d] { d->save(d->getFolder()); };
            return k;
        };
        for (const CKDevice::RecordFile& record : d->recordFiles()) {
            const CString file = folder + record.name;
            const bool model = d->getAdvancedSetting() != nullptr &&
                               CString(d->getAdvancedSetting()->fileName()).Mid(1) == record.name;
            // A model device adds its model record only; an RD device has
            // no ARM correction tables.
            if ((i != ARM_ID && i != RD_ID && !model) || (i == RD_ID && record.name.Left(3) == L"OX-"))
                continue;
            out.push_back(deviceKind(record.name, record.isTable ? Form::Table : Form::Ini,
                                     record.isTable ? std::function<std::string()>([record] { return joined(record.table.write()); })
                                                    : std::function<std::string()>([record, file] { return written(file, record.ini.write); })));
            if (record.isTable)
                out.back().naming = rowName;
            // The correction tables and the cut-material record are written
            // by their dialogs, not with the device.
            const CString deviceFolder = CKDevice::folderOf(d->getFolder());
            const bool horizontal = record.name.Find(L"Hor") >= 0;
            if (record.name.Left(3) == L"OX-")
                out.back().save = [d, deviceFolder, horizontal] {
                    d->getMotionPara()->saveAdjustList(deviceFolder.GetString(), horizontal);
                };
            else if (record.name.Left(3) == L"RD-")
                out.back().save = [d, deviceFolder, horizontal] {
                    d->getRDMotionPara()->saveAdjustList(deviceFolder.GetString(), horizontal);
                };
            else if (CString(L"\\") + record.name == CKCutMaterialPara::FILE_NAME)
                out.back().save = [d, file] { d->getCutMaterialPara()->save(file.GetString()); };
            out.back().savedByItsDialog = record.name.Left(3) == L"OX-" || record.name.Left(3) == L"RD-" ||
                                          CString(L"\\") + record.name == CKCutMaterialPara::FILE_NAME;
        }
        if (i != ARM_ID && i != RD_ID)
            continue;
        out.push_back(deviceKind(L"LimitAngle.txt", Form::Table, [d] { return joined(d->angleLimitLines()); }));
        out.back().naming = rowName;
        out.push_back(deviceKind(L"ProcessCtrl", Form::Steps, [d] { return textOf(*d->getProcessControl()); }));
        if (i == ARM_ID) {
            for (const wchar_t* table : {L"table0", L"table1"}) {
                out.push_back(deviceKind(CString(L"EnergyTable\\") + table + L".txt", Form::Table, [d, table] {
                    const int t = d->getLaserPara()->findTable(table);
                    return t < 0 ? std::string("none")
                                 : joined(CKLaserPara::energyTableLines(d->getLaserPara()->m_EnergyTables[static_cast<size_t>(t)]));
                }));
                out.back().naming = levelName;
                out.back().rowsAlwaysWritten = CKEnergyTable::POINTS;
            }
        }
        // The device record, read by a device made afresh (it decides which
        // records the device has).
        Kind k;
        k.name = group + relative(folder + L"Device.ini");
        k.file = folder + L"Device.ini";
        auto fresh = std::make_shared<std::unique_ptr<CKDevice>>();
        const int id = d->getFolder();
        k.read = [fresh, id, file = k.file] {
            *fresh = std::make_unique<CKDevice>();
            (*fresh)->load(id);
            return !(*fresh)->isDamaged() && !(*fresh)->getDamagedFiles().has(file);
        };
        k.text = [fresh, file = k.file] {
            return written(file, [&](const wchar_t* f) { (*fresh)->saveDeviceIni(f); });
        };
        k.used = [fresh] { return !(*fresh)->isDamaged(); };
        k.required = "deviceinfo/devicetype";
        k.marked = [fresh, file = k.file] { return (*fresh)->isDamaged() || (*fresh)->getDamagedFiles().has(file); };
        k.save = [fresh, id] { (*fresh)->save(id); };
        out.push_back(k);
    }
    return out;
}

// The lines of `whole` that a read of its first `cut` bytes lacks.
std::vector<const ValueLine*> linesLost(const std::vector<ValueLine>& lines, size_t cut)
{
    std::vector<const ValueLine*> lost;
    for (const ValueLine& l : lines)
        if (l.end > cut)
            lost.push_back(&l);
    return lost;
}

// What the record holds when it is read from its file less the `lost`
// lines: each lost value at its default (absent where the defaults have
// none), a lost count dropping the blocks it counts.
Values expectedWithout(const Kind& k, const Values& whole, const Values& defaults, const Values& bare,
                       const std::vector<const ValueLine*>& lost)
{
    Values out = whole;
    const auto setTo = [&out](const std::string& name, const Values& from) {
        const auto found = from.find(name);
        if (found == from.end())
            out.erase(name);
        else
            out[name] = found->second;
    };
    for (const ValueLine* l : lost) {
        if (k.form == Form::Steps) {
            bool known = false;
            const std::string value = stepDefault(l->key, known);
            if (known)
                out[l->key] = value;
            continue;
        }
        if (k.counts.count(lower(l->section) + "/" + lower(l->key)) != 0)
            continue;
        const std::string name = k.naming(*l).first;
        if (!name.empty())
            setTo(name, defaults);
    }
    for (const ValueLine* l : lost) {
        const auto count = k.counts.find(lower(l->section) + "/" + lower(l->key));
        if (k.form == Form::Steps || count == k.counts.end())
            continue;
        for (auto it = out.begin(); it != out.end();)
            it = it->first.rfind(count->second, 0) == 0 ? out.erase(it) : std::next(it);
        setTo(k.naming(*l).first, bare);
    }
    return out;
}

// Whether the first `cut` bytes of a file are told damaged: no text at all,
// a last line without its end, or a table short of its rows.
bool toldWhenCut(const Kind& k, const std::string& whole, size_t cut)
{
    if (k.form == Form::Steps)
        return cut < whole.size();
    const std::string part = whole.substr(0, cut);
    const size_t lastEnd = part.find_last_of("\r\n");
    const bool lineCut = !trimmed(part.substr(lastEnd == std::string::npos ? 0 : lastEnd + 1)).empty();
    if (k.form != Form::Table)
        return cut == 0 || lineCut;
    if (lineCut)
        return true;
    return valueLines(part, true).size() < k.rowsAlwaysWritten;
}

// The values a read of these bytes gives, whatever it tells.
Values oracle(Kind& k, const std::string& bytes)
{
    writeBytes(k.file, bytes);
    clearTold();
    k.read();
    if (!shownTexts().empty())
        removeCopies(k.file);
    clearTold();
    return k.values();
}

// The file with its keys (and the counts among them) alone: its first line
// (a section header or the registry's first line), the line of a key the
// record cannot do without and the count lines, with their headers. Tables
// and steps: nothing.
std::string skeleton(const Kind& k, const std::string& whole, const std::vector<ValueLine>& lines, bool counts)
{
    if (k.form == Form::Table || k.form == Form::Steps)
        return std::string();
    const std::string first = whole.substr(0, whole.find('\n') + 1);
    std::string out = first;
    std::string section = trimmed(first.substr(0, first.find_first_of("\r\n")));
    for (const ValueLine& l : lines) {
        // A key the record cannot do without stays, so that the rest read
        // their defaults.
        const std::string name = lower(l.section) + "/" + lower(l.key);
        if (name != k.required && (!counts || k.counts.count(name) == 0))
            continue;
        if (section != "[" + l.section + "]") {
            section = "[" + l.section + "]";
            out += section + "\r\n";
        }
        out += whole.substr(l.begin, l.next - l.begin);
    }
    return out;
}

// The names whose values differ between two readings, for a message.
std::string differences(const Values& got, const Values& want)
{
    std::string out;
    for (const auto& [name, value] : got) {
        const auto w = want.find(name);
        if (w == want.end())
            out += "\n  " + name + "=" + value + " (none expected)";
        else if (w->second != value)
            out += "\n  " + name + "=" + value + " (expected " + w->second + ")";
    }
    for (const auto& [name, value] : want)
        if (got.count(name) == 0)
            out += "\n  " + name + " missing (expected " + value + ")";
    return out;
}

// One message naming the file as damaged, and the file marked.
void expectTold(const Kind& k)
{
    const std::vector<std::string> texts = shownTexts();
    if (k.used()) {
        ASSERT_EQ(texts.size(), 1u);
        const std::string shown = systemPath(k.file).ToUtf8();
        EXPECT_NE(texts[0].find(shown + " "), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(" damaged ("), std::string::npos) << texts[0];
    }
    if (k.marked) {
        EXPECT_TRUE(k.marked());
    }
    removeCopies(k.file);
}

void expectClean(const Kind& k)
{
    const std::vector<std::string> texts = shownTexts();
    EXPECT_TRUE(texts.empty()) << texts[0];
    if (k.marked) {
        EXPECT_FALSE(k.marked());
    }
}

void checkKind(Kind& k)
{
    platform::DeferredFileSync sync;
    const std::string whole = bytesOf(k.file);
    const std::vector<ValueLine> lines = k.lines(whole);
    ASSERT_FALSE(lines.empty());
    const Naming naming = k.form == Form::Steps ? Naming(propertyName) : k.naming;

    // (a) The file whole: no word, its values.
    clearTold();
    ASSERT_TRUE(k.read()) << shownTexts()[0];
    expectClean(k);
    const Values values = k.values();
    EXPECT_TRUE(values == valuesOf(lines, naming)) << differences(values, valuesOf(lines, naming));

    const Values defaults = oracle(k, skeleton(k, whole, lines, true));
    const Values bare = k.counts.empty() ? defaults : oracle(k, skeleton(k, whole, lines, false));

    // (b) Each value taken out in turn.
    for (const ValueLine& l : lines) {
        SCOPED_TRACE("without " + l.section + "/" + l.key);
        writeBytes(k.file, k.form == Form::Steps ? scrambled(withoutProperty(unscrambled(whole), l))
                                                 : whole.substr(0, l.begin) + whole.substr(l.next));
        clearTold();
        const bool read = k.read();
        if (!k.required.empty() && lower(l.section) + "/" + lower(l.key) == k.required) {
            // Without it the record is not used.
            EXPECT_FALSE(read);
            EXPECT_FALSE(k.used());
            continue;
        }
        if (k.rowsAlwaysWritten > 0) {
            // A table short of a row its writer always writes.
            EXPECT_FALSE(read);
            expectTold(k);
            continue;
        }
        EXPECT_TRUE(read);
        expectClean(k);
        const Values want = expectedWithout(k, values, defaults, bare, {&l});
        const Values got = k.values();
        EXPECT_TRUE(got == want) << differences(got, want);
    }

    // (c) Cut at every byte.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        writeBytes(k.file, whole.substr(0, cut));
        clearTold();
        const bool told = toldWhenCut(k, whole, cut);
        // A cut that took the line of a key the record cannot do without.
        bool lost = false;
        for (const ValueLine* l : linesLost(lines, cut))
            lost = lost || (!k.required.empty() && lower(l->section) + "/" + lower(l->key) == k.required);
        EXPECT_EQ(k.read(), !(told || lost));
        if (told)
            expectTold(k);
        else if (!lost)
            expectClean(k);
        if (!k.used()) {
            EXPECT_TRUE(told || lost);
            continue;
        }
        if (k.form == Form::Steps) {
            // The steps read before the cut, each as written.
            for (const auto& [name, value] : k.values()) {
                const auto found = values.find(name);
                EXPECT_TRUE(found != values.end() && found->second == value) << name << "=" << value;
            }
            continue;
        }
        const Values want = expectedWithout(k, values, defaults, bare, linesLost(lines, cut));
        const Values got = k.values();
        EXPECT_TRUE(got == want) << differences(got, want);
    }

    // (d) An ini file written from nothing one key at a time (the last
    // first, so that sections and keys stand in another order).
    if (k.form == Form::Ini) {
        fs::remove(platform::mapPath(k.file.GetString()));
        for (auto l = lines.rbegin(); l != lines.rend(); ++l)
            ASSERT_TRUE(WritePrivateProfileStringW(CString::FromUtf8(l->section.c_str()).GetString(),
                                                   CString::FromUtf8(l->key.c_str()).GetString(),
                                                   CString::FromUtf8(l->value.c_str()).GetString(),
                                                   k.file.GetString()));
        clearTold();
        EXPECT_TRUE(k.read()) << "written key by key";
        expectClean(k);
        EXPECT_TRUE(k.values() == values) << "written key by key" << differences(k.values(), values);
    }

    writeBytes(k.file, whole);
    clearTold();
    ASSERT_TRUE(k.read());
    EXPECT_EQ(k.values(), values);
}

} // namespace

TEST_P(RecordKindGroup, WholeLessAKeyCutAndWrittenKeyByKey)
{
    const std::string group = GetParam();
    std::vector<Kind> all = kinds();
    int checked = 0;
    for (Kind& k : all) {
        if (k.name.rfind(group + " ", 0) != 0)
            continue;
        SCOPED_TRACE(k.name);
        checkKind(k);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The store's files, an ARM and an RD device's, and every model record.
INSTANTIATE_TEST_SUITE_P(EveryKind, RecordKindGroup, ::testing::Values("store", "arm", "rd", "model"));

namespace {

// The file names the program's kinds bring in, for the scenario of a file
// written from nothing by the tool.
const Kind& kindOf(const std::vector<Kind>& all, const CString& file)
{
    for (const Kind& k : all)
        if (systemPath(k.file) == systemPath(file))
            return k;
    static Kind none;
    ADD_FAILURE() << "no kind for " << file.ToUtf8();
    return none;
}

} // namespace

// Files written from nothing by the tool's "ini set", one key at a time
// (every key of the small ones, a spread of the others): each reads
// without a word, the keys written used and the rest at their defaults.
TEST_F(RecordKinds, FilesWrittenKeyByKeyByTheToolReadClean)
{
    std::vector<Kind> all = kinds();
    const CString files[] = {
        CKSetting::getSettingIniPath(),
        CKSetting::getPresetFolder(CKSetting::CUT_PRESET_FOLDER) + L"0.ini",
        CKSetting::getSettingFolder() + L"CutLayers.ini",
        CKDevice::folderOf(ARM_ID) + L"\\MotorSetting.ini",
        CKDevice::folderOf(2) + L"\\QIZSetting.ini",
        CKDevice::folderOf(ARM_ID) + L"\\Device.ini",
    };
    ASSERT_EQ(m_devices[2]->getTypeCode(), 65140000);
    for (const CString& file : files) {
        Kind k = kindOf(all, file);
        SCOPED_TRACE(k.name);
        if (!k.read)
            continue;
        const std::string whole = bytesOf(k.file);
        const std::vector<ValueLine> lines = k.lines(whole);
        clearTold();
        ASSERT_TRUE(k.read());
        const Values values = k.values();
        const Values defaults = oracle(k, skeleton(k, whole, lines, true));
        const Values bare = k.counts.empty() ? defaults : oracle(k, skeleton(k, whole, lines, false));
        // Every key of a small file; of a larger one, the counts and a
        // spread of about a dozen.
        const size_t step = std::max<size_t>(1, lines.size() / 12);
        std::vector<const ValueLine*> set;
        std::vector<const ValueLine*> unset;
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool count = k.counts.count(lower(lines[i].section) + "/" + lower(lines[i].key)) != 0;
            (count || i % step == 0 ? set : unset).push_back(&lines[i]);
        }
        fs::remove(platform::mapPath(k.file.GetString()));
        for (const ValueLine* l : set) {
            const tooltest::ToolRun r = tooltest::runTool(
                platform::programFolder(), {"ini", "set", platform::mapPath(k.file.GetString()), l->section, l->key, l->value});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        clearTold();
        EXPECT_TRUE(k.read());
        expectClean(k);
        const Values want = expectedWithout(k, values, defaults, bare, unset);
        EXPECT_TRUE(k.values() == want) << differences(k.values(), want);
        writeBytes(k.file, whole);
        ASSERT_TRUE(k.read());
    }
}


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

// A value that reads but lies outside what the record's dialogs accept is
// told (file, key and range) and costs only itself: it takes back the
// value the record held, every other value of the file is read. A value
// read by the number rule ("55.1x5" reads 55.1) is no damage.
TEST_F(RecordFolder, ValuesOutsideWhatTheDialogsAcceptCostOnlyThemselves)
{
    CKDevice& arm = *m_devices[ARM_ID];
    const CString folder = CKDevice::folderOf(ARM_ID) + L"\\";
    struct Case {
        const wchar_t* file;
        std::string from, to;
        const char* reason;  // empty: reads as it stands
        std::function<bool()> holds;  // what the record then holds
    };
    const Case cases[] = {
        {L"EnergyTable\\table1.txt", "%55: 55", "%55: 155", "its \"55%\" is 155, outside 0 to 100",
         [&arm] {
             const CKLaserPara& l = *arm.getLaserPara();
             const CKEnergyTable& t = l.m_EnergyTables[static_cast<size_t>(l.findTable(L"table1"))];
             return t.values[10] == 50 && t.values[11] == 55 && t.values[12] == 60;
         }},
        {L"EnergyTable\\table1.txt", "%55: 55", "%55: 56", "", [] { return true; }},
        // The value takes its default, as a missing key does.
        {L"LaserPara.ini", "Energylevelhigh=80.000", "Energylevelhigh=180.000",
         "its \"Energylevelhigh\" is 180.000, outside 0.1 to 100; 100.000 is used",
         [&arm] { return arm.getLaserPara()->m_fEnergyLevelHigh == 100.0f; }},
        {L"MotorSetting.ini", "Rp=8000", "Rp=-8000", "its \"Rp\" is -8000, outside 200 to 25600 in [MotorX]",
         [&arm] { return arm.getMotorX()->m_uiRp == 8000u && arm.getMotorX()->m_dRl == 55.125; }},
        {L"MotorSetting.ini", "Rp=8000", "Rp=8001", "", [&arm] { return arm.getMotorX()->m_uiRp == 8001u; }},
        {L"NetSetting.ini", "Port=5000", "Port=95000", "its \"Port\" is 95000, outside 0 to 65535",
         [&arm] { return arm.getNetSetting()->m_iPort == 5000; }},
        {L"ControlPara.ini", "Laserstartpostype=0", "Laserstartpostype=7", "\"Laserstartpostype\" is 7",
         [&arm] { return arm.getControlPara()->m_iLaserstartpostype == 0; }},
        {L"MotorSetting.ini", "Rl=55.125", "Rl=55.1x5", "", [&arm] { return arm.getMotorX()->m_dRl == 55.1; }},
        // A table row its dialog refuses costs only itself.
        {L"OX-HorAdjustListFile.txt", "6000.000\t0.500", "6000.000\t150.000",
         "a row's length of 150 is outside -100 to 100 (the row is left out)",
         [&arm] {
             const CKAdjustList& rows = arm.getMotionPara()->m_HorAdjust;
             return rows.size() == 1 && rows[0].speed == 1200.0 && rows[0].offset == 0.25;
         }},
        {L"OX-VerAdjustListFile.txt", "2400.000\t-0.500", "0.000\t-0.500", "a row's speed of 0 is outside 1 to 50000",
         [&arm] { return arm.getMotionPara()->m_VerAdjust.empty(); }},
        {L"LimitAngle.txt", "90.000000\t600.000000", "190.000000\t600.000000",
         "a row's angle of 190 is outside 0 to 180",
         [&arm] { return arm.getAngleLimits().size() == 1 && arm.getAngleLimits()[0].angle == 30.0; }},
        {L"OX-HorAdjustListFile.txt", "6000.000\t0.500", "6000.000\t100.000", "",
         [&arm] { return arm.getMotionPara()->m_HorAdjust.size() == 2; }},
        // A row that does not read (text where a number goes) is told as
        // the others are and costs only itself.
        {L"OX-HorAdjustListFile.txt", "6000.000\t0.500", "6000.000\thalf",
         "the row \"6000.000 half\" does not read (the row is left out)",
         [&arm] {
             const CKAdjustList& rows = arm.getMotionPara()->m_HorAdjust;
             return rows.size() == 1 && rows[0].speed == 1200.0;
         }},
        {L"LimitAngle.txt", "90.000000\t600.000000", "ninety\t600.000000",
         "the row \"ninety 600.000000\" does not read (the row is left out)",
         [&arm] { return arm.getAngleLimits().size() == 1 && arm.getAngleLimits()[0].angle == 30.0; }},
        {L"EnergyTable\\table1.txt", "%55: 55", "%55: fifty-five", "its \"55%\" is \"fifty-five\", not a number",
         [&arm] {
             const CKLaserPara& l = *arm.getLaserPara();
             const CKEnergyTable& t = l.m_EnergyTables[static_cast<size_t>(l.findTable(L"table1"))];
             return t.values[10] == 50 && t.values[11] == 55 && t.values[12] == 60;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8() + " " + c.to);
        const CString file = folder + c.file;
        const std::string whole = bytesOf(file);
        writeBytes(file, replaced(whole, c.from, c.to));
        clearTold();
        const bool read = arm.loadRecordFile(c.file);
        const auto texts = shownTexts();
        if (*c.reason == 0) {
            EXPECT_TRUE(read);
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_FALSE(read);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
            // The tables of limits are named in the plural.
            if (CString(c.file) == L"LimitAngle.txt")
                EXPECT_NE(texts[0].find("corner speed limits of the device \"arm\" in " + systemPath(file).ToUtf8() +
                                        " are damaged"),
                          std::string::npos)
                    << texts[0];
            removeCopies(file);
        }
        EXPECT_TRUE(c.holds());
        writeBytes(file, whole);
        ASSERT_TRUE(arm.loadRecordFile(c.file));
    }
}

// The registry store's file, one line at a time: each key line that does
// not read (its opening bracket lost, a byte that is no text put in after
// it, its root's name garbled) and each value line whose value holds text
// where its type's digits go. Each is told once, with the file and the
// line; a key line costs only itself: the values under it are read under
// the key it names, and the next change stores them there with every
// other value, the file whole again; a value line costs its value alone.
TEST_F(RecordFolder, EachRegistryLineThatDoesNotReadCostsOnlyItself)
{
    std::vector<Kind> all = kinds();
    Kind& k = *std::find_if(all.begin(), all.end(), [](const Kind& kind) { return kind.form == Form::Registry; });
    const std::string whole = bytesOf(k.file);
    clearTold();
    ASSERT_TRUE(k.read());
    const Values values = k.values();
    const std::string file = systemPath(k.file).ToUtf8() + " ";
    // A change after the read, as the program makes one.
    const auto change = [] {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const DWORD probe = 7;
        ASSERT_EQ(RegSetValueExW(key, L"probe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&probe), sizeof probe), 0);
        ASSERT_EQ(RegDeleteValueW(key, L"probe"), 0);
        RegCloseKey(key);
    };
    int keyLines = 0;
    int valueLines = 0;
    std::string section;
    size_t begin = 0;
    while (begin < whole.size()) {
        const size_t end = whole.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        const std::string line = whole.substr(begin, end - begin);
        const std::string before = whole.substr(0, begin);
        const std::string after = whole.substr(end);
        begin = end + 2;
        std::vector<std::pair<std::string, Values>> cases;
        if (!line.empty() && line[0] == '[') {
            ++keyLines;
            section = line.substr(1, line.size() - 2);
            std::string garbled = line;
            const size_t root = line.find("HKEY_");
            ASSERT_NE(root, std::string::npos) << line;
            garbled[root + 7] = garbled[root + 7] == 'X' ? 'Y' : 'X';
            for (const std::string& damaged : {line.substr(1), "[" + std::string(1, '\0') + line.substr(1), garbled})
                cases.emplace_back(damaged, values);
        } else if (!line.empty() && line[0] == '"' && line.find("=dword:") != std::string::npos) {
            ++valueLines;
            Values without = values;
            ASSERT_EQ(without.erase(lower(section) + "/" + lower(line.substr(0, line.find('=')))), 1u) << line;
            cases.emplace_back(line.substr(0, line.find(':') + 1) + "text", without);
        }
        for (const auto& [damaged, want] : cases) {
            SCOPED_TRACE(damaged);
            writeBytes(k.file, before + damaged + after);
            clearTold();
            EXPECT_FALSE(k.read());
            const std::vector<std::string> texts = shownTexts();
            ASSERT_EQ(texts.size(), 1u);
            const std::string& told = texts[0];
            EXPECT_NE(told.find(file), std::string::npos) << told;
            EXPECT_NE(told.find(damaged[0] == '"' ? "the line \"" : "the key line \""), std::string::npos) << told;
            EXPECT_TRUE(k.values() == want) << differences(k.values(), want);
            change();
            platform::RegistryDamage damage;
            EXPECT_FALSE(platform::registryDamage(damage)) << damage.reason;
            clearTold();
            EXPECT_TRUE(k.read());
            EXPECT_TRUE(k.values() == want) << differences(k.values(), want);
            removeCopies(k.file);
        }
    }
    EXPECT_GT(keyLines, 2);
    EXPECT_GT(valueLines, 2);
    writeBytes(k.file, whole);
    clearTold();
    ASSERT_TRUE(k.read());
}

// The RD device's circle speed limits: a row whose speed its dialog refuses
// is told with the file and left out; the other row is kept.
TEST_F(RecordFolder, ACircleLimitRowItsDialogRefusesCostsOnlyItself)
{
    CKDevice& rd = *m_devices[RD_ID];
    const CString file = CKDevice::folderOf(RD_ID) + L"\\circleSpeed.txt";
    const std::string whole = bytesOf(file);
    writeBytes(file, replaced(whole, "20.00=3000.00", "20.00=30000.00"));
    clearTold();
    EXPECT_FALSE(rd.loadRecordFile(L"circleSpeed.txt"));
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("circleSpeed.txt"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("a row's speed of 30000 is outside 0 to 10000 (the row is left out)"), std::string::npos)
        << texts[0];
    ASSERT_EQ(rd.getCircleLimits()->GetCount(), 1);
    EXPECT_EQ(static_cast<CKLimitDiameter*>(rd.getCircleLimits()->GetHead())->m_dDiameter, 5.0);
    removeCopies(file);
    // A row that does not read is told as the others are.
    writeBytes(file, replaced(whole, "20.00=3000.00", "20.00=fast"));
    clearTold();
    EXPECT_FALSE(rd.loadRecordFile(L"circleSpeed.txt"));
    ASSERT_EQ(shownTexts().size(), 1u);
    EXPECT_NE(shownTexts()[0].find("the row \"20.00=fast\" does not read (the row is left out)"), std::string::npos)
        << shownTexts()[0];
    EXPECT_NE(shownTexts()[0].find("circle speed limits of the device \"rd\" in"), std::string::npos)
        << shownTexts()[0];
    EXPECT_NE(shownTexts()[0].find(" are damaged"), std::string::npos) << shownTexts()[0];
    EXPECT_EQ(rd.getCircleLimits()->GetCount(), 1);
    removeCopies(file);
    writeBytes(file, whole);
    ASSERT_TRUE(rd.loadRecordFile(L"circleSpeed.txt"));
    EXPECT_EQ(rd.getCircleLimits()->GetCount(), 2);
}

// A record section of a version the program does not read is skipped
// alone, and told (the file and the section): the record keeps what it
// held, the other records of the device are read, and a save leaves that
// file (marked, a copy kept) as it is.
TEST_F(RecordFolder, SectionsOfAnotherVersionAreSkippedAlone)
{
    struct Case {
        int device;
        const wchar_t* file;
        std::string version, value, changed;
        std::function<bool(CKDevice&)> held;
    };
    const Case cases[] = {
        {ARM_ID, L"ControlPara.ini", "Version=1", "Laserstartpostype=0", "Laserstartpostype=3",
         [](CKDevice& d) { return d.getControlPara()->m_iLaserstartpostype == 0; }},
        {2, L"QIZSetting.ini", "Version=1", "MotionRpm=720", "MotionRpm=900",
         [](CKDevice& d) { return dynamic_cast<CKQIZSetting&>(*d.getAdvancedSetting()).m_iMotionRpm == 720; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8());
        CKDevice& d = *m_devices[static_cast<size_t>(c.device)];
        const CString file = CKDevice::folderOf(c.device) + L"\\" + c.file;
        const std::string other = replaced(replaced(bytesOf(file), c.version, "Version=2"), c.value, c.changed);
        writeBytes(file, other);
        clearTold();
        d.load(c.device);
        const std::vector<std::string> texts = shownTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(systemPath(file).ToUtf8()), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("[" + CString(c.file).Left(CString(c.file).Find(L'.')).ToUtf8() + "] holds version 2"),
                  std::string::npos)
            << texts[0];
        EXPECT_TRUE(d.getDamagedFiles().has(file));
        EXPECT_EQ(d.getDamagedFiles().files().size(), 1u);
        EXPECT_TRUE(c.held(d));
        EXPECT_EQ(d.getMotorX()->m_uiWorkArea, c.device == ARM_ID ? 900u : 600u);
        ASSERT_TRUE(d.save(c.device));
        EXPECT_EQ(bytesOf(file), other);
    }
}

// The end of the program writes no damaged file (however often it starts:
// one copy is kept); a record saved deliberately writes its file again. The
// registry store, which no dialog saves, keeps its copy and stores every
// value at the end of the first start: later starts find it whole.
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
    const auto copiesOf = [](const CString& file) {
        const fs::path path(platform::mapPath(file.GetString()));
        std::vector<fs::path> copies;
        for (const auto& e : fs::directory_iterator(path.parent_path()))
            if (e.path().filename().string().rfind(path.filename().string() + ".damaged-", 0) == 0)
                copies.push_back(e.path());
        return copies;
    };
    for (int start = 0; start < 2; ++start) {
        clearTold();
        CKSetting s;
        s.loadAll();
        // The registry store is told at the first start only.
        EXPECT_EQ(shownTexts().size(), cut.size() - static_cast<size_t>(start)) << ::testing::PrintToString(shownTexts());
        s.getCurrentDevice()->getMotorX()->m_uiWorkArea = 1000;
        s.m_iGridSpaceX = 20;
        s.m_dLowAcceleration = 654.5;
        s.saveAll();
        for (const auto& [file, bytes] : cut) {
            const auto copies = copiesOf(file);
            ASSERT_EQ(copies.size(), 1u) << file.ToUtf8();
            EXPECT_EQ(bytesOf(CString::FromUtf8(copies[0].string().c_str())), bytes) << file.ToUtf8();
            if (file != registry) {
                EXPECT_EQ(bytesOf(file), bytes) << file.ToUtf8();
            }
        }
        platform::RegistryDamage damage;
        EXPECT_FALSE(platform::registryDamage(damage)) << damage.reason;
        CKSetting again;
        again.loadRegistryValues();
        EXPECT_EQ(again.m_dLowAcceleration, 654.5);
    }
    // Saved deliberately: the device's motor and power table changed and
    // confirmed, the options confirmed, the preset saved from its dialog.
    {
        clearTold();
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
    clearTold();
    CKSetting s;
    s.loadAll();
    EXPECT_TRUE(shownTexts().empty()) << shownTexts()[0];
    for (const auto& [file, bytes] : cut)
        for (const fs::path& copy : copiesOf(file))
            fs::remove(copy);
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
// number form or a line end after it is the same library, and a flag reads
// any integer but 0 as on, as its reader reads it; a value the step dialogs
// refuse is told.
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
        std::string read;    // what the library then holds (empty: `text`)
    };
    const Case cases[] = {
        {text, "", ""},
        {text + "\r\n", "", ""},
        {replaced(text, "m_dDistanceXZ=25.500", "m_dDistanceXZ=25.5"), "", ""},
        {replaced(text, "m_bDelay=0", "m_bDelay=2"), "", replaced(text, "m_bDelay=0", "m_bDelay=1")},
        {replaced(text, "m_iBits=3", "m_iBits=99"), "sets output bit 99", ""},
        {replaced(text, "m_uiSpeed=3000", "m_uiSpeed=-5"), "negative speed", ""},
        {replaced(text, "m_dwTimeMS=1000", "m_dwTimeMS=-1"), "negative time", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CKMotionCtrlManager read;
        CKMotionCtrlClassFactory factory;
        char err[IKTextable::ERROR_SIZE] = "";
        const int rc = readRecordTextWhole(read, c.text, err, &factory);
        if (*c.reason == 0) {
            EXPECT_EQ(rc, IKTextable::PARSE_OK) << err;
            EXPECT_EQ(textOf(read), c.read.empty() ? text : c.read);
        } else {
            EXPECT_NE(rc, IKTextable::PARSE_OK);
            EXPECT_NE(std::string(err).find(c.reason), std::string::npos) << err;
        }
    }
}

// What a file's bytes show, file by file: only a last line without its end
// (an LF or a CR LF ends a line; a CR alone ends none), bytes that are no
// text and a file of no text at all are damage; the readable bytes leave
// out the cut line and the lines that are no text.
TEST(TextBytesDamage, OnlyWhatTheBytesShow)
{
    const std::string wide = std::string("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0" "1\0\r\0\n\0", 22);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // empty: no damage
        std::string readable;
    };
    const Case cases[] = {
        {"CR LF lines", "[S]\r\na=1\r\n", "", ""},
        {"no line end after the last line", "[S]\r\na=1\r\nb=2", "the last line, \"b=2\", has no line end",
         "[S]\r\na=1\r\n"},
        {"cut between CR and LF", "[S]\r\na=1\r", "", ""},
        {"a CR alone inside the text", "[S]\r\na=1\rb=2\r\nc=3\r\n", "the line \"a=1?b=2\" holds bytes that are no text",
         "[S]\r\nc=3\r\n"},
        {"CR line ends", "[S]\ra=1\rb=2\r", "the line \"[S]?a=1?b=2\" holds bytes that are no text", ""},
        {"rows of a text-mode writer (CR CR LF)", "1\t2\r\r\n3\t4\r\r\n", "", ""},
        {"cut between those CRs", "1\t2\r\r\n3\t4\r", "", ""},
        {"two CRs inside the text", "1\t2\r\r3\t4\r\r\n5\t6\r\r\n", "the line \"1\t2??3\t4\" holds bytes that are no text",
         "5\t6\r\r\n"},
        {"blanks after the last line end", "[S]\r\na=1\r\n  \t", "", ""},
        {"NUL inside a line", std::string("[S]\r\na=\0x\r\nb=2\r\n", 16), "the line \"a=?x\" holds bytes that are no text",
         "[S]\r\nb=2\r\n"},
        {"empty", "", "it is empty", ""},
        {"byte-order mark alone", "\xEF\xBB\xBF", "it holds nothing but its byte-order mark", "\xEF\xBB\xBF"},
        {"UTF-16 byte-order mark alone", "\xFF\xFE", "it holds nothing but its byte-order mark", "\xFF\xFE"},
        {"blank lines alone", "\r\n  \r\n\n", "it holds nothing but blank lines", "\r\n  \r\n\n"},
        {"UTF-16 whole", wide, "", ""},
        {"UTF-16 cut in a character", wide.substr(0, 17), "the last line, \"a=\", has no line end",
         wide.substr(0, 12)},
        {"UTF-16 cut inside the last LF", wide.substr(0, 21), "it ends in half a character", wide.substr(0, 20)},
        {"UTF-16 lone low surrogate", wide.substr(0, 12) + std::string("b\0=\0\x00\xDC\r\0\n\0", 10),
         "the line \"b=?\" holds bytes that are no text", wide.substr(0, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string readable;  // checked when damaged
        const CString reason = textBytesDamage(c.bytes, &readable);
        EXPECT_EQ(reason.ToUtf8(), c.reason);
        if (*c.reason != 0) {
            EXPECT_EQ(readable, c.readable);
        }
    }
}

// A file cut between the CR and the LF of its last line reads whole; a
// line holding a CR alone is told and costs only itself; a table of no
// text (blank lines, a byte-order mark) is a table of no rows.
TEST(TextBytesDamage, LinesAroundACrAndTablesOfNoText)
{
    const CString file = freshFolder(L"judge") + L"\\cr.ini";
    CKIniRecordIo io;
    CString a, b;
    io.read = [&](const wchar_t* f) {
        a = readIniText(f, L"S", L"a", L"-", 64);
        b = readIniText(f, L"S", L"b", L"-", 64);
    };
    writeBytes(file, "[S]\r\na=12\r\nb=x y\r");
    EXPECT_EQ(readIniRecordWhole(file, io), CString());
    EXPECT_EQ(a, L"12");
    EXPECT_EQ(b, L"x y");
    writeBytes(file, "[S]\r\na=1\r2\r\nb=x y\r\n");
    EXPECT_EQ(readIniRecordWhole(file, io), CString(L"the line \"a=1?2\" holds bytes that are no text"));
    EXPECT_EQ(a, L"-");
    EXPECT_EQ(b, L"x y");

    for (const std::string& bytes : {std::string("\r\n \r\n"), std::string("\xEF\xBB\xBF"), std::string()}) {
        writeBytes(file, bytes);
        size_t rows = 99;
        CKTableIo table;
        table.read = [&rows](const std::vector<CString>& lines) {
            rows = 0;
            for (CString line : lines)
                rows += !line.Trim().IsEmpty();
        };
        EXPECT_EQ(readTableWhole(file, table), CString());
        EXPECT_EQ(rows, 0u);
    }
}

namespace {

// A value line of a record that holds a value of its own: no version,
// count, type code or other key that the rest hangs on.
bool plainValue(const Kind& k, const ValueLine& l)
{
    const std::string key = lower(l.key);
    const std::string name = lower(l.section) + "/" + key;
    // "PauseSpeed" and "PauseCmd" are written by their reader only, never
    // by the end.
    return key != "version" && key != "num" && key.find("count") == std::string::npos && key != "devicetype" &&
           key != "currentindex" && key != "pausespeed" && key != "pausecmd" && k.counts.count(name) == 0 &&
           name != k.required && !k.naming(l).first.empty();
}

// A line changed as an operator changes a value: its last number one step
// away (the text as it was when it holds none).
std::string changedLine(const std::string& line)
{
    size_t end = line.find_last_of("0123456789");
    if (end == std::string::npos)
        return line;
    size_t begin = line.find_last_not_of("0123456789.", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    if (begin > 0 && line[begin - 1] == '-')
        --begin;
    return line.substr(0, begin) + perturbed(line.substr(begin, end + 1 - begin)) + line.substr(end + 1);
}

// The line of a value line, without its line end.
std::string lineOf(const std::string& text, const ValueLine& l)
{
    return text.substr(l.begin, text.find_first_of("\r\n", l.begin) - l.begin);
}

// Removes the copies kept beside a file of another version.
void removeVersionCopies(const CString& file)
{
    const fs::path path(platform::mapPath(file.GetString()));
    for (const auto& e : fs::directory_iterator(path.parent_path()))
        if (e.path().filename().string().rfind(path.filename().string() + ".other-version-", 0) == 0)
            fs::remove(e.path());
}

} // namespace

// (d) One line that does not read (a NUL inside it) in each record kind's
// file, then a change of another value of that record as its dialog makes
// it (the record changed and confirmed, so that it is written), and the end:
// the damage is told with the file, only the damaged line's value is lost,
// and the next start reads the change with every other value. (The
// registry store, whose changes are stored as they are made, and the step
// texts, which are one scrambled record without lines, have tests of their
// own.)
TEST_P(RecordKindGroup, OneLineThatDoesNotReadThenAChangeIsStoredWithEveryOtherValue)
{
    const std::string group = GetParam();
    std::vector<Kind> all = kinds();
    int checked = 0;
    for (Kind& k : all) {
        if (k.name.rfind(group + " ", 0) != 0 || k.form == Form::Steps || k.form == Form::Registry || !k.save)
            continue;
        SCOPED_TRACE(k.name);
        platform::DeferredFileSync sync;
        const std::string whole = bytesOf(k.file);
        const std::vector<ValueLine> lines = k.lines(whole);
        clearTold();
        ASSERT_TRUE(k.read());
        const Values values = k.values();
        const Values defaults = oracle(k, skeleton(k, whole, lines, true));
        const Values bare = k.counts.empty() ? defaults : oracle(k, skeleton(k, whole, lines, false));
        // The damaged line in the middle, the changed one after it (or
        // before it in a record of one changeable value).
        std::vector<const ValueLine*> plain;
        for (const ValueLine& l : lines)
            if (plainValue(k, l) && changedLine(lineOf(whole, l)) != lineOf(whole, l))
                plain.push_back(&l);
        if (plain.size() < 2)
            continue;
        const ValueLine& damagedLine = *plain[plain.size() / 2];
        const ValueLine& changed = *plain[plain.size() / 2 == plain.size() - 1 ? 0 : plain.size() / 2 + 1];
        std::string damaged = whole;
        damaged.insert(damagedLine.begin + 1, 1, '\0');

        // The start: told with its file, the damaged line's value alone lost.
        writeBytes(k.file, damaged);
        clearTold();
        EXPECT_FALSE(k.read());
        expectTold(k);
        Values want = expectedWithout(k, values, defaults, bare, {&damagedLine});
        EXPECT_TRUE(k.values() == want) << differences(k.values(), want);

        // The operator changes one value and confirms: the record holds
        // it (read here from the file as it was, without the damaged line
        // and with that value changed; a table from its writer's text) and
        // the file may be written. The file on disk is the damaged one
        // still.
        std::string text = k.form == Form::Table ? k.text() : whole;
        const std::vector<ValueLine> now = k.lines(text);
        const auto same = std::find_if(now.begin(), now.end(), [&](const ValueLine& l) {
            return k.naming(l).first == k.naming(changed).first;
        });
        ASSERT_NE(same, now.end());
        const size_t at = static_cast<size_t>(same - now.begin());
        const std::string line = lineOf(text, *same);
        text.replace(same->begin, line.size(), changedLine(line));
        const ValueLine after = k.lines(text)[at];
        const auto [changedName, changedValue] = k.naming(after);
        if (k.form != Form::Table) {
            const ValueLine gone = k.lines(text)[static_cast<size_t>(&damagedLine - lines.data())];
            text.erase(gone.begin, gone.next - gone.begin);
        }
        writeBytes(k.file, text);
        clearTold();
        ASSERT_TRUE(k.read()) << shownTexts()[0];
        const Values edited = k.values();
        writeBytes(k.file, damaged);
        k.save();

        // The next start: the change and every other value.
        clearTold();
        k.read();
        EXPECT_TRUE(k.values() == edited) << differences(k.values(), edited);
        ASSERT_EQ(edited.count(changedName), 1u) << changedName;
        EXPECT_EQ(edited.at(changedName), changedValue) << changedName;
        EXPECT_TRUE(want.count(changedName) == 0 || want.at(changedName) != changedValue) << changedName;
        removeCopies(k.file);
        writeBytes(k.file, whole);
        clearTold();
        ASSERT_TRUE(k.read());
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// (c) A version other than 1 in each section of each record kind that
// carries one. The record reads none of that section and says so, naming
// the file and the section (a device record when the settings start: that
// device is not used); a run of the program that makes a change (the
// options' grid) and ends leaves the file byte for byte as it was, stores
// the change, and tells nothing else.
TEST_F(RecordFolder, SectionsOfAnotherVersionAreToldAndKeptThroughARun)
{
    std::vector<Kind> all = kinds();
    const CString options = CKSetting::getSettingIniPath();
    int grid = 30;
    int sections = 0;
    for (Kind& k : all) {
        if (k.form != Form::Ini)
            continue;
        const std::string whole = bytesOf(k.file);
        for (const ValueLine& l : valueLines(whole, false)) {
            if (lower(l.key) != "version" || l.value != "1")
                continue;
            ++sections;
            SCOPED_TRACE(k.name + " [" + l.section + "]");
            const size_t at = whole.find('=', l.begin) + 1;
            std::string other = whole;
            other.replace(whole.find('1', at), 1, "2");
            writeBytes(k.file, other);
            const std::string file = systemPath(k.file).ToUtf8() + " ";
            const std::string told = " of a version this program does not read ([" + l.section + "] holds version 2)";

            clearTold();
            k.read();
            std::vector<std::string> texts = shownTexts();
            {
                platform::DeferredFileSync sync;
                CKSetting s;
                s.loadAll();
                s.m_iGridSpaceX = ++grid;
                ASSERT_TRUE(s.saveAll());
            }
            for (const std::string& t : shownTexts())
                texts.push_back(t);
            ASSERT_FALSE(texts.empty());
            for (const std::string& t : texts) {
                EXPECT_NE(t.find(file), std::string::npos) << t;
                EXPECT_NE(t.find(told), std::string::npos) << t;
            }
            EXPECT_EQ(bytesOf(k.file), other);
            EXPECT_EQ(iniValue(options, L"GRIDSETTING", L"GridSpaceX"), std::to_wstring(grid));

            removeVersionCopies(k.file);
            writeBytes(k.file, whole);
        }
    }
    EXPECT_GT(sections, 0);
}

namespace {

// Whether a value text is a number as the writers write them.
bool isNumberValue(const std::string& v)
{
    if (v.empty())
        return false;
    size_t i = v[0] == '-' ? 1 : 0;
    return i < v.size() && v.find_first_not_of("0123456789.", i) == std::string::npos &&
           v.find_first_of("0123456789") != std::string::npos;
}

// The file name of a kind's file ("MotorSetting.ini").
CString fileNameOf(const Kind& k)
{
    const CString path = systemPath(k.file);
    return path.Mid(path.ReverseFind(L'/') + 1);
}

// `whole` with the value of one line replaced.
std::string withValue(const std::string& whole, const ValueLine& l, const std::string& value)
{
    const size_t eq = whole.find('=', l.begin);
    const size_t at = whole.find(l.value, eq + 1);
    return whole.substr(0, at) + value + whole.substr(at + l.value.size());
}

// The message told, when there is exactly one.
std::string toldText()
{
    const std::vector<std::string> texts = shownTexts();
    return texts.size() == 1 ? texts[0] : "<" + std::to_string(texts.size()) + " messages>";
}

} // namespace

// The kinds of the records that keep numbers in ini files: the store's
// (options, presets of every kind, light-guide-plate files, layer tables,
// additional operations), an ARM and an RD device's, and every model
// record.
class NumberRecordKindGroup : public RecordKindGroup {};

namespace {

// What a read makes of a key's value that holds no number.
enum class NoNumber {
    Text,    // a text the record keeps (a name, a path, an operation): read as it stands
    Count,   // a count that holds none: the blocks or operations the file holds are read, and it is told
    Meaning, // an empty value the reader gives a meaning (a colour that skips its block, a key it fills in)
    Told,    // a number: told with file and key, its default in its place
};

NoNumber noNumberOf(const Kind& k, const ValueLine& l, bool empty)
{
    const std::string key = lower(l.key);
    const std::string section = lower(l.section);
    if (!isNumberValue(l.value) || key == "devicename" || key == "tofilepath" || key == "name" || key == "savepath")
        return NoNumber::Text;
    // The versions of the options' sections and of a layer table's own
    // section are written and never read.
    if (key == "version" && (fileNameOf(k) == L"Setting.ini" || k.counts.count(section + "/num") != 0))
        return NoNumber::Text;
    if (k.counts.count(section + "/" + key) != 0)
        return NoNumber::Count;
    const bool fillsIn = section == "opertion" && (key == "pausespeed" || key == "pausecmd" || key == "modifyname" ||
                                                   key == "samefilename" || key == "specialfilename");
    if (empty && ((key == "color" && section.rfind("block", 0) == 0) || fillsIn))
        return NoNumber::Meaning;
    return NoNumber::Told;
}

// The ranges of a kind's keys: its own, else its device pages'.
std::vector<CKKeyRange> rangesOf(const Kind& k, const std::string& group)
{
    return !k.ranges.empty() ? k.ranges : deviceKeyRanges(fileNameOf(k), group == "rd");
}

} // namespace

// Each key of every record kind left empty, then holding text ("abc"), in
// turn: a number (the number rule would read 0) is told with its file and
// key, and the record reads as if the key were missing: that value at its
// default, every other one the file's; the end (the store's or the
// device's save) leaves the file as it is. A text the record keeps is a
// value like any other; a count that holds no number gives what the file
// holds and is told; an empty value whose reader gives it a meaning reads
// without a word. (The type code names the machine: without it the device
// is not used at all, see the skeleton checks.)
TEST_P(NumberRecordKindGroup, AKeyLeftEmptyOrHoldingTextIsToldAndTakesItsDefaultAlone)
{
    const std::string group = GetParam();
    std::vector<Kind> all = kinds();
    int checked = 0;
    for (Kind& k : all) {
        if (k.name.rfind(group + " ", 0) != 0 || k.form != Form::Ini)
            continue;
        SCOPED_TRACE(k.name);
        platform::DeferredFileSync sync;
        const std::string whole = bytesOf(k.file);
        const std::vector<ValueLine> lines = k.lines(whole);
        clearTold();
        ASSERT_TRUE(k.read());
        const Values values = k.values();
        const Values defaults = oracle(k, skeleton(k, whole, lines, true));
        const Values bare = k.counts.empty() ? defaults : oracle(k, skeleton(k, whole, lines, false));
        bool endChecked = false;
        for (const ValueLine& l : lines) {
            if (lower(l.key) == "devicetype")
                continue;
            for (const std::string text : {"", "abc"}) {
                SCOPED_TRACE(l.section + "/" + l.key + "=\"" + text + "\"");
                const std::string changed = withValue(whole, l, text);
                writeBytes(k.file, changed);
                clearTold();
                const bool read = k.read();
                const NoNumber kind = noNumberOf(k, l, text.empty());
                if (kind == NoNumber::Text || kind == NoNumber::Meaning) {
                    EXPECT_TRUE(read);
                    expectClean(k);
                    if (kind == NoNumber::Meaning && lower(l.key) != "color") {
                        const Values want = expectedWithout(k, values, defaults, bare, {&l});
                        EXPECT_TRUE(k.values() == want) << differences(k.values(), want);
                    }
                    continue;
                }
                EXPECT_FALSE(read);
                const std::string told = toldText();
                EXPECT_NE(told.find(systemPath(k.file).ToUtf8() + " "), std::string::npos) << told;
                EXPECT_NE(told.find("its \"" + l.key + "\""), std::string::npos) << told;
                EXPECT_NE(told.find(text.empty() ? std::string("is empty") : "\"abc\", not a number"),
                          std::string::npos)
                    << told;
                if (kind == NoNumber::Count) {
                    // What the file holds is read; the count is written
                    // again as it is when the table is saved.
                    removeCopies(k.file);
                    EXPECT_TRUE(k.values() == values) << differences(k.values(), values);
                    continue;
                }
                expectTold(k);
                if (k.used()) {
                    const Values want = expectedWithout(k, values, defaults, bare, {&l});
                    EXPECT_TRUE(k.values() == want) << differences(k.values(), want);
                }
                // The end writes every record but this file.
                if (!endChecked && k.save && !k.savedByItsDialog) {
                    endChecked = true;
                    k.save();
                    EXPECT_EQ(bytesOf(k.file), changed);
                }
                ++checked;
            }
        }
        writeBytes(k.file, whole);
        clearTold();
        ASSERT_TRUE(k.read());
    }
    EXPECT_GT(checked, 0);
}

// Each ranged key of every record kind set at both ends of the range its
// dialog or page accepts, just beyond each and far beyond each: at the ends
// it reads without a word; beyond, it is told with file, key and range and
// the record reads as if the key were missing.
TEST_P(NumberRecordKindGroup, ANumberBeyondItsDialogsRangeIsToldAndTakesItsDefaultAlone)
{
    const std::string group = GetParam();
    std::vector<Kind> all = kinds();
    int checked = 0;
    for (Kind& k : all) {
        if (k.name.rfind(group + " ", 0) != 0 || k.form != Form::Ini)
            continue;
        SCOPED_TRACE(k.name);
        platform::DeferredFileSync sync;
        const std::vector<CKKeyRange> ranges = rangesOf(k, group);
        const std::string whole = bytesOf(k.file);
        const std::vector<ValueLine> lines = k.lines(whole);
        clearTold();
        ASSERT_TRUE(k.read());
        const Values values = k.values();
        const Values defaults = oracle(k, skeleton(k, whole, lines, true));
        for (const ValueLine& l : lines) {
            const CKKeyRange* r = nullptr;
            for (const CKKeyRange& candidate : ranges)
                if (lower(CString(candidate.key).ToUtf8()) == lower(l.key) &&
                    (candidate.section == nullptr || lower(CString(candidate.section).ToUtf8()) == lower(l.section)))
                    r = &candidate;
            if (r == nullptr)
                continue;
            const CKRange& range = *r->range;
            // The page's step beyond an end: a unit of a whole number, else
            // a hundredth; far beyond: a thousand times the range's width.
            // Texts of whole fields rounded away from the range when beyond
            // it and into it at its ends.
            const double step = range.whole ? 1.0 : 0.01;
            const bool integer = l.value.find('.') == std::string::npos;
            const auto text = [&](double page, bool up) {
                double v = page / range.scale;
                if (integer)
                    return std::to_string(static_cast<long long>(up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9)));
                return platform::format("%.4f", v);
            };
            const bool bounded = std::isfinite(range.high);
            const double far = bounded ? 1000.0 * (range.high - range.low) + 1.0 : 0.0;
            struct Case {
                std::string value;
                bool inside;
            };
            std::vector<Case> cases = {{text(range.low, true), true}, {text(range.low - step, false), false}};
            if (bounded) {
                cases.push_back({text(range.high, false), true});
                cases.push_back({text(range.high + step, true), false});
                cases.push_back({text(range.low - far, false), false});
                cases.push_back({text(range.high + far, true), false});
            }
            for (const Case& c : cases) {
                SCOPED_TRACE(l.section + "/" + l.key + "=" + c.value);
                ASSERT_EQ(insideRange(range, std::stod(c.value)), c.inside) << "the case itself";
                // Each case starts from the record as the file holds it (a
                // key some readers find missing leaves what they held).
                writeBytes(k.file, whole);
                clearTold();
                ASSERT_TRUE(k.read());
                writeBytes(k.file, withValue(whole, l, c.value));
                clearTold();
                const bool read = k.read();
                if (c.inside) {
                    EXPECT_TRUE(read);
                    expectClean(k);
                    continue;
                }
                EXPECT_FALSE(read);
                const std::string told = toldText();
                EXPECT_NE(told.find("its \"" + l.key + "\" is " + c.value + ", outside " + rangeText(range).ToUtf8()),
                          std::string::npos)
                    << told;
                expectTold(k);
                const Values want = expectedWithout(k, values, defaults, defaults, {&l});
                EXPECT_TRUE(k.values() == want) << differences(k.values(), want);
                ++checked;
            }
        }
        writeBytes(k.file, whole);
        clearTold();
        ASSERT_TRUE(k.read());
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryNumberKind, NumberRecordKindGroup, ::testing::Values("store", "arm", "rd", "model"));
