// CKSetting: layer presets, layer tables, extension operations, the
// motion-control library and the debug dump.
#include "orvex/settings/setting.h"

#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>

namespace {

CString numberedFile(const CString& folder, int i)
{
    CString path;
    path.Format(L"%s%d.ini", folder.GetString(), i);
    return path;
}

bool isFile(const CString& path)
{
    return PathFileExistsW(path.GetString()) && !PathIsDirectoryW(path.GetString());
}

template <class T>
T* entryAt(const CKObList& list, int i)
{
    if (i < 0 || i >= static_cast<int>(list.GetCount()))
        return nullptr;
    return static_cast<T*>(list.GetAt(list.FindIndex(i)));
}

// Takes entry i out of the list and deletes it; then, when its numbered
// file exists, deletes that file and moves each later file down by one
// (each only when it exists). A damaged file is moved as it is and keeps
// its mark under its new name. False when i names no entry.
bool removePreset(CKObList& list, int i, const CString& folder, CKDamagedFiles& marks)
{
    if (i < 0 || i >= static_cast<int>(list.GetCount()))
        return false;
    const POSITION pos = list.FindIndex(i);
    delete list.GetAt(pos);
    list.RemoveAt(pos);
    const CString file = numberedFile(folder, i);
    if (!isFile(file))
        return true;
    if (DeleteFileW(file.GetString()))
        marks.release(file);
    const int count = static_cast<int>(list.GetCount());
    for (int k = i; k < count; ++k) {
        const CString from = numberedFile(folder, k + 1);
        const CString to = numberedFile(folder, k);
        if (isFile(from) && MoveFileW(from.GetString(), to.GetString()))
            marks.moveFile(from, to);
    }
    return true;
}

void ensureFolder(const CString& folder)
{
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
}

CString sectionOfBlock(int i)
{
    CString section;
    section.Format(L"BLOCK%d", i);
    return section;
}

CKIniRecordIo cutSettingIo(CKCutSetting& record)
{
    CKIniRecordIo io;
    io.read = [&record](const wchar_t* file) { record.readIni(CKSetting::CUT_PRESET_FOLDER, file); };
    io.write = [&record](const wchar_t* file) { record.writeIni(CKSetting::CUT_PRESET_FOLDER, file); };
    return io;
}

CKIniRecordIo engraveSettingIo(CKEngraveSetting& record, const wchar_t* section)
{
    CKIniRecordIo io;
    io.read = [&record, section](const wchar_t* file) { record.readIni(file, section); };
    io.write = [&record, section](const wchar_t* file) { record.writeIni(file, section); };
    return io;
}

template <class R>
CKIniRecordIo lgpIo(R& record, const wchar_t* kind)
{
    CKIniRecordIo io;
    io.read = [&record, kind](const wchar_t* file) { record.loadFile(file, kind); };
    io.write = [&record, kind](const wchar_t* file) { record.save(file, kind); };
    return io;
}

CString presetWhat(const wchar_t* folderName)
{
    return CString(folderName) == CKSetting::BITMAP_PRESET_FOLDER ? L"bitmap preset" : L"engraving preset";
}

} // namespace

bool CKSetting::readRecordFile(const CString& file, const CString& what, const CKIniRecordIo& io)
{
    const CString reason = readIniRecordWhole(file, io);
    if (reason.IsEmpty()) {
        m_DamagedFiles.release(file);
        return true;
    }
    m_DamagedFiles.mark(file, reason);
    // The records named in the plural ("program settings", "additional
    // operations", "light-guide-plate options") take "are".
    reportDamagedFile(what, what.Right(1) == L"s", file, reason);
    return false;
}

bool CKSetting::mayWrite(const CString& file) const
{
    return !m_DamagedFiles.has(file);
}

CString CKSetting::getPresetFolder(const wchar_t* folderName)
{
    return getSettingFolder() + folderName + L"\\";
}

CKCutSetting* CKSetting::getCutSettingPreset(int i) const
{
    return entryAt<CKCutSetting>(m_CutSettingPresets, i);
}

CKEngraveSetting* CKSetting::getEngraveSettingPreset(int i) const
{
    return entryAt<CKEngraveSetting>(m_EngraveSettingPresets, i);
}

