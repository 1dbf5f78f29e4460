// CKSetting: layer presets, layer tables, extension operations, the
// motion-control library and the debug dump.
#include "orvex/settings/setting.h"

#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/settings_write.h"
#include "orvex/settings/store_ranges.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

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

// The copies kept beside a numbered file when it was told (damaged, or of
// another version): its name, a dot, the reason and a time stamp.
std::vector<fs::path> keptCopiesOf(const CString& file)
{
    const std::string path = platform::mapPath(file.GetString());
    std::vector<fs::path> copies;
    for (const char* tag : {"damaged", "other-version"})
        for (const std::string& copy : platform::copiesAside(path, tag))
            copies.emplace_back(copy);
    return copies;
}

// Takes entry i out of the list and deletes it; then, when its numbered
// file exists, deletes that file and moves each later file down by one
// (each only when it exists). A damaged file is moved as it is and keeps
// its mark under its new name. The copies kept of a file go with it: those
// of the removed file are removed, those of a moved one take its new
// number, so that no copy stands beside another preset's file under its
// number. False when i names no entry.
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
    if (DeleteFileW(file.GetString())) {
        marks.release(file);
        std::error_code ec;
        for (const fs::path& copy : keptCopiesOf(file))
            fs::remove(copy, ec);
    }
    const int count = static_cast<int>(list.GetCount());
    for (int k = i; k < count; ++k) {
        const CString from = numberedFile(folder, k + 1);
        const CString to = numberedFile(folder, k);
        if (!isFile(from) || !MoveFileW(from.GetString(), to.GetString()))
            continue;
        marks.moveFile(from, to);
        const std::string oldName = fs::path(platform::mapPath(from.GetString())).filename().string();
        const std::string newName = fs::path(platform::mapPath(to.GetString())).filename().string();
        for (const fs::path& copy : keptCopiesOf(from)) {
            fs::path target = copy.parent_path() / (newName + copy.filename().string().substr(oldName.size()));
            std::error_code ec;
            for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
                target = copy.parent_path() /
                         (newName + copy.filename().string().substr(oldName.size()) + "-" + std::to_string(n));
            fs::rename(copy, target, ec);
        }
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

// What a record's dialogs accept, judged when it is read: each value outside
// its dialog's range, left empty or holding no number takes its default
// alone and is told.
CKIniRecordIo judgedIo(CKStoreRecord record)
{
    CKIniRecordIo io;
    io.ranges = storeKeyRanges(record);
    io.numbersTold = true;
    io.versioned = true;
    io.textKeys = {L"Name"};
    return io;
}

CKStoreRecord engraveRecordOf(const wchar_t* folderName)
{
    return CString(folderName) == CKSetting::BITMAP_PRESET_FOLDER ? CKStoreRecord::BitmapSetting
                                                                  : CKStoreRecord::EngraveSetting;
}

CKIniRecordIo cutSettingIo(CKCutSetting& record)
{
    CKIniRecordIo io = judgedIo(CKStoreRecord::CutSetting);
    io.read = [&record](const wchar_t* file) { record.readIni(CKSetting::CUT_PRESET_FOLDER, file); };
    io.write = [&record](const wchar_t* file) { record.writeIni(CKSetting::CUT_PRESET_FOLDER, file); };
    return io;
}

CKIniRecordIo engraveSettingIo(CKEngraveSetting& record, const wchar_t* section)
{
    CKIniRecordIo io = judgedIo(engraveRecordOf(section));
    io.read = [&record, section](const wchar_t* file) { record.readIni(file, section); };
    io.write = [&record, section](const wchar_t* file) { record.writeIni(file, section); };
    return io;
}

template <class R>
CKIniRecordIo lgpIo(R& record, const wchar_t* kind)
{
    CKIniRecordIo io =
        judgedIo(CString(kind) == CKSetting::LGP_GRID_DOT_FOLDER ? CKStoreRecord::DotGrid : CKStoreRecord::LineGrid);
    io.read = [&record, kind](const wchar_t* file) { record.loadFile(file, kind); };
    io.write = [&record, kind](const wchar_t* file) { record.save(file, kind); };
    return io;
}

// The name shown for a preset whose file was told and gave none: "(damaged
// 0.ini)", or "(version 2 0.ini)" for a file of another version (not read).
CString standInName(int version, const CString& file, const CString& folder)
{
    CString name;
    if (version != 1)
        name.Format(L"(version %d %s)", version, file.Mid(folder.GetLength()).GetString());
    else
        name = L"(damaged " + file.Mid(folder.GetLength()) + L")";
    return name;
}

// The options are saved at the end only: none of their dialogs saves them.
constexpr const wchar_t* LGP_OPTIONS_KEPT = L"The options take their defaults, and the file is left as it is: changes "
                                            L"to them are not stored while it holds that version.";

CString presetWhat(const wchar_t* folderName)
{
    return CString(folderName) == CKSetting::BITMAP_PRESET_FOLDER ? L"bitmap preset" : L"engraving preset";
}

} // namespace

