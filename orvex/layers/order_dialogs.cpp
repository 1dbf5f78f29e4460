// The cutting-order dialog models (see order_dialogs.h).
#include "orvex/layers/order_dialogs.h"

#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/store_ranges.h"
#include "shapecore/model/lists.h"

// ---------------------------------------------------------- Ordering Method

CKOrderParaModel::CKOrderParaModel(CKSetting* setting)
    : platform::CDialogModel(IDD_ORDER_PARA), m_pSetting(setting)
{
    // The three edits are disabled in the template.
    enable(ID_ROW_HEIGHT, false);
    enable(ID_COL_WIDTH, false);
    enable(ID_RADIUS, false);
}

// Copies the settings into members, which the dialog then edits; the settings change only in onOK,
// so Cancel leaves them as they were. Without a setting the members keep their initial values.
void CKOrderParaModel::onInitDialog()
{
    if (m_pSetting != nullptr) {
        const CKOrderPara* para = m_pSetting->getOrderPara();
        m_iOrderType = para->m_iOrderType;
        m_dRowHeight = para->m_dRowHeight;
        m_dColWidth = para->m_dColWidth;
        m_dRadius = para->m_dRadius;
        m_iOptimizePathStart = para->m_bOptimizePathStart ? 1 : 0;
        m_iAll = para->m_bOrderAll ? 1 : 0;
    }
    // Pushes the members to the controls through doDataExchange, so it has to follow the copying
    // above.
    updateData(false);
    enableFor(m_iOrderType);
}

// Opens only the edit that belongs to the order type: 0 gives row height, 1 column width, 2
// radius. The two check boxes apply to rows and columns and are closed for type 2. A type of -1
// closes all three edits.
void CKOrderParaModel::enableFor(int orderType)
{
    enable(ID_ROW_HEIGHT, orderType == 0);
    enable(ID_COL_WIDTH, orderType == 1);
    enable(ID_RADIUS, orderType == 2);
    enable(ID_OPTIMIZE, orderType != 2);
    enable(ID_ALL, orderType != 2);
}

// Only adjusts which controls are enabled. The chosen type reaches m_iOrderType later, when
// doDataExchange reads the radios.
bool CKOrderParaModel::onClick(int id)
{
    if (id == ID_BY_ROW)
        enableFor(0);
    else if (id == ID_BY_COLUMN)
        enableFor(1);
    else if (id == ID_CLOSEST)
        enableFor(2);
    else
        return false;
    return true;
}

void CKOrderParaModel::doDataExchange(platform::CModelExchange& dx)
{
    // The radio group in its template order (By Row 0, By Column 1,
    // Closest First 2), which is not the order of the ids.
    static constexpr int RADIOS[] = {ID_BY_ROW, ID_BY_COLUMN, ID_CLOSEST};
    // Saving turns the checked radio into its index, so Closest First gives 2, and -1 remains when
    // none is checked. Loading does the reverse and checks the radio whose index equals the type.
    if (dx.isSaving()) {
        m_iOrderType = -1;
        for (int i = 0; i < 3; ++i) {
            if (getCheck(RADIOS[i]) == 1)
                m_iOrderType = i;
        }
    } else {
        for (int i = 0; i < 3; ++i)
            setCheck(RADIOS[i], i == m_iOrderType ? 1 : 0);
    }
    // The closest-first ordering needs a radius above zero to move on.
    exchangeInRange(dx, ID_RADIUS, m_dRadius, storeRange::ORDER_RADIUS);
    exchangeInRange(dx, ID_ROW_HEIGHT, m_dRowHeight, storeRange::ORDER_CELL);
    exchangeInRange(dx, ID_COL_WIDTH, m_dColWidth, storeRange::ORDER_CELL);
    dx.check(ID_OPTIMIZE, m_iOptimizePathStart);
    dx.check(ID_ALL, m_iAll);
}

// When the exchange fails, the dialog stays open and the settings are untouched. Otherwise all
// values are stored together, and accepting the parameters also switches automatic ordering on.
void CKOrderParaModel::onOK()
{
    if (!updateData(true))
        return;
    if (m_pSetting != nullptr) {
        CKOrderPara* para = m_pSetting->getOrderPara();
        para->m_iOrderType = m_iOrderType;
        para->m_dRowHeight = m_dRowHeight;
        para->m_dColWidth = m_dColWidth;
        para->m_dRadius = m_dRadius;
        para->m_bOptimizePathStart = m_iOptimizePathStart != 0;
        para->m_bOrderAll = m_iAll != 0;
        para->m_bAutoOrder = true;
    }
    endDialog(IDOK);
}

// -------------------------------------------------------------- Color order

CKOrderColorModel::CKOrderColorModel(IKColorOrderView* view, CKDoc* doc, CKSetting* setting)
    : platform::CDialogModel(IDD_ORDER_COLOR), m_pView(view), m_pDoc(doc), m_pSetting(setting), m_List(*this, ID_LIST)
{
    m_List.m_iColorColumn = 1;
    enable(ID_APPLY, false);
}

// Frees a result that nobody took. The list only refers to the palette's layers, so it is emptied
// before it is deleted.
CKOrderColorModel::~CKOrderColorModel()
{
    if (m_pResult != nullptr) {
        m_pResult->RemoveAll();
        delete m_pResult;
    }
}

// Passes ownership of the list to the caller and clears the member so that the destructor does not
// free it too. A second call returns null.
CKObList* CKOrderColorModel::takeResult()
{
    CKObList* result = m_pResult;
    m_pResult = nullptr;
    return result;
}

