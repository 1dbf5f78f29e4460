/*
 * Runs the modal dialogs that edit a dot grid or a line grid through a working element, which only
 * receives the page values once they pass validation and a trial generation check. A shared base
 * handles the preset list, the project panel, the window position and the closing, and calls down
 * to two subclasses for the typed work. Apply shows the values on a preview element or on the
 * target itself, keeping a backup of the target so it can be put back. Closing goes through one
 * routine that decides who owns the working element. The run function at the end picks the
 * subclass from the type of the working element.
 */
#include "orvex/lgp/lgp_grid_dialogs.h"

#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

#include <memory>

namespace {

// Pages are shown in a tab sheet; their Enter and Escape reach the dialog.
constexpr int ROW_DEFAULT = 0;
// The working row shows the values last accepted into the working element, not edits still pending
// on the pages.
constexpr int ROW_WORKING = 1;
// Preset index and list row differ by this offset: row 5 is preset 3, and a new preset with index
// 0 appears in row 2.
constexpr int FIRST_PRESET_ROW = 2;

} // namespace

// ------------------------------------------------------------ shared part

CKLGPGridDlgBase::CKLGPGridDlgBase(UINT templateId, int mode, IKLgpView* view, CKElement* working, CKElement* target)
    : platform::CDialogModel(templateId), m_iMode(mode), m_pView(view), m_pWorking(working), m_pTarget(target),
      m_Tabs(*this, ID_TABS)
{
}

CKLGPGridDlgBase::~CKLGPGridDlgBase()
{
    // The view holds a plain pointer to the preview, so it is cleared before the preview is
    // deleted; the other way round would leave the view drawing freed memory.
    if (m_pView != nullptr && m_pPreview != nullptr && m_pView->getPreviewLgp() == m_pPreview)
        m_pView->setPreviewLgp(nullptr);
    // The target is only unhooked from the view. It is not owned here and outlives the dialog.
    if (m_pView != nullptr && m_pView->getPreviewLgp() == m_pTarget && m_pTarget != nullptr)
        m_pView->setPreviewLgp(nullptr);
    delete m_pPreview;
    delete m_pBackup;
    // finish() clears this flag, because by then the working element has been handed on or
    // deleted; it is deleted here only when the dialog goes away without passing through finish().
    if (m_bOwnsWorking)
        delete m_pWorking;
}

CKSetting* CKLGPGridDlgBase::setting() const
{
    // The settings of the view's document win over the application's. Both may be absent, so
    // callers test the result for null.
    CKSetting* s = m_pView != nullptr ? m_pView->getSetting() : nullptr;
    return s != nullptr ? s : getAppSetting();
}

CKGenerationBudget CKLGPGridDlgBase::documentBudget() const
{
    // Returned by value and computed afresh for each check, so a trial generation uses up nothing
    // that a later check would need. The target is passed along so that its own share can be told
    // from that of the other grids.
    CKDoc* doc = m_pView != nullptr ? m_pView->getDocument() : nullptr;
    return generationBudgetLeft(doc != nullptr ? doc->findRootCompound() : nullptr, m_pTarget);
}

CKLGPDisplaySetting* CKLGPGridDlgBase::display()
{
    // Without settings the options land in a member of the dialog: reads and writes still work
    // through the references, but nothing survives the dialog.
    CKSetting* s = setting();
    return s != nullptr ? s->getLgpDisplaySetting() : &m_noStore;
}

void CKLGPGridDlgBase::repaintView()
{
    if (m_pView != nullptr)
        m_pView->invalidate(true);
}

void CKLGPGridDlgBase::fillPresetList(int selection)
{
    // The list is rebuilt in the order the row constants rely on: default, working, then the
    // presets by index. Adding a fixed row means changing FIRST_PRESET_ROW as well.
    resetItems(ID_PRESETS);
    addItem(ID_PRESETS, LoadString(IDS_LGP_LASER_TIME));
    addItem(ID_PRESETS, LoadString(IDS_LGP_CURRENT));
    for (int i = 0; i < presetCount(); ++i)
        addItem(ID_PRESETS, presetName(i));
    setSel(ID_PRESETS, selection);
}

