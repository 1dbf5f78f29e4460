// The windows of the cutting-order dialogs: each mirrors its model
// (orvex/layers/order_dialogs.h), which it owns; both are modal. The colour
// order's layer list is the program's owner-drawn list control over the
// model's rows, its colour column (1) keeping the layer colour.
#pragma once

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/layers/order_dialogs.h"
#include "platform/ui/model_dialog.h"

template <>
struct ListColorColumn<CKOrderColorModel> {
    static constexpr int value = 1;
};

using CKOrderParaDlg = CModelWindow<CKOrderParaModel>;
using CKOrderColorDLg = CKListCtrlWindow<CKOrderColorModel>;
