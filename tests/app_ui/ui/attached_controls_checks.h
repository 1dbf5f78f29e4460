// Checks of the custom controls a program window attaches: a history
// edit's drop-down opens on a double-click once the history has an entry,
// and a colour combo is the owner-drawn one, mirrors its model and passes a
// choice back.
#pragma once

#include "orvex/controls/edit_history.h"
#include "orvex/controls/ui/colour_boxes.h"
#include "orvex/controls/ui/list_wnd_window.h"
#include "platform/ui/wx_support.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

namespace apptest {

inline wxWindow* controlUnder(wxWindow* root, int id)
{
    return root != nullptr ? root->FindWindow(platform::ui::toWxId(static_cast<UINT>(id))) : nullptr;
}

// Gives the edit's history an entry, double-clicks the edit and answers
// whether the drop-down window and its list opened; the list is closed
// again.
inline ::testing::AssertionResult historyDropDownOpens(CKHistoryLists* lists, CKEditHistories* histories,
                                                       wxWindow* root, int id)
{
    if (lists == nullptr || histories == nullptr)
        return ::testing::AssertionFailure() << "no drop-downs or histories for " << id;
    CKListWndWindow* drop = lists->find(id);
    auto* edit = dynamic_cast<wxTextCtrl*>(controlUnder(root, id));
    if (drop == nullptr || edit == nullptr)
        return ::testing::AssertionFailure() << "edit " << id << " has no drop-down";
    if (!histories->add(id, CString(L"12.5")))
        return ::testing::AssertionFailure() << "edit " << id << " keeps no history";
    wxMouseEvent e(wxEVT_LEFT_DCLICK);
    e.SetPosition(wxPoint(3, 3));
    e.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(e);
    const bool shown = drop->IsShown() && histories->isListShown(id);
    histories->closeList(id);
    drop->sync();
    if (!shown)
        return ::testing::AssertionFailure() << "the drop-down of " << id << " did not open";
    if (drop->IsShown())
        return ::testing::AssertionFailure() << "the drop-down of " << id << " did not close";
    return ::testing::AssertionSuccess();
}

// The control of the id is a CKColorComboBox with the model's items, their
// colours and selection; picking its last item selects it in the model.
inline ::testing::AssertionResult isModelColourCombo(wxWindow* root, platform::CDialogModel& model, int id)
{
    auto* combo = dynamic_cast<CKColorComboBox*>(controlUnder(root, id));
    const platform::ModelControl* c = model.findAnyControl(id);
    if (combo == nullptr || c == nullptr)
        return ::testing::AssertionFailure() << "control " << id << " is no colour combo";
    if (combo->GetCount() != c->items.size() || c->items.empty())
        return ::testing::AssertionFailure() << "colour combo " << id << " has " << combo->GetCount() << " items, the model "
                                             << c->items.size();
    for (size_t k = 0; k < c->items.size(); ++k)
        if (combo->itemColour(static_cast<int>(k)) != static_cast<COLORREF>(c->itemData[k]))
            return ::testing::AssertionFailure() << "item " << k << " of " << id << " has another colour";
    if (combo->GetSelection() != c->sel)
        return ::testing::AssertionFailure() << "colour combo " << id << " shows another selection";
    const int last = static_cast<int>(combo->GetCount()) - 1;
    combo->SetSelection(last);
    wxCommandEvent pick(wxEVT_COMBOBOX, combo->GetId());
    pick.SetEventObject(combo);
    pick.SetInt(last);
    combo->GetEventHandler()->ProcessEvent(pick);
    if (model.getSel(id) != last)
        return ::testing::AssertionFailure() << "picking item " << last << " of " << id << " left the model at "
                                             << model.getSel(id);
    return ::testing::AssertionSuccess();
}

} // namespace apptest
