// The open dialog with a preview over wx.
#include "orvex/document/ui/file_dialog_ex_wnd.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <vector>

#include "orvex/controls/ui/window_support.h"
#include "orvex/document/file_dialog_ex.h"
#include "platform/dc_cairo.h"
#include "platform/message_box.h"
#include "platform/ui/wx_support.h"

using platform::ui::fromWx;
using platform::ui::toWx;

namespace {

constexpr int kPreviewWidth = 300;
constexpr int kPreviewHeight = 240;

// The dialog the extra panel belongs to while it is shown.
CKfiledialogEx* g_shown = nullptr;
// wx hands createPanel only the parent window, so these two globals carry the dialog and its file
// list across. Both point at objects that belong to a running runFileDialogEx, which sets them
// before ShowModal and clears them right after.
wxFileDialog* g_files = nullptr;

wxWindow* createPanel(wxWindow* parent)
{
    if (g_shown == nullptr)
        return nullptr;
    return new CKFilePreviewPanel(parent, *g_shown, g_files);
}

// The initialiser runs while the program's globals are set up, so no code has to call an install
// function; the bool only gives the lambda something to initialise.
const bool g_installed = [] {
    CKfiledialogEx::setRunner(runFileDialogEx);
    return true;
}();

}  // namespace

CKFilePreviewPanel::CKFilePreviewPanel(wxWindow* parent, CKfiledialogEx& dialog, wxFileDialog* files)
    : wxPanel(parent, wxID_ANY), m_dialog(dialog), m_pFiles(files)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pCheck = new wxCheckBox(this, CKfiledialogEx::IDC_PREVIEW_CHECK, "Preview");
    m_pCheck->SetValue(dialog.isPreviewOn());
    sizer->Add(m_pCheck, 0, wxALL, 4);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Preview Picture");
    m_pArea = new wxWindow(group->GetStaticBox(), CKfiledialogEx::IDC_PREVIEW_AREA, wxDefaultPosition,
                           wxSize(kPreviewWidth, kPreviewHeight));
    m_pArea->SetBackgroundStyle(wxBG_STYLE_PAINT);
    group->Add(m_pArea, 0, wxALL, 2);
    sizer->Add(group, 0, wxALL, 4);
    SetSizer(sizer);
    Fit();

    // The wxPaintDC must exist even when there is no picture to draw: on Windows a paint handler
    // without one leaves the area invalid, and paint events keep coming.
    m_pArea->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_pArea);
        paintPreview();
        if (m_pPicture && m_pPicture->IsValid())
            dc.DrawBitmap(toBitmap(*m_pPicture), 0, 0);
    });
    m_pArea->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    m_pCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_dialog.onPreviewCheck(m_pCheck->GetValue());
        // Forgetting the seen path makes the next poll report the selected file again, now under
        // the new state of the box.
        m_sSeen.Empty();
        m_pArea->Refresh(false);
    });
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { poll(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
    // Without a file dialog there is nothing to poll, and changes arrive only through
    // selectionChanged. With one, the timer looks four times a second.
    if (m_pFiles != nullptr) {
        m_pTimer = std::make_unique<wxTimer>(this);
        m_pTimer->Start(250);
    }
}

CKFilePreviewPanel::~CKFilePreviewPanel()
{
    if (m_pTimer)
        m_pTimer->Stop();
}

void CKFilePreviewPanel::poll()
{
    if (m_pFiles == nullptr)
        return;
    const CString path = fromWx(m_pFiles->GetCurrentlySelectedFilename());
    if (path != m_sSeen)
        selectionChanged(path);
}

void CKFilePreviewPanel::selectionChanged(const CString& path)
{
    // Stored before the dialog is told, so a poll that runs during that call finds the path
    // already seen.
    m_sSeen = path;
    m_dialog.onFileNameChange(path);
    m_pArea->Refresh(false);
}

void CKFilePreviewPanel::paintPreview()
{
    const wxSize size = m_pArea->GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // The picture is kept between paints and rebuilt only when it is missing or the area has
    // changed size.
    if (!m_pPicture || m_pPicture->GetWidth() != size.x || m_pPicture->GetHeight() != size.y) {
        m_pPicture = std::make_unique<CImageDC>(size.x, size.y, 0);
        m_pPicture->setRecording(false);
        m_pPicture->SetAntialias(false);
    }
    if (m_pPicture->IsValid())
        m_dialog.previewWindow().onPaint(m_pPicture.get(), CRect(0, 0, size.x, size.y));
}

int runFileDialogEx(CKfiledialogEx& dialog, std::vector<CString>& paths)
{
    (void)g_installed;
    wxFileDialog files(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, wxFileSelectorPromptStr,
                       wxEmptyString, toWx(dialog.getInitialName()), platform::ui::fileDialogFilter(dialog.getFilter()),
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    g_shown = &dialog;
    g_files = &files;
    files.SetExtraControlCreator(createPanel);
    const int rc = files.ShowModal();
    g_shown = nullptr;
    g_files = nullptr;
    if (rc != wxID_OK)
        return IDCANCEL;
    // Reached only after OK, so cancelling leaves paths as it was. One path is appended, since the
    // style does not ask for multiple selection.
    paths.push_back(fromWx(files.GetPath()));
    return IDOK;
}
