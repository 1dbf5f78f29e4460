// CKRdlcSmoothDlg: the modal "Smooth setting" dialog (dialog 365) of RD
// devices without its window. It edits the smoothing parameters (tolerance
// as a smoothness of 1..100 %, approximation type, sharp-corner level,
// round corner) and previews, in a CKViewCtrl, the listed elements in white
// with the result of smoothing copies of them in red. It never changes the
// elements or the document.
//
// Use from the main view's Smoothing Setting command:
//     CKRdlcSmoothDlg dialog(&selection, smoothingPara, CKRect(0, 0, 2 * box.right, 2 * box.bottom));
//     if (runModal(dialog) == IDOK && !selection.IsEmpty())
//         ... the undoable smoothing of the selection with smoothingPara ...
// OK stores the dialog's values into the parameters; Apply stores them at
// once (Cancel then keeps what Apply stored).
#pragma once

#include "platform/dialog_model.h"
#include "shapecore/model/point.h"

#include <memory>

class CKObList;
class CKSmoothingPara;
class CKViewCtrl;

inline constexpr UINT IDD_RD_SMOOTH = 365;

class CKRdlcSmoothDlg : public platform::CDialogModel {
public:
    enum : int {
        ID_PREVIEW = 1729, ID_SLIDER = 2142, ID_VALUE = 2143, ID_SHARP = 1118, ID_ROUND = 1119, ID_APPROX = 1116,
        ID_FULL_FRAME = 2065, ID_APPLY = 2064,
    };
    // Colour indexes of the preview: the elements as they are, and smoothed.
    static constexpr int COLOUR_PLAIN = 0;
    static constexpr int COLOUR_SMOOTHED = 1;

    // `elements` and `para` are not owned. The preview's work area is
    // 0,0 .. (rect width, rect height), both truncated.
    CKRdlcSmoothDlg(const CKObList* elements, CKSmoothingPara* para, const CKRect& rect);
    ~CKRdlcSmoothDlg() override;

    void loadParameters();
    void storeParameters();
    // Apply: stores the parameters and shows the smoothed copies.
    void applyPreview();
    // The slider's thumb moved to `position` (as its drag draws it).
    void slide(int position);
    int sliderPosition() const { return m_iSmoothness; }
    // The slider let go of the mouse: the keyboard focus goes to the preview.
    void releaseSlider();
    // The mouse wheel turned over the dialog (delta > 0 away from the user,
    // `screen` the cursor): the focus goes to the preview, which zooms there.
    // Answers whether it zoomed.
    bool wheel(short delta, POINT screen);
    // The control the keyboard focus is to go to after the last event (0:
    // it stays where it is); taking it clears it. The window moves the focus.
    int focusRequest() const { return m_iFocus; }
    int takeFocusRequest();

    // The preview the dialog draws into: its own until a window gives the
    // control of its preview window (not owned then).
    CKViewCtrl& preview() { return *m_pPreview; }
    void attachPreview(CKViewCtrl* ctrl);
    // Elements the preview shows and their colour indexes, in order.
    const CKObList& previewElements() const;

    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iSmoothness = 1;
    int m_iSharp = 0;
    int m_iApprox = 0;
    int m_iRound = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    void setupPreview();

    const CKObList* m_pElements;
    CKSmoothingPara* m_pPara;
    int m_iWidth;
    int m_iHeight;
    std::unique_ptr<CKViewCtrl> m_pOwnPreview;
    CKViewCtrl* m_pPreview;
    int m_iFocus = 0;
};
