// "Additional Control" and "Additional Operation": see extend_dialogs.h.
#include "orvex/machine/extend_dialogs.h"

#include "orvex/res/string_table.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/setting.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Edits the operations of a setting's two lists, in one dialog for a single operation and one for
// both lists. The operation dialog works on copies of the fields and writes them back in onOK, so
// Cancel leaves the operation as it was. The list dialog changes the setting's lists directly and
// at once, and each change is followed by fillList, which rebuilds the visible rows. The lists
// hold raw pointers, so the code that takes an operation out for good must also delete it. Row
// numbers serve as list positions throughout.
constexpr UINT IDS_RANGE = 215;
constexpr UINT IDS_DELAY = 216;
constexpr UINT IDS_OUTPUT = 218;
constexpr UINT IDS_NAME = 219;
constexpr UINT IDS_TYPE = 220;
constexpr UINT IDS_AXIS = 221;
constexpr UINT IDS_PORT = 222;
constexpr UINT IDS_DISTANCE = 224;
constexpr UINT IDS_LOAD_COAXIAL = 226;
constexpr UINT IDS_LOAD_RGD = 390;
constexpr UINT IDS_LOAD_BUZZER = 391;

} // namespace

// ---------------------------------------------------------------- one operation

CKExtendOperationDlg::CKExtendOperationDlg(CKExtendOp* op, bool isNew)
    : platform::CDialogModel(IDD_EXTEND_OPERATION), m_pOp(op), m_bNew(isNew)
{
    // Without an operation the members keep their defaults, and onOK later closes without storing
    // anything.
    if (op != nullptr) {
        m_iKind = op->m_iType;
        m_iPort = op->m_iWritePort;
        m_iHighPulse = op->m_iWritePortHighPulse;
        m_iDelay = op->m_iDelay;
        m_iAxis = op->m_iAxisIndex;
        m_dDistance = op->m_dAxisMoveDist;
        m_dSpeed = op->m_dAxisMoveSpeed;
        m_iAutoFeed = op->m_bAutoAxisMove != 0 ? 1 : 0;
        m_iReverse = op->m_bAutoAxisMoveReverse != 0 ? 1 : 0;
        m_sName = op->getName();
    }
}

// Both bounds are inclusive: ports 1 to 2, delays 0 to 60000 ms, distances -10000 to 10000 mm.
void CKExtendOperationDlg::valueBounds(int kind, double& low, double& high)
{
    if (kind == CKExtendOp::KIND_OUTPUT) {
        low = 1;
        high = 2;
    } else if (kind == CKExtendOp::KIND_DELAY) {
        low = 0;
        high = 60000;
    } else {
        low = -10000;
        high = 10000;
    }
}

void CKExtendOperationDlg::doDataExchange(platform::CModelExchange& dx)
{
    // The radio index is used directly as the operation's kind, so the order of the buttons must
    // match the KIND_ values. A negative index becomes kind 0.
    dx.radio(ID_OUTPUT, m_iKind);
    if (m_iKind < 0)
        m_iKind = 0;
    // updateLayout sets this flag while it reads the controls, since the value field then still
    // holds the previous kind's number.
    if (!m_bSkipValue) {
        // An axis move's distance is a decimal; ports and delays are whole.
        if (m_iKind == CKExtendOp::KIND_AXIS_MOVE) {
            dx.text(ID_VALUE, m_dValue);
        } else {
            // The cast cuts off decimals, so 2.9 is shown as 2, and m_dValue is set to the same
            // whole number afterwards.
            int whole = static_cast<int>(m_dValue);
            dx.text(ID_VALUE, whole);
            m_dValue = whole;
        }
    }
    dx.radio(ID_RADIO_1, m_iRadio);
    dx.text(ID_SPEED, m_dSpeed);
    dx.check(ID_AUTO_FEED, m_iAutoFeed);
    dx.check(ID_REVERSE, m_iReverse);
    dx.text(ID_NAME, m_sName);
}

void CKExtendOperationDlg::onInitDialog()
{
    // The controls must be filled before updateLayout, which begins by reading them back;
    // otherwise their initial contents would replace the members loaded from the operation.
    updateData(false);
    updateLayout();
}

