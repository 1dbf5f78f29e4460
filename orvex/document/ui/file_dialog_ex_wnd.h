// The open dialog with a preview in the windowed program: the platform's file
// dialog with a panel of its own below the file list, holding the "Preview"
// box and the preview window, which follows the selected file. Linking this
// file installs it as the window of every CKfiledialogEx.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"

#include <wx/panel.h>
#include <wx/timer.h>

class CImageDC;
class CKfiledialogEx;
class wxCheckBox;
class wxFileDialog;

// The panel: the "Preview" box (1539) and the preview area (1540, 300 x 240
// pixels) painted by the dialog's CFileDialogCtrl. The selection is read
// from the file dialog (when given) on every UI update and timer tick.
class CKFilePreviewPanel : public wxPanel {
public:
    CKFilePreviewPanel(wxWindow* parent, CKfiledialogEx& dialog, wxFileDialog* files);
    ~CKFilePreviewPanel() override;

    // A selection change as the file dialog reports it.
    void selectionChanged(const CString& path);
    // The preview area's last picture (for tests).
    CImageDC* getPicture() const { return m_pPicture.get(); }
    wxWindow* previewArea() const { return m_pArea; }
    wxCheckBox* previewBox() const { return m_pCheck; }
    void paintPreview();

private:
    void poll();

    CKfiledialogEx& m_dialog;
    wxFileDialog* m_pFiles;
    wxCheckBox* m_pCheck = nullptr;
    wxWindow* m_pArea = nullptr;
    std::unique_ptr<wxTimer> m_pTimer;  // only while a file dialog is polled
    CString m_sSeen;
    std::unique_ptr<CImageDC> m_pPicture;
};

// Shows the dialog with its preview panel; IDOK with the chosen path.
int runFileDialogEx(CKfiledialogEx& dialog, std::vector<CString>& paths);
