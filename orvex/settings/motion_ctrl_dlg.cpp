// The motion-control step dialogs (see motion_ctrl_dlg.h).
#include "orvex/settings/motion_ctrl_dlg.h"

#include "orvex/settings/process_control.h"

#include <utility>

namespace motionctrl {

namespace {

// The row borrows the step and copies its name, so a later rename shows only after refreshRow has
// run.
platform::ModelRow stepRow(CKMotionCtrl* step)
{
    platform::ModelRow row;
    platform::ModelCell cell;
    cell.text = step->getName();
    row.cells.push_back(cell);
    // The pointer is stored as exactly a CKMotionCtrl*, because stepOfRow and rebuildFromRows cast
    // it back with reinterpret_cast, which adjusts nothing. Storing a pointer to a derived kind
    // here would break that round trip if the layouts differed.
    row.data = reinterpret_cast<DWORD_PTR>(step);
    return row;
}

} // namespace

void fillStepRows(platform::CDialogModel& dialog, int listId, CKObList& steps)
{
    // One centred column without a title.
    dialog.setColumns(listId, {CString()});
    std::vector<platform::ModelRow>& rows = dialog.rows(listId);
    // Dropping the old rows destroys no steps, since a row holds a plain pointer.
    rows.clear();
    // GetNext returns the current entry and advances pos, hence the loop has no step expression.
    // An entry that is not a step gets no row.
    for (POSITION pos = steps.GetHeadPosition(); pos != nullptr;)
        if (auto* step = dynamic_cast<CKMotionCtrl*>(steps.GetNext(pos)))
            rows.push_back(stepRow(step));
    // With no selection, Up, Down and Delete do nothing until the operator picks a row.
    dialog.setSel(listId, -1);
}

// Changes the display only. The library editor also adds the step to its list itself, while the
// composite and process dialogs leave that to the rebuild in their destructors.
void appendStepRow(platform::CDialogModel& dialog, int listId, CKMotionCtrl* step)
{
    dialog.rows(listId).push_back(stepRow(step));
}

CKMotionCtrl* stepOfRow(platform::CDialogModel& dialog, int listId, int row)
{
    return reinterpret_cast<CKMotionCtrl*>(dialog.getItemData(listId, row));
}

void moveSelectedRow(platform::CDialogModel& dialog, int listId, int direction)
{
    const int sel = dialog.getSel(listId);
    std::vector<platform::ModelRow>& rows = dialog.rows(listId);
    const int other = sel + direction;
    // With three rows, Down on row 2 gives 3, which equals the size, and Up on row 0 gives -1;
    // both return. The test of sel is needed as well: without a selection, Down gives -1 + 1 = 0,
    // which would pass the other two tests and index the rows with -1.
    if (sel < 0 || other < 0 || other >= static_cast<int>(rows.size()))
        return;
    // Swapping whole rows keeps each name together with its step pointer. The step list itself
    // keeps its old order until it is rebuilt from the rows.
    std::swap(rows[static_cast<size_t>(sel)], rows[static_cast<size_t>(other)]);
    dialog.setSel(listId, other);
}

// Works on the row and the step, not on the CKObList behind them. That list still holds the
// pointer afterwards, so the caller must either take the entry out first, as the library editor
// does, or rebuild the list from the rows before anyone uses it.
CKMotionCtrl* deleteSelectedRow(platform::CDialogModel& dialog, int listId)
{
    const int sel = dialog.getSel(listId);
    if (sel < 0)
        return nullptr;
    // The pointer is fetched before the erase, because the row that carries it is gone afterwards.
    CKMotionCtrl* step = stepOfRow(dialog, listId, sel);
    std::vector<platform::ModelRow>& rows = dialog.rows(listId);
    rows.erase(rows.begin() + sel);
    dialog.setSel(listId, -1);
    delete step;
    return step;
}

void rebuildFromRows(platform::CDialogModel& dialog, int listId, CKObList& steps)
{
    // The old entries must not be destroyed here: most of them are usually the very steps that the
    // rows still point to and that are added again below. Steps deleted in the dialog were already
    // destroyed with their rows.
    steps.RemoveAll();
    for (const platform::ModelRow& row : dialog.rows(listId))
        steps.AddTail(reinterpret_cast<CKMotionCtrl*>(row.data));
}

// The kind is found by dynamic_cast, not by the stored kind number. A null step or an unknown kind
// matches none of the casts and counts as cancelled, so callers that were about to add a clone
// delete it.
int editStep(platform::CDialogModel& owner, CKMotionCtrl* step, CKMotionCtrlManager* library)
{
    if (auto* motor = dynamic_cast<CKMotionCtrlMotor*>(step)) {
        CKMotionCtrlMotorDlg editor(motor);
        return owner.runModal(editor);
    }
    if (auto* io = dynamic_cast<CKMotionCtrlIO*>(step)) {
        CKMotionCtrlIODlg editor(io);
        return owner.runModal(editor);
    }
    if (auto* comp = dynamic_cast<CKMotionCtrlComp*>(step)) {
        // The editor is a local object, so its destructor has written the rows back into
        // m_CtrlList before the caller gets the result. Checks such as hasChildren after editStep
        // rely on that.
        CKMotionCtrlCompDlg editor(comp, library);
        return owner.runModal(editor);
    }
    return IDCANCEL;
}

} // namespace motionctrl

