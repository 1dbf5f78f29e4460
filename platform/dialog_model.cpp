// Dialog models without windows (see dialog_model.h).
#include "platform/dialog_model.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Keeps the state of a dialog's controls in memory and plays user actions on it without a window.
// Plain setters such as setText and setSel only change state, while typeText, click, select and
// their like also call the handlers of the model that owns the control, which may be a nested
// page. CModelExchange moves values between controls and variables, and updateData turns its
// ExchangeFailure into false. runModal initialises a nested model and passes it to the dialog
// hook, with g_runner, guarded by this mutex, as the way to show it for real.
std::mutex g_runnerMutex;
ModelWindowRunner g_runner;

bool isCheckable(ControlKind kind)
{
    return kind == ControlKind::CheckBox || kind == ControlKind::Radio;
}

// ListCtrl is left out because it keeps rows instead of items; select() tests for it separately.
bool hasItems(ControlKind kind)
{
    return kind == ControlKind::ListBox || kind == ControlKind::ComboDropList ||
           kind == ControlKind::ComboDropDown || kind == ControlKind::Tab;
}

} // namespace

ModelWindowRunner setModelWindowRunner(ModelWindowRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    std::swap(g_runner, runner);
    return runner;
}

// ---------------------------------------------------------------- exchange

double CModelExchange::number(int id, ExchangeType type, double value, const double* minimum,
                              const double* maximum)
{
    // Loading formats the value into the control and returns it unchanged, so the callers'
    // assignment has no effect in that direction.
    if (!m_bSave) {
        m_pModel->setText(id, formatExchangeValue(type, value));
        return value;
    }
    double v = value;
    CString prompt = readExchangeValue(m_pModel->getText(id), type, v);
    // An unreadable number leaves through the exception here, so the range check sees only values
    // that were read.
    if (!prompt.IsEmpty())
        fail(id, prompt, EXCHANGE_PARSE_BOX);
    // The limits come as a pair: only minimum is tested for null, and maximum is then dereferenced
    // as well.
    if (minimum != nullptr) {
        prompt = checkExchangeRange(type, v, *minimum, *maximum);
        if (!prompt.IsEmpty())
            fail(id, prompt, EXCHANGE_RANGE_BOX);
    }
    return v;
}

// Never returns normally, and callers depend on that: the throw skips their assignment, so the
// variable of the failing control keeps its old value. The message box comes first, while the
// control still shows the rejected text.
void CModelExchange::fail(int id, const CString& prompt, UINT type)
{
    m_pModel->messageBox(prompt, type);
    throw ExchangeFailure{id};
}

void CModelExchange::text(int id, CString& value, int maxChars)
{
    if (!m_bSave) {
        m_pModel->setText(id, value);
        return;
    }
    CString read = m_pModel->getText(id);
    // A negative maxChars means no limit.
    if (maxChars >= 0) {
        CString prompt = checkExchangeLength(read, maxChars);
        if (!prompt.IsEmpty())
            fail(id, prompt, EXCHANGE_RANGE_BOX);
    }
    value = read;
}

void CModelExchange::text(int id, int& value)
{
    value = static_cast<int>(number(id, ExchangeType::Int, value, nullptr, nullptr));
}

void CModelExchange::text(int id, int& value, int minimum, int maximum)
{
    // A double holds each 32-bit integer exactly, so passing the limits this way loses nothing.
    const double lo = minimum, hi = maximum;
    value = static_cast<int>(number(id, ExchangeType::Int, value, &lo, &hi));
}

void CModelExchange::text(int id, UINT& value)
{
    value = static_cast<UINT>(number(id, ExchangeType::UInt, value, nullptr, nullptr));
}

void CModelExchange::text(int id, UINT& value, UINT minimum, UINT maximum)
{
    const double lo = minimum, hi = maximum;
    value = static_cast<UINT>(number(id, ExchangeType::UInt, value, &lo, &hi));
}

void CModelExchange::text(int id, double& value)
{
    value = number(id, ExchangeType::Double, value, nullptr, nullptr);
}

void CModelExchange::text(int id, double& value, double minimum, double maximum)
{
    value = number(id, ExchangeType::Double, value, &minimum, &maximum);
}

void CModelExchange::text(int id, float& value)
{
    value = static_cast<float>(number(id, ExchangeType::Float, value, nullptr, nullptr));
}

