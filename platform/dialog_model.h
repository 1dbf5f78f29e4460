// Dialog models: a dialog, settings page or bar without a window. A model
// holds its controls by id (text, enabled, check state, the items of list
// boxes and combos, the rows of list controls), exchanges its values with
// them through the same conversions and prompts as the window layer's data
// exchange, shows message boxes and runs nested dialogs and pickers through
// the one dialog hook, and has a handler per event. A window, when there is
// one, only mirrors a model's controls and passes the user's events in; a
// script or a test drives the same model through the same entry points.
//
// Pages (models hosted by a tab sheet of another model) are added to their
// owner: events for a control of a page go to the page, and a listing of the
// controls covers the owner and all its pages.
#pragma once

#include "platform/cstring.h"
#include "platform/data_exchange.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/types.h"

#include <functional>
#include <map>
#include <vector>

namespace platform {

// One cell of a list control row: its text and check state (-1: no check
// box, 0 off, 1 on).
struct ModelCell {
    CString text;
    int check = -1;
    LONG textColour = -1;   // -1: the control's window-text colour
    LONG backColour = -1;   // -1: the control's window colour
    int bold = 0;
    int enabled = 1;        // of the first cell: the row takes clicks
};

// A row of a list control: cells by column and the row's item data.
struct ModelRow {
    std::vector<ModelCell> cells;
    DWORD_PTR data = 0;
};

struct ModelControl {
    int id = -1;
    ControlKind kind = ControlKind::Static;
    CString text;
    bool enabled = true;
    bool visible = true;
    int check = -1;             // buttons that check: 0 or 1; -1 for the others
    bool password = false;      // an edit that shows its text masked
    UINT icon = 0;              // a picture static: the system icon it shows (IDI_*), 0 none
    // List boxes, combos and tab strips: the items, their data and the
    // selection (-1 none).
    std::vector<CString> items;
    std::vector<DWORD_PTR> itemData;
    int sel = -1;
    // List controls: the column headers and the rows.
    std::vector<CString> columns;
    std::vector<ModelRow> rows;
    int group = 0;              // radios: the number of their group
    int order = 0;              // the place in its dialog: a radio's index in its group follows it
    // List boxes: every selected row in ascending order (`sel` is the
    // first of them, -1 with none).
    std::vector<int> sels;
    // Up-down controls: the range from the lower to the upper end (the
    // platform's default runs from 100 down to 0) and the edit whose number
    // the arrows step (0: none; the model's handler steps its value; an
    // up-down of the template styled UDS_AUTOBUDDY | UDS_SETBUDDYINT steps
    // the edit just before it).
    int spinLower = 100;
    int spinUpper = 0;
    int buddy = 0;
};

// The proposed change of an up-down control's position when an arrow is
// pressed: the up arrow moves toward the upper end of the range, the down
// arrow toward the lower end, one step. The platform's default range runs
// downward (100 to 0), so there the up arrow proposes -1.
int upDownStep(int lower, int upper, bool upArrow);

class CDialogModel;

// The data exchange of a model, in the order DoDataExchange lists its
// fields. Saving reads the control's text through the shared conversion and
// checks the range; a failure shows the framework's prompt and throws
// ExchangeFailure, which updateData catches. Loading writes the value into
// the control in the framework's form.
struct ExchangeFailure {
    int id = 0;
};

class CModelExchange {
public:
    CModelExchange(CDialogModel* model, bool save) : m_pModel(model), m_bSave(save) {}

    bool isSaving() const { return m_bSave; }
    void text(int id, CString& value, int maxChars = -1);
    void text(int id, int& value);
    void text(int id, int& value, int minimum, int maximum);
    void text(int id, UINT& value);
    void text(int id, UINT& value, UINT minimum, UINT maximum);
    void text(int id, double& value);
    void text(int id, double& value, double minimum, double maximum);
    void text(int id, float& value);
    void text(int id, float& value, float minimum, float maximum);
    void check(int id, int& value);
    // The index of the checked radio in the group of the given radio (-1:
    // none checked).
    void radio(int firstId, int& value);
    // The selection of a list box or combo.
    void index(int id, int& value);
    // Shows the prompt and fails on the control.
    [[noreturn]] void fail(int id, const CString& prompt, UINT type);

private:
    double number(int id, ExchangeType type, double value, const double* minimum, const double* maximum);

    CDialogModel* m_pModel;
    bool m_bSave;
};

// Runs a model as a real window (set by the window layer in the windowed
// program); answers the dialog's result.
using ModelWindowRunner = std::function<int(CDialogModel& model)>;
ModelWindowRunner setModelWindowRunner(ModelWindowRunner runner);

class CDialogModel {
public:
    static constexpr int RESULT_OPEN = -1;

    // The controls come from the registered dialog template of that id
    // (none when it is not registered; addControl adds more).
    explicit CDialogModel(UINT templateId);
    virtual ~CDialogModel();
    CDialogModel(const CDialogModel&) = delete;
    CDialogModel& operator=(const CDialogModel&) = delete;

    UINT getTemplateId() const { return m_nTemplateId; }
    CString getCaption() const { return m_sCaption; }
    void setCaption(const CString& caption) { m_sCaption = caption; }