void CKLGPGridDlgBase::loadSelectedPreset()
{
    // Loading changes the pages only. The working element keeps its values until updatePages(true)
    // accepts them, so browsing presets can still be abandoned.
    const int row = getSel(ID_PRESETS);
    if (row < 0 || !loadRow(row))
        return;
    updatePages(false);
}

void CKLGPGridDlgBase::toggleProjectPanel()
{
    // The reference points into the display settings, so assigning to it stores the choice for the
    // next dialog.
    int& option = panelOption();
    // The first call comes from onInitDialog and applies the stored state instead of flipping it.
    // With a stored 1 the panel opens expanded and the button reads "<<"; the next call collapses
    // it and stores 0.
    if (m_bFirstToggle) {
        m_bFirstToggle = false;
        m_bExpanded = option != 0;
    } else {
        m_bExpanded = !m_bExpanded;
        option = m_bExpanded ? 1 : 0;
    }
    setText(ID_TOGGLE, m_bExpanded ? CString(L"<<") : CString(L">>"));
}

POINT CKLGPGridDlgBase::getStoredOffset() const
{
    // The offset accessors are non-const because they hand out references for writing; the cast is
    // harmless here since the values are only read.
    auto* self = const_cast<CKLGPGridDlgBase*>(this);
    return POINT{self->offsetX(), self->offsetY()};
}

void CKLGPGridDlgBase::rememberPosition()
{
    // The position is kept relative to the centred one, so it holds when the centre moves: a
    // window at x 430 whose centred x is 400 stores 30.
    offsetX() = m_ptWindow.x - m_ptCentred.x;
    offsetY() = m_ptWindow.y - m_ptCentred.y;
}

bool CKLGPGridDlgBase::onClick(int id)
{
    // The result tells whether the id was handled here. OK and Cancel are not in the list; they
    // have their own handlers.
    switch (id) {
    case ID_APPLY:
        onApply();
        return true;
    case ID_SAVE:
        save();
        return true;
    case ID_SAVE_AS:
        saveAs();
        return true;
    case ID_DELETE:
        deletePreset();
        return true;
    case ID_TOGGLE:
        toggleProjectPanel();
        return true;
    // Swallowed without effect; both dialogs hide this button when they open.
    case ID_OPTION:
        return true;
    default:
        return false;
    }
}

void CKLGPGridDlgBase::onSelect(int id, int index)
{
    if (id == ID_PRESETS)
        loadSelectedPreset();
    else if (id == ID_TABS)
        m_Tabs.setActivePage(index);
}

void CKLGPGridDlgBase::save()
{
    const int row = getSel(ID_PRESETS);
    // The default and working rows, and no selection (a negative row), name no stored preset to
    // overwrite, so saving asks for a name instead.
    if (row < FIRST_PRESET_ROW) {
        saveAs();
        return;
    }
    // The index is tested before the pages are read, and a refused page value leaves the preset as
    // it was.
    if (row - FIRST_PRESET_ROW >= presetCount() || !updatePages(true))
        return;
    // Two steps: the preset object in memory is updated first, then that single preset is written
    // out under the same index and kind.
    storeWorkingInto(row - FIRST_PRESET_ROW);
    if (CKSetting* s = setting())
        s->saveLgpPreset(row - FIRST_PRESET_ROW, dotKind());
    CString text;
    text.Format(LoadString(IDS_LGP_PROJECT_SAVED).GetString(), presetName(row - FIRST_PRESET_ROW).GetString());
    messageBox(text, MB_OK | MB_ICONINFORMATION);
}

void CKLGPGridDlgBase::saveAs()
{
    CKInputStringModel ask(CString(), LoadString(IDS_LGP_NEW_PROJECT));
    if (runModal(ask) != IDOK)
        return;
    const CString name = ask.getTextValue();
    if (name.IsEmpty()) {
        messageBox(IDS_ID_EMPTY, MB_OK | MB_ICONWARNING);
        return;
    }
    // The values are checked before anything is replaced: a failed check
    // saves nothing (the last stored values would be stale).
    if (!updatePages(true))
        return;
    // Tested here because appendPreset() uses the settings without a test of its own.
    CKSetting* s = setting();
    if (s == nullptr)
        return;
    // Removes each preset of the same name, asking every time. After a removal the next preset
    // moves into index i, so i only advances on a mismatch: with A, B, B and the name B, the
    // removal at 1 brings the second B to 1, where it is tested next.
    for (int i = 0; i < presetCount();) {
        if (presetName(i) != name) {
            ++i;
            continue;
        }
        if (messageBox(existsMessage(), MB_YESNO | MB_ICONQUESTION) == IDNO)
            return;
        s->removeLgpPreset(i, dotKind());
    }
    appendPreset(name);
    // The new preset was added at the tail, so its index is the last one. With three presets that
    // is index 2, shown in row 4. The pages need no reload, as they already show the saved values.
    const int index = presetCount() - 1;
    fillPresetList(index + FIRST_PRESET_ROW);
    s->saveLgpPreset(index, dotKind());
}

