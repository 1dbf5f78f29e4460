// The owner-drawn colour controls (see colour_boxes.h).
#include "orvex/controls/ui/colour_boxes.h"

#include "orvex/controls/colour_items.h"
#include "orvex/controls/list_ctrl_rows.h"
#include "orvex/controls/list_wnd.h"
#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"

#include <wx/dc.h>

#include <algorithm>
#include <map>

namespace {

// The model dialog a control sits in (its pages are panels inside it).
CModelDialog* modelDialogOf(wxWindow* w)
{
    for (wxWindow* p = w != nullptr ? w->GetParent() : nullptr; p != nullptr; p = p->GetParent())
        if (auto* dialog = dynamic_cast<CModelDialog*>(platform::ui::windowOf(p)))
            return dialog;
    return nullptr;
}

// After a control passed an event to the model: the control's own step,
// else the model dialog it sits in shows the model again, else the control
// mirrors it.
void afterModelEvent(wxWindow* control, const AfterModelEvent& after, platform::ui::ModelMirror& mirror)
{
    if (after)
        after();
    else if (CModelDialog* dialog = modelDialogOf(control))
        dialog->ShowModel();
    else
        mirror.mirrorModel();
}

// The model's items of the control, their colours and selection.
bool readItems(platform::CDialogModel* model, int id, std::vector<COLORREF>& colours, wxArrayString* texts, int& sel)
{
    const platform::ModelControl* c = model != nullptr ? model->findAnyControl(id) : nullptr;
    if (c == nullptr)
        return false;
    colours.clear();
    for (size_t k = 0; k < c->items.size(); ++k) {
        colours.push_back(k < c->itemData.size() ? static_cast<COLORREF>(c->itemData[k]) : 0);
        if (texts != nullptr)
            texts->Add(platform::ui::toWx(c->items[k]));
    }
    sel = c->sel >= 0 && c->sel < static_cast<int>(c->items.size()) ? c->sel : -1;
    return true;
}

// Draws an item through CDC into a picture and shows it at the rectangle.
template <class Draw>
void blitItem(wxDC& dc, const wxRect& rect, Draw draw)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    CImageDC picture(rect.width, rect.height);
    picture.SetAntialias(false);
    draw(picture);
    dc.DrawBitmap(platform::ui::imageBitmap(picture), rect.x, rect.y);
}

} // namespace

wxWindow* templateControl(wxWindow* root, int id)
{
    return root != nullptr ? root->FindWindow(platform::ui::toWxId(static_cast<UINT>(id))) : nullptr;
}

void takeTabPlace(wxWindow* old, wxWindow* control)
{
    // A new child comes last in the tab order; it moves to the old one's
    // place before the old one goes.
    control->MoveAfterInTabOrder(old);
    old->Destroy();
}

namespace {

std::map<UINT, int>& colourCombos()
{
    static std::map<UINT, int> table;
    return table;
}

} // namespace

void registerColourCombo(UINT templateId, int id)
{
    colourCombos()[templateId] = id;
}

int colourComboOf(UINT templateId)
{
    const auto it = colourCombos().find(templateId);
    return it == colourCombos().end() ? -1 : it->second;
}

CKColorComboBox* replaceColourCombo(wxWindow* root, platform::CDialogModel* model)
{
    const int id = model != nullptr ? colourComboOf(model->getTemplateId()) : -1;
    if (id < 0)
        return nullptr;
    return replaceColourControl<CKColorComboBox>(root, model, id);
}

// ------------------------------------------------------------ combo box

CKColorComboBox::CKColorComboBox(wxWindow* parent, const wxPoint& pos, const wxSize& size,
                                 platform::CDialogModel* model, int id)
    : wxOwnerDrawnComboBox(parent, platform::ui::toWxId(static_cast<UINT>(id)), wxEmptyString, pos,
                           wxSize(size.x, -1), 0, nullptr, wxCB_READONLY),
      m_pModel(model), m_iId(id)
{
    // The pick is the item the event carries: the toolkit queues the event,
    // and the focus coming back from the closed list (a model event that may
    // build the list again and select the model's item) can come first.
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
        const int pick = e.GetInt();
        m_pModel->select(m_iId, pick >= 0 && pick < static_cast<int>(GetCount()) ? pick : GetSelection());
        afterEvent();
    });
    // Getting the focus is an event of the model too (a list may be built
    // again from what it shows). The toolkit tells of the focus late, after
    // the list has dropped down at the first click, so the drop-down counts
    // as getting it; and the list dropped down holds the keyboard for the
    // box: the focus going into it and coming back from it is no new focus.
    Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& e) {
        e.Skip();
        gotFocus();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        gotFocus();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (!IsPopupShown())
            m_bFocused = false;
    });
    // Closed with a click elsewhere, the list may hand the focus on past the
    // box.
    Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& e) {
        e.Skip();
        CallAfter([this] {
            const wxWindow* focus = wxWindow::FindFocus();
            if (focus != this && !IsDescendant(const_cast<wxWindow*>(focus)))
                m_bFocused = false;
        });
    });
}

void CKColorComboBox::gotFocus()
{
    if (m_bFocused)
        return;
    m_bFocused = true;
    m_pModel->focus(m_iId);
    afterEvent();
}

void CKColorComboBox::afterEvent()
{
    afterModelEvent(this, m_after, *this);
}

