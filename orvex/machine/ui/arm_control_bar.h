// The docking "Console" bar that hosts the machine panel: the bar holds the
// container, the container holds the panel (dialog 234) in a view port and
// scrolls it vertically when the bar is shorter than the panel, and
// horizontally when it is narrower. At its first size the bar is as wide as
// the whole panel with room for the vertical scroll bar. The bar hands the
// bus's jog and device numbers to the panel and lets other windows stop and
// restart the panel's status polling.
#pragma once

#include "orvex/machine/console_bar.h"
#include "platform/ui/bars.h"

#include <memory>
#include <vector>

class CKSetting;
class CKTabFacePlateDlg;
class wxScrollBar;
class wxWindow;

class CKArmDlgContainer : public CWnd {
public:
    explicit CKArmDlgContainer(CKSetting* setting);
    ~CKArmDlgContainer() override;

    // Makes the container in the parent's window at the rectangle and the
    // panel inside it.
    BOOL createIn(CWnd* parent, const CRect& rect);
    // Moves the container and updates the scrolling.
    void place(const CRect& rect);
    CKTabFacePlateDlg* facePlate() const { return m_pFacePlate.get(); }
    const CKPanelScroll& scroll() const { return m_Scroll; }
    const CKPanelScroll& horizontalScroll() const { return m_XScroll; }
    void setFloating(bool floating)
    {
        m_Scroll.setFloating(floating);
        m_XScroll.setFloating(floating);
    }
    // The panel's size in pixels.
    CSize panelSize() const;
    // The width of a scroll bar.
    static int scrollBarSize();

private:
    void updateScrolling();
    void placePanel();

    CKSetting* m_pSetting;
    // The panel's window inside the scroll bars: the panel moves in it.
    CWnd m_Viewport;
    std::unique_ptr<CKTabFacePlateDlg> m_pFacePlate;
    CKPanelScroll m_Scroll;
    CKPanelScroll m_XScroll{0};
    wxScrollBar* m_pScrollBar = nullptr;
    wxScrollBar* m_pXScrollBar = nullptr;
};

class CKArmControlBar : public CSizingControlBar {
public:
    static constexpr int GRIPPER = 12;

    explicit CKArmControlBar(CKSetting* setting);
    ~CKArmControlBar() override;

    BOOL Create(LPCTSTR title, CFrameWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP) override;

    // The bus handler: the main frame passes 1124 to 1128 and 1130 here.
    void onBusMessage(int id);
    // The bus numbers received (newest last).
    const std::vector<int>& getReceived() const { return m_received; }
    // Starts or stops the panel's status polling.
    void setStatusPolling(bool on);

    CKArmDlgContainer& container() { return m_Container; }
    // The bar's width and height that show the whole panel beside a
    // vertical scroll bar.
    CSize wholePanelSize() const;
    CKTabFacePlateDlg* facePlate() const { return m_Container.facePlate(); }

private:
    void layout();

    CKSetting* m_pSetting;
    CKArmDlgContainer m_Container;
    CSize m_szLast{330, 200};
    std::vector<int> m_received;
};