namespace {

// The row's text shows the step's name again.
void refreshRow(platform::CDialogModel& dialog, int listId, int row)
{
    std::vector<platform::ModelRow>& rows = dialog.rows(listId);
    // A row number outside the list, including -1 for no selection, is ignored.
    if (row < 0 || row >= static_cast<int>(rows.size()) || rows[static_cast<size_t>(row)].cells.empty())
        return;
    rows[static_cast<size_t>(row)].cells[0].text =
        reinterpret_cast<CKMotionCtrl*>(rows[static_cast<size_t>(row)].data)->getName();
}

// A row picked in the library list (2081) or the prototype list (2082)
// deselects the other list: at most one source is selected.
void keepOneSource(platform::CDialogModel& dialog, int id, int index)
{
    // A negative index means that nothing was picked, so the other list keeps its selection.
    if (index < 0)
        return;
    if (id == 2081)
        dialog.setSel(2082, -1);
    else if (id == 2082)
        dialog.setSel(2081, -1);
}

// True for motor and output-bit steps as well, which cannot have children; only an empty composite
// gives false.
bool hasChildren(CKMotionCtrl* step)
{
    auto* comp = dynamic_cast<CKMotionCtrlComp*>(step);
    return comp == nullptr || !comp->m_CtrlList.IsEmpty();
}

} // namespace

// ---------------------------------------------------------------- output bit

CKMotionCtrlIODlg::CKMotionCtrlIODlg(CKMotionCtrlIO* step)
    : platform::CDialogModel(IDD_MOTION_CTRL_IO), m_pStep(step), m_sName(step->getName()), m_iBits(step->m_iBits),
      m_bHighValue(step->m_bHighValue ? 1 : 0), m_bDelay(step->m_bDelay ? 1 : 0),
      m_dwTimeMS(static_cast<UINT>(step->m_dwTimeMS))
{
}

// One listing serves both directions: updateData(false) shows the members in the controls, and
// updateData(true) reads the controls back into the members.
void CKMotionCtrlIODlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_NAME, m_sName);
    // The controller's output word has bits 0 to 31.
    dx.text(ID_BITS, m_iBits, 0, 31);
    dx.check(ID_HIGH, m_bHighValue);
    dx.check(ID_DELAY, m_bDelay);
    dx.text(ID_TIME, m_dwTimeMS);
}

void CKMotionCtrlIODlg::onInitDialog()
{
    updateData(false);
}