CKEngraveSetting* CKSetting::getBitmapSettingPreset(int i) const
{
    return entryAt<CKEngraveSetting>(m_BitmapSettingPresets, i);
}

void CKSetting::loadCutSettingPresets()
{
    const CString folder = getPresetFolder(CUT_PRESET_FOLDER);
    m_CutSettingPresets.DeleteAll();
    for (int i = 0;; ++i) {
        const CString file = numberedFile(folder, i);
        if (!isFile(file))
            break;
        auto* preset = new CKCutSetting;
        // A damaged preset keeps its place, so that no later preset is
        // saved into its file, and every value that read whole (its name
        // too); a name lost to the damage is shown as the file's.
        if (!readRecordFile(file, L"cut preset", cutSettingIo(*preset)) && preset->m_sName.IsEmpty())
            preset->m_sName = L"(damaged " + file.Mid(folder.GetLength()) + L")";
        m_CutSettingPresets.AddTail(preset);
    }
    readRecordFile(folder + L"Default.ini", L"default cut preset", cutSettingIo(m_DefaultCutSetting));
}

void CKSetting::loadPresetList(CKEngraveSetting& defaultRecord, CKObList& list, const wchar_t* folderName)
{
    const CString folder = getPresetFolder(folderName);
    list.DeleteAll();
    for (int i = 0;; ++i) {
        const CString file = numberedFile(folder, i);
        if (!isFile(file))
            break;
        auto* preset = new CKEngraveSetting;
        if (!readRecordFile(file, presetWhat(folderName), engraveSettingIo(*preset, folderName)) &&
            preset->m_sName.IsEmpty())
            preset->m_sName = L"(damaged " + file.Mid(folder.GetLength()) + L")";
        list.AddTail(preset);
    }
    readRecordFile(folder + L"Default.ini", L"default " + presetWhat(folderName),
                   engraveSettingIo(defaultRecord, folderName));
}

void CKSetting::saveCutSettingPresets()
{
    const CString folder = getPresetFolder(CUT_PRESET_FOLDER);
    ensureFolder(folder);
    int i = 0;
    POSITION pos = m_CutSettingPresets.GetHeadPosition();
    while (pos != nullptr) {
        const auto* preset = static_cast<const CKCutSetting*>(m_CutSettingPresets.GetNext(pos));
        const CString file = numberedFile(folder, i++);
        if (mayWrite(file))
            preset->writeIni(CUT_PRESET_FOLDER, file.GetString());
    }
    if (mayWrite(folder + L"Default.ini"))
        m_DefaultCutSetting.writeIni(CUT_PRESET_FOLDER, (folder + L"Default.ini").GetString());
}

void CKSetting::savePresetList(const CKEngraveSetting& defaultRecord, CKObList& list, const wchar_t* folderName)
{
    const CString folder = getPresetFolder(folderName);
    ensureFolder(folder);
    int i = 0;
    POSITION pos = list.GetHeadPosition();
    while (pos != nullptr) {
        const auto* preset = static_cast<const CKEngraveSetting*>(list.GetNext(pos));
        const CString file = numberedFile(folder, i++);
        if (mayWrite(file))
            preset->writeIni(file.GetString(), folderName);
    }
    if (mayWrite(folder + L"Default.ini"))
        defaultRecord.writeIni((folder + L"Default.ini").GetString(), folderName);
}

void CKSetting::savePresetFile(const wchar_t* folderName, int i)
{
    const CString kind(folderName);
    const CString folder = getPresetFolder(folderName);
    const CString file = i == -1 ? folder + L"Default.ini" : numberedFile(folder, i);
    if (kind == CUT_PRESET_FOLDER) {
        const CKCutSetting* record = i == -1 ? &m_DefaultCutSetting : getCutSettingPreset(i);
        if (record == nullptr)
            return;
        ensureFolder(folder);
        m_DamagedFiles.release(file);
        record->writeIni(CUT_PRESET_FOLDER, file.GetString());
        return;
    }
    const bool engrave = kind == ENGRAVE_PRESET_FOLDER;
    if (!engrave && kind != BITMAP_PRESET_FOLDER)
        return;
    const CKEngraveSetting* record = i == -1 ? (engrave ? &m_DefaultEngraveSetting : &m_DefaultBitmapSetting)
                                             : (engrave ? getEngraveSettingPreset(i) : getBitmapSettingPreset(i));
    if (record == nullptr)
        return;
    ensureFolder(folder);
    m_DamagedFiles.release(file);
    record->writeIni(file.GetString(), folderName);
}

