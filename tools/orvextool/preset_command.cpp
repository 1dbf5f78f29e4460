// orvextool preset: the settings' layer presets and extension operations,
// listed, added and removed as the preset dialogs do, and the debug dump.
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/setting.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/entry_print.h"
#include "tools/orvextool/record_use.h"

#include <cstring>

namespace {

using orvextool::fail;

// Chooses the preset list and folder a subcommand works on. List, add and remove turn their word
// into a Kind, load that folder into a fresh CKSetting and then work on the list inside it, so the
// setting must outlive the list reference. Invalid has to be refused before loadKind or saveKind
// is called, because both treat a value they don't test for as bitmap.
enum class Kind { Cut, Engrave, Bitmap, GridDot, LgpGrid, Invalid };

// The match is exact and case-sensitive. "extend" is not a Kind, so add and remove refuse it, and
// runList handles it before calling here.
Kind kindOf(const std::string& word)
{
    if (word == "cut")
        return Kind::Cut;
    if (word == "engrave")
        return Kind::Engrave;
    if (word == "bitmap")
        return Kind::Bitmap;
    if (word == "griddot")
        return Kind::GridDot;
    if (word == "lgpgrid")
        return Kind::LgpGrid;
    return Kind::Invalid;
}

// Loads the kind's preset folder; answers its list.
CKObList& loadKind(CKSetting& s, Kind kind)
{
    switch (kind) {
    case Kind::Cut:
        s.loadCutSettingPresets();
        return s.getCutSettingPresets();
    // Grid dots and grids share one loader; the Kind only decides which of the two lists is
    // answered.
    case Kind::GridDot:
        s.loadLgpSettings();
        return s.getLgpGridDotPresets();
    case Kind::LgpGrid:
        s.loadLgpSettings();
        return s.getLgpGridPresets();
    // Engrave and bitmap use the general loader, which needs the default record, the list and the
    // folder of the same kind. Keep these three in step with the ones saveKind passes.
    case Kind::Engrave:
        s.loadPresetList(*s.getDefaultEngraveSetting(), s.getEngraveSettingPresets(), CKSetting::ENGRAVE_PRESET_FOLDER);
        return s.getEngraveSettingPresets();
    default:
        s.loadPresetList(*s.getDefaultBitmapSetting(), s.getBitmapSettingPresets(), CKSetting::BITMAP_PRESET_FOLDER);
        return s.getBitmapSettingPresets();
    }
}

// Pass the Kind that loadKind was given: in a fresh setting no other kind has been asked for, so
// its list would not reflect its folder.
void saveKind(CKSetting& s, Kind kind)
{
    // The folder as the dialogs write it after an add: a preset file found
    // damaged is left as it is.
    if (kind == Kind::GridDot || kind == Kind::LgpGrid)
        s.saveLgpPresets(kind == Kind::GridDot);
    else if (kind == Kind::Cut)
        s.saveCutSettingPresets();
    else if (kind == Kind::Engrave)
        s.savePresetList(*s.getDefaultEngraveSetting(), s.getEngraveSettingPresets(), CKSetting::ENGRAVE_PRESET_FOLDER);
    else
        s.savePresetList(*s.getDefaultBitmapSetting(), s.getBitmapSettingPresets(), CKSetting::BITMAP_PRESET_FOLDER);
}

// The list holds plain CObject pointers, so the record's real type picks the accessor. Engrave and
// bitmap records are both CKEngraveSetting and reach the last line, whose cast is unchecked; a new
// record type needs its own test above it.
CString nameOf(CObject* record)
{
    if (auto* cut = dynamic_cast<CKCutSetting*>(record))
        return cut->m_sName;
    if (auto* dot = dynamic_cast<CKLGPGridDotSetting*>(record))
        return dot->getName();
    if (auto* grid = dynamic_cast<CKLGPGridSetting*>(record))
        return grid->getName();
    return static_cast<CKEngraveSetting*>(record)->m_sName;
}

int runList(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "preset list: cut, engrave, bitmap, griddot, lgpgrid or extend");
    const std::string what = argv[0];
    CKSetting s;
    if (what == "extend") {
        s.loadExtendOps(CKSetting::getExtendSettingPath(), true);
        const struct {
            const char* section;
            CKObList* list;
        } parts[] = {{"PreOp", &s.getPreOps()}, {"NextOp", &s.getNextOps()}};
        for (const auto& part : parts) {
            // Operations count from 1 and start again in each section: two PreOps and one NextOp
            // print as PreOp 1, PreOp 2, NextOp 1.
            int k = 1;
            POSITION pos = part.list->GetHeadPosition();
            // GetNext answers the current record and moves pos on, leaving null after the last
            // one. An empty list starts at null and prints nothing.
            while (pos != nullptr) {
                const auto* op = static_cast<CKExtendOp*>(part.list->GetNext(pos));
                std::printf("%s\t%d\t%s\n", part.section, k++, op->toText().ToUtf8().c_str());
            }
        }
        return 0;
    }
    const Kind kind = kindOf(what);
    if (kind == Kind::Invalid)
        return fail(2, "preset list: cut, engrave, bitmap, griddot, lgpgrid or extend, not " + what);
    CKObList& list = loadKind(s, kind);
    // Presets count from 0, unlike the extension operations; this is the index runAdd prints and
    // runRemove takes.
    int i = 0;
    POSITION pos = list.GetHeadPosition();
    while (pos != nullptr)
        std::printf("%d\t%s\n", i++, nameOf(list.GetNext(pos)).ToUtf8().c_str());
    return 0;
}

