// The windows of the layer dialogs: each mirrors its model
// (orvex/layers/cut_layer_dialogs.h, engrave_layer_dialogs.h), which it
// owns. The Cut Setting, Engraving Setting and Bitmap Setting dialogs are
// modeless (Create, then shown and hidden by the view); the default setting
// dialogs are modal. Their layer lists are owner-drawn list controls, their
// history edits have drop-down lists, and the Cut Setting dialog shows the
// user's cut-layer colours as swatches (CKLayersCtrl).
#pragma once

#include "orvex/controls/ui/colour_boxes.h"
#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/engrave_layer_dialogs.h"

// The layer lists' colour columns: their cells keep the layer colour when
// the row is selected.
template <>
struct ListColorColumn<CKIndexColorModel> {
    static constexpr int value = 3;
};
template <>
struct ListColorColumn<CKEngravingSettingModel> {
    static constexpr int value = 4;
};
template <>
struct ListColorColumn<CKBmpSettingModel> {
    static constexpr int value = 3;
};

class CKIndexColorDlg : public CKListCtrlWindow<CKIndexColorModel> {
public:
    // The list box of the user's cut-layer colours.
    static constexpr int ID_LAYER_COLOURS = 1808;

    using CKListCtrlWindow<CKIndexColorModel>::CKListCtrlWindow;
    BOOL OnInitDialog() override
    {
        const BOOL result = CKListCtrlWindow<CKIndexColorModel>::OnInitDialog();
        replaceColourControl<CKLayersCtrl>(GetWx(), &model(), ID_LAYER_COLOURS);
        return result;
    }
};

using CKDefaultCutSettingDlg = CKListCtrlWindow<CKDefaultCutSettingModel>;
using CKEngravingSettingDlg = CKListCtrlWindow<CKEngravingSettingModel>;
using CKDefaultEngraveSettingDlg = CKListCtrlWindow<CKDefaultEngraveSettingModel>;
using CKBmpSettingDlg = CKListCtrlWindow<CKBmpSettingModel>;