// Reads the chosen kind, then sets captions, value and visibility to suit it. The value comes from
// the fields loaded at construction: with a stored delay of 500, typing 800, switching to the
// output kind and back shows 500 again.
void CKExtendOperationDlg::updateLayout()
{
    // The entries but the value: a value typed for the previous kind and
    // not confirmed is dropped.
    m_bSkipValue = true;
    const bool taken = updateData(true);
    m_bSkipValue = false;
    if (!taken)
        return;
    switch (m_iKind) {
    case CKExtendOp::KIND_OUTPUT:
        setText(ID_VALUE_CAPTION, LoadString(IDS_PORT));
        setText(ID_UNIT, L"(1-2)");
        setText(ID_RADIO_CAPTION, LoadString(IDS_OUTPUT));
        setText(ID_RADIO_1, L"L");
        setText(ID_RADIO_2, L"H");
        m_dValue = m_iPort;
        m_iRadio = m_iHighPulse != 0 ? 1 : 0;
        break;
    case CKExtendOp::KIND_DELAY:
        setText(ID_VALUE_CAPTION, LoadString(IDS_DELAY));
        setText(ID_UNIT, L"ms");
        m_dValue = m_iDelay;
        // A delay has no radio choice; the buttons are hidden below and the index just gets a
        // defined value.
        m_iRadio = 0;
        break;
    default:
        setText(ID_VALUE_CAPTION, LoadString(IDS_DISTANCE));
        setText(ID_UNIT, L"mm");
        setText(ID_RADIO_CAPTION, LoadString(IDS_AXIS));
        setText(ID_RADIO_1, L"X");
        setText(ID_RADIO_2, L"Y");
        m_dValue = m_dDistance;
        m_iRadio = m_iAxis;
        break;
    }
    // Remembers the value on display as the one checkValue returns to when an entry is refused.
    m_dShown = m_dValue;
    updateData(false);
    const bool axis = m_iKind == CKExtendOp::KIND_AXIS_MOVE;
    const bool delay = m_iKind == CKExtendOp::KIND_DELAY;
    // With automatic feed the distance is not typed, so the field is locked.
    enable(ID_VALUE, !(axis && m_iAutoFeed != 0));
    for (int id : {ID_RADIO_CAPTION, ID_RADIO_1, ID_RADIO_2})
        show(id, !delay);
    // The third and fourth radio buttons exist for axis moves alone; an output uses the first two
    // as L and H.
    for (int id : {ID_RADIO_3, ID_RADIO_4, ID_SPEED, ID_SPEED_CAPTION, ID_SPEED_UNIT, ID_AUTO_FEED})
        show(id, axis);
    show(ID_REVERSE, axis && m_iAutoFeed != 0);
}

// Reads the controls and tests the value against the bounds of the current kind. Typing port 5
// shows the message with 1 and 2 and puts the last accepted port back. A true result makes the new
// value the accepted one.
bool CKExtendOperationDlg::checkValue()
{
    if (!updateData(true))
        return false;
    double low = 0, high = 0;
    valueBounds(m_iKind, low, high);
    if (m_dValue >= low && m_dValue <= high) {
        m_dShown = m_dValue;
        return true;
    }
    CString text;
    // The bounds are doubles, and variadic arguments are not converted to match the format, so
    // they are passed as int explicitly.
    text.Format(LoadString(IDS_RANGE).GetString(), static_cast<int>(low), static_cast<int>(high));
    // Restored before the message opens, so the field already shows the accepted value behind the
    // box.
    m_dValue = m_dShown;
    updateData(false);
    messageBox(text);
    return false;
}

bool CKExtendOperationDlg::onClick(int id)
{
    // Each of these changes which fields apply, so the layout is rebuilt at once.
    if (id == ID_OUTPUT || id == ID_DELAY || id == ID_AXIS_MOVE || id == ID_AUTO_FEED) {
        updateLayout();
        return true;
    }
    return false;
}

void CKExtendOperationDlg::onLeave(int id)
{
    if (id == ID_VALUE)
        checkValue();
}