    // ---- controls ----
    ModelControl& addControl(int id, ControlKind kind, const CString& text = {});
    // The control of this model (not of its pages); null when it has none.
    ModelControl* findControl(int id);
    const ModelControl* findControl(int id) const;
    // The control of this model or one of its pages, with the model that
    // holds it.
    ModelControl* findAnyControl(int id, CDialogModel** owner = nullptr);
    // Every control of the model and its pages with an id, ascending.
    std::vector<const ModelControl*> allControls() const;

    CString getText(int id) const;
    void setText(int id, const CString& text);
    bool isEnabled(int id) const;
    void enable(int id, bool enabled);
    bool isVisible(int id) const;
    void show(int id, bool visible);
    int getCheck(int id) const;
    void setCheck(int id, int check);
    // The system icon a picture static shows (IDI_WARNING ...; 0 none).
    UINT getIcon(int id) const;
    void setIcon(int id, UINT icon);
    // Checks `id` and clears the other radios of its group.
    void checkRadio(int id);

    // List boxes, combos, tab strips.
    void resetItems(int id);
    int addItem(int id, const CString& text, DWORD_PTR data = 0);
    int getItemCount(int id) const;
    CString getItem(int id, int index) const;
    DWORD_PTR getItemData(int id, int index) const;
    int getSel(int id) const;
    void setSel(int id, int index);
    // List boxes of several selected rows: the rows in ascending order, and
    // their setting (rows outside the list are dropped).
    std::vector<int> getSelItems(int id) const;
    void setSelItems(int id, const std::vector<int>& rows);

    // Up-down controls: the range (lower end first; it may run downward).
    void setSpinRange(int id, int lower, int upper);

    // List controls.
    void setColumns(int id, const std::vector<CString>& headers);
    std::vector<ModelRow>& rows(int id);

    // Pages hosted by this model (not owned).
    void addPage(CDialogModel* page);
    const std::vector<CDialogModel*>& pages() const { return m_Pages; }

    // ---- data exchange ----
    // Moves the values to the controls (false) or reads and validates them
    // (true); answers false when a value was refused (its prompt shown).
    bool updateData(bool save);
    virtual void doDataExchange(CModelExchange& dx);

    // ---- lifetime ----
    // OnInitDialog: runs once before the first event.
    void init();
    bool isInitialized() const { return m_bInitialized; }
    void endDialog(int result);
    int getResult() const { return m_iResult; }
    bool isShown() const { return m_bShown; }

    // ---- events (what a window or a script passes in) ----
    // The text of an edit typed (EN_CHANGE follows).
    void typeText(int id, const CString& text);
    // A control gets the keyboard focus; leave: it loses it.
    void focus(int id);
    void leave(int id);
    // A button pressed; check boxes toggle and radios check first. IDOK and
    // IDCANCEL reach onOK and onCancel unless the model handles them.
    void click(int id);
    void select(int id, int index);
    // The selection of a list box of several selected rows changed.
    void selectItems(int id, const std::vector<int>& rows);
    void doubleClick(int id, int index);
    // A check cell of a list control toggled.
    void toggleCell(int id, int row, int column);
    // A key pressed in a control (the virtual-key code).
    void key(int id, int vkey);
    void showWindow(bool show);
    // An up-down control's notification with its proposed change; then a
    // buddy edit's number moves by it, kept within the control's range.
    void spin(int id, int delta);
    // An arrow of an up-down control pressed (up: the upper arrow): the
    // notification with the step the control's range gives that arrow.
    void spinArrow(int id, bool upArrow);

    // ---- message boxes, nested dialogs and pickers (through the hook) ----
    int messageBox(const CString& text, UINT type = MB_OK);
    int messageBox(UINT stringId, UINT type = MB_OK);
    // Runs a nested model modally: initialised, then passed to the dialog
    // hook (a script answers; the windowed program shows it). Answers its
    // result (IDCANCEL when nothing ran it).
    int runModal(CDialogModel& nested);
    // The colour picker; true with the chosen colour on OK.
    bool pickColour(COLORREF initial, COLORREF& chosen);

    // The edit a text answer of a script goes to (the first edit by default).
    virtual int primaryEditId() const;

protected:
    virtual void onInitDialog() {}
    virtual void onChange(int /*id*/) {}
    virtual void onFocus(int /*id*/) {}
    virtual void onLeave(int /*id*/) {}
    // Answers true when the click was handled.
    virtual bool onClick(int /*id*/) { return false; }
    virtual void onSelect(int /*id*/, int /*index*/) {}
    // Several rows selected; by default the first of them (-1 none) goes to
    // onSelect.
    virtual void onSelectItems(int id, const std::vector<int>& rows) { onSelect(id, rows.empty() ? -1 : rows.front()); }
    virtual void onDoubleClick(int /*id*/, int /*index*/) {}
    virtual void onCheckCell(int /*id*/, int /*row*/, int /*column*/) {}
    // Answers true when the key was used.
    virtual bool onKey(int /*id*/, int /*vkey*/) { return false; }
    virtual void onShow(bool /*shown*/) {}
    virtual void onSpin(int /*id*/, int /*delta*/) {}
    virtual void onOK();
    virtual void onCancel();

private:
    CDialogModel* ownerOf(int id);

    UINT m_nTemplateId;
    CString m_sCaption;
    std::map<int, ModelControl> m_Controls;
    std::vector<CDialogModel*> m_Pages;
    int m_iResult = RESULT_OPEN;
    bool m_bInitialized = false;
    bool m_bShown = false;
    int m_iNextGroup = 0;
    int m_iNextOrder = 0;
    bool m_bLastWasRadio = false;
};

} // namespace platform
