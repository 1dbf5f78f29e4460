// The "doc edit" lines of saving and closing: filesave (Save), filesaveas
// (Save As) and close (the question before closing, printing "close: go on"
// or "close: cancelled"), answered by the "answer" lines queued before them:
// "answer yes|no|cancel|ok" for message boxes (else the first button) and
// "answer file PATH|cancel" for save dialogs (else cancel). Message boxes
// print "box: TEXT [ANSWER]" lines, save dialogs
// 'dialog save "NAME" "EXT" "FILTER" -> PATH|cancel'.
#include "orvex/document/document.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "tools/orvextool/doc_edit.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <deque>
#include <string>

namespace {

using orvextool::DocEditContext;
using orvextool::ScriptError;

// The queued answers of the script.
struct SaveAnswers : orvextool::ScriptState {
    std::deque<int> buttons;
    std::deque<std::string> files;  // "" for cancel
    // Of the last command run with the answers: the last box it showed and
    // whether a save dialog or a question was cancelled (or answered No).
    std::string lastBox;
    bool dialogCancelled = false;
};

SaveAnswers& answers(DocEditContext& context)
{
    std::unique_ptr<orvextool::ScriptState>& state = context.state("save-answers");
    if (state == nullptr)
        state = std::make_unique<SaveAnswers>();
    return static_cast<SaveAnswers&>(*state);
}

std::string quoted(const CString& text)
{
    return "\"" + text.ToUtf8() + "\"";
}

const char* buttonName(int answer)
{
    switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

// Runs the document's command with the script's answers standing in for the
// operator.
template <typename Fn>
void withAnswers(DocEditContext& context, Fn run)
{
    SaveAnswers& queued = answers(context);
    queued.lastBox.clear();
    queued.dialogCancelled = false;
    platform::DialogHook previous = platform::setDialogHook([&queued](platform::DialogRequest& r) {
        platform::DialogAnswer out;
        out.result = IDCANCEL;
        if (r.kind == platform::DialogKind::MessageBox) {
            const bool question = (r.type & MB_TYPEMASK) != MB_OK;
            int given = 0;
            if (question && !queued.buttons.empty()) {
                given = queued.buttons.front();
                queued.buttons.pop_front();
            }
            out.result = platform::isMessageBoxButton(r.type, given) ? given : platform::defaultMessageBoxAnswer(r.type);
            std::string line = "box: " + r.text.ToUtf8();
            queued.lastBox = r.text.ToUtf8();
            // A question answered No or Cancel is the operator's choice.
            if (question && out.result != IDYES && out.result != IDOK)
                queued.dialogCancelled = true;
            if (question)
                line += std::string(" [") + buttonName(out.result) + "]";
            std::printf("%s\n", line.c_str());
        } else if (r.kind == platform::DialogKind::FileSave) {
            std::string line =
                "dialog save " + quoted(r.fileName) + " " + quoted(r.defaultExt) + " " + quoted(r.filter) + " -> ";
            std::string path;
            if (!queued.files.empty()) {
                path = queued.files.front();
                queued.files.pop_front();
            }
            if (path.empty()) {
                queued.dialogCancelled = true;
                std::printf("%scancel\n", line.c_str());
            } else {
                const std::wstring full = orvextool::filePath(path.c_str());
                std::printf("%s%s\n", line.c_str(), orvextool::utf8(full).c_str());
                out.result = IDOK;
                out.paths.push_back(CString(full.c_str()));
            }
        }
        std::fflush(stdout);
        return out;
    });
    struct Restore {
        platform::DialogHook& hook;
        ~Restore() { platform::setDialogHook(std::move(hook)); }
    } restore{previous};
    run();
}

void runAnswer(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    SaveAnswers& queued = answers(context);
    if (words.size() == 2) {
        const std::string& a = words[1];
        if (a == "yes")
            queued.buttons.push_back(IDYES);
        else if (a == "no")
            queued.buttons.push_back(IDNO);
        else if (a == "cancel")
            queued.buttons.push_back(IDCANCEL);
        else if (a == "ok")
            queued.buttons.push_back(IDOK);
        else
            throw ScriptError{"usage: answer yes|no|cancel|ok | answer file PATH|cancel"};
        return;
    }
    if (words.size() == 3 && words[1] == "file") {
        queued.files.push_back(words[2] == "cancel" ? std::string() : words[2]);
        return;
    }
    throw ScriptError{"usage: answer yes|no|cancel|ok | answer file PATH|cancel"};
}

void runFileSave(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: " + words[0]};
    CKDoc& doc = context.document();
    bool saved = false;
    withAnswers(context, [&] { saved = words[0] == "filesave" ? doc.OnFileSave() : doc.OnFileSaveAs(); });
    std::printf("  title \"%s\" path \"%s\" modified %s\n", doc.GetTitle().ToUtf8().c_str(),
                orvextool::utf8(doc.GetPathName().GetString()).c_str(), doc.IsModified() ? "yes" : "no");
    // A save the operator did not cancel that wrote nothing fails the
    // script, with what the program told.
    const SaveAnswers& queued = answers(context);
    if (!saved && !queued.dialogCancelled)
        throw ScriptError{"the drawing was not saved" + (queued.lastBox.empty() ? std::string() : ": " + queued.lastBox)};
}

} // namespace

// "close" alone (with element numbers it closes paths, doc_edit_path.cpp).
void orvextool::runDocumentClose(DocEditContext& context, const std::string&, const std::vector<std::string>& words)
{
    if (words.size() != 1)
        throw ScriptError{"usage: close"};
    BOOL goOn = FALSE;
    withAnswers(context, [&] { goOn = context.document().SaveModified(); });
    std::printf("close: %s\n", goOn ? "go on" : "cancelled");
}

DOC_EDIT_LINE("answer", runAnswer);
DOC_EDIT_LINE("filesave", runFileSave);
DOC_EDIT_LINE("filesaveas", runFileSave);