void CKExtendOperationDlg::onOK()
{
    if (!updateData(true) || !checkValue())
        return;
    if (m_pOp == nullptr) {
        endDialog(IDOK);
        return;
    }
    // Tested before the first write, so a refused name leaves the whole operation unchanged and
    // the dialog open.
    if (!CKExtendOp::isValidName(m_sName)) {
        messageBox(L"A name may not hold \",\", \"=\", \"(\", \")\" or a line break");
        return;
    }
    m_pOp->m_iType = m_iKind;
    m_pOp->setName(m_sName);
    // Only the chosen kind's fields are written. An output turned into a delay keeps its old port,
    // which reappears if the kind is switched back in a later edit.
    switch (m_iKind) {
    case CKExtendOp::KIND_OUTPUT:
        m_pOp->m_iWritePort = static_cast<int>(m_dValue);
        m_pOp->m_iWritePortHighPulse = m_iRadio == 1 ? 1 : 0;
        break;
    case CKExtendOp::KIND_DELAY:
        m_pOp->m_iDelay = static_cast<int>(m_dValue);
        break;
    default:
        // No axis chosen counts as the first one, X.
        m_pOp->m_iAxisIndex = m_iRadio < 0 ? 0 : m_iRadio;
        m_pOp->m_dAxisMoveDist = m_dValue;
        m_pOp->m_dAxisMoveSpeed = m_dSpeed;
        m_pOp->m_bAutoAxisMove = m_iAutoFeed;
        m_pOp->m_bAutoAxisMoveReverse = m_iReverse;
        break;
    }
    endDialog(IDOK);
}

// ---------------------------------------------------------------- both lists

CKExtendSettingDlg::CKExtendSettingDlg(CKSetting* setting)
    : platform::CDialogModel(IDD_EXTEND_SETTING), m_pSetting(setting)
{
}

// Maps a list control to the setting's own list, not a copy. Null means no setting or an id that
// is neither list, and the callers treat that as nothing to do.
CObList* CKExtendSettingDlg::listOf(int listId) const
{
    if (m_pSetting == nullptr)
        return nullptr;
    if (listId == ID_PRE_LIST)
        return &m_pSetting->getPreOps();
    if (listId == ID_NEXT_LIST)
        return &m_pSetting->getNextOps();
    return nullptr;
}

void CKExtendSettingDlg::onInitDialog()
{
    for (int id : {ID_PRE_LIST, ID_NEXT_LIST}) {
        setColumns(id, {L"#", LoadString(IDS_NAME), LoadString(IDS_TYPE)});
        fillList(id);
    }
}

// Rebuilds the rows from the list. It must run after each change, because the rows keep pointers
// to the operations and would otherwise still name deleted ones.
void CKExtendSettingDlg::fillList(int listId)
{
    CObList* list = listOf(listId);
    std::vector<platform::ModelRow>& rows = this->rows(listId);
    rows.clear();
    if (list == nullptr)
        return;
    int n = 0;
    // GetNext returns the current element and advances the position, so skipping an element cannot
    // stall the loop.
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* op = dynamic_cast<CKExtendOp*>(list->GetNext(pos));
        // A skipped object gets no row. Since rows double as list positions elsewhere, the lists
        // are expected to hold CKExtendOp objects only.
        if (op == nullptr)
            continue;
        platform::ModelRow row;
        CString number;
        number.Format(L"%d", ++n);
        row.cells.resize(3);
        row.cells[0].text = number;
        row.cells[0].check = 0;
        row.cells[1].text = op->getDisplayText();
        row.cells[2].text = op->getKindName();
        // A borrowed pointer: the list keeps the operation, the row does not own it.
        row.data = reinterpret_cast<DWORD_PTR>(op);
        rows.push_back(row);
    }
    // A selection past the last row goes.
    setSel(listId, getSel(listId));
}

void CKExtendSettingDlg::addOperation(int listId)
{
    CObList* list = listOf(listId);
    if (list == nullptr)
        return;
    // The new operation belongs to this edit until OK hands it to the list.
    auto op = std::make_unique<CKExtendOp>();
    CKExtendOperationDlg dlg(op.get(), true);
    if (runModal(dlg) == IDOK) {
        // Ownership passes to the list here. On Cancel the unique_ptr deletes the operation and
        // the list is not touched.
        list->AddTail(op.release());
        fillList(listId);
    }
}