bool CKSetting::readRecordFile(const CString& file, const CString& what, const CKIniRecordIo& io,
                               const CString& otherVersionConsequence)
{
    CString otherVersions;
    const CString reason = readIniRecordWhole(file, io, &otherVersions);
    // The records named in the plural ("program settings", "additional
    // operations", "light-guide-plate options") take "are".
    const bool plural = what.Right(1) == L"s";
    if (!reason.IsEmpty()) {
        const CString why = otherVersions.IsEmpty() ? reason : reason + L"; " + otherVersions;
        m_DamagedFiles.mark(file, why);
        reportDamagedFile(what, plural, file, why);
        return false;
    }
    if (otherVersions.IsEmpty()) {
        m_DamagedFiles.release(file);
        return true;
    }
    // Written from memory the record would put its defaults over the
    // file's values: the file is left as it is until the record is saved
    // deliberately, which writes it as this program reads it.
    m_DamagedFiles.mark(file, otherVersions);
    reportOtherVersion(what, plural, file, otherVersions,
                       otherVersionConsequence.IsEmpty()
                           ? CString(L"The record holds its defaults in their place, and the file is left as it is "
                                     L"until that record is saved again from its dialog.")
                           : otherVersionConsequence,
                       true);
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
        // too); a name lost to the damage is shown as the file's. So does a
        // preset of another version (nothing of it read).
        if (!readRecordFile(file, L"cut preset", cutSettingIo(*preset)) && preset->m_sName.IsEmpty())
            preset->m_sName = standInName(preset->m_nVersion, file, folder);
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
            preset->m_sName = standInName(preset->m_nVersion, file, folder);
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
        CKCutSetting* record = i == -1 ? &m_DefaultCutSetting : getCutSettingPreset(i);
        if (record == nullptr)
            return;
        ensureFolder(folder);
        m_DamagedFiles.release(file);
        // What the operator confirmed is stored, also over a section of
        // another version (a copy of that file was kept when it was told).
        record->takeAsOwnVersion();
        record->writeIni(CUT_PRESET_FOLDER, file.GetString());
        return;
    }
    const bool engrave = kind == ENGRAVE_PRESET_FOLDER;
    if (!engrave && kind != BITMAP_PRESET_FOLDER)
        return;
    CKEngraveSetting* record = i == -1 ? (engrave ? &m_DefaultEngraveSetting : &m_DefaultBitmapSetting)
                                       : (engrave ? getEngraveSettingPreset(i) : getBitmapSettingPreset(i));
    if (record == nullptr)
        return;
    ensureFolder(folder);
    m_DamagedFiles.release(file);
    record->takeAsOwnVersion();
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

// The block number of a section named "BLOCK%d" as the writer names it
// (letters in any case), else -1.
int blockNumber(const std::wstring& section)
{
    if (section.size() < 6 || section.size() > 15)
        return -1;
    for (size_t i = 0; i < 5; ++i)
        if (std::towupper(static_cast<wint_t>(section[i])) != static_cast<wint_t>(L"BLOCK"[i]))
            return -1;
    long long n = 0;
    for (size_t i = 5; i < section.size(); ++i) {
        if (section[i] < L'0' || section[i] > L'9')
            return -1;
        n = n * 10 + (section[i] - L'0');
    }
    // "BLOCK07" is no name the reader asks for.
    if ((section[5] == L'0' && section.size() > 6) || n > INT_MAX)
        return -1;
    return static_cast<int>(n);
}

