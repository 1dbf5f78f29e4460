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
// (each only when it exists). False when i names no entry.
bool removePreset(CKObList& list, int i, const CString& folder)
{
    if (i < 0 || i >= static_cast<int>(list.GetCount()))
        return false;
    const POSITION pos = list.FindIndex(i);
    delete list.GetAt(pos);
    list.RemoveAt(pos);
    const CString file = numberedFile(folder, i);
    if (!isFile(file))
        return true;
    DeleteFileW(file.GetString());
    const int count = static_cast<int>(list.GetCount());
    for (int k = i; k < count; ++k) {
        const CString from = numberedFile(folder, k + 1);
        if (isFile(from))
            MoveFileW(from.GetString(), numberedFile(folder, k).GetString());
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

} // namespace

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
        preset->readIni(CUT_PRESET_FOLDER, file.GetString());
        m_CutSettingPresets.AddTail(preset);
    }
    m_DefaultCutSetting.readIni(CUT_PRESET_FOLDER, (folder + L"Default.ini").GetString());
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
        preset->readIni(file.GetString(), folderName);
        list.AddTail(preset);
    }
    defaultRecord.readIni((folder + L"Default.ini").GetString(), folderName);
}

void CKSetting::saveCutSettingPresets()
{
    const CString folder = getPresetFolder(CUT_PRESET_FOLDER);
    ensureFolder(folder);
    int i = 0;
    POSITION pos = m_CutSettingPresets.GetHeadPosition();
    while (pos != nullptr) {
        const auto* preset = static_cast<const CKCutSetting*>(m_CutSettingPresets.GetNext(pos));
        preset->writeIni(CUT_PRESET_FOLDER, numberedFile(folder, i++).GetString());
    }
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
        preset->writeIni(numberedFile(folder, i++).GetString(), folderName);
    }
    defaultRecord.writeIni((folder + L"Default.ini").GetString(), folderName);
}

void CKSetting::removeCutSettingPreset(int i)
{
    removePreset(m_CutSettingPresets, i, getPresetFolder(CUT_PRESET_FOLDER));
}

void CKSetting::removeEngraveSettingPreset(int i)
{
    removePreset(m_EngraveSettingPresets, i, getPresetFolder(ENGRAVE_PRESET_FOLDER));
}

void CKSetting::removeBitmapSettingPreset(int i)
{
    removePreset(m_BitmapSettingPresets, i, getPresetFolder(BITMAP_PRESET_FOLDER));
}

// ------------------------------------------------------------ layer tables

void CKSetting::loadCutLayers()
{
    const CString file = getSettingFolder() + L"CutLayers.ini";
    m_CutLayers.DeleteAll();
    const int count = iniRuleInt(readIniText(file, L"CUTLAYERS", L"Num", L"0", 128).GetString());
    for (int i = 0; i < count; ++i) {
        const CString section = sectionOfBlock(i);
        // A missing block gives a layer of colour 0; only a "Color" that is
        // present and empty skips the block.
        const CString color = readIniText(file, section, L"Color", L"0", 128);
        if (color.IsEmpty())
            continue;
        auto* layer = new CKIndexColor(iniRuleInt(color.GetString()));
        layer->m_CutSetting.readIni(section.GetString(), file.GetString());
        m_CutLayers.AddTail(layer);
    }
}

void CKSetting::saveCutLayers() const
{
    // Rebuilt beside the table and renamed over it: a write that fails
    // (a full disk) leaves the table as it was.
    rebuildSettingsFile(getSettingFolder() + L"CutLayers.ini", [this](const CString& fresh) {
        writeIniText(fresh, L"CUTLAYERS", L"Version", L"0");
        writeIniText(fresh, L"CUTLAYERS", L"Num", iniNumberText(static_cast<int>(m_CutLayers.GetCount())).GetString());
        int i = 0;
        POSITION pos = m_CutLayers.GetHeadPosition();
        while (pos != nullptr) {
            const auto* layer = static_cast<const CKIndexColor*>(m_CutLayers.GetNext(pos));
            const CString section = sectionOfBlock(i++);
            writeIniText(fresh, section, L"Color", iniNumberText(layer->m_Color).GetString());
            layer->m_CutSetting.writeIni(section.GetString(), fresh.GetString());
        }
        return true;
    });
}

void CKSetting::loadEngraveLayerTable(CKObList& list, const wchar_t* fileName, const wchar_t* section)
{
    const CString file = getSettingFolder() + fileName;
    list.DeleteAll();
    const int count = iniRuleInt(readIniText(file, section, L"Num", L"0", 128).GetString());
    for (int i = 0; i < count; ++i) {
        auto* layer = new CKEngraveSetting;
        layer->readIni(file.GetString(), sectionOfBlock(i).GetString());
        list.AddTail(layer);
    }
}