void CKExtendSettingDlg::editOperation(int listId, int row)
{
    CObList* list = listOf(listId);
    if (list == nullptr || row < 0 || row >= list->GetCount())
        return;
    auto* op = dynamic_cast<CKExtendOp*>(list->GetAt(list->FindIndex(row)));
    if (op == nullptr)
        return;
    // The dialog gets the listed operation itself, so OK changes it in place and only the row
    // texts need refreshing.
    CKExtendOperationDlg dlg(op, false);
    if (runModal(dlg) == IDOK)
        fillList(listId);
}

void CKExtendSettingDlg::deleteOperation(int listId, int row)
{
    CObList* list = listOf(listId);
    if (list == nullptr || row < 0 || row >= list->GetCount())
        return;
    POSITION pos = list->FindIndex(row);
    // The pointer is fetched first because RemoveAt invalidates the position. Removing the entry
    // does not free the object, hence the separate delete.
    CObject* op = list->GetAt(pos);
    list->RemoveAt(pos);
    delete op;
    // The row that held the selection has gone: the selection goes with it
    // rather than passing to a row the operator did not pick.
    setSel(listId, -1);
    fillList(listId);
}

void CKExtendSettingDlg::clearList(int listId)
{
    CObList* list = listOf(listId);
    if (list == nullptr)
        return;
    // CObList does not delete its elements, so they are taken out and freed one at a time instead
    // of calling RemoveAll.
    while (!list->IsEmpty())
        delete list->RemoveHead();
    fillList(listId);
}

// Here `to` is the row's final index, counted after the move. Moving A from 0 to 2 in A B C D
// first leaves B C D, then inserts before D, giving B C A D.
void CKExtendSettingDlg::moveItem(int listId, int from, int to)
{
    CObList* list = listOf(listId);
    if (list == nullptr)
        return;
    const int last = static_cast<int>(list->GetCount()) - 1;
    if (from == to || from < 0 || from > last)
        return;
    // Targets outside the list are clamped to its ends, so a negative one means the top.
    to = to < 0 ? 0 : to > last ? last : to;
    POSITION pos = list->FindIndex(from);
    CObject* op = list->GetAt(pos);
    list->RemoveAt(pos);
    if (to == 0)
        list->AddHead(op);
    else if (to >= static_cast<int>(list->GetCount()))
        list->AddTail(op);
    else
        list->InsertBefore(list->FindIndex(to), op);
    fillList(listId);
    // The selection follows the row moved.
    setSel(listId, to);
}

// An index outside 0 to 2 selects the first file. The order here must match the questions in
// loadDefaults, which uses the same index.
CString CKExtendSettingDlg::defaultFilePath(int which)
{
    static const wchar_t* const files[] = {L"Parameter\\RGD-KE\\ExtendOp.ini", L"Parameter\\BuzzerExtendOp.ini",
                                           L"Parameter\\CoaxialMoveExtendOp.ini"};
    return getModuleFolder() + files[which < 0 || which > 2 ? 0 : which];
}

void CKExtendSettingDlg::loadDefaults(int which)
{
    static const UINT questions[] = {IDS_LOAD_RGD, IDS_LOAD_BUZZER, IDS_LOAD_COAXIAL};
    if (which < 0 || which > 2 || m_pSetting == nullptr)
        return;
    // Anything but Yes leaves both lists as they are.
    if (messageBox(questions[which], MB_YESNO) != IDYES)
        return;
    m_pSetting->loadExtendOps(defaultFilePath(which).GetString(), false);
    // Both lists are redrawn, since the load addresses the setting as a whole.
    fillList(ID_PRE_LIST);
    fillList(ID_NEXT_LIST);
}

int CKExtendSettingDlg::pressRightButton(int listId, int row)
{
    if (listOf(listId) == nullptr)
        return -1;
    select(listId, row);
    // The selection is asked back rather than returning `row`, so the caller acts on what is
    // really selected.
    return getSel(listId);
}

void CKExtendSettingDlg::contextMenu(int listId, int row)
{
    row = pressRightButton(listId, row);
    if (row < 0)
        return;
    platform::DialogRequest request;
    request.kind = platform::DialogKind::PopupMenu;
    request.resourceId = ID_MENU;
    request.text.Format(L"%d,%d,%d,%d", CMD_EDIT, CMD_DELETE, CMD_TOP, CMD_BOTTOM);
    // The chosen entry comes back as the request's result; a result that is none of the four
    // commands is ignored by contextCommand.
    contextCommand(listId, row, platform::runDialog(request).result);
}