void CModelExchange::text(int id, float& value, float minimum, float maximum)
{
    const double lo = minimum, hi = maximum;
    value = static_cast<float>(number(id, ExchangeType::Float, value, &lo, &hi));
}

void CModelExchange::check(int id, int& value)
{
    if (m_bSave)
        value = std::max(0, m_pModel->getCheck(id));
    else
        m_pModel->setCheck(id, value);
}

void CModelExchange::radio(int firstId, int& value)
{
    CDialogModel* owner = nullptr;
    // The owner is needed besides the control because group numbers are counted separately in each
    // model.
    ModelControl* first = m_pModel->findAnyControl(firstId, &owner);
    if (first == nullptr)
        return;
    std::vector<ModelControl*> group;
    for (const ModelControl* c : owner->allControls()) {
        // The lookup searches only the owner's own controls, which keeps out radios of its pages
        // that happen to have the same group number. It also gives a pointer that may be written
        // through.
        ModelControl* mc = owner->findControl(c->id);
        if (mc != nullptr && mc->kind == ControlKind::Radio && mc->group == first->group)
            group.push_back(mc);
    }
    // The index counts the radios in the dialog's order, as the window's
    // does, not by their ids ("Other" 1191 after "Top-left" 1213).
    std::stable_sort(group.begin(), group.end(),
                     [](const ModelControl* a, const ModelControl* b) { return a->order < b->order; });
    if (m_bSave) {
        // With no radio checked the value becomes -1. Loading -1, or an index past the end, in
        // turn clears the whole group.
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->check == 1)
                value = static_cast<int>(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i)
            group[i]->check = static_cast<int>(i) == value ? 1 : 0;
    }
}

void CModelExchange::index(int id, int& value)
{
    if (m_bSave)
        value = m_pModel->getSel(id);
    else
        m_pModel->setSel(id, value);
}

// ------------------------------------------------------------------- model

CDialogModel::CDialogModel(UINT templateId) : m_nTemplateId(templateId)
{
    // An unknown template leaves a model without controls or caption, which addControl can still
    // fill.
    const DialogTemplate* t = findDialogTemplate(templateId);
    if (t == nullptr)
        return;
    m_sCaption = t->caption;
    const ControlTemplate* previous = nullptr;
    for (const ControlTemplate& c : t->controls) {
        if (c.id > 0) {
            ModelControl& added = addControl(c.id, c.kind, c.text);
            // addControl has just put a radio that follows another into the running group, so the
            // flag has to move it to a new one. With radios A, B, C and D where only C has the
            // flag, A and B get group 1, C gets 1 and then 2, and D continues with 2.
            if (c.kind == ControlKind::Radio && (c.style & CONTROL_GROUP_START) != 0)
                added.group = ++m_iNextGroup;
            if ((c.style & 0x0020) != 0 && c.kind == ControlKind::Edit)
                added.password = true;
            // An up-down control that steps the number of the edit before it.
            const DWORD buddyInt = UDS_AUTOBUDDY | UDS_SETBUDDYINT;
            if (c.kind == ControlKind::Spin && (c.style & buddyInt) == buddyInt && previous != nullptr &&
                previous->kind == ControlKind::Edit && previous->id > 0)
                added.buddy = previous->id;
        } else {
            // A label or frame between radios ends their group.
            m_bLastWasRadio = false;
        }
        // Entries without an id count here too, so a label between an edit and an up-down control
        // prevents the pairing.
        previous = &c;
    }
}

CDialogModel::~CDialogModel() = default;

ModelControl& CDialogModel::addControl(int id, ControlKind kind, const CString& text)
{
    // Consecutive radios share a group; any other control ends it.
    const bool continuesGroup = kind == ControlKind::Radio && m_bLastWasRadio;
    if (kind == ControlKind::Radio && !continuesGroup)
        ++m_iNextGroup;
    m_bLastWasRadio = kind == ControlKind::Radio;
    ModelControl& c = m_Controls[id];
    // Order 0 means not placed yet. Adding an id again keeps its first position but resets its
    // kind, text, check and group.
    if (c.order == 0)
        c.order = ++m_iNextOrder;
    c.id = id;
    c.kind = kind;
    c.text = text;
    // A check of -1 marks a control that has no check state.
    c.check = isCheckable(kind) ? 0 : -1;
    c.group = kind == ControlKind::Radio ? m_iNextGroup : 0;
    return c;
}

