// The program's main window: the MDI frame with its toolbars, status bar
// (message pane and pane 130, with a hidden progress bar over it), the
// preview-speed slider in the main toolbar, the Console bar and the element
// attribute bar; it restores and saves its placement ("winpos") and bar
// layout ("BarState"), shows and hides bars on command, and subscribes to
// the bus. Also the child frame of documents and the about box.
#pragma once

#include "orvex/document/control_progress.h"
#include "orvex/layers/ui/ele_attribute_bar.h"
#include "orvex/machine/ui/arm_control_bar.h"
#include "orvex/settings/message_bus.h"
#include "orvex/view/ui/view_frame.h"
#include "platform/ui/afxwin.h"

class CKSetting;

// The main frame's progress control as the load-progress driver sees it.
class CKFrameProgressBar : public IKProgressBarControl {
public:
    explicit CKFrameProgressBar(CProgressCtrl& control) : m_control(control) {}
    void setRange32(int lower, int upper) override { m_control.SetRange32(lower, upper); }
    void setStep(int step) override { m_control.SetStep(step); }
    void setPos(int pos) override { m_control.SetPos(pos); }
    void stepIt() override { m_control.StepIt(); }
    void setStyle(unsigned style) override;

private:
    CProgressCtrl& m_control;
};

class CMainFrame : public CMDIFrameWnd, public CKMessageSubcriber, public IKViewFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL DestroyWindow() override;
    void OnClose() override;
    // Publishes 1133 with the active child frame's view first.
    CDocument* GetActiveDocument() override;
    bool onMessage(CKMessage* message, CView* view, int value) override;

    // Puts the text into the status-bar pane of that id (0: the message pane).
    void setStatusText(int pane, LPCTSTR text) override;
    CKEleAttributeBar& getAttributeBar() override { return m_wndAttributeBar; }
    CKArmControlBar& getConsoleBar() override { return m_wndConsoleBar; }
    // The File menu's recent files as the list holds them now ("&1 path"
    // and on); a grayed "Recent File" while the list is empty.
    void refreshRecentFiles();
    // The slider's drawing: PreviewSpeedSet and PreviewSpeedS from its place.
    void onPreviewSliderDrawn();
    // Puts the progress bar at its place over the status bar.
    void placeProgressBar();
    // The machine commands of the menu (main_frame_machine.cpp): System Log
    // and Speed debug open their dialogs for the current device.
    void registerMachineCommands();
    void onSystemLog();
    void onSpeedDebug();

    // Members in the order the frame makes them.
    CProgressCtrl m_wndProgress;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CToolBar m_wndAlignBar;
    CToolBar m_wndLgpBar;
    CToolBar m_wndRunBar;
    CToolBar m_wndDrawBar;
    CToolBar m_wndNodeBar;
    CToolBar m_wndColorBar;
    CToolBar m_wndEngraveBar;
    CToolBar m_wndVisionBar;
    CToolBar m_wndBridgeBar;
    CToolBar m_wndBitmapBar;
    CKArmControlBar m_wndConsoleBar;
    CKEleAttributeBar m_wndAttributeBar;
    CSliderCtrl m_wndSlider;

private:
    // Installed for the load-progress driver while the bar exists.
    CKFrameProgressBar m_progressBinding{m_wndProgress};

    CKSetting* setting() const;
    void releaseProgressBar();
    BOOL createToolbar(CToolBar& bar, UINT id, UINT resource, DWORD side, bool shown);
    void restorePlacement();
    void toggleBar(CControlBar* bar);
};

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame() = default;
};

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    BOOL OnInitDialog() override;
};
