// The file dialogs: answered by an installed handler first, else through
// the dialog hook (the windowed program's real dialogs, a test's script),
// else cancelled; a save dialog adds the default extension to a bare name.
#include "platform/file_dialog.h"
#include "platform/dialog_hook.h"

#include <gtest/gtest.h>

using platform::DialogKind;

TEST(FileDialog, GoesThroughTheDialogHookWhenNoHandlerIsInstalled)
{
    platform::clearShownFileDialogs();
    {
        platform::DialogScript script;
        script.answerPath(DialogKind::FileSave, L"/work/out/job");
        script.answerPath(DialogKind::FileOpen, L"/work/in/Makefile");
        CFileDialog save(FALSE, L".VRU", L"File", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"VRU(*.VRU)|*.VRU||");
        ASSERT_EQ(save.DoModal(), IDOK);
        EXPECT_EQ(save.GetPathName(), L"/work/out/job.VRU");
        EXPECT_EQ(save.GetFileName(), L"job.VRU");
        EXPECT_EQ(save.GetFileExt(), L"VRU");
        // An open dialog answers the file as picked.
        CFileDialog open(TRUE, L".dru", nullptr, OFN_FILEMUSTEXIST, L"Orvex(*.dru)|*.dru||");
        ASSERT_EQ(open.DoModal(), IDOK);
        EXPECT_EQ(open.GetPathName(), L"/work/in/Makefile");
        std::vector<platform::DialogScript::Entry> shown = script.shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, DialogKind::FileSave);
        EXPECT_EQ(shown[0].defaultExt, L".VRU");
        EXPECT_EQ(shown[0].filter, L"VRU(*.VRU)|*.VRU||");
        EXPECT_EQ(shown[0].type, static_cast<UINT>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
        EXPECT_EQ(shown[1].kind, DialogKind::FileOpen);
        // Cancelled: no path.
        script.answerButton(DialogKind::FileSave, IDCANCEL);
        EXPECT_EQ(save.DoModal(), IDCANCEL);
        EXPECT_EQ(save.GetPathName(), L"");
        EXPECT_EQ(script.unexpected(), 0u);
    }
    // Neither handler nor hook: cancelled. Every dialog is recorded.
    CFileDialog save(FALSE, L"VRU");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_EQ(platform::shownFileDialogs().size(), 4u);
}

TEST(FileDialog, AnInstalledHandlerAnswersBeforeTheHook)
{
    platform::DialogScript script;
    auto previous = platform::setFileDialogHandler([](const platform::FileDialogRequest& request, CString& path) {
        EXPECT_EQ(request.defaultExt, L"VRU");
        path = L"/tool/job";
        return IDOK;
    });
    CFileDialog save(FALSE, L".VRU");
    EXPECT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), L"/tool/job.VRU");
    EXPECT_TRUE(script.shown().empty());
    platform::setFileDialogHandler(std::move(previous));
}