ModelControl* CDialogModel::findControl(int id)
{
    auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : &it->second;
}

const ModelControl* CDialogModel::findControl(int id) const
{
    auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : &it->second;
}

// Writes owner only when the control is found, so callers set it to null first and can test it
// afterwards.
ModelControl* CDialogModel::findAnyControl(int id, CDialogModel** owner)
{
    CDialogModel* m = ownerOf(id);
    if (m == nullptr)
        return nullptr;
    if (owner != nullptr)
        *owner = m;
    return m->findControl(id);
}

// Searches this model before its pages, and each page with its own pages before the next. An id
// used twice therefore belongs to the outer model or to the page added first.
CDialogModel* CDialogModel::ownerOf(int id)
{
    if (m_Controls.count(id) != 0)
        return this;
    for (CDialogModel* page : m_Pages)
        if (CDialogModel* m = page->ownerOf(id))
            return m;
    return nullptr;
}

std::vector<const ModelControl*> CDialogModel::allControls() const
{
    std::vector<const ModelControl*> out;
    for (const auto& [id, c] : m_Controls)
        out.push_back(&c);
    for (const CDialogModel* page : m_Pages) {
        std::vector<const ModelControl*> more = page->allControls();
        out.insert(out.end(), more.begin(), more.end());
    }
    // The stable sort keeps this model's control ahead of a page's control with the same id.
    std::stable_sort(out.begin(), out.end(),
                     [](const ModelControl* a, const ModelControl* b) { return a->id < b->id; });
    return out;
}

CString CDialogModel::getText(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    if (c == nullptr)
        return {};
    // A drop-down list or list box reads as its selected item, and as its own text when nothing is
    // selected. An editable combo box is not included, since its text may have been typed.
    if ((c->kind == ControlKind::ComboDropList || c->kind == ControlKind::ListBox) && c->sel >= 0 &&
        c->sel < static_cast<int>(c->items.size()))
        return c->items[static_cast<size_t>(c->sel)];
    return c->text;
}

void CDialogModel::setText(int id, const CString& text)
{
    if (ModelControl* c = findAnyControl(id))
        c->text = text;
}

bool CDialogModel::isEnabled(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    // An id that no model holds reads as disabled, and in isVisible as hidden.
    return c != nullptr && c->enabled;
}

void CDialogModel::enable(int id, bool enabled)
{
    if (ModelControl* c = findAnyControl(id))
        c->enabled = enabled;
}

bool CDialogModel::isVisible(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    return c != nullptr && c->visible;
}

void CDialogModel::show(int id, bool visible)
{
    if (ModelControl* c = findAnyControl(id))
        c->visible = visible;
}

UINT CDialogModel::getIcon(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    return c == nullptr ? 0 : c->icon;
}

void CDialogModel::setIcon(int id, UINT icon)
{
    if (ModelControl* c = findAnyControl(id))
        c->icon = icon;
}

int CDialogModel::getCheck(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    // The -1 of a control without a check state reads as unchecked.
    return c == nullptr ? 0 : std::max(0, c->check);
}

// Stores any non-zero value as 1 and touches no other control; checkRadio is the call that also
// clears the rest of a group.
void CDialogModel::setCheck(int id, int check)
{
    if (ModelControl* c = findAnyControl(id))
        c->check = check != 0 ? 1 : 0;
}

void CDialogModel::checkRadio(int id)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr)
        return;
    // The whole group is cleared first, the chosen radio included, and that one is set afterwards.
    // Only the owner's controls are visited, as group numbers mean nothing across models.
    if (c->kind == ControlKind::Radio)
        for (auto& [otherId, other] : owner->m_Controls)
            if (other.kind == ControlKind::Radio && other.group == c->group)
                other.check = 0;
    c->check = 1;
}

void CDialogModel::resetItems(int id)
{
    if (ModelControl* c = findAnyControl(id)) {
        c->items.clear();
        // Items and their data are parallel lists that share an index, so they are cleared
        // together, just as addItem extends both. The rows of a ListCtrl are not touched.
        c->itemData.clear();
        c->sel = -1;
        c->sels.clear();
    }
}

int CDialogModel::addItem(int id, const CString& text, DWORD_PTR data)
{
    ModelControl* c = findAnyControl(id);
    if (c == nullptr)
        return -1;
    c->items.push_back(text);
    c->itemData.push_back(data);
    return static_cast<int>(c->items.size()) - 1;
}

