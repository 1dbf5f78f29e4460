// The splash window and the wait box.
#include "orvex/shell/ui/splash_wait.h"

#include "orvex/settings/module_folder.h"
#include "orvex/shell/window_resources.h"
#include "platform/path_map.h"
#include "platform/wait_box.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>

namespace {

// Reads the file anew on each call and leaves the bitmap alone when that fails; IsOk then catches
// an image that gives no usable bitmap.
bool loadPicture(wxBitmap& bitmap)
{
    std::string path = platform::mapPathForRead(CKSplashWindow::picturePath().View());
    wxImage image;
    {
        wxLogNull quiet;  // a missing picture is not an error here
        if (!image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_BMP))
            return false;
    }
    bitmap = wxBitmap(image);
    return bitmap.IsOk();
}

} // namespace

CString CKSplashWindow::picturePath()
{
    return getModuleFolder() + L"Icon\\Main.bmp";
}

CKSplashWindow::CKSplashWindow(bool* flag)
{
    wxBitmap bitmap;
    if (loadPicture(bitmap)) {
        // Only the size is kept; the picture goes with the local bitmap. A failed load leaves both
        // at 0, which hasPicture and show take as no picture.
        m_width = bitmap.GetWidth();
        m_height = bitmap.GetHeight();
    } else if (flag != nullptr) {
        *flag = false;
    }
}

CKSplashWindow::~CKSplashWindow() = default;

void CKSplashWindow::show()
{
    if (m_width <= 0 || m_hWnd != nullptr)
        return;
    if (!CreateEx(WS_EX_TOPMOST, nullptr, L"", WS_POPUP, 0, 0, m_width, m_height, nullptr, 0))
        return;
    wxWindow* w = GetWx();
    w->Bind(wxEVT_PAINT, [w](wxPaintEvent&) {
        wxPaintDC dc(w);
        // The picture is read again at each paint; when it is gone nothing
        // is drawn.
        wxBitmap bitmap;
        if (!loadPicture(bitmap))
            return;
        dc.SetBrush(wxBrush(wxColour(64, 64, 255)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
        dc.DrawBitmap(bitmap, 0, 0);
    });
    // A click closes it.
    BindWx(w, wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { DestroyWindow(); });
    CenterWindow();
    ShowWindow(SW_SHOW);
    // Paints now instead of at the next pass of the message loop, which start-up work may hold
    // off.
    UpdateWindow();
}

CKWaitDlg::CKWaitDlg(const std::atomic<bool>* done, const CString& text, int pollMs, CWnd* parent)
    : CDialog(IDD_WAIT, parent), m_text(text), m_pDone(done), m_iPollMs(pollMs)
{
}

void CKWaitDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, 1219, m_progress);
    DDX_Text(pDX, 1448, m_text);
}

BOOL CKWaitDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which ties m_progress to its control; SetRange below
    // needs that.
    CDialog::OnInitDialog();
    SetTimer(m_pollTimer, static_cast<UINT>(m_iPollMs));
    SetTimer(m_animationTimer, ANIMATION_MS);
    platform::countWaitBoxWakeup(platform::WaitBoxWakeup::Shown);
    m_progress.SetRange(0, static_cast<short>(m_iRange));
    m_bGuard = true;
    return TRUE;
}

void CKWaitDlg::OnTimer(UINT_PTR id)
{
    if (id == m_pollTimer) {
        platform::countWaitBoxWakeup(platform::WaitBoxWakeup::Poll);
        if (!m_bGuard)
            return;
        // Down while the flag is looked at, so a poll that arrives inside this one returns at
        // once.
        m_bGuard = false;
        if (m_pDone != nullptr && m_pDone->load()) {
            KillTimer(m_pollTimer);
            KillTimer(m_animationTimer);
            // Called directly because OnCancel is overridden to do nothing.
            EndDialog(IDCANCEL);
        }
        m_bGuard = true;
    } else if (id == m_animationTimer) {
        platform::countWaitBoxWakeup(platform::WaitBoxWakeup::Frame);
        // The bar fills and starts again.
        if (m_iPos > m_iRange)
            m_iPos = 0;
        // Positions run from 0 to 30, so a round takes 31 ticks: after 30 is shown m_iPos becomes
        // 31, and the next tick starts from 0.
        m_progress.SetPos(m_iPos);
        ++m_iPos;
    }
}

void CKWaitDlg::install()
{
    platform::setWaitBox([](const std::atomic<bool>& done, const CString& text, int pollMs) {
        // The box may point at the caller's flag because DoModal returns only after the box has
        // closed.
        CKWaitDlg box(&done, text, pollMs);
        box.DoModal();
    });
}

void CKWaitDlg::uninstall()
{
    platform::setWaitBox({});
}
