// IKViewHooks: what the main view (CKView) asks of the program's dialogs and
// of subsystems that live beside it. The view works without any of them:
// with no hooks set it uses CKViewHooks, whose answers are those of a
// cancelled dialog and of a switched-off feature. The program's window sets
// hooks that open the real dialogs; tests set fakes.
#pragma once

#include "platform/cstring.h"
#include "platform/message_box.h"
#include "platform/types.h"
#include "shapecore/model/point.h"

class CKDiePosition;
class CKDoc;
class CKElement;
class CKJumpFileLabel;
class CKRootCompound;
class CKText;
class CKView;
class CKColorPalette;
class CKSetting;
class CKSmoothingPara;
class CObList;

// The values of one measurement of a light-guide-plate dot grid.
struct CKMeasurement {
    double length = 0.0;
    double gap1 = 0.0, gap2 = 0.0, gap3 = 0.0, gap4 = 0.0;
    CKPoint point{0.0, 0.0};
    int vertical = 0;
};

class IKViewHooks {
public:
    virtual ~IKViewHooks() = default;

    // The Import command's open dialog (filter and flags as given): true
    // with the chosen path. A dialog that previewed the drawing hands it
    // over in `previewed` (owned by the caller then) with the palette of
    // its preview colours in `previewPalette` (owned by the hooks);
    // `previewRead` tells whether it read the chosen file for that, so that
    // a file it found nothing in is not read (and its reader heard) again.
    virtual bool chooseImportFile(const CString& filter, DWORD flags, CString& path, CKRootCompound** previewed,
                                  CKColorPalette** previewPalette, bool* previewRead) = 0;
    // The "Text", "Localization Frame Setting" and "Insert Number" dialogs
    // on an element (mode 1 new, 0 editing): true on OK.
    virtual bool editText(CKDoc* doc, CKText* text, int mode) = 0;
    virtual bool editFrame(CKDiePosition* frame, int mode) = 0;
    virtual bool editLabel(CKJumpFileLabel* label, int mode) = 0;
    // The modeless layer dialogs, shown on the layer of a colour index.
    virtual void showCutSetting(int colorIndex) = 0;
    virtual void showEngraveSetting(int colorIndex) = 0;
    virtual void showBitmapSetting() = 0;
    // Refreshes the Cut Setting dialog when it is shown.
    virtual void refreshCutDlg() = 0;
    // The shown Cut Setting dialog enables its pages for the current device.
    virtual void enableCutDlgPages() {}
    // The light-guide-plate element's own dialog (double click).
    virtual void editLgpElement(CKElement* element) = 0;
    // The measuring window: the values of a measurement, shown or hidden.
    virtual void setMeasurement(const CKMeasurement& m) = 0;
    virtual void showMeasureWindow(bool show) = 0;
    // Whether the program's element clipboard (filled by Copy) holds any.
    virtual bool hasClipboardElements() = 0;
    // The dot-grid or line-grid dialog over the view on a working element
    // (mode 1 new: the view takes it after IDOK, it is gone after IDCANCEL;
    // mode 0 editing `target`: the dialog puts it in the target's place
    // itself). IDOK or IDCANCEL. By default the dialogs' models run through
    // the dialog hook (the program shows their windows).
    virtual int runLgpDialog(CKView* view, CKElement* working, CKElement* target, int mode);
    // The table tool on a closed shape (a duplicate the tool owns) or on a
    // dot grid with a size table (the document's). Without a tool to show
    // the duplicate goes.
    virtual void showLgpTable(CKElement* areaOrGrid, bool isGrid);
    // The modeless dialogs the view shows and hides by template id: the
    // layer dialogs (156 cut, 149 engrave, 319 bitmap), smoothing (162) and
    // interval compensation (352). The program's window makes each on
    // first use.
    virtual void showModeless(UINT /*templateId*/, bool /*show*/) {}
    // Shows the layers of the three layer dialogs again.
    virtual void refreshLayerDialogs() {}
    // The cut-material dialog, modal (the machine panel's); its result.
    virtual int runCutMaterial(CKSetting* /*setting*/, CKDoc* /*doc*/) { return IDCANCEL; }
    // The RD smoothing dialog with its preview over the selection, modal:
    // IDOK or IDCANCEL. The preview rectangle is in pixels.
    virtual int runRdSmoothing(CKDoc* /*doc*/, const CObList* /*selection*/, CKSmoothingPara* /*para*/,
                               const RECT& /*preview*/)
    {
        return IDCANCEL;
    }
};

// The hooks with nothing behind them: the open dialog is the plain file
// dialog (no preview), every other dialog is cancelled, the measuring
// window keeps nothing, the clipboard is empty, no optimisation runs.
class CKViewHooks : public IKViewHooks {
public:
    bool chooseImportFile(const CString& filter, DWORD flags, CString& path, CKRootCompound** previewed,
                          CKColorPalette** previewPalette, bool* previewRead) override;
    bool editText(CKDoc*, CKText*, int) override { return false; }
    bool editFrame(CKDiePosition*, int) override { return false; }
    bool editLabel(CKJumpFileLabel*, int) override { return false; }
    void showCutSetting(int) override {}
    void showEngraveSetting(int) override {}
    void showBitmapSetting() override {}
    void refreshCutDlg() override {}
    void editLgpElement(CKElement*) override {}
    void setMeasurement(const CKMeasurement&) override {}
    void showMeasureWindow(bool) override {}
    bool hasClipboardElements() override { return false; }
};