void CKExtendSettingDlg::contextCommand(int listId, int row, int command)
{
    CObList* list = listOf(listId);
    if (list == nullptr || row < 0 || row >= list->GetCount())
        return;
    switch (command) {
    case CMD_EDIT: editOperation(listId, row); break;
    case CMD_DELETE: deleteOperation(listId, row); break;
    case CMD_TOP: moveItem(listId, row, 0); break;
    // The last index is taken while the row is still in the list, which is how moveItem counts its
    // target.
    case CMD_BOTTOM: moveItem(listId, row, static_cast<int>(list->GetCount()) - 1); break;
    default: break;
    }
}

bool CKExtendSettingDlg::onClick(int id)
{
    switch (id) {
    case ID_ADD_PRE: addOperation(ID_PRE_LIST); return true;
    case ID_ADD_NEXT: addOperation(ID_NEXT_LIST); return true;
    case ID_CLEAR_PRE: clearList(ID_PRE_LIST); return true;
    case ID_CLEAR_NEXT: clearList(ID_NEXT_LIST); return true;
    case ID_LOAD_RGD: loadDefaults(0); return true;
    case ID_LOAD_BUZZER: loadDefaults(1); return true;
    case ID_LOAD_COAXIAL: loadDefaults(2); return true;
    default: return false;
    }
}

void CKExtendSettingDlg::onDoubleClick(int id, int index)
{
    // The id is passed on unchecked because editOperation ignores other controls and rows out of
    // range.
    editOperation(id, index);
}

// Finds the row nearest to y, which is measured from the reference row's top. With tops 0, 20, 40
// and y 30, row 0 is 30 away, row 1 is |20 + 15 - 30| = 5 and row 2 is 25, so row 1 wins. An empty
// list gives -1.
int CKExtendSettingDlg::dropRow(const std::vector<int>& rowTops, int y)
{
    if (rowTops.empty())
        return -1;
    const int last = static_cast<int>(rowTops.size()) - 1;
    // The reference row: row 0, or the first row shown from its top when
    // the list is scrolled (none: the last row's position, row 0 stays).
    int candidate = 0;
    int reference = rowTops[0];
    if (rowTops[0] < 0) {
        reference = rowTops[static_cast<size_t>(last)];
        for (int i = 0; i <= last; ++i) {
            if (rowTops[static_cast<size_t>(i)] > 0) {
                reference = rowTops[static_cast<size_t>(i)];
                candidate = i;
                break;
            }
        }
    }
    int best = std::abs(y);
    for (int i = 1; i <= last; ++i) {
        const int distance = std::abs(rowTops[static_cast<size_t>(i)] + 15 - reference - y);
        // Strictly less, so on a tie the earlier candidate stays.
        if (distance < best) {
            best = distance;
            candidate = i;
        }
    }
    return candidate;
}

// Starts a drag by noting its list and row; the list itself does not change until dropAt.
void CKExtendSettingDlg::beginDrag(int listId, int row)
{
    if (listOf(listId) == nullptr)
        return;
    m_bDragging = true;
    m_iDragList = listId;
    m_iDragRow = row;
    m_iHoverRow = -1;
}

void CKExtendSettingDlg::dragTo(const std::vector<int>& rowTops, int y)
{
    if (!m_bDragging)
        return;
    m_iHoverRow = dropRow(rowTops, y);
    // The dragged row keeps the selection while the cursor moves.
    setSel(m_iDragList, m_iDragRow);
}

void CKExtendSettingDlg::dropAt(const std::vector<int>& rowTops, int y)
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    // Dropping a row on itself changes nothing, because moveItem returns when both indexes are
    // equal.
    moveItem(m_iDragList, m_iDragRow, dropRow(rowTops, y));
    m_iDragRow = -1;
    m_iHoverRow = -1;
}

// Forgetting the drag is enough to undo it, as no row has been moved yet.
void CKExtendSettingDlg::cancelDrag()
{
    m_bDragging = false;
    m_iDragRow = -1;
    m_iHoverRow = -1;
}