void CKLGPGridDlgBase::deletePreset()
{
    const int row = getSel(ID_PRESETS);
    // The default and working rows cannot be deleted.
    if (row < FIRST_PRESET_ROW || row - FIRST_PRESET_ROW >= presetCount())
        return;
    CString text;
    text.Format(LoadString(IDS_LGP_DELETE_PROJECT).GetString(), presetName(row - FIRST_PRESET_ROW).GetString());
    if (messageBox(text, MB_YESNO | MB_ICONWARNING) == IDNO)
        return;
    if (CKSetting* s = setting())
        s->removeLgpPreset(row - FIRST_PRESET_ROW, dotKind());
    // The row above is selected. As the deleted row was at least 2, this is at least 1 and exists:
    // deleting the first preset selects the working row.
    fillPresetList(row - 1);
    // The pages still show the deleted preset's values, so the newly selected row is loaded
    // explicitly.
    loadSelectedPreset();
}

void CKLGPGridDlgBase::finish(int result)
{
    // Set first, since runLgpGridDialog() clicks Cancel on a dialog that does not report itself
    // finished, and the working element must be handed over only once.
    m_bFinished = true;
    // Each branch settles the ownership of the working element: the view takes it, the caller
    // keeps it, or it is deleted. A new branch must do the same and clear the flag, or the
    // destructor would delete the element a second time.
    if (m_iMode == MODE_EDIT && (result == IDOK || m_bApplied)) {
        // Apply wrote the values straight into the target. It is put back before the view gets it,
        // so that the view starts from the state before the first Apply.
        if (m_bApplied)
            restoreTarget();
        // The view takes the working grid (and deletes it when it fails).
        m_bOwnsWorking = false;
        if (m_pView != nullptr)
            m_pView->applyLgpFill(m_pTarget, m_pWorking);
        else
            delete m_pWorking;
    } else if (m_iMode == MODE_NEW && result == IDOK) {
        // For a new grid the caller still holds the pointer it passed in and now owns the element.
        m_bOwnsWorking = false;
    } else {
        m_bOwnsWorking = false;
        delete m_pWorking;
    }
    // The element may already be gone, so nothing after this point may reach working().
    m_pWorking = nullptr;
    rememberPosition();
    endDialog(result);
}

void CKLGPGridDlgBase::onOK()
{
    // A refused value keeps the dialog open with the working element unchanged.
    if (!updatePages(true))
        return;
    // Index -1 stands for the default preset, so the accepted values are what the next new grid
    // starts from.
    storeWorkingInto(-1);
    if (CKSetting* s = setting())
        s->saveLgpPreset(-1, dotKind());
    finish(IDOK);
}

void CKLGPGridDlgBase::onCancel()
{
    finish(IDCANCEL);
}

// --------------------------------------------------------- dot-grid dialog

CKLGPGridDotDlgModel::CKLGPGridDotDlgModel(int mode, IKLgpView* view, CKGridDot* working, CKGridDot* target)
    : CKLGPGridDlgBase(IDD_LGP_DOT_GRID_DLG, mode, view, working, target)
{
    // The pages are members and know the dialog as their host; the tab sheet gets pointers to
    // them, so they must live as long as the dialog does.
    m_Geometry.setHost(this);
    m_Engrave.setHost(this);
}

CKGridDot* CKLGPGridDotDlgModel::working() const
{
    return static_cast<CKGridDot*>(m_pWorking);
}

int& CKLGPGridDotDlgModel::panelOption()
{
    // This dialog and the line-grid one use separate fields for the panel state and the position,
    // so neither overwrites the other's.
    return display()->m_bExtend;
}

int& CKLGPGridDotDlgModel::offsetX()
{
    return display()->m_iDlgMovePosX;
}

