// CKfiledialogEx: the open-file dialog with a preview of the selected drawing,
// without windows. While the operator moves through the files the dialog
// reads the selected drawing (the BMP reader, or the import library with the
// import's DXF and plotter settings and its left-right mirror) with its own
// cut-layer palette and shows it, scaled to fit, in its preview window
// (CFileDialogCtrl). The view's Import command takes the previewed drawing.
// The window (orvex/document/ui/) passes in the selection changes and the
// Preview box and paints the preview window through CFileDialogCtrl.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "orvex/document/palettes.h"
#include "platform/back_buffer.h"
#include "platform/cstring.h"
#include "platform/file_dialog.h"
#include "platform/int_geometry.h"
#include "shapecore/model/transformer.h"

class CDC;
class CImageDC;
class CKElement;
class CKRootCompound;
class CKSetting;

// The preview window: the element (not owned) drawn with the palette, fitted
// into the client area with 10 pixels to spare, on black.
class CFileDialogCtrl {
public:
    CFileDialogCtrl();
    ~CFileDialogCtrl();
    CFileDialogCtrl(const CFileDialogCtrl&) = delete;
    CFileDialogCtrl& operator=(const CFileDialogCtrl&) = delete;

    void setPalette(CKColorPalette* palette) { m_pPalette = palette; }
    void setElement(CKElement* element) { m_pElement = element; }
    CKElement* getElement() const { return m_pElement; }
    const CKTransformer& transformer() const { return m_transformer; }

    // Paints the client area into the paint DC through a memory bitmap of at
    // least the client's size (straight into the DC when none can be made).
    void onPaint(CDC* paintDC, const CRect& client);
    // The scene: black, then the element fitted.
    void drawScene(CDC* dc, const CRect& client);
    // The fit of a box into the client area: the scale, and the offsets
    // that centre it; false when the box is smaller than 0.0001 both ways.
    static bool fitTransform(const CKRect& box, const CRect& client, CKTransformer& out);
    // Draws the element and its children: flags bit 1 closed and bit 2 open
    // paths; with a palette a path on a layer it lacks or hides is skipped
    // and a negative index becomes 0; clip (pixels) may be null; type 0
    // takes the element's own type.
    static void drawElement(CKElement* element, CDC* dc, CKColorPalette* palette, CKTransformer* t, int flags,
                            const CKRect* clip, int type = 0);

private:
    CKTransformer m_transformer;
    CKColorPalette* m_pPalette = nullptr;
    CKElement* m_pElement = nullptr;
    platform::CBackBuffer m_Buffer;
};

class CKfiledialogEx : public CFileDialog {
public:
    // Control ids of the dialog's template 281.
    static constexpr UINT TEMPLATE_ID = 281;
    static constexpr int IDC_PREVIEW_CHECK = 1539;
    static constexpr int IDC_PREVIEW_AREA = 1540;

    CKfiledialogEx(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                   DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                   CWnd* parent = nullptr);
    ~CKfiledialogEx() override;

    // The window that shows the dialog with its preview in the windowed
    // program (installed by its window code): IDOK with the chosen path.
    using Runner = std::function<int(CKfiledialogEx& dialog, std::vector<CString>& paths)>;
    static void setRunner(Runner runner);

    // The dialog: in the windowed program with its preview; otherwise
    // answered like any open dialog, and a path chosen is then previewed
    // (when the preview is on), so that its drawing is there to take.
    INT_PTR DoModal() override;
    const CString& getFilter() const { return m_sFilter; }
    const CString& getInitialName() const { return m_sInitialName; }
    DWORD getFlags() const { return m_dwFlags; }

    // The settings store (not owned); clears the preview tree pointer.
    void setSetting(CKSetting* setting);
    // 0 nothing found, 1 a file (its found name into `foundName`), 2 a
    // folder; the path is trimmed of blanks first.
    static int getFileState(const CString& path, CString* foundName = nullptr);
    void clearPreview();

    // The selection changed to `path` (the dialog's current path).
    void onFileNameChange(const CString& path);
    // The Preview box was switched.
    void onPreviewCheck(bool on);

    bool isPreviewOn() const { return m_bPreview; }
    CKRootCompound* getPreviewTree() const { return m_pPreviewTree; }
    // Hands the previewed drawing to the caller (null when there is none).
    CKRootCompound* takePreviewTree();
    CKColorPalette* getPalette() { return &m_palette; }
    CFileDialogCtrl& previewWindow() { return m_preview; }
    const CString& getLastPath() const { return m_sLastPath; }
    // How many files were read for a preview so far.
    int getReadCount() const { return m_iReads; }

private:
    void resetPalette();

    CString m_sFilter;
    CString m_sInitialName;
    DWORD m_dwFlags;
    CString m_sLastPath;
    CFileDialogCtrl m_preview;
    CKColorPalette m_palette;
    CKRootCompound* m_pPreviewTree = nullptr;
    CKSetting* m_pSetting = nullptr;
    bool m_bPreview = true;
    int m_iReads = 0;
};
