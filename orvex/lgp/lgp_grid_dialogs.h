// The dot-grid dialog "Linear Distribution" (template 430) and the line-grid
// dialog "GridSetting" (template 391): a tab sheet with a geometry page and
// an engraving page over a working grid, a project list of named presets
// with Save, Save as and Delete, Apply (a preview in the view, no history
// entry), OK and Cancel, and a project panel that folds away. In mode new
// the working grid goes to the view after OK; in mode edit the dialog puts
// it in the target's place itself as one history entry. The "Help" box
// (template 431) shows the picture of the dot-grid parameters.
#pragma once

#include "orvex/controls/tab_sheet.h"
#include "orvex/document/generation_budget.h"
#include "orvex/lgp/lgp_dot_grid_page.h"
#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_line_engrave_page.h"
#include "orvex/lgp/lgp_line_grid_page.h"
#include "orvex/lgp/lgp_view.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/lgp_settings.h"
#include "platform/dialog_model.h"

class CKElement;
class CKGridDot;
class CKLGPGrid;
class CKSetting;

inline constexpr UINT IDD_LGP_DOT_GRID_DLG = 430;
inline constexpr UINT IDD_LGP_LINE_GRID_DLG = 391;
inline constexpr UINT IDD_PARAM_HELP = 431;
// The picture of the dot-grid parameters.
inline constexpr UINT IDB_PARAM_HELP = 369;

// What both grid dialogs share: the project list and its buttons, the
// project panel, the window's offset from the centre, the ownership of the
// working grid and the scratch elements.
class CKLGPGridDlgBase : public platform::CDialogModel {
public:
    static constexpr int ID_APPLY = 1422;
    static constexpr int ID_SAVE = 1849;
    static constexpr int ID_SAVE_AS = 1483;
    static constexpr int ID_DELETE = 1088;
    static constexpr int ID_PRESETS = 1807;
    static constexpr int ID_TOGGLE = 1947;
    static constexpr int ID_OPTION = 1951;
    static constexpr int ID_PROJECT_GROUP = 1948;
    static constexpr int ID_TABS = 1515;

    static constexpr int MODE_EDIT = 0;
    static constexpr int MODE_NEW = 1;

    ~CKLGPGridDlgBase() override;

    int getMode() const { return m_iMode; }
    bool isApplied() const { return m_bApplied; }
    CKElement* getWorkingElement() const { return m_pWorking; }
    CKElement* getTargetElement() const { return m_pTarget; }
    CKElement* getPreviewElement() const { return m_pPreview; }
    // Whether the working grid still belongs to the dialog (false once OK or
    // Cancel passed it on or deleted it).
    bool ownsWorking() const { return m_bOwnsWorking; }
    // Whether OK or Cancel ran (the working grid is then settled).
    bool isFinished() const { return m_bFinished; }
    CKTabSheet& tabs() { return m_Tabs; }

    // Empties the list and puts "(Laser time)", "(Current)" and the preset
    // names; selects `selection`.
    void fillPresetList(int selection);
    // Loads both pages from the selected row (0 the default preset, 1 the
    // working grid, 2.. a preset); never changes the working grid.
    void loadSelectedPreset();
    // First call: the state of the display option; later calls flip it and
    // write it back. Expanded shows "<<" and the whole window.
    void toggleProjectPanel();
    bool isPanelExpanded() const { return m_bExpanded; }
    // The window's position right after centring and its current one (set
    // by the window); rememberPosition stores their difference.
    void setCentredPosition(int x, int y) { m_ptCentred = POINT{x, y}; }
    void setWindowPosition(int x, int y) { m_ptWindow = POINT{x, y}; }
    POINT getStoredOffset() const;
    void rememberPosition();
    // The control the last failed check of a page pointed at (0: none).
    virtual int getFocus() const = 0;
    // Both pages from their members (false) or checked and stored into the
    // working grid (true; nothing stored on a failure).
    virtual bool updatePages(bool save) = 0;
    void apply() { onApply(); }

protected:
    CKLGPGridDlgBase(UINT templateId, int mode, IKLgpView* view, CKElement* working, CKElement* target);

    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;
    void onCancel() override;

    virtual bool dotKind() const = 0;
    virtual int presetCount() const = 0;
    virtual CString presetName(int index) const = 0;
    // Loads the pages from a row (see loadSelectedPreset); false when that
    // preset does not exist.
    virtual bool loadRow(int row) = 0;
    // The working grid's parameters into preset `index` (-1: the default).
    virtual void storeWorkingInto(int index) = 0;
    // A new preset of that name from the working grid, appended.
    virtual void appendPreset(const CString& name) = 0;
    virtual UINT existsMessage() const = 0;
    virtual int& panelOption() = 0;
    virtual int& offsetX() = 0;
    virtual int& offsetY() = 0;
    virtual void onApply() = 0;
    // The target back from the backup (mode edit after Apply).
    virtual void restoreTarget() = 0;