void CKSetting::removeCutSettingPreset(int i)
{
    removePreset(m_CutSettingPresets, i, getPresetFolder(CUT_PRESET_FOLDER), m_DamagedFiles);
}

void CKSetting::removeEngraveSettingPreset(int i)
{
    removePreset(m_EngraveSettingPresets, i, getPresetFolder(ENGRAVE_PRESET_FOLDER), m_DamagedFiles);
}

void CKSetting::removeBitmapSettingPreset(int i)
{
    removePreset(m_BitmapSettingPresets, i, getPresetFolder(BITMAP_PRESET_FOLDER), m_DamagedFiles);
}

// ------------------------------------------------------------ layer tables

namespace {

// The most layers a table holds: a "Num" beyond it (a file edited by hand)
// would make a layer of colour 0 for each missing block, billions of them.
constexpr int MAX_TABLE_LAYERS = 1024;

// The table's "Num", kept within 0 to MAX_TABLE_LAYERS; a count beyond is
// named in `outside`.
int layerCount(const CString& file, const wchar_t* section, CString* outside)
{
    const int count = iniRuleInt(readIniText(file, section, L"Num", L"0", 128).GetString());
    if (count <= MAX_TABLE_LAYERS)
        return count;
    if (outside != nullptr)
        outside->Format(L"its \"Num\" in [%s] is %d, outside 0 to %d (%d are read)", section, count, MAX_TABLE_LAYERS,
                        MAX_TABLE_LAYERS);
    return MAX_TABLE_LAYERS;
}

void readCutLayersFrom(CKObList& layers, const CString& file, CString* outside = nullptr)
{
    layers.DeleteAll();
    const int count = layerCount(file, L"CUTLAYERS", outside);
    for (int i = 0; i < count; ++i) {
        const CString section = sectionOfBlock(i);
        // A missing block gives a layer of colour 0; only a "Color" that is
        // present and empty skips the block.
        const CString color = readIniText(file, section, L"Color", L"0", 128);
        if (color.IsEmpty())
            continue;
        auto* layer = new CKIndexColor(iniRuleInt(color.GetString()));
        layer->m_CutSetting.readIni(section.GetString(), file.GetString());
        layers.AddTail(layer);
    }
}

void writeCutLayersTo(const CKObList& layers, const CString& file)
{
    writeIniText(file, L"CUTLAYERS", L"Version", L"0");
    writeIniText(file, L"CUTLAYERS", L"Num", iniNumberText(static_cast<int>(layers.GetCount())).GetString());
    int i = 0;
    POSITION pos = layers.GetHeadPosition();
    while (pos != nullptr) {
        const auto* layer = static_cast<const CKIndexColor*>(layers.GetNext(pos));
        const CString section = sectionOfBlock(i++);
        writeIniText(file, section, L"Color", iniNumberText(layer->m_Color).GetString());
        layer->m_CutSetting.writeIni(section.GetString(), file.GetString());
    }
}

void readEngraveLayersFrom(CKObList& list, const CString& file, const wchar_t* section, CString* outside = nullptr)
{
    list.DeleteAll();
    const int count = layerCount(file, section, outside);
    for (int i = 0; i < count; ++i) {
        auto* layer = new CKEngraveSetting;
        layer->readIni(file.GetString(), sectionOfBlock(i).GetString());
        list.AddTail(layer);
    }
}

void writeEngraveLayersTo(const CKObList& list, const CString& file, const wchar_t* section)
{
    writeIniText(file, section, L"Version", L"0");
    writeIniText(file, section, L"Num", iniNumberText(static_cast<int>(list.GetCount())).GetString());
    int i = 0;
    POSITION pos = list.GetHeadPosition();
    while (pos != nullptr) {
        const auto* layer = static_cast<const CKEngraveSetting*>(list.GetNext(pos));
        layer->writeIni(file.GetString(), sectionOfBlock(i++).GetString());
    }
}

} // namespace

