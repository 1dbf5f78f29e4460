// The motion-control step dialogs without their windows: the editors of the
// three kinds of step (output bit 373, motor 374, composite 375), the
// library editor "Control model" (376), the picker "Control source" (384)
// and the device's process-list dialogs "Run Process" (377) and "File
// Process" (383). They work on the steps and lists themselves, not on
// copies: the kind editors write their values into the step on OK, the
// other dialogs change the lists in place, and the lists of a composite or
// of a device are rebuilt from the rows whenever the dialog goes away,
// however it was closed.
//
// Every list shows one row per step with the step's name; a row's item data
// is the step. Up, Down and Delete act on the selected row: Up and Down swap
// it with its neighbour (nothing at the ends), Delete destroys its step.
#pragma once

#include "orvex/settings/motion_ctrl.h"
#include "platform/dialog_model.h"

#include <vector>

class CKProcessControl;

inline constexpr UINT IDD_MOTION_CTRL_IO = 373;
inline constexpr UINT IDD_MOTION_CTRL_MOTOR = 374;
inline constexpr UINT IDD_MOTION_CTRL_COMP = 375;
inline constexpr UINT IDD_MOTION_CTRL_MODEL_EDIT = 376;
inline constexpr UINT IDD_MOTION_CTRL_DEVICE_PROCESS = 377;
inline constexpr UINT IDD_MOTION_CTRL_FILE_PROCESS = 383;
inline constexpr UINT IDD_MOTION_CTRL_SOURCE = 384;

namespace motionctrl {
// The list control's rows show the steps of the list, in its order.
void fillStepRows(platform::CDialogModel& dialog, int listId, CKObList& steps);
void appendStepRow(platform::CDialogModel& dialog, int listId, CKMotionCtrl* step);
// The step of a row (null for no row).
CKMotionCtrl* stepOfRow(platform::CDialogModel& dialog, int listId, int row);
// Up (-1) or Down (+1) on the selected row: swaps it with its neighbour and
// moves the selection along; nothing without a selection or at the end.
void moveSelectedRow(platform::CDialogModel& dialog, int listId, int direction);
// Destroys the selected row's step and removes the row; the step it was.
CKMotionCtrl* deleteSelectedRow(platform::CDialogModel& dialog, int listId);
// Empties the list without destroying its steps and refills it with the
// steps of the rows in display order.
void rebuildFromRows(platform::CDialogModel& dialog, int listId, CKObList& steps);
// Opens the editor of the step's kind on the step itself, modally over
// `owner` (a composite's editor gets the library); the editor's result.
int editStep(platform::CDialogModel& owner, CKMotionCtrl* step, CKMotionCtrlManager* library);
} // namespace motionctrl

// Output-bit step 373 "IO Control".
class CKMotionCtrlIODlg : public platform::CDialogModel {
public:
    static constexpr int ID_NAME = 2065;
    static constexpr int ID_BITS = 2066;
    static constexpr int ID_HIGH = 2067;
    static constexpr int ID_DELAY = 2068;
    static constexpr int ID_TIME = 1326;

    explicit CKMotionCtrlIODlg(CKMotionCtrlIO* step);
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    CKMotionCtrlIO* m_pStep;
    CString m_sName;
    int m_iBits;
    int m_bHighValue;
    int m_bDelay;
    UINT m_dwTimeMS;
};

// Motor step 374 "Motor".
class CKMotionCtrlMotorDlg : public platform::CDialogModel {
public:
    static constexpr int ID_NAME = 2065;
    static constexpr int ID_CHOOSE_XZ = 2070;
    static constexpr int ID_X = 2071;
    static constexpr int ID_Z = 2072;
    static constexpr int ID_DISTANCE_XZ = 2073;
    static constexpr int ID_CHOOSE_YU = 2074;
    static constexpr int ID_Y = 2075;
    static constexpr int ID_U = 2076;
    static constexpr int ID_DISTANCE_YU = 2077;
    static constexpr int ID_SPEED = 1354;
    static constexpr int ID_ACCEL = 1355;
    static constexpr int ID_LIGHT = 1311;