void CKMotionCtrlIODlg::onOK()
{
    // When an entry is rejected, the dialog stays open and the step is untouched, because the step
    // is written only after the whole exchange has succeeded.
    if (!updateData(true))
        return;
    m_pStep->setName(m_sName);
    m_pStep->m_iBits = m_iBits;
    m_pStep->m_bHighValue = m_bHighValue != 0;
    m_pStep->m_bDelay = m_bDelay != 0;
    m_pStep->m_dwTimeMS = m_dwTimeMS;
    endDialog(IDOK);
}

// --------------------------------------------------------------------- motor

CKMotionCtrlMotorDlg::CKMotionCtrlMotorDlg(CKMotionCtrlMotor* step)
    : platform::CDialogModel(IDD_MOTION_CTRL_MOTOR), m_pStep(step), m_sName(step->getName()),
      m_bChooseXZ(step->m_bChooseXZ ? 1 : 0), m_iXZ(step->m_bChooseX ? 0 : 1), m_bChooseYU(step->m_bChooseYU ? 1 : 0),
      m_iYU(step->m_bChooseY ? 0 : 1), m_bLight(step->m_bLight ? 1 : 0), m_dDistanceXZ(step->m_dDistanceXZ),
      m_dDistanceYU(step->m_dDistanceYU), m_uiSpeed(step->m_uiSpeed), m_uiAccel(step->m_uiAccel)
{
}

void CKMotionCtrlMotorDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_NAME, m_sName);
    dx.check(ID_CHOOSE_XZ, m_bChooseXZ);
    // The radio value is the index within the pair: 0 for X, 1 for Z. The Y and U pair below works
    // the same way.
    dx.radio(ID_X, m_iXZ);
    dx.text(ID_DISTANCE_XZ, m_dDistanceXZ);
    dx.check(ID_CHOOSE_YU, m_bChooseYU);
    dx.radio(ID_Y, m_iYU);
    dx.text(ID_DISTANCE_YU, m_dDistanceYU);
    dx.text(ID_SPEED, m_uiSpeed);
    dx.text(ID_ACCEL, m_uiAccel);
    dx.check(ID_LIGHT, m_bLight);
}

void CKMotionCtrlMotorDlg::onInitDialog()
{
    updateData(false);
}

void CKMotionCtrlMotorDlg::onOK()
{
    if (!updateData(true))
        return;
    m_pStep->setName(m_sName);
    m_pStep->m_bChooseXZ = m_bChooseXZ != 0;
    // The reverse of the constructor's mapping: a step with m_bChooseX false starts with m_iXZ = 1
    // and is written back as false. Any value other than 1, including no button chosen, counts as
    // X.
    m_pStep->m_bChooseX = m_iXZ != 1;
    m_pStep->m_dDistanceXZ = m_dDistanceXZ;
    m_pStep->m_bChooseYU = m_bChooseYU != 0;
    m_pStep->m_bChooseY = m_iYU != 1;
    m_pStep->m_dDistanceYU = m_dDistanceYU;
    m_pStep->m_uiSpeed = m_uiSpeed;
    m_pStep->m_uiAccel = m_uiAccel;
    m_pStep->m_bLight = m_bLight != 0;
    endDialog(IDOK);
}

// ----------------------------------------------------------------- composite

CKMotionCtrlCompDlg::CKMotionCtrlCompDlg(CKMotionCtrlComp* step, CKMotionCtrlManager* library)
    : platform::CDialogModel(IDD_MOTION_CTRL_COMP), m_pStep(step), m_pLibrary(library), m_sName(step->getName())
{
}

// A dialog that was never opened has no rows, so without the isInitialized test the rebuild would
// empty the step's list. The rows belong to the base class, which still exists while this
// destructor runs.
CKMotionCtrlCompDlg::~CKMotionCtrlCompDlg()
{
    // However the dialog closed, the children are the rows in their order;
    // the name is the edited one only after OK.
    if (!isInitialized())
        return;
    motionctrl::rebuildFromRows(*this, ID_CHILDREN, m_pStep->m_CtrlList);
    // m_sName starts as the step's own name and is read from the control only in onOK, so closing
    // in another way sets the same name again.
    m_pStep->setName(m_sName);
}

void CKMotionCtrlCompDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_NAME, m_sName);
}

void CKMotionCtrlCompDlg::onInitDialog()
{
    setCaption(m_sName);
    updateData(false);
    // From here on the rows are the current state of the children. Adding, moving and deleting
    // leave m_CtrlList as it was until the destructor rebuilds it.
    motionctrl::fillStepRows(*this, ID_CHILDREN, m_pStep->m_CtrlList);
    motionctrl::fillStepRows(*this, ID_LIBRARY, m_pLibrary->getSourceList());
    motionctrl::fillStepRows(*this, ID_PROTOTYPES, m_pLibrary->getPrototypeList());
}

void CKMotionCtrlCompDlg::onSelect(int id, int index)
{
    keepOneSource(*this, id, index);
}

// The library selection is looked at first and the prototypes only when it is empty. With neither
// selected, source stays null and nothing is added.
void CKMotionCtrlCompDlg::add()
{
    CKMotionCtrl* source = nullptr;
    if (getSel(ID_LIBRARY) >= 0) {
        source = motionctrl::stepOfRow(*this, ID_LIBRARY, getSel(ID_LIBRARY));
        // The comparison is by pointer, so another step with the same name can still be added.
        if (source == m_pStep) {
            // "Cannot add itself."
            messageBox(CString(L"\u4e0d\u80fd\u6dfb\u52a0\u672c\u8eab"), MB_OK);
            return;
        }
    } else if (getSel(ID_PROTOTYPES) >= 0) {
        source = motionctrl::stepOfRow(*this, ID_PROTOTYPES, getSel(ID_PROTOTYPES));
    }
    // The clone makes the child independent: editing it later does not change the library step or
    // prototype it came from. Until the dialog goes away, only its row refers to it.
    if (source != nullptr)
        motionctrl::appendStepRow(*this, ID_CHILDREN, source->clone());
}

bool CKMotionCtrlCompDlg::onClick(int id)
{
    switch (id) {
    case ID_UP:
        motionctrl::moveSelectedRow(*this, ID_CHILDREN, -1);
        return true;
    case ID_DOWN:
        motionctrl::moveSelectedRow(*this, ID_CHILDREN, 1);
        return true;
    case ID_ADD:
        add();
        return true;
    case ID_DELETE:
        motionctrl::deleteSelectedRow(*this, ID_CHILDREN);
        return true;
    default:
        return false;
    }
}

void CKMotionCtrlCompDlg::onDoubleClick(int id, int index)
{
    // The row under the double-click; nothing on empty space.
    if (id != ID_CHILDREN || index < 0)
        return;
    // The child is edited in place, so values accepted in its editor stay even if this dialog is
    // then cancelled. A composite child opens another dialog of this class on top.
    motionctrl::editStep(*this, motionctrl::stepOfRow(*this, ID_CHILDREN, index), m_pLibrary);
    refreshRow(*this, ID_CHILDREN, index);
}

void CKMotionCtrlCompDlg::onOK()
{
    if (updateData(true))
        endDialog(IDOK);
}

// ------------------------------------------------------------ library editor

CKMotionCtrlModelEditDlg::CKMotionCtrlModelEditDlg(CKMotionCtrlManager* library)
    : platform::CDialogModel(IDD_MOTION_CTRL_MODEL_EDIT), m_pLibrary(library)
{
}

void CKMotionCtrlModelEditDlg::onInitDialog()
{
    motionctrl::fillStepRows(*this, ID_LIBRARY, m_pLibrary->getSourceList());
    motionctrl::fillStepRows(*this, ID_PROTOTYPES, m_pLibrary->getPrototypeList());
}

