// The file dialogs: answered by an installed handler first, else through
// the dialog hook (the windowed program's real dialogs, a test's script),
// else cancelled; a save dialog adds the default extension to a bare name.
#include "platform/file_dialog.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// A name chosen in a save dialog that is there and is no regular file (a
// FIFO, a device, an open file's link) is written as given: the default
// extension goes only to a name that is not, or is a regular file.
TEST(FileDialog, ASpecialTargetKeepsItsNameWithoutAnExtension)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(platform::programFolder()) / "dialog-targets";
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "plain") << "x";
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    const struct {
        std::string chosen;
        std::string written;
    } cases[] = {
        {(dir / "fifo").string(), (dir / "fifo").string()},
        {(dir / "stdout").string(), (dir / "stdout").string()},
        {"/dev/null", "/dev/null"},
        {"/dev/fd/1", "/dev/fd/1"},
        {(dir / "plain").string(), (dir / "plain").string() + ".VRU"},
        {(dir / "new").string(), (dir / "new").string() + ".VRU"},
    };
    for (const auto& c : cases) {
        const CString chosen = CString::FromUtf8(c.chosen.c_str());
        auto previous = platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
            path = chosen;
            return IDOK;
        });
        CFileDialog save(FALSE, L".VRU");
        EXPECT_EQ(save.DoModal(), IDOK);
        EXPECT_EQ(save.GetPathName().ToUtf8(), c.written) << c.chosen;
        platform::setFileDialogHandler(std::move(previous));
    }
    fs::remove_all(dir);
}
