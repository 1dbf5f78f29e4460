// The docking "Console" bar that hosts the machine panel: the bar holds the
// container, the container holds the panel (dialog 234) and scrolls it
// vertically when the bar is shorter than the panel. The bar hands the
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
    void setFloating(bool floating) { m_Scroll.setFloating(floating); }

private:
    void updateScrolling();
    void placePanel();

    CKSetting* m_pSetting;
    std::unique_ptr<CKTabFacePlateDlg> m_pFacePlate;
    CKPanelScroll m_Scroll;
    wxScrollBar* m_pScrollBar = nullptr;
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
    CKTabFacePlateDlg* facePlate() const { return m_Container.facePlate(); }

private:
    void layout();

    CKSetting* m_pSetting;
    CKArmDlgContainer m_Container;
    CSize m_szLast{330, 200};
    std::vector<int> m_received;
};