// The numbers of the blocks a table file holds, in order.
std::vector<int> blocksPresent(const CString& file)
{
    std::vector<wchar_t> names;
    for (size_t size = 4096;; size *= 2) {
        names.assign(size, L'\0');
        const DWORD got = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(size), file.GetString());
        if (static_cast<size_t>(got) + 2 < size || size >= (size_t{1} << 24))
            break;
    }
    std::vector<int> blocks;
    for (const wchar_t* name = names.data(); *name != L'\0'; name += wcslen(name) + 1) {
        const int k = blockNumber(name);
        if (k >= 0)
            blocks.push_back(k);
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

// The blocks a table reads, by number: BLOCK0 to BLOCK(Num - 1), whether
// there or not (a missing block reads as its reader's defaults). A "Num"
// that is negative, not a number or beyond MAX_TABLE_LAYERS costs only
// itself: the blocks that are there are read (up to that many) and
// `outside` (may be null) names the value. A missing "Num" is 0.
std::vector<int> tableBlocks(const CString& file, const wchar_t* section, CString* outside)
{
    const CString text = readIniText(file, section, L"Num", L"0", 128);
    const bool number = iniHoldsNumber(text.GetString());
    const int count = number ? iniRuleInt(text.GetString()) : 0;
    std::vector<int> blocks;
    if (number && count >= 0 && count <= MAX_TABLE_LAYERS) {
        for (int i = 0; i < count; ++i)
            blocks.push_back(i);
        return blocks;
    }
    blocks = blocksPresent(file);
    if (blocks.size() > static_cast<size_t>(MAX_TABLE_LAYERS))
        blocks.resize(MAX_TABLE_LAYERS);
    if (outside != nullptr) {
        CString shown = text;
        shown.Trim();
        if (number)
            outside->Format(L"its \"Num\" in [%s] is %s, outside 0 to %d", section, shown.GetString(),
                            MAX_TABLE_LAYERS);
        else if (shown.IsEmpty())
            outside->Format(L"its \"Num\" in [%s] is empty", section);
        else
            outside->Format(L"its \"Num\" in [%s] is \"%s\", not a number", section, shown.GetString());
    }
    return blocks;
}

// What the program does with a table whose "Num" is out of range.
CString tableCountConsequence(const std::vector<int>& blocks)
{
    CString text;
    text.Format(L"The %d block%s the file holds %s read, and the table is written again with its true count when "
                L"it is saved; every other value is kept.",
                static_cast<int>(blocks.size()), blocks.size() == 1 ? L"" : L"s", blocks.size() == 1 ? L"is" : L"are");
    return text;
}

void readCutLayersFrom(CKObList& layers, const CString& file, CString* outside = nullptr)
{
    layers.DeleteAll();
    for (const int i : tableBlocks(file, L"CUTLAYERS", outside)) {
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
    for (const int i : tableBlocks(file, section, outside)) {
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

bool CKSetting::loadLayerTable(const CString& file, const CString& what, const wchar_t* section, CKIniRecordIo io)
{
    // The count is judged apart from the bytes: a wrong one costs only
    // itself, the file is no damaged file for it.
    const std::function<CString()> count = std::move(io.check);
    io.check = nullptr;
    CString otherVersions;
    const CString damage = readIniRecordWhole(file, io, &otherVersions);
    const CString outside = count ? count() : CString();
    const auto joined = [](CString text, const CString& more) {
        return more.IsEmpty() ? text : (text.IsEmpty() ? more : text + L"; " + more);
    };
    if (!damage.IsEmpty()) {
        const CString why = joined(joined(damage, outside), otherVersions);
        m_DamagedFiles.mark(file, why);
        reportDamagedFile(what, false, file, why);
        return false;
    }
    m_DamagedFiles.release(file);
    if (!outside.IsEmpty()) {
        // The count alone is wrong: told (a copy kept), and it costs only
        // itself. The table holds the blocks the file holds and is written
        // again with their count.
        reportDamagedFile(what, false, file, joined(outside, otherVersions),
                          tableCountConsequence(tableBlocks(file, section, nullptr)));
    } else if (!otherVersions.IsEmpty()) {
        // Blocks of another version: their records keep them as they were
        // read and write them back unchanged.
        reportOtherVersion(what, false, file, otherVersions,
                           L"Those blocks are kept as they are whenever the table is written again.", false);
    }
    return outside.IsEmpty() && otherVersions.IsEmpty();
}

CKIniRecordIo CKSetting::layerTableIo(CKObList& list, const wchar_t* section)
{
    // The count found out of range by the last read, for the check.
    auto outside = std::make_shared<CString>();
    CKIniRecordIo io;
    if (&list == &m_CutLayers) {
        io.read = [&list, outside](const wchar_t* file) { readCutLayersFrom(list, file, outside.get()); };
        io.write = [&list](const wchar_t* file) { writeCutLayersTo(list, file); };
    } else {
        io.read = [&list, section, outside](const wchar_t* file) {
            readEngraveLayersFrom(list, file, section, outside.get());
        };
        io.write = [&list, section](const wchar_t* file) { writeEngraveLayersTo(list, file, section); };
    }
    io.check = [outside] { return *outside; };
    // The blocks' records are judged as their presets are; the table's
    // count and a block's empty colour (which skips the block) are judged
    // by the reader.
    const CKIniRecordIo judged = judgedIo(&list == &m_CutLayers   ? CKStoreRecord::CutSetting
                                          : &list == &m_BmpLayers ? CKStoreRecord::BitmapSetting
                                                                  : CKStoreRecord::EngraveSetting);
    io.ranges = judged.ranges;
    io.numbersTold = true;
    io.versioned = true;
    io.textKeys = judged.textKeys;
    io.judgedByReader = [table = std::wstring(section)](const std::wstring& sec, const std::wstring& key,
                                                        const std::wstring& text) {
        const auto same = [](const std::wstring& a, const wchar_t* b) {
            return CString(a.c_str()).CompareNoCase(b) == 0;
        };
        // The table's own section: its count, and its "Version", which the
        // reader does not look at.
        return (same(sec, table.c_str()) && (same(key, L"Num") || same(key, L"Version"))) ||
               (same(key, L"Color") && text.empty());
    };
    return io;
}

void CKSetting::loadCutLayers()
{
    loadLayerTable(getSettingFolder() + L"CutLayers.ini", L"cut layer table", L"CUTLAYERS",
                   layerTableIo(m_CutLayers, L"CUTLAYERS"));
}

namespace {

// Starts the fresh copy of a layer table from the table as it is, so that
// keys and sections the program does not know (a file edited by hand) stay
// when it is written again. Of a damaged table only the lines that read
// whole are kept (a cut last line is not completed into a value). The
// blocks the reader took and the table no longer holds (the layers
// removed) are left out. Blocks it did not take (beyond its "Num") are
// kept; when the table now reaches their numbers they move up behind it,
// in their order, so that no layer is written into them. False when the
// old table could not be copied.
bool keepUnknownEntries(const CString& file, const CString& fresh, const wchar_t* tableSection, int count)
{
    std::string raw;
    if (!platform::readWholeFile(platform::mapPathForRead(file.GetString()), raw) || raw.empty())
        return true;
    std::string bytes;
    textBytesDamage(raw, &bytes);
    if (!platform::replaceFile(platform::mapPath(fresh.GetString()), bytes))
        return false;
    const std::vector<int> read = tableBlocks(fresh, tableSection, nullptr);
    std::vector<int> unread;
    for (const int k : blocksPresent(fresh)) {
        if (std::binary_search(read.begin(), read.end(), k)) {
            if (k >= count)
                WritePrivateProfileStringW(sectionOfBlock(k).GetString(), nullptr, nullptr, fresh.GetString());
        } else {
            unread.push_back(k);
        }
    }
    if (unread.empty() || unread.front() >= count)
        return true;
    // Moved in two steps (every one aside first), so that none is written
    // over another's name.
    const auto move = [&fresh](const CString& from, const CString& to) {
        CKIniKeptSection kept;
        kept.read(fresh.GetString(), from.GetString());
        WritePrivateProfileStringW(from.GetString(), nullptr, nullptr, fresh.GetString());
        kept.write(fresh.GetString(), to.GetString());
    };
    const auto aside = [](int k) {
        CString name;
        name.Format(L"BLOCK-moving-%d", k);
        return name;
    };
    for (const int k : unread)
        move(sectionOfBlock(k), aside(k));
    int next = count;
    for (const int k : unread)
        move(aside(k), sectionOfBlock(next++));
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
        const bool kept = keepUnknownEntries(file, fresh, L"CUTLAYERS", static_cast<int>(m_CutLayers.GetCount()));
        writeCutLayersTo(m_CutLayers, fresh);
        return kept;
    });
}

void CKSetting::loadEngraveLayerTable(CKObList& list, const wchar_t* fileName, const wchar_t* section)
{
    loadLayerTable(getSettingFolder() + fileName, &list == &m_BmpLayers ? L"bitmap layer table" : L"engraving layer table",
                   section, layerTableIo(list, section));
}

void CKSetting::saveEngraveLayerTable(const CKObList& list, const wchar_t* fileName, const wchar_t* section) const
{
    const CString file = getSettingFolder() + fileName;
    if (!mayWrite(file))
        return;
    rebuildSettingsFile(file, [&](const CString& fresh) {
        const bool kept = keepUnknownEntries(file, fresh, section, static_cast<int>(list.GetCount()));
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

// The numbers of the keys "Op1", "Op2", ... a section holds, ascending (at
// most `most` of them).
std::vector<int> numberedKeys(const wchar_t* path, const wchar_t* section, const wchar_t* prefix, int most)
{
    std::vector<wchar_t> names;
    for (size_t size = 4096;; size *= 2) {
        names.assign(size, L'\0');
        const DWORD got = GetPrivateProfileStringW(section, nullptr, L"", names.data(), static_cast<DWORD>(size), path);
        if (static_cast<size_t>(got) + 2 < size || size >= (size_t{1} << 24))
            break;
    }
    const size_t prefixLength = wcslen(prefix);
    std::vector<int> numbers;
    for (const wchar_t* name = names.data(); *name != L'\0'; name += wcslen(name) + 1) {
        const std::wstring n(name);
        if (n.size() <= prefixLength || n.size() > prefixLength + 9 ||
            CString(n.substr(0, prefixLength).c_str()).CompareNoCase(prefix) != 0 || n[prefixLength] == L'0')
            continue;
        bool digits = true;
        for (size_t k = prefixLength; k < n.size(); ++k)
            digits = digits && n[k] >= L'0' && n[k] <= L'9';
        if (digits)
            numbers.push_back(std::stoi(n.substr(prefixLength)));
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.size() > static_cast<size_t>(most))
        numbers.resize(static_cast<size_t>(most));
    return numbers;
}

} // namespace

void CKSetting::loadExtendOps(const wchar_t* path, bool clear, CString* unread)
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
    const auto note = [unread](const CString& why) {
        if (unread != nullptr)
            *unread += (unread->IsEmpty() ? L"" : L"; ") + why;
    };
    for (const auto& part : parts) {
        // A missing count reads no operation. A count that is there but
        // holds no number (left empty, text) would read as 0 and lose the
        // list: the operations the file holds are read instead.
        constexpr const wchar_t* ABSENT = L"\x1";
        const CString countText = readIniText(path, L"ExtendSetting", part.countKey, ABSENT, 128);
        std::vector<int> numbers;
        if (countText == ABSENT) {
            // none
        } else if (iniHoldsNumber(countText.GetString())) {
            // A count far beyond any list the dialogs make (a file edited
            // by hand) would walk billions of keys that are not there.
            const int count = std::min(iniPlainInt(countText.GetString()), MAX_EXTEND_OPS);
            for (int i = 1; i <= count; ++i)
                numbers.push_back(i);
        } else {
            numbers = numberedKeys(path, part.section, L"Op", MAX_EXTEND_OPS);
            CString why;
            why.Format(L"its \"%s\" is %s (the %d operation%s the file holds %s read)", part.countKey,
                       countText.IsEmpty() ? L"empty" : (L"\"" + countText + L"\", not a number").GetString(),
                       static_cast<int>(numbers.size()), numbers.size() == 1 ? L"" : L"s",
                       numbers.size() == 1 ? L"is" : L"are");
            note(why);
        }
        for (const int i : numbers) {
            CString key;
            key.Format(L"Op%d", i);
            // Read whole: an operation's text has no length limit (a long
            // name), and one cut short would be written back cut.
            const CString text = readIniTextWhole(path, part.section, key, L"");
            if (text.IsEmpty())
                continue;
            auto* op = new CKExtendOp;
            CString values;
            op->fromText(text, &values);
            if (!values.IsEmpty()) {
                CString why;
                why.Format(L"its \"%s\" in [%s] holds no number for %s (the operation keeps its own there)",
                           key.GetString(), part.section, values.GetString());
                note(why);
            }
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
    files.push_back({getSettingIniPath(), L"program settings", settingIniIo()});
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
    files.push_back({getLgpFolder() + L"Option.ini", L"light-guide-plate options", lgpOptionsIo()});
    files.back().otherVersionConsequence = LGP_OPTIONS_KEPT;
    const struct {
        CKObList* list;
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* what;
    } tables[] = {{&m_CutLayers, L"CutLayers.ini", L"CUTLAYERS", L"cut layer table"},
                  {&m_EngraveLayers, L"EngraveLayers.ini", L"ENGRAVELAYERS", L"engraving layer table"},
                  {&m_BmpLayers, L"BmpLayers.ini", L"BMPLAYERS", L"bitmap layer table"}};
    for (const auto& t : tables) {
        files.push_back({getSettingFolder() + t.file, t.what, layerTableIo(*t.list, t.section)});
        files.back().tableSection = t.section;
    }
    files.push_back({getExtendSettingPath(), L"additional operations", extendOpsIo()});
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
        if (systemPath(record.file) != wanted)
            continue;
        if (record.tableSection != nullptr)
            return loadLayerTable(record.file, record.what, record.tableSection, record.io);
        return readRecordFile(record.file, record.what, record.io, record.otherVersionConsequence);
    }
    return false;
}

CKIniRecordIo CKSetting::extendOpsIo()
{
    // What the last read could not use as it stands, for the check.
    auto unread = std::make_shared<CString>();
    CKIniRecordIo io;
    io.read = [this, unread](const wchar_t* file) {
        unread->Empty();
        loadExtendOps(file, true, unread.get());
    };
    io.write = [this](const wchar_t* file) { writeExtendOpsTo(file); };
    io.check = [unread] { return *unread; };
    // The counts and the operations' texts are judged by the reader.
    io.numbersTold = true;
    io.judgedByReader = [](const std::wstring& section, const std::wstring&, const std::wstring&) {
        const CString s(section.c_str());
        return s.CompareNoCase(L"ExtendSetting") == 0 || s.CompareNoCase(L"PreOp") == 0 ||
               s.CompareNoCase(L"NextOp") == 0;
    };
    return io;
}

void CKSetting::loadExtendSettings()
{
    readRecordFile(getExtendSettingPath(), L"additional operations", extendOpsIo());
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
// missing number.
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
        // Every file keeps its place in the list, so that preset i is file
        // i: no preset is saved into another's file at the end, and an
        // added one takes a number no file holds. A damaged preset shows
        // the name it read, or one that says so where that was lost; a
        // preset of another version (nothing of it read, its file left as
        // it is) shows its version and file; one without a name (made by
        // hand) is listed without one.
        if (!readRecordFile(file, what, lgpIo(*preset, kind)) && preset->m_sName.IsEmpty())
            preset->m_sName = standInName(preset->m_iVersion, file, folder);
        list.AddTail(preset);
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
    readRecordFile(getLgpFolder() + L"Option.ini", L"light-guide-plate options", lgpOptionsIo(), LGP_OPTIONS_KEPT);
}

CKIniRecordIo CKSetting::lgpOptionsIo()
{
    // No dialog bounds the display options: each is told only when it holds
    // no number.
    CKIniRecordIo io;
    io.numbersTold = true;
    io.versioned = true;
    io.read = [this](const wchar_t* file) { m_LgpDisplaySetting.loadFile(file, L"LGPSetting"); };
    io.write = [this](const wchar_t* file) { m_LgpDisplaySetting.save(file, L"LGPSetting"); };
    return io;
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
    // A preset saved from its dialog: written over a file found damaged,
    // and as a record of the version this program reads over one of
    // another version (a copy of that file was kept when it was told).
    const auto write = [&](auto* p) {
        if (p == nullptr)
            return;
        m_DamagedFiles.release(file);
        p->takeAsOwnVersion();
        p->save(file.GetString(), kind);
    };
    if (dot)
        write(i == -1 ? &m_DefaultLgpGridDotSetting : getLgpGridDotPreset(i));
    else
        write(i == -1 ? &m_DefaultLgpGridSetting : getLgpGridPreset(i));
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