void CKSetting::loadCutLayers()
{
    CKIniRecordIo io;
    auto outside = std::make_shared<CString>();
    io.read = [this, outside](const wchar_t* file) { readCutLayersFrom(m_CutLayers, file, outside.get()); };
    io.write = [this](const wchar_t* file) { writeCutLayersTo(m_CutLayers, file); };
    io.check = [outside] { return *outside; };
    readRecordFile(getSettingFolder() + L"CutLayers.ini", L"cut layer table", io);
}

namespace {

// Starts the fresh copy of a layer table from the table as it is, less the
// blocks beyond the new count (the layers removed): keys and sections the
// program does not know (a file edited by hand) stay when it is written
// again. Of a damaged table only the lines that read whole are kept (a cut
// last line is not completed into a value). False when the old table could
// not be copied.
bool keepUnknownEntries(const CString& file, const CString& fresh, int count)
{
    std::string raw;
    if (!platform::readWholeFile(platform::mapPathForRead(file.GetString()), raw) || raw.empty())
        return true;
    std::string bytes;
    textBytesDamage(raw, &bytes);
    if (!platform::replaceFile(platform::mapPath(fresh.GetString()), bytes))
        return false;
    std::vector<std::wstring> stale;
    for (const platform::IniEntry& e : platform::listIniEntries(bytes)) {
        int block = -1;
        wchar_t rest = 0;
        if (std::swscanf(e.section.c_str(), L"%*1[Bb]%*1[Ll]%*1[Oo]%*1[Cc]%*1[Kk]%d%lc", &block, &rest) == 1 &&
            block >= count && (stale.empty() || stale.back() != e.section))
            stale.push_back(e.section);
    }
    for (const std::wstring& section : stale)
        WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, fresh.GetString());
    return true;
}

} // namespace

void CKSetting::saveCutLayers() const
{
    const CString file = getSettingFolder() + L"CutLayers.ini";
    if (!mayWrite(file))
        return;
    // Rebuilt beside the table and renamed over it: a write that fails
    // (a full disk) leaves the table as it was.
    rebuildSettingsFile(file, [&](const CString& fresh) {
        const bool kept = keepUnknownEntries(file, fresh, static_cast<int>(m_CutLayers.GetCount()));
        writeCutLayersTo(m_CutLayers, fresh);
        return kept;
    });
}

void CKSetting::loadEngraveLayerTable(CKObList& list, const wchar_t* fileName, const wchar_t* section)
{
    CKIniRecordIo io;
    auto outside = std::make_shared<CString>();
    io.read = [&list, section, outside](const wchar_t* file) { readEngraveLayersFrom(list, file, section, outside.get()); };
    io.check = [outside] { return *outside; };
    io.write = [&](const wchar_t* file) { writeEngraveLayersTo(list, file, section); };
    readRecordFile(getSettingFolder() + fileName, &list == &m_BmpLayers ? L"bitmap layer table" : L"engraving layer table",
                   io);
}

void CKSetting::saveEngraveLayerTable(const CKObList& list, const wchar_t* fileName, const wchar_t* section) const
{
    const CString file = getSettingFolder() + fileName;
    if (!mayWrite(file))
        return;
    rebuildSettingsFile(file, [&](const CString& fresh) {
        const bool kept = keepUnknownEntries(file, fresh, static_cast<int>(list.GetCount()));
        writeEngraveLayersTo(list, fresh, section);
        return kept;
    });
}

// ------------------------------------------------------------ extension operations

CString CKSetting::getExtendSettingPath()
{
    return getSettingFolder() + L"ExtendSetting\\Default.ini";
}

namespace {
constexpr int MAX_EXTEND_OPS = 100000;
}