int CDialogModel::getItemCount(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    if (c == nullptr)
        return 0;
    // A ListCtrl is counted by its rows, so the range checks in setSel and setSelItems work for
    // both kinds of list.
    return static_cast<int>(c->kind == ControlKind::ListCtrl ? c->rows.size() : c->items.size());
}

CString CDialogModel::getItem(int id, int index) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size()))
        return {};
    return c->items[static_cast<size_t>(index)];
}

DWORD_PTR CDialogModel::getItemData(int id, int index) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    if (c == nullptr)
        return 0;
    if (c->kind == ControlKind::ListCtrl)
        return index >= 0 && index < static_cast<int>(c->rows.size()) ? c->rows[static_cast<size_t>(index)].data
                                                                         : 0;
    if (index < 0 || index >= static_cast<int>(c->itemData.size()))
        return 0;
    return c->itemData[static_cast<size_t>(index)];
}

int CDialogModel::getSel(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    return c == nullptr ? -1 : c->sel;
}

void CDialogModel::setSel(int id, int index)
{
    ModelControl* c = findAnyControl(id);
    if (c == nullptr)
        return;
    const int count = getItemCount(id);
    // An index out of range clears the selection. The list of selected rows is then rebuilt to
    // agree with the single one, and no handler is called.
    c->sel = index >= 0 && index < count ? index : -1;
    c->sels.clear();
    if (c->sel >= 0)
        c->sels.push_back(c->sel);
}

std::vector<int> CDialogModel::getSelItems(int id) const
{
    const ModelControl* c = const_cast<CDialogModel*>(this)->findAnyControl(id);
    return c == nullptr ? std::vector<int>{} : c->sels;
}

void CDialogModel::setSelItems(int id, const std::vector<int>& rows)
{
    ModelControl* c = findAnyControl(id);
    if (c == nullptr)
        return;
    const int count = getItemCount(id);
    std::vector<int> kept;
    for (int r : rows)
        if (r >= 0 && r < count)
            kept.push_back(r);
    // Sorted and freed of duplicates: with 5 rows, {3, 1, 3, 9} is kept as {1, 3}, and sel becomes
    // 1, the first of them.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    c->sels = kept;
    c->sel = kept.empty() ? -1 : kept.front();
}

void CDialogModel::selectItems(int id, const std::vector<int>& rows)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr)
        return;
    setSelItems(id, rows);
    // The handler gets the rows that were kept, not the list as requested.
    owner->onSelectItems(id, c->sels);
}

void CDialogModel::setColumns(int id, const std::vector<CString>& headers)
{
    if (ModelControl* c = findAnyControl(id))
        c->columns = headers;
}

// Gives direct access to the rows, so edits made through the reference leave the selection as it
// is. An unknown id gets a shared list, emptied at each such call so that rows added to it earlier
// do not show up again.
std::vector<ModelRow>& CDialogModel::rows(int id)
{
    static std::vector<ModelRow> none;
    ModelControl* c = findAnyControl(id);
    if (c == nullptr) {
        none.clear();
        return none;
    }
    return c->rows;
}

// Pages are kept as plain pointers and not deleted here, so each must outlive its use by this
// model. A model must not become its own page, even indirectly, because the searches recurse
// through the pages. Null and repeated pages are ignored.
void CDialogModel::addPage(CDialogModel* page)
{
    if (page != nullptr && std::find(m_Pages.begin(), m_Pages.end(), page) == m_Pages.end())
        m_Pages.push_back(page);
}

// When saving fails, the message has already been shown, and values exchanged before the failing
// control stay stored. Other exceptions pass through.
bool CDialogModel::updateData(bool save)
{
    CModelExchange dx(this, save);
    try {
        doDataExchange(dx);
    } catch (const ExchangeFailure&) {
        return false;
    }
    return true;
}

void CDialogModel::doDataExchange(CModelExchange& /*dx*/) {}

void CDialogModel::init()
{
    if (m_bInitialized)
        return;
    // Set before onInitDialog, so a call to init() from inside the handler does nothing. The
    // result is reset first as well, so a handler that ends the dialog keeps its result.
    m_bInitialized = true;
    m_iResult = RESULT_OPEN;
    onInitDialog();
}