// The library list and its rows are changed together here, since this dialog has no rebuild when
// it closes. A new command must keep both in step.
bool CKMotionCtrlModelEditDlg::onClick(int id)
{
    if (id == ID_ADD) {
        const int sel = getSel(ID_PROTOTYPES);
        if (sel < 0)
            return true;
        // Editing a clone leaves the prototype with its own values for the next Add.
        CKMotionCtrl* clone = motionctrl::stepOfRow(*this, ID_PROTOTYPES, sel)->clone();
        // Kept only when edited to the end; a composite also needs a child.
        if (motionctrl::editStep(*this, clone, m_pLibrary) == IDOK && hasChildren(clone)) {
            motionctrl::appendStepRow(*this, ID_LIBRARY, clone);
            // The library list takes over the clone here; the row only points to it.
            m_pLibrary->getSourceList().AddTail(clone);
        } else {
            delete clone;
        }
        return true;
    }
    if (id == ID_DELETE) {
        // Without a selection the row is -1, stepOfRow gives null and nothing is deleted.
        if (CKMotionCtrl* step = motionctrl::stepOfRow(*this, ID_LIBRARY, getSel(ID_LIBRARY))) {
            CKObList& list = m_pLibrary->getSourceList();
            // The entry leaves the list before deleteSelectedRow destroys the step; otherwise the
            // library would keep a pointer to a destroyed object.
            if (POSITION pos = list.Find(step))
                list.RemoveAt(pos);
            motionctrl::deleteSelectedRow(*this, ID_LIBRARY);
        }
        return true;
    }
    return false;
}

void CKMotionCtrlModelEditDlg::onDoubleClick(int id, int /*index*/)
{
    // The row comes from the list's selection, not from the index passed in.
    const int row = getSel(id);
    if (id != ID_LIBRARY || row < 0)
        return;
    CKMotionCtrl* step = motionctrl::stepOfRow(*this, ID_LIBRARY, row);
    // The result is ignored on purpose of the check that follows: a composite editor writes its
    // children back even when cancelled, so deleting the last child and then cancelling still
    // leaves the composite empty and it is removed.
    motionctrl::editStep(*this, step, m_pLibrary);
    if (hasChildren(step)) {
        refreshRow(*this, ID_LIBRARY, row);
        return;
    }
    // A composite left without children is not kept.
    CKObList& list = m_pLibrary->getSourceList();
    if (POSITION pos = list.Find(step))
        list.RemoveAt(pos);
    motionctrl::deleteSelectedRow(*this, ID_LIBRARY);
}

// -------------------------------------------------------------------- picker

CKMotionCtrlSourceDlg::CKMotionCtrlSourceDlg(CKMotionCtrlManager* library)
    : platform::CDialogModel(IDD_MOTION_CTRL_SOURCE), m_pLibrary(library)
{
}

void CKMotionCtrlSourceDlg::onInitDialog()
{
    motionctrl::fillStepRows(*this, ID_LIBRARY, m_pLibrary->getSourceList());
    motionctrl::fillStepRows(*this, ID_PROTOTYPES, m_pLibrary->getPrototypeList());
}

void CKMotionCtrlSourceDlg::onSelect(int id, int index)
{
    keepOneSource(*this, id, index);
}

void CKMotionCtrlSourceDlg::onOK()
{
    // OK without a selection also closes the dialog with IDOK, so callers must test getChosen for
    // null besides the result.
    m_pChosen = nullptr;
    if (getSel(ID_LIBRARY) >= 0)
        m_pChosen = motionctrl::stepOfRow(*this, ID_LIBRARY, getSel(ID_LIBRARY));
    else if (getSel(ID_PROTOTYPES) >= 0)
        m_pChosen = motionctrl::stepOfRow(*this, ID_PROTOTYPES, getSel(ID_PROTOTYPES));
    endDialog(IDOK);
}

// ------------------------------------------------------------- process lists

CKMotionCtrlProcessDlg::CKMotionCtrlProcessDlg(UINT templateId, CKProcessControl* /*process*/,
                                               CKMotionCtrlManager* library)
    : platform::CDialogModel(templateId), m_pLibrary(library)
{
}