void CKSetting::loadExtendOps(const wchar_t* path, bool clear)
{
    if (clear) {
        m_PreOps.DeleteAll();
        m_NextOps.DeleteAll();
    }
    const struct {
        const wchar_t* countKey;
        const wchar_t* section;
        CKObList* list;
    } parts[] = {{L"PreOpCount", L"PreOp", &m_PreOps}, {L"NextOpCount", L"NextOp", &m_NextOps}};
    for (const auto& part : parts) {
        // A count far beyond any list the dialogs make (a file edited by
        // hand) would walk billions of keys that are not there.
        const int count = std::min(iniPlainInt(readIniText(path, L"ExtendSetting", part.countKey, L"", 128).GetString()),
                                   MAX_EXTEND_OPS);
        for (int i = 1; i <= count; ++i) {
            CString key;
            key.Format(L"Op%d", i);
            // Read whole: an operation's text has no length limit (a long
            // name), and one cut short would be written back cut.
            const CString text = readIniTextWhole(path, part.section, key, L"");
            if (text.IsEmpty())
                continue;
            auto* op = new CKExtendOp;
            op->fromText(text);
            part.list->AddTail(op);
        }
    }
}

void CKSetting::saveExtendOps() const
{
    const CString path = getExtendSettingPath();
    if (!mayWrite(path))
        return;
    ensureFolder(getSettingFolder() + L"ExtendSetting\\");
    writeExtendOpsTo(path);
}

void CKSetting::writeExtendOpsTo(const CString& path) const
{
    writeIniText(path, L"ExtendSetting", L"PreOpCount", iniNumberText(static_cast<int>(m_PreOps.GetCount())));
    writeIniText(path, L"ExtendSetting", L"NextOpCount", iniNumberText(static_cast<int>(m_NextOps.GetCount())));
    const struct {
        const wchar_t* section;
        const CKObList* list;
    } parts[] = {{L"PreOp", &m_PreOps}, {L"NextOp", &m_NextOps}};
    for (const auto& part : parts) {
        int i = 1;
        POSITION pos = part.list->GetHeadPosition();
        while (pos != nullptr) {
            const auto* op = static_cast<const CKExtendOp*>(part.list->GetNext(pos));
            CString key;
            key.Format(L"Op%d", i++);
            writeIniText(path, part.section, key, op->toText());
        }
    }
}

