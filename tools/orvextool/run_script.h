// What the scripts of the run-control dialogs share (orvextool rundlg,
// cutmaterial, zcalib, systest, extops): the options (--device N made
// current, --port P for every device, --no-ping, --output-to-file, --save),
// the settings loaded as at start-up, message boxes printed as
// "box: TEXT [ANSWER]" and answered from "answer" lines, the RD library's
// calls printed as "rd NAME ARG...", the "rd-*" lines of the virtual
// controller, and events on disabled controls refused.
#pragma once

#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/dialog_model.h"
#include "platform/message_box.h"
#include "tools/orvextool/arm_tool.h"

#include <deque>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace orvextool {

void scriptOut(const std::string& line);
// The words of a line; a word in double quotes may hold blanks.
std::vector<std::string> scriptWords(const std::string& line);
bool scriptNumber(const std::string& text, double& value);
bool scriptInt(const std::string& text, long lo, long hi, long& value);
std::string quoted(const CString& text);
// The answers of message boxes by name: OK, Cancel, Yes, No.
const char* answerText(int answer);
bool parseAnswer(const std::string& text, int& answer);

struct ScriptOptions {
    long device = -1;
    long port = -1;
    bool noPing = false;
    bool toFile = false;
    bool save = false;
    std::string doc;      // --doc DOC (or the positional DOC)
    std::string script;
};

// Reads the options; false (message printed, rc set) on a bad one. With
// docFirst the first positional argument is the document.
bool parseScriptOptions(const char* command, int argc, char** argv, bool docFirst, ScriptOptions& options, int& rc);

class ScriptSession {
public:
    ScriptSession(const char* command, const ScriptOptions& options);
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // False with the reason printed when the session could not start.
    bool ok() const { return m_bOk; }
    CKSetting& settings() { return m_settings; }
    std::istream& in() { return m_file.is_open() ? static_cast<std::istream&>(m_file) : *m_pIn; }
    // The next non-blank script line, echoed "> LINE"; false at the end.
    bool nextLine(std::string& line);
    // The lines every script knows ("answer", "rd-*", comments); handled
    // tells whether it was one; false with an error for a bad one.
    bool commonLine(const std::vector<std::string>& w, bool& handled, std::string& error);
    // Clicks the control, or prints "refused: disabled".
    bool click(platform::CDialogModel& model, int id);
    // Types the text into the edit and leaves it (refused when disabled).
    bool typeAndLeave(platform::CDialogModel& model, int id, const std::string& text, bool leave = true);
    // Clicks a check box when it is not in that state yet.
    bool setCheck(platform::CDialogModel& model, int id, bool on);
    // The end: settings written back with --save; the exit code.
    int finish(int rc);
    const char* command() const { return m_command; }
    // Answers nested dialogs and context menus (the result: the button or
    // the menu command).
    void setModalHandler(std::function<int(platform::DialogRequest&)> handler) { m_modal = std::move(handler); }
    // A message box printed and answered.
    int boxAnswer(const CString& text, UINT type);
    int fail(const std::string& error);

private:
    const char* m_command;
    ScriptOptions m_options;
    CKSetting m_settings;
    CKSetting* m_pPrevious = nullptr;
    std::deque<int> m_answers;
    std::ifstream m_file;
    std::istream* m_pIn = nullptr;
    platform::DialogHook m_previousHook;
    std::function<int(platform::DialogRequest&)> m_modal;
    std::unique_ptr<ReachabilityScope> m_reach;
    bool m_bOk = false;
};

} // namespace orvextool