// The groups hold pointers to the caller's lists, which therefore have to outlive the dialog. The
// isInitialized test keeps a dialog that was never opened from emptying them.
CKMotionCtrlProcessDlg::~CKMotionCtrlProcessDlg()
{
    // However the dialog closed, each list holds exactly the steps of its
    // rows, in display order.
    if (!isInitialized())
        return;
    for (const Group& g : m_Groups)
        motionctrl::rebuildFromRows(*this, g.list, *g.steps);
}

// Groups must be added before the dialog opens, because onInitDialog fills only the lists known by
// then. The derived classes do this in their constructors.
void CKMotionCtrlProcessDlg::addGroup(int list, int up, int down, int add, int del, CKObList* steps)
{
    m_Groups.push_back({list, up, down, add, del, steps});
}

void CKMotionCtrlProcessDlg::onInitDialog()
{
    for (const Group& g : m_Groups)
        motionctrl::fillStepRows(*this, g.list, *g.steps);
}

// Picks a source, clones it and opens the clone's editor. The clone gets a row only after OK and
// is deleted otherwise; the process list receives it when the destructor rebuilds the lists.
void CKMotionCtrlProcessDlg::add(const Group& group)
{
    CKMotionCtrlSourceDlg picker(m_pLibrary);
    if (runModal(picker) != IDOK || picker.getChosen() == nullptr)
        return;
    CKMotionCtrl* clone = picker.getChosen()->clone();
    // A composite without children is added too.
    if (motionctrl::editStep(*this, clone, m_pLibrary) == IDOK)
        motionctrl::appendStepRow(*this, group.list, clone);
    else
        delete clone;
}

bool CKMotionCtrlProcessDlg::onClick(int id)
{
    // The groups are searched for the one that has the clicked button. In the device dialog 2092
    // matches nothing in the first group, so the loop continues, and it is Add in the second.
    for (const Group& g : m_Groups) {
        if (id == g.up)
            motionctrl::moveSelectedRow(*this, g.list, -1);
        else if (id == g.down)
            motionctrl::moveSelectedRow(*this, g.list, 1);
        else if (id == g.add)
            add(g);
        else if (id == g.del)
            motionctrl::deleteSelectedRow(*this, g.list);
        else
            continue;
        return true;
    }
    return false;
}

void CKMotionCtrlProcessDlg::onDoubleClick(int id, int /*index*/)
{
    for (const Group& g : m_Groups)
        if (g.list == id) {
            const int row = getSel(id);
            // With no row selected the step is null and no editor opens.
            if (CKMotionCtrl* step = motionctrl::stepOfRow(*this, id, row)) {
                motionctrl::editStep(*this, step, m_pLibrary);
                refreshRow(*this, id, row);
            }
            return;
        }
}

CKMotionCtrlDeviceProcessDlg::CKMotionCtrlDeviceProcessDlg(CKProcessControl* process, CKMotionCtrlManager* library)
    : CKMotionCtrlProcessDlg(IDD_MOTION_CTRL_DEVICE_PROCESS, process, library)
{
    // The numbers are the list, Up, Down, Add and Delete, in that order. The addresses of the
    // process record's lists are kept, so edits reach the record itself.
    addGroup(2086, 2087, 2088, 2089, 2067, &process->m_DeviceProcessBeforeList);
    addGroup(2085, 2090, 2091, 2092, 2068, &process->m_DeviceProcessAfterList);
}

CKMotionCtrlFileProcessDlg::CKMotionCtrlFileProcessDlg(CKProcessControl* process, CKMotionCtrlManager* library)
    : CKMotionCtrlProcessDlg(IDD_MOTION_CTRL_FILE_PROCESS, process, library)
{
    // Control numbers are unique only within one dialog: 2090 is a list here but an Up button in
    // the device dialog.
    addGroup(2090, 2087, 2088, 2089, 2067, &process->m_FileNoloadBeforeList);
    addGroup(2095, 2091, 2092, 2093, 2094, &process->m_FileNoloadAfterList);
    addGroup(2096, 2097, 2098, 2099, 2100, &process->m_FileEndList);
}
