// The windows of the cutting-order dialogs: each mirrors its model
// (orvex/layers/order_dialogs.h), which it owns; both are modal. The colour
// order's layer list is the program's list control over the model's rows.
#pragma once

#include "orvex/layers/order_dialogs.h"
#include "platform/ui/model_dialog.h"

using CKOrderParaDlg = CModelWindow<CKOrderParaModel>;
using CKOrderColorDLg = CModelWindow<CKOrderColorModel>;
