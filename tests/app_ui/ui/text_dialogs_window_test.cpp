// The windows of the text, font and numbering-label dialogs: each opens
// from its template, mirrors its model and takes one event; the text
// dialog's preview is drawn at the size of its frame; the colour combos of
// the text and font dialogs are the owner-drawn ones.
#include "app_ui_test_support.h"
#include "attached_controls_checks.h"

#include "orvex/document/document.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/document/ui/text_dialogs.h"
#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"

#include <wx/textctrl.h>
#include <wx/window.h>

namespace {

// Looks the control up by its resource id converted to a wx id. FindWindow gives null when no
// child has that id, so callers must check the result.
wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// Needs a live dialog. SetValue, unlike ChangeValue, also sends the text-changed event, so the
// dialog's handlers run as they would for typing. A missing control or one that is not a
// wxTextCtrl fails the assertion, but that only leaves this helper: the calling test goes on.
void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

// Runs the window modally: the event on the live window, then OK.
template <class Window>
int openAndDrive(Window& window, const std::function<void(CDialog*)>& event)
{
    platform::DialogScript script;
    // The answer has to be in place before DoModal, which does not return until the dialog is
    // done.
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_NE(r.dialog, nullptr);
        event(r.dialog);
        r.dialog->ClickButton(IDOK);
        platform::DialogAnswer a;
        // If OK did not end the dialog, the answer is IDCANCEL, so the callers' comparison with
        // IDOK can expose a refused OK.
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

class TextDialogWindows : public apptest::WindowTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so without a display neither the resource registration
        // nor the test body runs.
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        registerWindowResources();
        doc.OnNewDocument();
    }
    // Each test gets a new fixture and so its own document, which outlives the dialogs declared
    // inside the test body.
    CKDoc doc;
};

TEST_F(TextDialogWindows, EachDialogOpensMirrorsItsModelAndTakesAnEvent)
{
    {
        CKJumpFileLabel label;
        CKJumpFileLabelDlg dlg(nullptr, &label, 1, &doc, nullptr);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1089, L"ACME"); }), IDOK);
        EXPECT_EQ(label.getTextHead(), CString(L"ACME"));
    }
    {
        CKFontInfo info;
        CKFontDlg dlg(nullptr, &doc, &info, 0, nullptr);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1177, L"20"); }), IDOK);
        EXPECT_DOUBLE_EQ(info.m_dFontHeight, 20.0);
    }
    {
        CKText text;
        CKTextDlg dlg(&doc, &text, nullptr, 1);
        // Measured inside the event, while the preview window is live, and compared after the
        // dialog has closed.
        int previewWidth = 0, previewHeight = 0;
        EXPECT_EQ(openAndDrive(dlg,
                               [&](CDialog* d) {
                                   typeInto(d, 1169, L"Window");
                                   // A failure here leaves only the lambda; OK is still clicked
                                   // and both sizes stay 0.
                                   ASSERT_NE(dlg.GetPreviewWindow(), nullptr);
                                   const wxSize size = dlg.GetPreviewWindow()->GetClientSize();
                                   previewWidth = size.x;
                                   previewHeight = size.y;
                               }),
                  IDOK);
        EXPECT_EQ(text.getText(), CString(L"Window"));
        EXPECT_EQ(dlg.model().getPreviewText()->getText(), CString(L"Window"));
        ASSERT_NE(dlg.model().getPreviewImage(), nullptr);
        // Rules out a match between an empty frame and an empty image, 0 against 0.
        EXPECT_GT(previewWidth, 0);
        EXPECT_EQ(dlg.model().getPreviewImage()->GetWidth(), previewWidth);
        EXPECT_EQ(dlg.model().getPreviewImage()->GetHeight(), previewHeight);
    }
}

TEST_F(TextDialogWindows, ColourCombosAreOwnerDrawn)
{
    using apptest::isModelColourCombo;
    {
        CKFontInfo info;
        CKFontDlg dlg(nullptr, &doc, &info, 0, nullptr);
        EXPECT_EQ(openAndDrive(dlg,
                               [&](CDialog* d) { EXPECT_TRUE(isModelColourCombo(d->GetWx(), dlg.model(), 1090)); }),
                  IDOK);
    }
    {
        // The font dialog as the label dialog runs it, nested.
        CKFontInfo info;
        CKFontModel model(&doc, &info, 0, nullptr);
        // The dialog is given a pointer to the model, so the model is declared first and destroyed
        // last.
        CKHistoryModelDialog dlg(&model);
        EXPECT_EQ(openAndDrive(dlg, [&](CDialog* d) { EXPECT_TRUE(isModelColourCombo(d->GetWx(), model, 1090)); }),
                  IDOK);
    }
    {
        CKText text;
        CKTextDlg dlg(&doc, &text, nullptr, 1);
        EXPECT_EQ(openAndDrive(dlg,
                               [&](CDialog* d) { EXPECT_TRUE(isModelColourCombo(d->GetWx(), dlg.model(), 1090)); }),
                  IDOK);
    }
}

} // namespace