int& CKLGPGridDotDlgModel::offsetY()
{
    return display()->m_iDlgMovePosY;
}

void CKLGPGridDotDlgModel::onInitDialog()
{
    show(ID_OPTION, false);
    toggleProjectPanel();
    CKSetting* s = setting();
    // For a new grid the default preset goes into the working element itself and the pages are
    // then read from it; the line-grid dialog loads the pages directly instead.
    if (m_iMode == MODE_NEW && s != nullptr)
        working()->loadPreset(*s->getDefaultLgpGridDotSetting());
    m_Geometry.loadFrom(*working());
    m_Engrave.loadFrom(working()->getEngraveSetting());
    m_Tabs.addPage(LoadString(IDS_LGP_GRID_SETTING), &m_Geometry, IDD_LGP_DOT_GRID_PAGE);
    m_Tabs.addPage(LoadString(IDS_LGP_ENGRAVE_SETTING), &m_Engrave, IDD_LGP_ENGRAVE_PAGE);
    m_Tabs.initPages();
    updatePages(false);
    fillPresetList(m_iMode == MODE_NEW ? ROW_DEFAULT : ROW_WORKING);
}

bool CKLGPGridDotDlgModel::updatePages(bool save)
{
    // The direction without saving only shows the values and refreshes the control states; it
    // never refuses.
    if (!save) {
        m_Geometry.validate(false);
        m_Engrave.validate(false);
        m_Geometry.updateControlStates();
        m_Engrave.updateControlStates();
        return true;
    }
    if (!m_Geometry.validate(true) || !m_Engrave.validate(true))
        return false;
    // The values are walked as generation will walk them, over every cell:
    // a grid generation would refuse is refused here, with the reason.
    std::unique_ptr<CKGridDot> probe(working()->copyTo(nullptr));
    // The page values are tried on a copy, so a refusal leaves the working element with its last
    // accepted values. Only after the check do the pages write to the working element itself.
    m_Geometry.applyTo(*probe);
    CString why;
    CKGenerationBudget budget = documentBudget();
    if (!probe->checkGeneration(why, &budget))
        return m_Geometry.refuseGrid(why);
    m_Geometry.saveTo(*working());
    m_Engrave.saveTo(working()->getEngraveSetting());
    return true;
}

int CKLGPGridDotDlgModel::presetCount() const
{
    CKSetting* s = setting();
    return s != nullptr ? static_cast<int>(s->getLgpGridDotPresets().GetCount()) : 0;
}

CString CKLGPGridDotDlgModel::presetName(int index) const
{
    // An index without a preset, or no settings at all, gives an empty name.
    const CKLGPGridDotSetting* p = setting() != nullptr ? setting()->getLgpGridDotPreset(index) : nullptr;
    return p != nullptr ? p->getName() : CString();
}

bool CKLGPGridDotDlgModel::loadRow(int row)
{
    if (row == ROW_WORKING) {
        m_Geometry.loadFrom(*working());
        m_Engrave.loadFrom(working()->getEngraveSetting());
        return true;
    }
    CKSetting* s = setting();
    const CKLGPGridDotSetting* preset = nullptr;
    if (s != nullptr)
        preset = row == ROW_DEFAULT ? s->getDefaultLgpGridDotSetting() : s->getLgpGridDotPreset(row - FIRST_PRESET_ROW);
    // A preset of another version was not read: it holds no values to load.
    if (preset == nullptr || (row != ROW_DEFAULT && !preset->isRead()))
        return false;
    // The geometry page reads from a grid, not from a preset, so the preset passes through a
    // temporary one; the engraving page takes the preset's setting directly.
    CKGridDot scratch;
    scratch.loadPreset(*preset);
    m_Geometry.loadFrom(scratch);
    m_Engrave.loadFrom(preset->engraveSetting);
    return true;
}

void CKLGPGridDotDlgModel::storeWorkingInto(int index)
{
    CKSetting* s = setting();
    CKLGPGridDotSetting* p = nullptr;
    // A negative index selects the default preset. Only the object in memory changes; the caller
    // writes it out with saveLgpPreset().
    if (s != nullptr)
        p = index < 0 ? s->getDefaultLgpGridDotSetting() : s->getLgpGridDotPreset(index);
    if (p != nullptr)
        working()->savePreset(*p);
}