std::vector<CKSetting::RecordFile> CKSetting::recordFiles()
{
    std::vector<RecordFile> files;
    CKIniRecordIo settings;
    settings.read = [this](const wchar_t* file) { loadSettingIniFrom(file); };
    settings.write = [this](const wchar_t* file) { saveSettingIniTo(file); };
    files.push_back({getSettingIniPath(), L"settings", settings});
    const auto presets = [&](CKObList& list, const wchar_t* folderName, const CString& what, auto io) {
        const CString folder = getPresetFolder(folderName);
        int i = 0;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr; ++i)
            files.push_back({numberedFile(folder, i), what, io(list.GetNext(pos))});
    };
    presets(m_CutSettingPresets, CUT_PRESET_FOLDER, L"cut preset",
            [](CObject* r) { return cutSettingIo(*static_cast<CKCutSetting*>(r)); });
    files.push_back({getPresetFolder(CUT_PRESET_FOLDER) + L"Default.ini", L"default cut preset",
                     cutSettingIo(m_DefaultCutSetting)});
    for (const wchar_t* folderName : {ENGRAVE_PRESET_FOLDER, BITMAP_PRESET_FOLDER}) {
        const bool engrave = CString(folderName) == ENGRAVE_PRESET_FOLDER;
        presets(engrave ? m_EngraveSettingPresets : m_BitmapSettingPresets, folderName, presetWhat(folderName),
                [folderName](CObject* r) { return engraveSettingIo(*static_cast<CKEngraveSetting*>(r), folderName); });
        files.push_back({getPresetFolder(folderName) + L"Default.ini", L"default " + presetWhat(folderName),
                         engraveSettingIo(engrave ? m_DefaultEngraveSetting : m_DefaultBitmapSetting, folderName)});
    }
    const CString dotFolder = getLgpFolder() + LGP_GRID_DOT_FOLDER + L"\\";
    const CString lineFolder = getLgpFolder() + LGP_GRID_FOLDER + L"\\";
    int i = 0;
    for (POSITION pos = m_LgpGridDotPresets.GetHeadPosition(); pos != nullptr; ++i)
        files.push_back({numberedFile(dotFolder, i), L"dot-grid preset",
                         lgpIo(*static_cast<CKLGPGridDotSetting*>(m_LgpGridDotPresets.GetNext(pos)),
                               LGP_GRID_DOT_FOLDER)});
    files.push_back({dotFolder + L"Default.ini", L"default dot-grid preset",
                     lgpIo(m_DefaultLgpGridDotSetting, LGP_GRID_DOT_FOLDER)});
    i = 0;
    for (POSITION pos = m_LgpGridPresets.GetHeadPosition(); pos != nullptr; ++i)
        files.push_back({numberedFile(lineFolder, i), L"line-grid preset",
                         lgpIo(*static_cast<CKLGPGridSetting*>(m_LgpGridPresets.GetNext(pos)), LGP_GRID_FOLDER)});
    files.push_back({lineFolder + L"Default.ini", L"default line-grid preset",
                     lgpIo(m_DefaultLgpGridSetting, LGP_GRID_FOLDER)});
    CKIniRecordIo options;
    options.read = [this](const wchar_t* file) { m_LgpDisplaySetting.loadFile(file, L"LGPSetting"); };
    options.write = [this](const wchar_t* file) { m_LgpDisplaySetting.save(file, L"LGPSetting"); };
    files.push_back({getLgpFolder() + L"Option.ini", L"light-guide-plate options", options});
    CKIniRecordIo cutLayers;
    cutLayers.read = [this](const wchar_t* file) { readCutLayersFrom(m_CutLayers, file); };
    cutLayers.write = [this](const wchar_t* file) { writeCutLayersTo(m_CutLayers, file); };
    files.push_back({getSettingFolder() + L"CutLayers.ini", L"cut layer table", cutLayers});
    const struct {
        CKObList* list;
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* what;
    } engraveTables[] = {{&m_EngraveLayers, L"EngraveLayers.ini", L"ENGRAVELAYERS", L"engraving layer table"},
                         {&m_BmpLayers, L"BmpLayers.ini", L"BMPLAYERS", L"bitmap layer table"}};
    for (const auto& t : engraveTables) {
        CKIniRecordIo io;
        io.read = [t](const wchar_t* file) { readEngraveLayersFrom(*t.list, file, t.section); };
        io.write = [t](const wchar_t* file) { writeEngraveLayersTo(*t.list, file, t.section); };
        files.push_back({getSettingFolder() + t.file, t.what, io});
    }
    CKIniRecordIo extend;
    extend.read = [this](const wchar_t* file) { loadExtendOps(file, true); };
    extend.write = [this](const wchar_t* file) { writeExtendOpsTo(file); };
    files.push_back({getExtendSettingPath(), L"additional operations", extend});
    return files;
}

bool CKSetting::loadRecordFile(const CString& file)
{
    const CString wanted = systemPath(file);
    if (wanted == systemPath(getMotionCtrlPath())) {
        loadMotionCtrl();
        return !m_DamagedFiles.has(file);
    }
    for (const RecordFile& record : recordFiles()) {
        if (systemPath(record.file) == wanted)
            return readRecordFile(record.file, record.what, record.io);
    }
    return false;
}

void CKSetting::loadExtendSettings()
{
    CKIniRecordIo io;
    io.read = [this](const wchar_t* file) { loadExtendOps(file, true); };
    io.write = [this](const wchar_t* file) { writeExtendOpsTo(file); };
    readRecordFile(getExtendSettingPath(), L"additional operations", io);
}

// ------------------------------------------------------------ motion-control library

CString CKSetting::getMotionCtrlPath()
{
    return getSettingFolder() + L"MotionCtrl";
}

void CKSetting::loadMotionCtrl()
{
    // A missing file leaves the library as it is; a damaged one keeps the
    // steps read before the damage, is copied aside and reported.
    CKMotionCtrlClassFactory factory;
    const CKRecordFileState state =
        readSettingsRecordFile(*m_pMotionCtrlManager, getMotionCtrlPath(), L"motion-control library", false, &factory);
    if (state == CKRecordFileState::Damaged)
        m_DamagedFiles.mark(getMotionCtrlPath(), L"damaged");
    else
        m_DamagedFiles.release(getMotionCtrlPath());
}

