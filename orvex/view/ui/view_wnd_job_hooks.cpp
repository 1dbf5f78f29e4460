#include "orvex/view/ui/view_wnd_job_hooks.h"

#include "orvex/machine/ui/arm_control_bar.h"
#include "orvex/machine/ui/run_windows.h"
#include "orvex/settings/program.h"
#include "orvex/settings/setting.h"
#include "orvex/view/live_job_picture.h"
#include "orvex/view/ui/setting_dlg.h"
#include "orvex/view/ui/view_frame.h"
#include "orvex/view/ui/view_wnd.h"
#include "orvex/view/view.h"
#include "platform/dc_cairo.h"
#include "platform/ui/winapp.h"

namespace {

// A picture of the window's client area, taken when the run starts. What
// the runner draws into it goes onto the window as the job goes on, and
// into the window's own picture when the runner deletes it.
class WindowPreviewDC : public CKLiveJobPicture {
public:
    WindowPreviewDC(CKViewWnd* wnd, int width, int height)
        : CKLiveJobPicture(width, height,
                           [wnd](CKLiveJobPicture& picture, const RECT& part) { wnd->showPicturePart(picture, part); }),
          m_pWnd(wnd)
    {
        setRecording(false);
        if (CDC* picture = m_pWnd->getDC()) {
            BitBlt(0, 0, width, height, picture, 0, 0, SRCCOPY);
            m_pWnd->releaseDC(picture);
        }
        m_pWnd->setLivePicture(this);
    }
    ~WindowPreviewDC() override
    {
        stopShowing();
        m_pWnd->setLivePicture(nullptr);
        if (CDC* picture = m_pWnd->getDC()) {
            picture->BitBlt(0, 0, GetWidth(), GetHeight(), this, 0, 0, SRCCOPY);
            m_pWnd->releaseDC(picture);
        }
    }

private:
    CKViewWnd* m_pWnd;
};

} // namespace

int CKViewWndJobHooks::runDialog(UINT id, CKDoc* doc, CKDevice* device)
{
    IKProgram* app = getProgram();
    CKSetting* setting = app != nullptr ? app->getSetting() : nullptr;
    if (id == IDD_RUN_DIALOG && setting != nullptr) {
        CKRunWnd dialog(m_pWnd, doc, m_pWnd, setting);
        // The run dialog's runners rasterise engraving areas through the
        // view, as the view's own runs do.
        CKView* view = m_pWnd->getView();
        dialog.model().setRunnerPreparer([view](CKJobRunner& runner) {
            if (view != nullptr)
                view->attachRasterizer(runner);
        });
        return static_cast<int>(dialog.DoModal());
    }
    if (id == IDD_SYSTEM_TEST) {
        CKSysTestWnd dialog(m_pWnd, device);
        return static_cast<int>(dialog.DoModal());
    }
    if (id == IDD_TUNING && setting != nullptr) {
        // The hidden tuning dialog, with no parent.
        CKSettingDlg dialog(setting);
        return static_cast<int>(dialog.DoModal());
    }
    // The controller's log and the speed curves: the core's models, shown
    // as their windows by the model layer.
    return CKJobHooks::runDialog(id, doc, device);
}

void CKViewWndJobHooks::setStatusPolling(bool on)
{
    if (auto* frame = dynamic_cast<IKViewFrame*>(AfxGetMainWnd()))
        frame->getConsoleBar().setStatusPolling(on);
}

CDC* CKViewWndJobHooks::createClientDC()
{
    RECT client{};
    m_pWnd->getClientRect(&client);
    auto* dc = new WindowPreviewDC(m_pWnd, std::max(1L, static_cast<long>(client.right - client.left)),
                                   std::max(1L, static_cast<long>(client.bottom - client.top)));
    if (!dc->IsValid()) {
        delete dc;
        return nullptr;
    }
    return dc;
}