void CKLGPGridDotDlgModel::appendPreset(const CString& name)
{
    auto* p = new CKLGPGridDotSetting(name);
    working()->savePreset(*p);
    // The list holds the raw pointer from here on. The settings must exist, which saveAs() tests
    // beforehand.
    setting()->getLgpGridDotPresets().AddTail(p);
}

void CKLGPGridDotDlgModel::onApply()
{
    if (!updatePages(true))
        return;
    auto* target = static_cast<CKGridDot*>(m_pTarget);
    // Done on the first Apply only. A backup taken on a later one would hold values already
    // applied, and restoring it would not bring back the original.
    if (!m_bScratchMade) {
        m_bScratchMade = true;
        // The backup keeps what builds the target's rows, not the rows.
        if (m_iMode == MODE_NEW)
            m_pPreview = working()->duplicate();
        else if (target != nullptr)
            m_pBackup = target->releasedCopy();
    }
    if (m_iMode == MODE_NEW) {
        auto* preview = static_cast<CKGridDot*>(m_pPreview);
        if (preview != nullptr && m_pView != nullptr) {
            m_pView->setPreviewLgp(preview);
            working()->copyTo(preview);
            // The engraving setting is copied explicitly after copyTo(), here and for the target
            // below.
            preview->getEngraveSetting().copyFrom(working()->getEngraveSetting());
            m_pView->previewLgpFill(true, preview, nullptr);
        }
    } else if (target != nullptr) {
        // Editing shows the values on the target itself, with the backup passed to the view beside
        // it.
        working()->copyTo(target);
        target->getEngraveSetting().copyFrom(working()->getEngraveSetting());
        if (m_pView != nullptr)
            m_pView->previewLgpFill(false, target, m_pBackup);
    }
    m_bApplied = true;
    repaintView();
}

void CKLGPGridDotDlgModel::restoreTarget()
{
    if (m_pBackup != nullptr && m_pTarget != nullptr) {
        auto* target = static_cast<CKGridDot*>(m_pTarget);
        // The target keeps its identity, so pointers to it stay valid; only its contents are
        // replaced. The backup was made without rows, hence the restoreRows() that follows.
        static_cast<CKGridDot*>(m_pBackup)->copyInto(target);
        target->restoreRows();
    }
}

void CKLGPGridDotDlgModel::openHelp()
{
    CKParamHelpModel help(IDB_PARAM_HELP);
    runModal(help);
}

// -------------------------------------------------------- line-grid dialog

CKLGPGridDlgModel::CKLGPGridDlgModel(int mode, IKLgpView* view, CKLGPGrid* working, CKLGPGrid* target)
    : CKLGPGridDlgBase(IDD_LGP_LINE_GRID_DLG, mode, view, working, target)
{
    m_Geometry.setHost(this);
    m_Engrave.setHost(this);
}

CKLGPGrid* CKLGPGridDlgModel::working() const
{
    return static_cast<CKLGPGrid*>(m_pWorking);
}

int& CKLGPGridDlgModel::panelOption()
{
    return display()->m_bLgpGridExtend;
}

int& CKLGPGridDlgModel::offsetX()
{
    return display()->m_iLGPGridDlgMovePosX;
}

int& CKLGPGridDlgModel::offsetY()
{
    return display()->m_iLGPGridDlgMovePosY;
}

void CKLGPGridDlgModel::onInitDialog()
{
    show(ID_OPTION, false);
    toggleProjectPanel();
    CKSetting* s = setting();
    if (m_iMode == MODE_NEW && s != nullptr) {
        const CKLGPGridSetting& preset = *s->getDefaultLgpGridSetting();
        // The preset reaches only the pages here. Until the values are accepted, the working row
        // still shows the grid as it was passed in.
        m_Geometry.loadFromPreset(preset, working()->getFillArea() != nullptr);
        m_Engrave.loadFrom(preset.verEngraveSetting, preset.horEngraveSetting, preset.m_bGridHorizon != 0);
    } else {
        m_Geometry.loadFrom(*working());
        m_Engrave.loadFrom(working()->verEngraveSetting, working()->horEngraveSetting,
                           working()->m_bGridHorizon != 0);
    }
    m_Tabs.addPage(LoadString(206), &m_Geometry, IDD_LGP_LINE_GRID_PAGE);
    m_Tabs.addPage(LoadString(IDS_LGP_ENGRAVE_SETTING), &m_Engrave, IDD_LGP_LINE_ENGRAVE_PAGE);
    m_Tabs.initPages();
    updatePages(false);
    fillPresetList(m_iMode == MODE_NEW ? ROW_DEFAULT : ROW_WORKING);
}