void CKOrderColorModel::onInitDialog()
{
    setColumns(ID_LIST, {CString(L"Number"), LoadString(IDS_COLUMN_COLOR)});
    m_List.deleteAllItems();
    if (m_pDoc != nullptr) {
        CKObList* layers = m_pDoc->getColorPalette()->getIndexColorList();
        int row = 0;
        for (POSITION pos = layers->GetHeadPosition(); pos != nullptr; ++row) {
            auto* layer = static_cast<CKIndexColor*>(layers->GetNext(pos));
            CString label;
            label.Format(L"%d", row);
            m_List.insertItem(row, LoadString(339) + label);
            m_List.setItemText(row, 1, CString());
            m_List.setCellColors(row, 1, nullptr, -1, static_cast<LONG>(layer->getColor()));
            // The row keeps a pointer to the palette's own layer. This is what identifies the
            // layer once rows have moved, since the number in column 0 only shows the position.
            m_List.setItemObject(row, layer);
        }
    }
    // Auto Sort is off only when a setting exists and its flag is false; with no setting it starts
    // on.
    m_iAutoSort = m_pSetting != nullptr && !m_pSetting->getOrderPara()->m_bAutoOrder ? 0 : 1;
    setCheck(ID_AUTO_SORT, m_iAutoSort);
    enable(ID_PARAMETERS, m_iAutoSort != 0);
}

void CKOrderColorModel::onSelect(int id, int index)
{
    // A click outside the rows clears the selection.
    if (id == ID_LIST)
        m_List.selectItem(index >= 0 && index < m_List.getItemCount() ? index : -1);
}

void CKOrderColorModel::renumber()
{
    for (int row = 0; row < m_List.getItemCount(); ++row) {
        CString label;
        label.Format(L"%d", row);
        m_List.setItemText(row, 0, LoadString(339) + label);
    }
}

// Moves one row so that it ends at index `to`, and ignores equal or out-of-range indices. The
// buttons and dragRow both come through here, so numbering, selection and the Apply button stay in
// step.
void CKOrderColorModel::moveRow(int from, int to)
{
    const int count = m_List.getItemCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    std::vector<platform::ModelRow>& list = rows(ID_LIST);
    // A copy is needed because the erase destroys the original. `to` needs no correction
    // afterwards: moving 0 to 2 in A B C D leaves B C D, and inserting at 2 gives B C A D.
    platform::ModelRow moved = list[static_cast<size_t>(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, moved);
    renumber();
    m_List.selectItem(to);
    enable(ID_APPLY, true);
}

void CKOrderColorModel::dragRow(int from, int to)
{
    moveRow(from, to);
}

// Collects the layers from top to bottom in a new list that the caller owns; the layers stay with
// the palette. Rows without a layer are skipped.
CKObList* CKOrderColorModel::buildResult()
{
    auto* result = new CKObList(10);
    for (int row = 0; row < m_List.getItemCount(); ++row) {
        if (auto* layer = static_cast<CKIndexColor*>(m_List.getItemObject(row)))
            result->AddTail(layer);
    }
    return result;
}

bool CKOrderColorModel::onClick(int id)
{
    const int selected = m_List.getSelectedItem();
    // This is -1 for an empty list, so the Down and Bottom conditions fail there as well.
    const int last = m_List.getItemCount() - 1;
    switch (id) {
    case ID_UP:
        if (selected > 0)
            moveRow(selected, selected - 1);
        return true;
    case ID_DOWN:
        if (selected >= 0 && selected < last)
            moveRow(selected, selected + 1);
        return true;
    case ID_TOP:
        if (selected > 0)
            moveRow(selected, 0);
        return true;
    case ID_BOTTOM:
        if (selected >= 0 && selected < last)
            moveRow(selected, last);
        return true;
    case ID_AUTO_SORT:
        m_iAutoSort = getCheck(ID_AUTO_SORT) != 0 ? 1 : 0;
        enable(ID_PARAMETERS, m_iAutoSort != 0);
        return true;
    case ID_PARAMETERS: {
        // The nested dialog writes to the same setting. Apply is enabled however that dialog was
        // closed.
        CKOrderParaModel para(m_pSetting);
        runModal(para);
        enable(ID_APPLY, true);
        return true;
    }
    case ID_APPLY: {
        // The flag is stored before the view is called, so the setting already holds the user's
        // choice while the order is applied.
        if (m_pSetting != nullptr)
            m_pSetting->getOrderPara()->m_bAutoOrder = m_iAutoSort != 0;
        CKObList* colours = buildResult();
        if (m_pView != nullptr) {
            // The view receives the list and it is not used here again; without a view it is freed
            // on the spot.
            m_pView->applyColorOrder(colours);
        } else {
            colours->RemoveAll();
            delete colours;
        }
        // Reads the flag back after the view call, so the check box shows what the setting holds
        // by then.
        m_iAutoSort = m_pSetting != nullptr && !m_pSetting->getOrderPara()->m_bAutoOrder ? 0 : 1;
        setCheck(ID_AUTO_SORT, m_iAutoSort);
        enable(ID_APPLY, false);
        return true;
    }
    default:
        return false;
    }
}

void CKOrderColorModel::onOK()
{
    if (m_pSetting != nullptr)
        m_pSetting->getOrderPara()->m_bAutoOrder = m_iAutoSort != 0;
    // Drops an earlier result that was not taken before building the new one, which takeResult
    // hands over after the dialog closes.
    if (m_pResult != nullptr) {
        m_pResult->RemoveAll();
        delete m_pResult;
    }
    m_pResult = buildResult();
    endDialog(IDOK);
}
