/*
 * Checks which button a message box reports when no user is there to press one: its default, or
 * the choice of a handler or a script, corrected to a button the box really has. Every box shown
 * also leaves a record of its text, caption, type and answer, and the tests compare that record
 * with the value returned. The handler and the records outlast a single test, so the fixture
 * resets both before and after each one. String resources and the default caption are not part of
 * that reset; the test that sets them clears them itself.
 */
#include "platform/afx.h"
#include "platform/dialog_hook.h"
#include "platform/message_box_answer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class MessageBoxes : public ::testing::Test {
protected:
    // Resets before the test too, because the tests count the records exactly and boxes shown
    // earlier in the process would be counted with them.
    void SetUp() override
    {
        platform::setMessageBoxHandler(nullptr);
        platform::clearShownMessageBoxes();
    }
    void TearDown() override
    {
        platform::setMessageBoxHandler(nullptr);
        platform::clearShownMessageBoxes();
    }
};

} // namespace

TEST_F(MessageBoxes, UnansweredBoxesTakeTheirDefaultButton)
{
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_ICONWARNING, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OK | MB_DEFBUTTON2, IDOK}, // no second button: the first
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AfxMessageBox(L"question", c.type), c.answer) << std::hex << c.type;
    auto shown = platform::shownMessageBoxes();
    // One record for each call, in the order of the calls, so the same index serves both lists.
    // The size is asserted first to keep that index in range.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, L"question");
        EXPECT_EQ(shown[i].type, cases[i].type);
        EXPECT_EQ(shown[i].answer, cases[i].answer);
    }
    platform::clearShownMessageBoxes();
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST_F(MessageBoxes, HandlerAnswersAndIsRestored)
{
    std::vector<CString> asked;
    platform::setMessageBoxHandler([&](const CString& text, UINT type) {
        asked.push_back(text);
        // The mask drops the icon and default-button bits, leaving just the set of buttons to
        // compare.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    });
    EXPECT_EQ(AfxMessageBox(L"Save?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(L"Go on?", MB_OKCANCEL), IDCANCEL);
    // IDCANCEL is no button of an OK box: the box was read.
    EXPECT_EQ(AfxMessageBox(L"Done"), IDOK);
    EXPECT_EQ(asked, (std::vector<CString>{CString(L"Save?"), CString(L"Go on?"), CString(L"Done")}));

    // Setting a handler hands back the one it replaces. With none set, the Yes/No box returns to
    // its default button, IDYES. The old handler refers to the local vector asked, so it must not
    // stay installed after this test.
    auto previous = platform::setMessageBoxHandler(nullptr);
    EXPECT_TRUE(static_cast<bool>(previous));
    EXPECT_EQ(AfxMessageBox(L"Save?", MB_YESNO), IDYES);
    EXPECT_EQ(platform::shownMessageBoxes().back().answer, IDYES);
}

// A box closed without a button (its window answers Cancel, or anything
// that is no button of the box: Esc, the close button, the window manager)
// never answers Yes: a Yes/No question is answered No, a box with Cancel is
// cancelled, whatever its default button; a button of the box stands.
TEST_F(MessageBoxes, ABoxClosedWithoutAButtonAnswersNoOrCancel)
{
    // given is what the closed window or handler returned, answer what the caller must get. A box
    // with neither No nor Cancel falls back to its first button: IDABORT for Abort/Retry/Ignore,
    // IDOK for a plain OK box.
    struct Case {
        UINT type;
        int given;
        int answer;
    } cases[] = {
        {MB_YESNO, IDCANCEL, IDNO},
        {MB_YESNO | MB_ICONQUESTION, IDCANCEL, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, IDCANCEL, IDNO},
        {MB_YESNO, IDCLOSE, IDNO},
        {MB_YESNO, 0, IDNO},
        {MB_YESNO, IDOK, IDNO},
        {MB_YESNO, IDYES, IDYES},
        {MB_YESNO, IDNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDCLOSE, IDCANCEL},
        {MB_YESNOCANCEL, IDYES, IDYES},
        {MB_YESNOCANCEL, IDNO, IDNO},
        {MB_OKCANCEL, IDCLOSE, IDCANCEL},
        {MB_OKCANCEL, IDOK, IDOK},
        {MB_RETRYCANCEL, IDCLOSE, IDCANCEL},
        {MB_CANCELTRYCONTINUE, 0, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDCANCEL, IDABORT},
        {MB_OK, IDCANCEL, IDOK},
        {MB_OK | MB_ICONERROR, IDCLOSE, IDOK},
    };
    // Each case is put to the rule itself, then to a box answered by a handler, then to one with a
    // script, and the result must be the same.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::messageBoxAnswer(c.type, c.given), c.answer) << std::hex << c.type << " " << c.given;
        platform::setMessageBoxHandler([&c](const CString&, UINT) { return c.given; });
        EXPECT_EQ(AfxMessageBox(L"closed", c.type), c.answer) << std::hex << c.type << " " << c.given;
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, c.given);
        EXPECT_EQ(AfxMessageBox(L"closed", c.type), c.answer) << std::hex << c.type << " " << c.given;
        EXPECT_EQ(platform::shownMessageBoxes().back().answer, c.answer);
    }
}

TEST_F(MessageBoxes, HandlerMayShowAnotherBox)
{
    // The handler is entered again for the inner box, so it must not be called with a
    // non-recursive lock held. The text check ends the nesting at one level.
    platform::setMessageBoxHandler([](const CString& text, UINT) {
        if (text == L"outer")
            AfxMessageBox(L"inner");
        return IDOK;
    });
    EXPECT_EQ(AfxMessageBox(L"outer"), IDOK);
    auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    // A box is recorded once its answer is known, so the inner one comes before the outer one that
    // was waiting for it.
    EXPECT_EQ(shown[0].text, L"inner");
    EXPECT_EQ(shown[1].text, L"outer");
}

TEST_F(MessageBoxes, TextsFromResourcesAndCaptions)
{
    platform::setStringResource(4711, L"File not found");
    platform::setMessageBoxCaption(CString(L"Orvex"));
    EXPECT_EQ(AfxMessageBox(4711u, MB_OK | MB_ICONERROR), IDOK);
    // No string is set for 4712: the box is still shown and answered, with an empty text.
    EXPECT_EQ(AfxMessageBox(4712u), IDOK);
    EXPECT_EQ(MessageBox(nullptr, L"body", L"title", MB_YESNO), IDYES);
    auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, L"File not found");
    EXPECT_EQ(shown[0].caption, L"Orvex");
    EXPECT_EQ(shown[0].type, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(shown[1].text.IsEmpty());
    EXPECT_EQ(shown[2].caption, L"title");
    platform::clearStringResources();
    platform::setMessageBoxCaption(CString());
}

TEST_F(MessageBoxes, WorkersMayShowBoxesAtOnce)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                CString text;
                text.Format(L"worker %d box %d", t, i);
                AfxMessageBox(text, MB_YESNO);
            }
        });
    // All workers must be done before the records are counted, and destroying a thread that was
    // not joined would end the program. Four workers with 50 boxes each give 200.
    for (auto& w : workers)
        w.join();
    auto shown = platform::shownMessageBoxes();
    EXPECT_EQ(shown.size(), 200u);
    for (const auto& box : shown)
        EXPECT_EQ(box.answer, IDYES);
}