    void save();
    void saveAs();
    void deletePreset();
    CKSetting* setting() const;
    // What the grids of the view's document leave of a document's budget,
    // the target (which the working grid replaces) not counted.
    CKGenerationBudget documentBudget() const;
    // The display options the panel and the position are kept in.
    CKLGPDisplaySetting* display();
    // OK's and Cancel's common end: in mode edit after Apply (Cancel) or
    // always (OK) the working grid replaces the target as one history
    // entry; the position is remembered and the dialog ends.
    void finish(int result);
    void repaintView();

    int m_iMode;
    IKLgpView* m_pView;
    CKElement* m_pWorking;
    CKElement* m_pTarget;
    CKElement* m_pBackup = nullptr;
    CKElement* m_pPreview = nullptr;
    bool m_bScratchMade = false;
    bool m_bApplied = false;
    bool m_bOwnsWorking = true;
    bool m_bFinished = false;
    bool m_bFirstToggle = true;
    bool m_bExpanded = true;
    POINT m_ptCentred{0, 0};
    POINT m_ptWindow{0, 0};
    CKTabSheet m_Tabs;
    CKLGPDisplaySetting m_noStore;  // without a settings store
};

class CKLGPGridDotDlgModel : public CKLGPGridDlgBase {
public:
    // working: the grid the pages edit (owned until OK or Cancel passes it
    // on); target: the edited element (mode edit), else null.
    CKLGPGridDotDlgModel(int mode, IKLgpView* view, CKGridDot* working, CKGridDot* target);

    CKLGPDotGridPageModel& geometryPage() { return m_Geometry; }
    CKLGPEngravePageModel& engravePage() { return m_Engrave; }
    int getFocus() const override { return m_Geometry.getFocus(); }
    bool updatePages(bool save) override;
    // The help box of the caption's help button (bitmap 369).
    void openHelp();

protected:
    void onInitDialog() override;
    bool dotKind() const override { return true; }
    int presetCount() const override;
    CString presetName(int index) const override;
    bool loadRow(int row) override;
    void storeWorkingInto(int index) override;
    void appendPreset(const CString& name) override;
    UINT existsMessage() const override { return IDS_LGP_DOT_PROJECT_EXISTS; }
    int& panelOption() override;
    int& offsetX() override;
    int& offsetY() override;
    void onApply() override;
    void restoreTarget() override;

private:
    CKGridDot* working() const;
    CKLGPDotGridPageModel m_Geometry;
    CKLGPEngravePageModel m_Engrave;
};

class CKLGPGridDlgModel : public CKLGPGridDlgBase {
public:
    CKLGPGridDlgModel(int mode, IKLgpView* view, CKLGPGrid* working, CKLGPGrid* target);

    CKLGPLineGridPageModel& geometryPage() { return m_Geometry; }
    CKLGPLineEngravePageModel& engravePage() { return m_Engrave; }
    int getFocus() const override { return m_Geometry.getFocus(); }
    bool updatePages(bool save) override;

protected:
    void onInitDialog() override;
    bool dotKind() const override { return false; }
    int presetCount() const override;
    CString presetName(int index) const override;
    bool loadRow(int row) override;
    void storeWorkingInto(int index) override;
    void appendPreset(const CString& name) override;
    UINT existsMessage() const override { return IDS_LGP_LINE_PROJECT_EXISTS; }
    int& panelOption() override;
    int& offsetX() override;
    int& offsetY() override;
    void onApply() override;
    void restoreTarget() override;

private:
    CKLGPGrid* working() const;
    // Mode new: a generated duplicate of the working grid placed on its fill
    // area becomes the view's preview (dropped when it does not generate);
    // mode edit: the backup of the target, once.
    void createScratchElement();
    CKLGPLineGridPageModel m_Geometry;
    CKLGPLineEngravePageModel m_Engrave;
};

// The "Help" box: the picture (a bitmap resource number) in control 2278
// and "Close".
class CKParamHelpModel : public platform::CDialogModel {
public:
    static constexpr int ID_PICTURE = 2278;
    explicit CKParamHelpModel(UINT bitmap = IDB_PARAM_HELP);
    UINT getBitmap() const { return m_nBitmap; }

private:
    UINT m_nBitmap;
};

// Runs the grid dialog of a working element (a CKGridDot or CKLGPGrid) over
// the view modally through the dialog hook: IDOK or IDCANCEL. A dialog that
// nothing closed is cancelled (its working grid deleted in mode new).
int runLgpGridDialog(IKLgpView* view, CKElement* working, CKElement* target, int mode);