COLORREF CKColorComboBox::itemColour(int item) const
{
    return item >= 0 && item < static_cast<int>(m_Colours.size()) ? m_Colours[static_cast<size_t>(item)] : 0;
}

void CKColorComboBox::drawItemInto(CImageDC& dc, int item, bool selected) const
{
    drawColourItem(dc, {0, 0, dc.GetWidth(), dc.GetHeight()}, itemColour(item), selected);
}

void CKColorComboBox::mirrorModel()
{
    std::vector<COLORREF> colours;
    wxArrayString texts;
    int sel = -1;
    if (!readItems(m_pModel, m_iId, colours, &texts, sel))
        return;
    if (colours != m_Colours || texts != GetStrings()) {
        m_Colours = colours;
        Set(texts);
    }
    if (GetSelection() != sel)
        SetSelection(sel);
    Refresh(false);
}

void CKColorComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if (item < 0 || item >= static_cast<int>(m_Colours.size()))
        return;
    // In the selection field the chosen item shows its frame while the
    // combo has the focus; in the list the item under the pointer.
    const bool inField = (flags & wxODCB_PAINTING_CONTROL) != 0;
    const bool selected = inField ? HasFocus() : (flags & wxODCB_PAINTING_SELECTED) != 0;
    blitItem(dc, rect, [&](CImageDC& picture) { drawItemInto(picture, item, selected); });
}

void CKColorComboBox::OnDrawBackground(wxDC&, const wxRect&, int, int) const
{
    // The item fills its whole rectangle.
}

wxCoord CKColorComboBox::OnMeasureItem(size_t) const
{
    // The items arrive with their colours as data, never their text.
    return colourItemHeight(false, 0);
}

// ------------------------------------------------------------ list boxes

CKColourItemBox::CKColourItemBox(wxWindow* parent, const wxPoint& pos, const wxSize& size,
                                 platform::CDialogModel* model, int id)
    : wxVListBox(parent, platform::ui::toWxId(static_cast<UINT>(id)), pos, size, wxBORDER_SUNKEN), m_pModel(model),
      m_iId(id)
{
    SetBackgroundColour(wxColour(255, 255, 255));
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        m_pModel->select(m_iId, GetSelection());
        afterEvent();
    });
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        m_pModel->doubleClick(m_iId, GetSelection());
        afterEvent();
    });
}

void CKColourItemBox::afterEvent()
{
    afterModelEvent(this, m_after, *this);
}

COLORREF CKColourItemBox::itemColour(int item) const
{
    return item >= 0 && item < getCount() ? m_Colours[static_cast<size_t>(item)] : 0;
}

void CKColourItemBox::mirrorModel()
{
    int sel = -1;
    std::vector<COLORREF> colours;
    if (!readItems(m_pModel, m_iId, colours, nullptr, sel))
        return;
    if (colours != m_Colours || GetItemCount() != colours.size()) {
        m_Colours = colours;
        SetItemCount(m_Colours.size());
    }
    if (GetSelection() != sel)
        SetSelection(sel);
    RefreshAll();
}

int CKColourItemBox::itemAt(int y) const
{
    const int h = std::max(1, itemHeight());
    const int item = static_cast<int>(GetVisibleRowsBegin()) + y / h;
    return y >= 0 && item < getCount() ? item : -1;
}

void CKColourItemBox::clickItem(int item)
{
    if (item < 0 || item >= getCount())
        return;
    SetSelection(item);
    m_pModel->select(m_iId, item);
    afterEvent();
}

void CKColourItemBox::doubleClickItem(int item)
{
    if (item >= 0 && item < getCount())
        SetSelection(item);
    m_pModel->doubleClick(m_iId, item >= 0 && item < getCount() ? item : -1);
    afterEvent();
}

void CKColourItemBox::paintInto(CImageDC& dc) const
{
    dc.FillSolidRect(0, 0, dc.GetWidth(), dc.GetHeight(), ListColours{}.window);
    const int h = std::max(1, itemHeight());
    int top = 0;
    for (int item = static_cast<int>(GetVisibleRowsBegin()); item < getCount() && top < dc.GetHeight(); ++item) {
        CImageDC picture(dc.GetWidth(), h);
        picture.SetAntialias(false);
        drawItem(picture, item, IsSelected(static_cast<size_t>(item)));
        dc.BitBlt(0, top, dc.GetWidth(), h, &picture, 0, 0, SRCCOPY);
        top += h;
    }
}

void CKColourItemBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t item) const
{
    blitItem(dc, rect, [&](CImageDC& picture) {
        drawItem(picture, static_cast<int>(item), IsSelected(item));
    });
}

void CKColourItemBox::OnDrawBackground(wxDC&, const wxRect&, size_t) const
{
    // The item fills its whole rectangle; the selection is drawn with it.
}

wxCoord CKColourItemBox::OnMeasureItem(size_t) const
{
    return itemHeight();
}

void CKColorListBox::drawItem(CImageDC& dc, int item, bool selected) const
{
    drawColourItem(dc, {0, 0, dc.GetWidth(), dc.GetHeight()}, itemColour(item), selected);
}

int CKLayersCtrl::itemHeight() const
{
    // The items' text is drawn in the default GUI font.
    static const int height = defaultListRowHeight();
    return height;
}

void CKLayersCtrl::drawItem(CImageDC& dc, int item, bool selected) const
{
    drawLayerSwatch(dc, {0, 0, dc.GetWidth(), dc.GetHeight()}, itemColour(item), selected);
}