void CKSetting::saveEngraveLayerTable(const CKObList& list, const wchar_t* fileName, const wchar_t* section) const
{
    rebuildSettingsFile(getSettingFolder() + fileName, [&](const CString& fresh) {
        writeIniText(fresh, section, L"Version", L"0");
        writeIniText(fresh, section, L"Num", iniNumberText(static_cast<int>(list.GetCount())).GetString());
        int i = 0;
        POSITION pos = list.GetHeadPosition();
        while (pos != nullptr) {
            const auto* layer = static_cast<const CKEngraveSetting*>(list.GetNext(pos));
            layer->writeIni(fresh.GetString(), sectionOfBlock(i++).GetString());
        }
        return true;
    });
}

// ------------------------------------------------------------ extension operations

CString CKSetting::getExtendSettingPath()
{
    return getSettingFolder() + L"ExtendSetting\\Default.ini";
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
        const int count = iniPlainInt(readIniText(path, L"ExtendSetting", part.countKey, L"", 128).GetString());
        for (int i = 1; i <= count; ++i) {
            CString key;
            key.Format(L"Op%d", i);
            const CString text = readIniText(path, part.section, key, L"", 128);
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
    ensureFolder(getSettingFolder() + L"ExtendSetting\\");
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
        readSettingsRecordFile(*m_pMotionCtrlManager, getMotionCtrlPath(), L"motion-control library", &factory);
    m_bKeepMotionCtrlFile = state == CKRecordFileState::DamagedKept;
}

void CKSetting::saveMotionCtrl()
{
    // A damaged library that could not be copied aside is not written over.
    if (m_bKeepMotionCtrlFile)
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
    loadExtendOps(getExtendSettingPath(), true);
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

namespace {

// One kind of light-guide-plate preset: numbered files up to the first
// missing number, each kept when it has a name.
template <class R>
void loadLgpKind(CKObList& list, R& defaultRecord, const wchar_t* kind)
{
    const CString folder = CKSetting::getLgpFolder() + kind + L"\\";
    list.DeleteAll();
    for (int i = 0;; ++i) {
        const CString file = numberedFile(folder, i);
        if (!isFile(file))
            break;
        auto* preset = new R;
        preset->loadFile(file.GetString(), kind);
        if (preset->getName().IsEmpty())
            delete preset;
        else
            list.AddTail(preset);
    }
    defaultRecord.loadFile((folder + L"Default.ini").GetString(), kind);
}

template <class R>
void saveLgpKind(const CKObList& list, const R& defaultRecord, const wchar_t* kind)
{
    const CString folder = CKSetting::getLgpFolder() + kind + L"\\";
    ensureFolder(folder);
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        static_cast<const R*>(list.GetNext(pos))->save(numberedFile(folder, i++).GetString(), kind);
    defaultRecord.save((folder + L"Default.ini").GetString(), kind);
}

} // namespace

void CKSetting::loadLgpSettings()
{
    loadLgpKind(m_LgpGridDotPresets, m_DefaultLgpGridDotSetting, LGP_GRID_DOT_FOLDER);
    loadLgpKind(m_LgpGridPresets, m_DefaultLgpGridSetting, LGP_GRID_FOLDER);
    m_LgpDisplaySetting.loadFile((getLgpFolder() + L"Option.ini").GetString(), L"LGPSetting");
}

void CKSetting::saveLgpSettings()
{
    saveLgpKind(m_LgpGridDotPresets, m_DefaultLgpGridDotSetting, LGP_GRID_DOT_FOLDER);
    saveLgpKind(m_LgpGridPresets, m_DefaultLgpGridSetting, LGP_GRID_FOLDER);
    ensureFolder(getLgpFolder());
    m_LgpDisplaySetting.save((getLgpFolder() + L"Option.ini").GetString(), L"LGPSetting");
}

void CKSetting::saveLgpPreset(int i, bool dot)
{
    const wchar_t* kind = dot ? LGP_GRID_DOT_FOLDER : LGP_GRID_FOLDER;
    const CString folder = getLgpFolder() + kind + L"\\";
    ensureFolder(folder);
    const CString file = i == -1 ? folder + L"Default.ini" : numberedFile(folder, i);
    if (dot) {
        const CKLGPGridDotSetting* p = i == -1 ? &m_DefaultLgpGridDotSetting : getLgpGridDotPreset(i);
        if (p != nullptr)
            p->save(file.GetString(), kind);
    } else {
        const CKLGPGridSetting* p = i == -1 ? &m_DefaultLgpGridSetting : getLgpGridPreset(i);
        if (p != nullptr)
            p->save(file.GetString(), kind);
    }
}

void CKSetting::removeLgpPreset(int i, bool dot)
{
    const wchar_t* kind = dot ? LGP_GRID_DOT_FOLDER : LGP_GRID_FOLDER;
    if (!removePreset(dot ? m_LgpGridDotPresets : m_LgpGridPresets, i, getLgpFolder() + kind + L"\\"))
        AfxThrowInvalidArgException();
}

// ------------------------------------------------------------ debug dump

void CKSetting::writeDebugDump(const wchar_t* file) const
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
    platform::replaceFile(platform::mapPath(file), out);
}
