// The file dialogs' filters as the window layer hands them to the toolkit:
// the blanks written around a pattern are not part of it (the toolkit would
// match them literally and list no file of that kind), an empty pattern after
// a closing ';' is dropped, a description without patterns takes the ones it
// names.
#include "platform/ui/wx_support.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>

TEST(FileDialogFilter, PatternsAreTrimmedAndCompleted)
{
    struct Case {
        const wchar_t* filter;
        const char* toolkit;
    };
    const Case cases[] = {
        // The view's Import filter.
        {L"All Files(*.dxf;*.plt;*.bmp)|*.dxf; *.plt; *.bmp;*.tap;|AutoCAD(*.dxf)|*.dxf|BMP(*.bmp)|*.bmp|",
         "All Files(*.dxf;*.plt;*.bmp)|*.dxf;*.plt;*.bmp;*.tap|AutoCAD(*.dxf)|*.dxf|BMP(*.bmp)|*.bmp"},
        // Blanks on both sides, and the closing bars.
        {L"Errorfile (*.dru)| *.dru |All Files (*.*)|*.*;||", "Errorfile (*.dru)|*.dru|All Files (*.*)|*.*"},
        {L"Orvex(*.dru)|*.dru|AllFiles (*.*)|*.*||", "Orvex(*.dru)|*.dru|AllFiles (*.*)|*.*"},
        // A description alone.
        {L"Font(*.shx)|", "Font(*.shx)|*.shx"},
        {L"Anything|", "Anything|*"},
        {L"Nothing|;  ;|", "Nothing|*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ui::fileDialogFilter(CString(c.filter)).utf8_string(), c.toolkit) << CString(c.filter).ToUtf8();
    EXPECT_EQ(platform::ui::fileDialogFilter(CString()), wxString(wxFileSelectorDefaultWildcardStr));
}
