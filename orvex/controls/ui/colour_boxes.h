// The owner-drawn colour controls as windows over a dialog model's combo or
// list box, whose item data are colours:
// - CKColorComboBox: a drop-down list of colour items, each filled with its
//   colour, the selected one with a focus frame; items 20 pixels tall, the
//   selection field keeping its own height.
// - CKColorListBox: a list box of the same items.
// - CKLayersCtrl: the list box of the user's cut-layer colours: each item a
//   swatch as tall as its text, the selected one framed in black two pixels
//   wide one pixel inside; an empty list draws nothing.
// Every item is drawn through CDC (orvex/controls/colour_items.h) into a
// picture that the window shows. A choice in the control goes to the model
// (its selection, its double-click), and the dialog shows the model again.
#pragma once

#include "platform/dialog_model.h"
#include "platform/types.h"
#include "platform/ui/model_dialog.h"

#include <wx/odcombo.h>
#include <wx/vlbox.h>

#include <functional>
#include <vector>

class CImageDC;

// What a control does after it passed an event to the model; by default
// the model dialog it sits in shows the model again.
using AfterModelEvent = std::function<void()>;

class CKColorComboBox : public wxOwnerDrawnComboBox, public platform::ui::ModelMirror {
public:
    static constexpr int ITEM_HEIGHT = 20;

    CKColorComboBox(wxWindow* parent, const wxPoint& pos, const wxSize& size, platform::CDialogModel* model, int id);

    void setAfterEvent(AfterModelEvent after) { m_after = std::move(after); }
    COLORREF itemColour(int item) const;
    // One item (or the selection field) drawn into a picture of its size.
    void drawItemInto(CImageDC& dc, int item, bool selected) const;

    // Items, colours and the selection from the model.
    void mirrorModel() override;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    void afterEvent();
    // The model's focus event, once for each time the box gets the focus.
    void gotFocus();

    platform::CDialogModel* m_pModel;
    int m_iId;
    std::vector<COLORREF> m_Colours;
    AfterModelEvent m_after;
    bool m_bFocused = false;
};

// The list boxes of colour items: the items' colours and the selection
// mirror the model; each visible item is drawn by drawItem.
class CKColourItemBox : public wxVListBox, public platform::ui::ModelMirror {
public:
    CKColourItemBox(wxWindow* parent, const wxPoint& pos, const wxSize& size, platform::CDialogModel* model, int id);

    void setAfterEvent(AfterModelEvent after) { m_after = std::move(after); }
    int getCount() const { return static_cast<int>(m_Colours.size()); }
    COLORREF itemColour(int item) const;
    virtual int itemHeight() const = 0;
    // One item drawn into a picture of its size.
    virtual void drawItem(CImageDC& dc, int item, bool selected) const = 0;
    // The visible items from the first shown one down, on the window
    // colour, into a picture of the client size.
    void paintInto(CImageDC& dc) const;
    // The item at a client point's height; -1 for none.
    int itemAt(int y) const;
    // A click, a double-click on an item (as the mouse gives them).
    void clickItem(int item);
    void doubleClickItem(int item);

    void mirrorModel() override;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t item) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t item) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    void afterEvent();

    platform::CDialogModel* m_pModel;
    int m_iId;
    std::vector<COLORREF> m_Colours;
    AfterModelEvent m_after;
};

class CKColorListBox : public CKColourItemBox {
public:
    using CKColourItemBox::CKColourItemBox;
    int itemHeight() const override { return 20; }
    void drawItem(CImageDC& dc, int item, bool selected) const override;
};

class CKLayersCtrl : public CKColourItemBox {
public:
    using CKColourItemBox::CKColourItemBox;
    // The height of the items' text in the control's font.
    int itemHeight() const override;
    void drawItem(CImageDC& dc, int item, bool selected) const override;
};

// The window of the id under root (made from the template); null when there
// is none.
wxWindow* templateControl(wxWindow* root, int id);
// The control made to stand in for a template's window takes its place in
// the tab order (Tab reaches it where it reached the old one); the old
// window is destroyed.
void takeTabPlace(wxWindow* old, wxWindow* control);
// Puts a control of type Box in place of the window of the id under root
// (made from the template), at its place and size and in its place in the
// tab order; null when there is none.
template <class Box>
Box* replaceColourControl(wxWindow* root, platform::CDialogModel* model, int id)
{
    wxWindow* old = templateControl(root, id);
    if (old == nullptr)
        return nullptr;
    auto* box = new Box(old->GetParent(), old->GetPosition(), old->GetSize(), model, id);
    takeTabPlace(old, box);
    box->mirrorModel();
    return box;
}

// The colour combo of a dialog template: the windows of the layer
// controls (list_ctrl_wnd.h) made for a model of that template put a
// CKColorComboBox in its place, whether the program opens them itself or
// the model layer runs them as nested dialogs.
void registerColourCombo(UINT templateId, int id);
// The colour combo of the template; -1 for none.
int colourComboOf(UINT templateId);
// Replaces the template's colour combo under root; null when the model's
// template has none or the window holds no such control.
CKColorComboBox* replaceColourCombo(wxWindow* root, platform::CDialogModel* model);
