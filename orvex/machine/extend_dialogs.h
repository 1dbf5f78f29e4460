// The additional operations of RD jobs without windows: "Additional Control"
// (dialog 438) edits the settings' two lists of operations, "Before Working"
// and "After Working", in place; "Additional Operation" (dialog 437) edits
// one operation: an output port, a delay or an axis move.
#pragma once

#include "platform/dialog_model.h"

#include <vector>

class CKExtendOp;
class CKSetting;
class CObList;

inline constexpr UINT IDD_EXTEND_OPERATION = 437;
inline constexpr UINT IDD_EXTEND_SETTING = 438;

class CKExtendOperationDlg : public platform::CDialogModel {
public:
    enum : int {
        ID_OUTPUT = 2417,
        ID_DELAY = 2418,
        ID_AXIS_MOVE = 2419,
        ID_VALUE_CAPTION = 2432,
        ID_UNIT = 2434,
        ID_RADIO_CAPTION = 2435,
        ID_VALUE = 2436,
        ID_RADIO_1 = 2437,
        ID_RADIO_2 = 2438,
        ID_RADIO_3 = 2439,
        ID_RADIO_4 = 2440,
        ID_SPEED = 2442,
        ID_SPEED_CAPTION = 2443,
        ID_SPEED_UNIT = 2444,
        ID_AUTO_FEED = 2173,
        ID_REVERSE = 2174,
        ID_NAME = 2153,
    };

    // The operation is edited in place on OK; `isNew` tells the dialog that
    // it was made for this edit (its owner deletes it on Cancel).
    CKExtendOperationDlg(CKExtendOp* op, bool isNew);

    // The bounds of the value of a kind.
    static void valueBounds(int kind, double& low, double& high);

    void updateLayout();
    // Checks the value edit (on leaving it): a value outside the kind's
    // bounds is refused with the message and the previous value comes back.
    bool checkValue();

    int m_iKind = 0;
    int m_iPort = 1;
    int m_iHighPulse = 0;
    int m_iDelay = 100;
    int m_iAxis = 0;
    double m_dDistance = 0.0;
    double m_dSpeed = 0.0;
    int m_iAutoFeed = 0;
    int m_iReverse = 0;
    CString m_sName;
    // The shown values: the value edit and the radio group.
    double m_dValue = 0.0;
    int m_iRadio = 0;

    bool isNew() const { return m_bNew; }
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onLeave(int id) override;
    void onOK() override;

private:
    CKExtendOp* m_pOp;
    bool m_bNew;
    double m_dShown = 0.0;   // the value last shown or accepted
    bool m_bSkipValue = false;
};

class CKExtendSettingDlg : public platform::CDialogModel {
public:
    enum : int {
        ID_PRE_LIST = 2411,
        ID_NEXT_LIST = 2412,
        ID_ADD_PRE = 2401,
        ID_ADD_NEXT = 2408,
        ID_CLEAR_PRE = 2065,
        ID_CLEAR_NEXT = 2067,
        ID_LOAD_RGD = 2064,
        ID_LOAD_BUZZER = 2066,
        ID_LOAD_COAXIAL = 2068,
        ID_MENU = 389,
        CMD_EDIT = 33126,
        CMD_DELETE = 33122,
        CMD_TOP = 33125,
        CMD_BOTTOM = 33124,
    };

    explicit CKExtendSettingDlg(CKSetting* setting);

    // The list of a list control (2411 or 2412); null for another id.
    CObList* listOf(int listId) const;
    void fillList(int listId);
    void addOperation(int listId);
    void editOperation(int listId, int row);
    // The row's operation deleted; no row is selected afterwards.
    void deleteOperation(int listId, int row);
    void clearList(int listId);
    // The row moved; the moved row is the selected one.
    void moveItem(int listId, int from, int to);
    // The three default files: 0 RGD, 1 Buzzer, 2 Coaxial Movement.
    void loadDefaults(int which);
    // The right button pressed over a list (row: the row under the cursor,
    // -1 for none): that row is selected, or, on the list's empty space, no
    // row is. Answers the row the rows' menu then acts on (the selected
    // row), -1 when the menu does not open.
    int pressRightButton(int listId, int row);
    // The right click on a list (row: the row under the cursor, -1 none):
    // the button pressed as above, and over a row the context menu (menu
    // 389 through the dialog hook) and its command on that row.
    void contextMenu(int listId, int row);
    // A command of the context menu on a row (a window tracks the menu
    // itself): Edit, Delete, Move to top or Move to bottom; any other does
    // nothing.
    void contextCommand(int listId, int row, int command);

    // The drag of a row: begun, the cursor over the row tops of the list
    // control (client coordinates), the button released there.
    void beginDrag(int listId, int row);
    void dragTo(const std::vector<int>& rowTops, int y);
    void dropAt(const std::vector<int>& rowTops, int y);
    // The drag given up (the list lost the mouse): nothing moves.
    void cancelDrag();
    bool isDragging() const { return m_bDragging; }
    // The row under the cursor while dragging (-1: none or not dragging).
    int hoverRow() const { return m_iHoverRow; }
    // The row under the cursor: the row tops as the list reports them.
    static int dropRow(const std::vector<int>& rowTops, int y);

    // The default file of a kind in the program folder.
    static CString defaultFilePath(int which);

    // The list controls' columns: "#", "Name" and "Type" in pixels, each
    // centred; the first cell of a row is a check cell, its box 9 pixels in
    // and as wide as a row is high, the row number 4 pixels right of it, so
    // "#" is wide enough for the whole box and a two-digit number.
    static constexpr int COLUMN_WIDTHS[3] = {48, 110, 60};

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onDoubleClick(int id, int index) override;

private:
    CKSetting* m_pSetting;
    bool m_bDragging = false;
    int m_iDragList = 0;
    int m_iDragRow = -1;
    int m_iHoverRow = -1;
};