void CDialogModel::endDialog(int result)
{
    m_iResult = result;
    if (m_bShown) {
        // Cleared before the handler runs, so an endDialog() from within onShow does not announce
        // the hiding twice. The result is stored even for a model that was never shown, as in a
        // scripted modal run.
        m_bShown = false;
        onShow(false);
    }
}

void CDialogModel::typeText(int id, const CString& text)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr)
        return;
    c->text = text;
    // Typed text no longer stands for the item that was picked.
    if (c->kind == ControlKind::ComboDropDown)
        c->sel = -1;
    owner->onChange(id);
}

void CDialogModel::focus(int id)
{
    if (CDialogModel* owner = ownerOf(id))
        owner->onFocus(id);
}

void CDialogModel::leave(int id)
{
    if (CDialogModel* owner = ownerOf(id))
        owner->onLeave(id);
}

void CDialogModel::click(int id)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c != nullptr && !c->enabled)
        return;
    // The new check state is in place before onClick, so the handler already sees it.
    if (c != nullptr && c->kind == ControlKind::CheckBox)
        c->check = c->check == 1 ? 0 : 1;
    else if (c != nullptr && c->kind == ControlKind::Radio)
        checkRadio(id);
    // An id without a control is treated as a button of this model, so IDOK and IDCANCEL work even
    // when the template has no such buttons.
    if (owner == nullptr)
        owner = this;
    // A handler that returns true has dealt with the click, and the default OK or Cancel action is
    // skipped.
    if (owner->onClick(id))
        return;
    if (id == IDOK)
        owner->onOK();
    else if (id == IDCANCEL)
        owner->onCancel();
}

void CDialogModel::select(int id, int index)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr)
        return;
    if (c->kind == ControlKind::ListCtrl || hasItems(c->kind))
        setSel(id, index);
    // setSel has just limited the index to the existing items, so the access stays in range.
    if (c->kind == ControlKind::ComboDropDown && c->sel >= 0)
        c->text = c->items[static_cast<size_t>(c->sel)];
    // Reports the selection after the range check, so an invalid index arrives as -1.
    owner->onSelect(id, c->sel);
}

void CDialogModel::doubleClick(int id, int index)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr)
        return;
    // A double-click on a row selects it first; on empty space the
    // selection stays as it is.
    if (index >= 0 && index < getItemCount(id))
        setSel(id, index);
    // Empty space is reported as -1, whatever index was passed.
    owner->onDoubleClick(id, index >= 0 && index < getItemCount(id) ? index : -1);
}

void CDialogModel::toggleCell(int id, int row, int column)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr || c->kind != ControlKind::ListCtrl || row < 0 || row >= static_cast<int>(c->rows.size()))
        return;
    ModelRow& r = c->rows[static_cast<size_t>(row)];
    // A negative check marks a cell without a check box, which cannot be toggled.
    if (column < 0 || column >= static_cast<int>(r.cells.size()) || r.cells[static_cast<size_t>(column)].check < 0)
        return;
    ModelCell& cell = r.cells[static_cast<size_t>(column)];
    cell.check = cell.check == 1 ? 0 : 1;
    owner->onCheckCell(id, row, column);
}

void CDialogModel::key(int id, int vkey)
{
    CDialogModel* owner = ownerOf(id);
    if (owner == nullptr)
        owner = this;
    if (owner->onKey(id, vkey))
        return;
    // Enter and Escape do what the dialog's OK and Cancel do.
    if (vkey == VK_RETURN)
        click(IDOK);
    else if (vkey == VK_ESCAPE)
        onCancel();
}

void CDialogModel::showWindow(bool showIt)
{
    if (showIt == m_bShown)
        return;
    m_bShown = showIt;
    // Showing a dialog again discards the result of its last use. Hiding it here sets no result,
    // unlike endDialog().
    if (showIt)
        m_iResult = RESULT_OPEN;
    onShow(showIt);
}

int upDownStep(int lower, int upper, bool upArrow)
{
    if (lower == upper)
        return 0;
    // The up arrow moves towards the upper bound even when that is the smaller number: with lower
    // 100 and upper 0 it gives -1. Equal bounds give no movement.
    const int towardUpper = upper > lower ? 1 : -1;
    return upArrow ? towardUpper : -towardUpper;
}