void CKSetting::saveMotionCtrl()
{
    // A damaged library is not written over until it is saved deliberately.
    if (!mayWrite(getMotionCtrlPath()))
        return;
    writeTextRecordFile(*m_pMotionCtrlManager, getMotionCtrlPath(), true);
}

// ------------------------------------------------------------ load and save order

void CKSetting::loadPresetsAndTables()
{
    loadPresetList(m_DefaultEngraveSetting, m_EngraveSettingPresets, ENGRAVE_PRESET_FOLDER);
    loadPresetList(m_DefaultBitmapSetting, m_BitmapSettingPresets, BITMAP_PRESET_FOLDER);
    loadLgpSettings();
    loadCutSettingPresets();
    loadExtendSettings();
    loadCutLayers();
    loadEngraveLayerTable(m_EngraveLayers, L"EngraveLayers.ini", L"ENGRAVELAYERS");
    loadEngraveLayerTable(m_BmpLayers, L"BmpLayers.ini", L"BMPLAYERS");
}

void CKSetting::savePresetsAndTables()
{
    savePresetList(m_DefaultEngraveSetting, m_EngraveSettingPresets, ENGRAVE_PRESET_FOLDER);
    savePresetList(m_DefaultBitmapSetting, m_BitmapSettingPresets, BITMAP_PRESET_FOLDER);
    saveLgpSettings();
    saveCutSettingPresets();
    saveExtendOps();
    saveCutLayers();
    saveEngraveLayerTable(m_BmpLayers, L"BmpLayers.ini", L"BMPLAYERS");
    saveEngraveLayerTable(m_EngraveLayers, L"EngraveLayers.ini", L"ENGRAVELAYERS");
}

// ------------------------------------------------------------ light-guide plates

CString CKSetting::getLgpFolder() { return getSettingFolder() + L"LGPSetting\\"; }

CKLGPGridDotSetting* CKSetting::getLgpGridDotPreset(int i) const
{
    return entryAt<CKLGPGridDotSetting>(m_LgpGridDotPresets, i);
}

CKLGPGridSetting* CKSetting::getLgpGridPreset(int i) const { return entryAt<CKLGPGridSetting>(m_LgpGridPresets, i); }

// One kind of light-guide-plate preset: numbered files up to the first
// missing number, each kept when it has a name.
template <class R>
void CKSetting::loadLgpKind(CKObList& list, R& defaultRecord, const wchar_t* kind)
{
    const CString folder = CKSetting::getLgpFolder() + kind + L"\\";
    const CString what = CString(kind == CString(LGP_GRID_DOT_FOLDER) ? L"dot-grid" : L"line-grid") + L" preset";
    list.DeleteAll();
    for (int i = 0;; ++i) {
        const CString file = numberedFile(folder, i);
        if (!isFile(file))
            break;
        auto* preset = new R;
        // A damaged preset keeps its place (with the name it read, or one
        // that says so where that was lost), so that no later preset is
        // saved into its file.
        if (!readRecordFile(file, what, lgpIo(*preset, kind))) {
            if (preset->m_sName.IsEmpty())
                preset->m_sName = L"(damaged " + file.Mid(folder.GetLength()) + L")";
            list.AddTail(preset);
        } else if (preset->getName().IsEmpty()) {
            delete preset;
        } else {
            list.AddTail(preset);
        }
    }
    readRecordFile(folder + L"Default.ini", L"default " + what, lgpIo(defaultRecord, kind));
}

template <class R>
void CKSetting::saveLgpKind(const CKObList& list, const R& defaultRecord, const wchar_t* kind) const
{
    const CString folder = CKSetting::getLgpFolder() + kind + L"\\";
    ensureFolder(folder);
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const CString file = numberedFile(folder, i++);
        const R* preset = static_cast<const R*>(list.GetNext(pos));
        if (mayWrite(file))
            preset->save(file.GetString(), kind);
    }
    if (mayWrite(folder + L"Default.ini"))
        defaultRecord.save((folder + L"Default.ini").GetString(), kind);
}