bool CKLGPGridDlgModel::updatePages(bool save)
{
    if (!save) {
        m_Geometry.validate(false);
        m_Engrave.validate(false);
        m_Geometry.updateControlStates();
        m_Engrave.updateControlStates();
        return true;
    }
    if (!m_Geometry.validate(true) || !m_Engrave.validate(true))
        return false;
    // The lines are walked as generation will walk them, both directions
    // from what the document's other grids leave: a grid generation would
    // refuse is refused here, with the reason.
    CKLGPGrid probe(working()->m_iLgpGridType);
    // The probe is a local element that receives the working values first and the page values on
    // top, so whatever the pages do not cover is checked as it stands.
    working()->copyTo(&probe);
    m_Geometry.applyTo(probe);
    CString why;
    // One budget serves both directions: what the vertical lines take is no longer there for the
    // horizontal ones, so two directions that would each fit alone can be refused together.
    CKGenerationBudget budget = documentBudget();
    if (!probe.checkGeneration(why, &budget))
        return m_Geometry.refuseGrid(why);
    m_Geometry.saveTo(*working());
    // The horizontal flag is read after the geometry page has written to the working element, so
    // the engraving page follows the new choice; swapping these two lines would use the old one.
    m_Engrave.saveTo(working()->verEngraveSetting, working()->horEngraveSetting, working()->m_bGridHorizon != 0);
    return true;
}

int CKLGPGridDlgModel::presetCount() const
{
    CKSetting* s = setting();
    return s != nullptr ? static_cast<int>(s->getLgpGridPresets().GetCount()) : 0;
}

CString CKLGPGridDlgModel::presetName(int index) const
{
    const CKLGPGridSetting* p = setting() != nullptr ? setting()->getLgpGridPreset(index) : nullptr;
    return p != nullptr ? p->getName() : CString();
}

bool CKLGPGridDlgModel::loadRow(int row)
{
    if (row == ROW_WORKING) {
        m_Geometry.loadFrom(*working());
        m_Engrave.loadFrom(working()->verEngraveSetting, working()->horEngraveSetting,
                           working()->m_bGridHorizon != 0);
        return true;
    }
    CKSetting* s = setting();
    const CKLGPGridSetting* preset = nullptr;
    if (s != nullptr)
        preset = row == ROW_DEFAULT ? s->getDefaultLgpGridSetting() : s->getLgpGridPreset(row - FIRST_PRESET_ROW);
    // The default preset is exempt from the test for having been read, so the default row loads
    // whenever the settings provide one.
    if (preset == nullptr || (row != ROW_DEFAULT && !preset->isRead()))
        return false;
    m_Geometry.loadFromPreset(*preset, false);
    m_Engrave.loadFrom(preset->verEngraveSetting, preset->horEngraveSetting, preset->m_bGridHorizon != 0);
    return true;
}

void CKLGPGridDlgModel::storeWorkingInto(int index)
{
    CKSetting* s = setting();
    CKLGPGridSetting* p = nullptr;
    if (s != nullptr)
        p = index < 0 ? s->getDefaultLgpGridSetting() : s->getLgpGridPreset(index);
    if (p != nullptr)
        working()->savePreset(*p);
}

void CKLGPGridDlgModel::appendPreset(const CString& name)
{
    auto* p = new CKLGPGridSetting(name);
    working()->savePreset(*p);
    setting()->getLgpGridPresets().AddTail(p);
}