    explicit CKMotionCtrlMotorDlg(CKMotionCtrlMotor* step);
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    CKMotionCtrlMotor* m_pStep;
    CString m_sName;
    int m_bChooseXZ, m_iXZ, m_bChooseYU, m_iYU, m_bLight;
    double m_dDistanceXZ, m_dDistanceYU;
    UINT m_uiSpeed, m_uiAccel;
};

// Composite step 375: its children, filled from library steps and
// prototypes (each added step an independent clone).
class CKMotionCtrlCompDlg : public platform::CDialogModel {
public:
    static constexpr int ID_CHILDREN = 2079;
    static constexpr int ID_NAME = 2080;
    static constexpr int ID_LIBRARY = 2081;
    static constexpr int ID_PROTOTYPES = 2082;
    static constexpr int ID_UP = 2083;
    static constexpr int ID_DOWN = 2084;
    static constexpr int ID_ADD = 2085;
    static constexpr int ID_DELETE = 2086;

    CKMotionCtrlCompDlg(CKMotionCtrlComp* step, CKMotionCtrlManager* library);
    // The children and the name are taken from the dialog.
    ~CKMotionCtrlCompDlg() override;
    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onDoubleClick(int id, int index) override;
    void onOK() override;

private:
    void add();

    CKMotionCtrlComp* m_pStep;
    CKMotionCtrlManager* m_pLibrary;
    CString m_sName;
};

// The library editor 376 "Control model": adds edited clones of the
// prototypes, deletes and edits library steps. There is no Cancel: every
// change is made at once.
class CKMotionCtrlModelEditDlg : public platform::CDialogModel {
public:
    static constexpr int ID_LIBRARY = 2081;
    static constexpr int ID_PROTOTYPES = 2082;
    static constexpr int ID_ADD = 1100;
    static constexpr int ID_DELETE = 1088;

    explicit CKMotionCtrlModelEditDlg(CKMotionCtrlManager* library);

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onDoubleClick(int id, int index) override;

private:
    CKMotionCtrlManager* m_pLibrary;
};

// The picker 384 "Control source": after OK, getChosen is the selected
// library step, else the selected prototype, else null. The step stays the
// library's: callers clone it.
class CKMotionCtrlSourceDlg : public platform::CDialogModel {
public:
    static constexpr int ID_LIBRARY = 2081;
    static constexpr int ID_PROTOTYPES = 2082;

    explicit CKMotionCtrlSourceDlg(CKMotionCtrlManager* library);
    CKMotionCtrl* getChosen() const { return m_pChosen; }

protected:
    void onInitDialog() override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    CKMotionCtrlManager* m_pLibrary;
    CKMotionCtrl* m_pChosen = nullptr;
};

// The process-list dialogs: one group (list, Up, Down, Add, Delete) per
// process list of the device's record; the lists are rebuilt from the rows
// when the dialog goes away.
class CKMotionCtrlProcessDlg : public platform::CDialogModel {
public:
    struct Group {
        int list, up, down, add, del;
        CKObList* steps;
    };

    ~CKMotionCtrlProcessDlg() override;
    const std::vector<Group>& groups() const { return m_Groups; }

protected:
    CKMotionCtrlProcessDlg(UINT templateId, CKProcessControl* process, CKMotionCtrlManager* library);
    void addGroup(int list, int up, int down, int add, int del, CKObList* steps);
    void onInitDialog() override;
    bool onClick(int id) override;
    void onDoubleClick(int id, int index) override;

private:
    void add(const Group& group);

    CKMotionCtrlManager* m_pLibrary;
    std::vector<Group> m_Groups;
};

// 377 "Run Process": "File start" and "File end".
class CKMotionCtrlDeviceProcessDlg : public CKMotionCtrlProcessDlg {
public:
    CKMotionCtrlDeviceProcessDlg(CKProcessControl* process, CKMotionCtrlManager* library);
};

// 383 "File Process": "Noload before", "Noload after" and "Element end".
class CKMotionCtrlFileProcessDlg : public CKMotionCtrlProcessDlg {
public:
    CKMotionCtrlFileProcessDlg(CKProcessControl* process, CKMotionCtrlManager* library);
};
