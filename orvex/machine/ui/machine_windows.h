// The controller dialogs the program's commands open for a device: the
// System Log (dialog 239) and the Speed Curve (dialog 328), each modal over
// `parent`. The main frame's "Machine" menu and the view's commands share
// them.
#pragma once

class CWnd;
class CKDevice;

// The System Log dialog is for the system's own controllers (or no device);
// answers the dialog's result, IDCANCEL without showing it for an RD device.
int runSystemLogWindow(CWnd* parent, CKDevice* device);
int runSpeedCurveWindow(CWnd* parent, CKDevice* device);