void CKSetting::loadLgpSettings()
{
    loadLgpKind(m_LgpGridDotPresets, m_DefaultLgpGridDotSetting, LGP_GRID_DOT_FOLDER);
    loadLgpKind(m_LgpGridPresets, m_DefaultLgpGridSetting, LGP_GRID_FOLDER);
    CKIniRecordIo io;
    io.read = [this](const wchar_t* file) { m_LgpDisplaySetting.loadFile(file, L"LGPSetting"); };
    io.write = [this](const wchar_t* file) { m_LgpDisplaySetting.save(file, L"LGPSetting"); };
    readRecordFile(getLgpFolder() + L"Option.ini", L"light-guide-plate options", io);
}

void CKSetting::saveLgpSettings()
{
    saveLgpPresets(true);
    saveLgpPresets(false);
    ensureFolder(getLgpFolder());
    if (mayWrite(getLgpFolder() + L"Option.ini"))
        m_LgpDisplaySetting.save((getLgpFolder() + L"Option.ini").GetString(), L"LGPSetting");
}

void CKSetting::saveLgpPresets(bool dot)
{
    if (dot)
        saveLgpKind(m_LgpGridDotPresets, m_DefaultLgpGridDotSetting, LGP_GRID_DOT_FOLDER);
    else
        saveLgpKind(m_LgpGridPresets, m_DefaultLgpGridSetting, LGP_GRID_FOLDER);
}

void CKSetting::saveLgpPreset(int i, bool dot)
{
    const wchar_t* kind = dot ? LGP_GRID_DOT_FOLDER : LGP_GRID_FOLDER;
    const CString folder = getLgpFolder() + kind + L"\\";
    ensureFolder(folder);
    const CString file = i == -1 ? folder + L"Default.ini" : numberedFile(folder, i);
    // A preset saved from its dialog: written over a file found damaged.
    if (dot) {
        const CKLGPGridDotSetting* p = i == -1 ? &m_DefaultLgpGridDotSetting : getLgpGridDotPreset(i);
        if (p != nullptr) {
            m_DamagedFiles.release(file);
            p->save(file.GetString(), kind);
        }
    } else {
        const CKLGPGridSetting* p = i == -1 ? &m_DefaultLgpGridSetting : getLgpGridPreset(i);
        if (p != nullptr) {
            m_DamagedFiles.release(file);
            p->save(file.GetString(), kind);
        }
    }
}

void CKSetting::removeLgpPreset(int i, bool dot)
{
    const wchar_t* kind = dot ? LGP_GRID_DOT_FOLDER : LGP_GRID_FOLDER;
    if (!removePreset(dot ? m_LgpGridDotPresets : m_LgpGridPresets, i, getLgpFolder() + kind + L"\\", m_DamagedFiles))
        AfxThrowInvalidArgException();
}

// ------------------------------------------------------------ debug dump

bool CKSetting::writeDebugDump(const wchar_t* file) const
{
    // Built whole, then written by the one writer (through a link, never
    // over a read-only file, never half written).
    std::string out;
    auto putInt = [&](const char* name, int value) { out += platform::format("%s = %d\n", name, value); };
    auto putDouble = [&](const char* name, double value) { out += platform::format("%s = %f\n", name, value); };
    auto putRecord = [&](const char* speed, const char* energy, const char* dpi, const CKEngraveSetting& r) {
        putInt(speed, iniTruncate(r.m_dWorkSpeedS * 60.0 + 0.5));
        putDouble(energy, r.getEnergy(100.0f, 0));
        putInt(dpi, r.m_iScanDpi);
    };
    out += "[Hidden from user]\n";
    putDouble("ClockFrequency", m_dClockFrequency);
    putDouble("ArcSqrTolerance", m_dCurve2LineTolerance);
    putInt("MinEngraveDpi", m_iMinEngraveDpi);
    putInt("EngraveSkipPulses", m_iEngraveSkipPulses);
    out += "\n[Engraving]\n";
    putInt("FemaleEngraving", m_DefaultEngraveSetting.m_femaleEngraving);
    putRecord("EngravingSpeed", "EngravingEnergy", "EngravingScanDpi", m_DefaultEngraveSetting);
    out += "\n[Bitmap engraving]\n";
    putRecord("BitmapEngravingSpeed", "BitmapEngravingEnergy", "BitmapScanDpi", m_DefaultBitmapSetting);
    return platform::replaceFile(platform::mapPath(file), out);
}