int runAdd(int argc, char** argv)
{
    if (argc != 2)
        return fail(2, "preset add: cut|engrave|bitmap|griddot|lgpgrid NAME");
    const Kind kind = kindOf(argv[0]);
    if (kind == Kind::Invalid)
        return fail(2, std::string("preset add: cut, engrave, bitmap, griddot or lgpgrid, not ") + argv[0]);
    const CString name = CString::FromUtf8(argv[1]);
    CKSetting s;
    // The existing presets are loaded first, so the new one lands after them and saveKind writes
    // the complete list.
    CKObList& list = loadKind(s, kind);
    if (kind == Kind::Cut) {
        const CKCutSetting& def = *s.getDefaultCutSetting();
        auto* preset = new CKCutSetting(name);
        preset->copyFrom(def);
        // Set separately from copyFrom, so the preset has the default's lead values whatever
        // copyFrom covers.
        preset->m_bLeadCutting = def.m_bLeadCutting;
        preset->m_dLeadLength = def.m_dLeadLength;
        list.AddTail(preset);
    } else if (kind == Kind::GridDot) {
        // A copy of the default record through an element, field by field.
        CKGridDot copier;
        copier.loadPreset(*s.getDefaultLgpGridDotSetting());
        auto* preset = new CKLGPGridDotSetting(name);
        copier.savePreset(*preset);
        list.AddTail(preset);
    } else if (kind == Kind::LgpGrid) {
        // Same route as for grid dots: the element takes the default's values in and writes them
        // out to the newly named record.
        CKLGPGrid copier(1);
        copier.loadPreset(*s.getDefaultLgpGridSetting());
        auto* preset = new CKLGPGridSetting(name);
        copier.savePreset(*preset);
        list.AddTail(preset);
    } else {
        const CKEngraveSetting& def =
            kind == Kind::Engrave ? *s.getDefaultEngraveSetting() : *s.getDefaultBitmapSetting();
        // The copy brings the default's name along, so the name is set afterwards. Engrave and
        // bitmap differ here only in which default is copied.
        auto* preset = new CKEngraveSetting(def);
        preset->m_sName = name;
        list.AddTail(preset);
    }
    saveKind(s, kind);
    // The new preset is at the tail, so its index is the count less one: with three presets
    // before, the count is now 4 and 3 is printed.
    std::printf("%d\n", static_cast<int>(list.GetCount()) - 1);
    return 0;
}

int runRemove(int argc, char** argv)
{
    if (argc != 2)
        return fail(2, "preset remove: cut|engrave|bitmap|griddot|lgpgrid I");
    const Kind kind = kindOf(argv[0]);
    if (kind == Kind::Invalid)
        return fail(2, std::string("preset remove: cut, engrave, bitmap, griddot or lgpgrid, not ") + argv[0]);
    double number = 0.0;
    // The number is read as a double, and the round trip through int refuses fractions: 2.5
    // becomes 2, which differs from 2.5.
    if (!toolNumber(argv[1], number) || number != static_cast<double>(static_cast<int>(number)))
        return fail(2, std::string("preset remove: bad index ") + argv[1]);
    const int index = static_cast<int>(number);
    CKSetting s;
    CKObList& list = loadKind(s, kind);
    // The range can be tested only once the folder is loaded. A negative index, or any index into
    // an empty list, ends here with status 1, while malformed arguments give 2.
    if (index < 0 || index >= static_cast<int>(list.GetCount()))
        return fail(1, "preset remove: no preset " + std::to_string(index));
    // The setting's own remove calls do the work on the folder, so no saveKind follows. For the
    // LGP kinds, true selects the grid dots, as in saveLgpPresets.
    if (kind == Kind::Cut)
        s.removeCutSettingPreset(index);
    else if (kind == Kind::GridDot || kind == Kind::LgpGrid)
        s.removeLgpPreset(index, kind == Kind::GridDot);
    else if (kind == Kind::Engrave)
        s.removeEngraveSettingPreset(index);
    else
        s.removeBitmapSettingPreset(index);
    return 0;
}

int runDump(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "preset dump: FILE");
    CKSetting s;
    // The dump covers the settings as a whole, so everything is loaded instead of one Kind.
    s.loadAll();
    orvextool::resultUses(&s);
    const CString path = toolPath(argv[0]);
    if (!s.writeDebugDump(path.GetString()))
        return fail(1, std::string("preset dump: cannot write ") + argv[0]);
    return 0;
}

// Drops the subcommand word before passing the rest on: "add cut Thin" reaches runAdd as two
// arguments, "cut" and "Thin".
int runPreset(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "preset: list, add, remove or dump");
    const std::string what = argv[0];
    if (what == "list")
        return runList(argc - 1, argv + 1);
    if (what == "add")
        return runAdd(argc - 1, argv + 1);
    if (what == "remove")
        return runRemove(argc - 1, argv + 1);
    if (what == "dump")
        return runDump(argc - 1, argv + 1);
    return fail(2, "preset: unknown subcommand " + what);
}

} // namespace

TOOL_COMMAND("preset",
             "preset list cut|engrave|bitmap|griddot|lgpgrid|extend | add cut|engrave|bitmap|griddot|lgpgrid NAME | remove cut|engrave|bitmap|griddot|lgpgrid I\n"
             "preset dump FILE\n"
             "list: index<TAB>name per preset (extend: PreOp<TAB>k<TAB>text, then the NextOp lines); add: appends\n"
             "a copy of the folder's default record named NAME, saves the folder and prints its index; remove:\n"
             "removes preset I and its file, renumbering the later files; dump: the settings' debug dump",
             runPreset);