void CDialogModel::setSpinRange(int id, int lower, int upper)
{
    if (ModelControl* c = findAnyControl(id)) {
        c->spinLower = lower;
        c->spinUpper = upper;
    }
}

void CDialogModel::spin(int id, int delta)
{
    CDialogModel* owner = nullptr;
    ModelControl* c = findAnyControl(id, &owner);
    if (c == nullptr || !c->enabled)
        return;
    owner->onSpin(id, delta);
    // Looked up again because onSpin may have changed the controls, which could leave the earlier
    // pointer stale.
    c = findAnyControl(id);
    if (c == nullptr || c->buddy == 0 || findAnyControl(c->buddy) == nullptr)
        return;
    // The buddy's number moves by the change, within the range; a buddy
    // that shows no number starts from the range's lower end.
    const int low = std::min(c->spinLower, c->spinUpper), high = std::max(c->spinLower, c->spinUpper);
    const int buddy = c->buddy;
    const std::string shown = getText(buddy).Trim().ToUtf8();
    long value = low;
    if (!shown.empty()) {
        char* end = nullptr;
        errno = 0;
        const long parsed = std::strtol(shown.c_str(), &end, 10);
        // The whole text has to be a number that fits a long. Something like "12 mm" fails at the
        // space and starts from the low end instead.
        if (end != nullptr && *end == '\0' && errno == 0)
            value = parsed;
    }
    // With a range of 0 to 10, a shown 9 and a delta of 3 give 12, cut to 10. The bounds were put
    // in order above because clamp needs low not to exceed high.
    const long next = std::clamp<long>(value + delta, low, high);
    CString text;
    text.Format(L"%ld", next);
    // Unchanged text is not typed again, so onChange stays quiet when the number is already at its
    // limit.
    if (text != getText(buddy))
        typeText(buddy, text);
}

void CDialogModel::spinArrow(int id, bool upArrow)
{
    const ModelControl* c = findAnyControl(id);
    if (c != nullptr)
        spin(id, upDownStep(c->spinLower, c->spinUpper, upArrow));
}

void CDialogModel::onOK()
{
    // A failed exchange leaves the dialog open so that the input can be corrected.
    if (updateData(true))
        endDialog(IDOK);
}

void CDialogModel::onCancel()
{
    endDialog(IDCANCEL);
}

int CDialogModel::messageBox(const CString& text, UINT type)
{
    return AfxMessageBox(text.GetString(), type);
}

int CDialogModel::messageBox(UINT stringId, UINT type)
{
    return AfxMessageBox(stringId, type);
}

int CDialogModel::runModal(CDialogModel& nested)
{
    // Reset here because init() does nothing for a model that was initialised before, and a result
    // from its last run would look like a new one.
    nested.m_iResult = RESULT_OPEN;
    nested.init();
    DialogRequest request;
    request.kind = DialogKind::Modal;
    request.resourceId = nested.getTemplateId();
    request.caption = nested.getCaption();
    request.model = &nested;
    ModelWindowRunner runner;
    {
        // Held only for the copy, so a running dialog can open another one without blocking on
        // this mutex.
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    // The runner is copied but nested is captured by reference, so runReal must not be called
    // after this method returns.
    if (runner)
        request.runReal = [runner, &nested] { return runner(nested); };
    DialogAnswer answer = runDialog(request);
    // A result set through endDialog() takes precedence over the hook's answer. Without one, any
    // answer other than IDOK counts as IDCANCEL.
    if (nested.getResult() == RESULT_OPEN)
        nested.m_iResult = answer.result == IDOK ? IDOK : IDCANCEL;
    return nested.getResult();
}

bool CDialogModel::pickColour(COLORREF initial, COLORREF& chosen)
{
    DialogRequest request;
    request.kind = DialogKind::Colour;
    request.colour = initial;
    DialogAnswer answer = runDialog(request);
    // On anything but OK, chosen keeps the caller's value.
    if (answer.result != IDOK)
        return false;
    chosen = answer.colour;
    return true;
}

// The model's own edits come before those of its pages, and 0 means there is none.
int CDialogModel::primaryEditId() const
{
    for (const auto& [id, c] : m_Controls)
        if (c.kind == ControlKind::Edit)
            return id;
    for (const CDialogModel* page : m_Pages)
        if (int id = page->primaryEditId(); id > 0)
            return id;
    return 0;
}

} // namespace platform