void CKLGPGridDlgModel::createScratchElement()
{
    if (m_iMode == MODE_EDIT) {
        // The backup keeps what builds the target's rows, not the rows.
        if (m_pBackup == nullptr && m_pTarget != nullptr)
            m_pBackup = static_cast<CKLGPGrid*>(m_pTarget)->releasedCopy();
        return;
    }
    // An earlier preview is replaced. The view lets go of it before it is deleted, and the member
    // is cleared so that the early returns below leave no dangling pointer.
    if (m_pView != nullptr && m_pView->getPreviewLgp() == m_pPreview)
        m_pView->setPreviewLgp(nullptr);
    delete m_pPreview;
    auto* preview = static_cast<CKLGPGrid*>(working()->duplicate());
    m_pPreview = nullptr;
    if (preview == nullptr)
        return;
    // The preview is generated in the current layer's colour, or in colour 0 without a view.
    const int colour = m_pView != nullptr ? m_pView->currentLayerIndex() : 0;
    // A preview that was refused or has no valid box is dropped; m_pPreview then stays null and
    // onApply() shows nothing.
    if (!preview->generate(colour) || !preview->getBBox().isValid()) {
        delete preview;
        return;
    }
    if (CKElement* area = preview->getFillArea()) {
        const CKRect box = area->getBBox();
        // A pure shift by the corner of the fill area: for an area whose box has left 20 and top
        // 30, the preview's transformer is moved by 20 and 30.
        CKTransformer move(1.0, 0.0, box.left, 0.0, 1.0, box.top);
        preview->transformTransformer(&move);
    }
    m_pPreview = preview;
    if (m_pView != nullptr)
        m_pView->setPreviewLgp(preview);
}

void CKLGPGridDlgModel::onApply()
{
    if (!updatePages(true))
        return;
    // Skipped once a preview has succeeded, so later Applies reuse the same element; after a
    // failure the next Apply builds a new preview.
    if (!m_bApplied)
        createScratchElement();
    if (m_iMode == MODE_NEW) {
        if (m_pPreview != nullptr) {
            working()->copyTo(static_cast<CKLGPGrid*>(m_pPreview));
            // Unlike in the dot-grid dialog, Apply counts only when the view exists and reports
            // success.
            m_bApplied = m_pView != nullptr && m_pView->previewLgpFill(true, m_pPreview, nullptr);
        }
    } else if (m_pTarget != nullptr) {
        working()->copyTo(static_cast<CKLGPGrid*>(m_pTarget));
        m_bApplied = m_pView != nullptr && m_pView->previewLgpFill(false, m_pTarget, m_pBackup);
    }
    repaintView();
}

void CKLGPGridDlgModel::restoreTarget()
{
    if (m_pBackup != nullptr && m_pTarget != nullptr) {
        auto* target = static_cast<CKLGPGrid*>(m_pTarget);
        static_cast<CKLGPGrid*>(m_pBackup)->copyInto(target);
        target->restoreRows();
    }
}

// ----------------------------------------------------------------- help

CKParamHelpModel::CKParamHelpModel(UINT bitmap) : platform::CDialogModel(IDD_PARAM_HELP), m_nBitmap(bitmap) {}

// ------------------------------------------------------------------ run

int runLgpGridDialog(IKLgpView* view, CKElement* working, CKElement* target, int mode)
{
    // The dialog takes over the working element. After the return the caller may use it only for a
    // new grid that ended with OK; otherwise the view has it or it is deleted. The dialog itself
    // is destroyed on return, which also removes the preview and the backup.
    std::unique_ptr<CKLGPGridDlgBase> dialog;
    // The type of the working element picks the dialog. A target of another type becomes null
    // through the cast and is then treated as absent.
    if (auto* dot = dynamic_cast<CKGridDot*>(working))
        dialog = std::make_unique<CKLGPGridDotDlgModel>(mode, view, dot, dynamic_cast<CKGridDot*>(target));
    else if (auto* line = dynamic_cast<CKLGPGrid*>(working))
        dialog = std::make_unique<CKLGPGridDlgModel>(mode, view, line, dynamic_cast<CKLGPGrid*>(target));
    // Neither kind of grid: the element is deleted here too, so that ownership is the same on each
    // way out.
    if (!dialog) {
        delete working;
        return IDCANCEL;
    }
    // Serves only as the parent that runs the real dialog; it is never shown itself.
    platform::CDialogModel holder(0);
    holder.runModal(*dialog);
    // Nothing pressed OK or Cancel (no window, no script): cancelled.
    if (!dialog->isFinished())
        dialog->click(IDCANCEL);
    // Any result other than OK is reported as Cancel, so callers have two cases to handle.
    return dialog->getResult() == IDOK ? IDOK : IDCANCEL;
}
