// The named presets of the cut and engraving setting dialogs: records kept
// in a list of the settings, at most LAYER_PRESET_LIMIT of them, each made as
// a named copy of the default record and changed through the preset's own
// dialog. Record is the layer record (CKCutSetting, CKEngraveSetting): it is
// made from a name and has m_sName and copyFrom.
#pragma once

#include "orvex/editing/input_dialogs.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "platform/dialog_model.h"
#include "shapecore/model/lists.h"

inline constexpr int LAYER_PRESET_LIMIT = 10;

// Refills the list `id` of the dialog: `first` when it is given, then the
// names of the presets in their order.
template <class Record>
void fillPresetNames(platform::CDialogModel& dialog, int id, const CKObList& presets, const CString* first = nullptr)
{
    dialog.resetItems(id);
    if (first != nullptr)
        dialog.addItem(id, *first);
    for (POSITION pos = presets.GetHeadPosition(); pos != nullptr;)
        dialog.addItem(id, static_cast<Record*>(presets.GetNext(pos))->m_sName);
}

// Asks the dialog's operator for a new preset's name (the question's text:
// string `promptId`). A full list (message IDS_PRESETS_FULL), a cancelled
// question, an empty name (IDS_ID_EMPTY) or a name the list holds already
// (message `takenId`) make nothing and answer false. Otherwise the preset, a
// copy of `defaults` under the trimmed name, goes through `edit` (its dialog,
// answering the dialog's result): IDOK appends it to the list, anything else
// deletes it; the answer is true either way.
template <class Record, class Edit>
bool addNamedPreset(platform::CDialogModel& dialog, CKObList& presets, const Record& defaults, UINT promptId,
                    UINT takenId, Edit edit)
{
    if (presets.GetCount() >= LAYER_PRESET_LIMIT) {
        dialog.messageBox(IDS_PRESETS_FULL);
        return false;
    }
    CKInputStringModel ask(L"", LoadString(promptId));
    if (dialog.runModal(ask) != IDOK)
        return false;
    CString name = ask.getTextValue();
    name.Trim();
    if (name.IsEmpty()) {
        dialog.messageBox(IDS_ID_EMPTY);
        return false;
    }
    for (POSITION pos = presets.GetHeadPosition(); pos != nullptr;)
        if (static_cast<Record*>(presets.GetNext(pos))->m_sName == name) {
            dialog.messageBox(takenId);
            return false;
        }
    auto* preset = new Record(name);
    preset->copyFrom(defaults);
    if (edit(preset) == IDOK)
        presets.AddTail(preset);
    else
        delete preset;
    return true;
}
