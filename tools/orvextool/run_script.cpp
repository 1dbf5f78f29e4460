// The shared part of the run-control dialogs' scripts: see run_script.h.
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/run_script.h"

#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/output_switch.h"
#include "platform/path_map.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace orvextool {

const char* answerText(int answer)
{
    switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

bool parseAnswer(const std::string& text, int& answer)
{
    static const struct {
        const char* name;
        int value;
    } names[] = {{"OK", IDOK}, {"Cancel", IDCANCEL}, {"Yes", IDYES}, {"No", IDNO}};
    // Names must match exactly, case included: "ok" is refused. On false the caller's answer is
    // left as it was.
    for (const auto& n : names) {
        if (text == n.name) {
            answer = n.value;
            return true;
        }
    }
    return false;
}

void scriptOut(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    // Flushed line by line, so that a reader on a pipe sees each event at once and the order
    // against the unbuffered standard error is kept.
    std::fflush(stdout);
}

std::vector<std::string> scriptWords(const std::string& line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        // Quotes count only at the start of a word: name "a b" gives two words, while a"b c"
        // splits at the blank and keeps both quotes. A pair of quotes with nothing between them
        // gives an empty word, so callers can meet words of length zero.
        if (line[i] == '"') {
            // Without a closing quote the word runs to the end of the line. Text right after a
            // closing quote starts a new word.
            const size_t end = line.find('"', i + 1);
            word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        w.push_back(word);
    }
    return w;
}

bool scriptNumber(const std::string& text, double& value)
{
    // For empty text strtod would stop at the terminator and return 0, which would pass the test
    // below as a valid number.
    if (text.empty())
        return false;
    char* end = nullptr;
    // Written before the check, so value is changed even when the function returns false;
    // scriptInt, by contrast, writes on success alone.
    value = std::strtod(text.c_str(), &end);
    // nan and inf are no values a record or the controller can keep.
    return *end == '\0' && std::isfinite(value);
}

bool scriptInt(const std::string& text, long lo, long hi, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a decimal number within lo and hi, both included: "12x" fails because
    // parsing stops at the x.
    if (*end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

std::string quoted(const CString& text)
{
    return "\"" + text.ToUtf8() + "\"";
}

bool parseScriptOptions(const char* command, int argc, char** argv, bool docFirst, ScriptOptions& o, int& rc)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // A missing or unusable value makes this condition false, and the argument then falls
        // through to the "--" test: "--device -1" is reported as a bad option. The ++i skips the
        // value that was consumed. A lone "-" does not start with "--" and so counts as a
        // positional argument.
        if (a == "--device" && v != nullptr && scriptInt(v, 0, 100000, o.device))
            ++i;
        else if (a == "--port" && v != nullptr && scriptInt(v, 0, 65535, o.port))
            ++i;
        else if (a == "--doc" && v != nullptr && *v != '\0')
            o.doc = argv[++i];
        else if (a == "--no-ping")
            o.noPing = true;
        else if (a == "--output-to-file")
            o.toFile = true;
        else if (a == "--save")
            o.save = true;
        else if (a.rfind("--", 0) == 0) {
            rc = fail(2, std::string(command) + ": bad option " + a);
            return false;
        } else
            positional.push_back(a);
    }
    const size_t want = docFirst ? 2 : 1;
    if (positional.size() != want) {
        rc = fail(2, std::string(command) + (docFirst ? ": DOC and SCRIPT (- : standard input) expected"
                                                      : ": one SCRIPT (- : standard input) expected"));
        return false;
    }
    // A positional document replaces one given by --doc, wherever that option stood.
    if (docFirst)
        o.doc = positional[0];
    // The script is the last positional argument in both forms, with or without a document before
    // it.
    o.script = positional.back();
    return true;
}

ScriptSession::ScriptSession(const char* command, const ScriptOptions& options)
    : m_command(command), m_options(options)
{
    if (options.script != "-") {
        claimStandardOutputNamedIn(platform::mapPath(filePath(options.script.c_str())));
        m_file.open(platform::mapPath(filePath(options.script.c_str())));
        if (!m_file) {
            fail(std::string("cannot read ") + options.script);
            return;
        }
    } else {
        // in() prefers the file when it is open, so this pointer is needed just for standard
        // input.
        m_pIn = &std::cin;
    }
    CKKelmBase::initialize();
    // The settings and devices, as at start-up.
    m_settings.loadAll();
    resultUses(&m_settings);
    // The earlier setting is kept for the destructor to put back, since m_settings dies with the
    // session.
    m_pPrevious = setAppSetting(&m_settings);
    if (options.device >= 0) {
        // The option parser checks a numeric range alone; whether the device exists can be told
        // only after loading. Numbers start at 0: with 2 devices, 1 passes and 2 fails.
        if (options.device >= m_settings.getDeviceCount()) {
            fail("there is no device " + std::to_string(options.device));
            return;
        }
        m_settings.setCurrentDevice(static_cast<int>(options.device));
    }
    // Changes the loaded settings in place, the same object that finish saves when --save is
    // given.
    if (options.port >= 0)
        for (int i = 0; i < m_settings.getDeviceCount(); ++i)
            m_settings.getDevice(i)->getNetSetting()->m_iPort = static_cast<int>(options.port);
    setOutputToFile(options.toFile);
    m_reach = std::make_unique<ReachabilityScope>(options.noPing);
    // Every box and nested dialog comes through the one hook: boxes are
    // printed and answered from the "answer" lines, nested dialogs and
    // menus go to the command's handler (cancelled without one).
    m_previousHook = platform::setDialogHook([this](platform::DialogRequest& r) {
        // The hook captures this session's address, which holds because the session cannot be
        // copied and its destructor takes the hook out again.
        platform::DialogAnswer a;
        if (r.kind == platform::DialogKind::MessageBox) {
            a.result = boxAnswer(r.text, r.type);
        } else if ((r.kind == platform::DialogKind::Modal || r.kind == platform::DialogKind::PopupMenu) && m_modal) {
            a.result = m_modal(r);
        } else {
            // A menu left without a choice reports 0, as no command was picked, whereas a dialog
            // reports its Cancel button.
            a.result = r.kind == platform::DialogKind::PopupMenu ? 0 : IDCANCEL;
        }
        return a;
    });
    rdcam::setCallLogDecimals(3);
    rdcam::setCallLog([](const std::string& line) { scriptOut(line); });
    // Set last: after an early return above it stays false, which tells the caller to stop and the
    // destructor that no hook was installed.
    m_bOk = true;
}

ScriptSession::~ScriptSession()
{
    rdcam::setCallLog(nullptr);
    rdcam::setCallLogDecimals(-1);
    // Before the hook was installed m_previousHook is empty, and putting that back would remove
    // whatever hook is in place.
    if (m_bOk)
        platform::setDialogHook(std::move(m_previousHook));
    setOutputToFile(false);
    setAppSetting(m_pPrevious);
    CKKelmBase::cleanUp();
}

int ScriptSession::boxAnswer(const CString& text, UINT type)
{
    // A box with just an OK button uses no queued answer, so the "answer" lines pair up with the
    // real questions in order.
    const bool question = (type & MB_TYPEMASK) != MB_OK;
    int answer = IDOK;
    if (question) {
        answer = 0;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        // 0 means that no answer was queued. An answer that is not one of the box's buttons, such
        // as Yes for an OK/Cancel box, is used up and replaced by the box's default.
        if (answer == 0 || !platform::isMessageBoxButton(type, answer))
            answer = platform::defaultMessageBoxAnswer(type);
    }
    std::string line = "box: " + text.ToUtf8();
    if (question)
        line += std::string(" [") + answerText(answer) + "]";
    scriptOut(line);
    return answer;
}

int ScriptSession::fail(const std::string& error)
{
    std::fprintf(stderr, "orvextool: %s: %s\n", m_command, error.c_str());
    return 2;
}

bool ScriptSession::nextLine(std::string& line)
{
    while (std::getline(in(), line)) {
        // Scripts with CRLF line ends leave the carriage return on the line, where it would become
        // part of the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (scriptWords(line).empty())
            continue;
        scriptOut("> " + line);
        return true;
    }
    return false;
}

bool ScriptSession::commonLine(const std::vector<std::string>& w, bool& handled, std::string& error)
{
    // Assumed true and cleared in the last branch alone. A return of true with handled false
    // therefore means that the caller should try its own events.
    handled = true;
    const std::string& c = w[0];
    long n = 0;
    double v = 0;
    if (c[0] == '#')
        return true;
    if (c == "answer") {
        int a = 0;
        // The comma form, here and below, stores the message in error and then returns false.
        if (w.size() != 2 || !parseAnswer(w[1], a))
            return error = "answer OK|Cancel|Yes|No", false;
        m_answers.push_back(a);
    } else if (c == "rd-doc") {
        // The order of the tests matters: the word count guards w[2], and scriptInt must fill n
        // before the document is added with it.
        if (w.size() != 3 || !scriptInt(w[2], 0, 2147483647L, n) ||
            !rdcam::addVirtualDocument(CString(w[1].c_str()).ToNarrow(), static_cast<int>(n)))
            return error = "rd-doc NAME MS", false;
    } else if (c == "rd-status") {
        // A missing or unknown word becomes -1 and is refused before the controller sees it.
        const int s = w.size() == 2 ? (w[1] == "idle" ? 0 : w[1] == "running" ? 1 : w[1] == "paused" ? 2 : -1) : -1;
        if (s < 0 || !rdcam::setVirtualStatus(s))
            return error = "rd-status idle|running|paused", false;
    } else if (c == "rd-para") {
        if (w.size() != 3 || !scriptInt(w[1], -2147483647L, 2147483647L, n) || !scriptNumber(w[2], v) ||
            !rdcam::setVirtualParameter(static_cast<int>(n), v))
            return error = "rd-para ID VALUE", false;
    } else if (c == "rd-pos") {
        double x = 0, y = 0, z = 0;
        if (w.size() != 4 || !scriptNumber(w[1], x) || !scriptNumber(w[2], y) || !scriptNumber(w[3], z) ||
            !rdcam::setVirtualAxes(x, y, z))
            return error = "rd-pos X Y Z", false;
    } else if (c == "rd-fail") {
        if (w.size() != 2 || !rdcam::failNextCall(w[1]))
            return error = "rd-fail NAME: no such call", false;
    } else {
        handled = false;
    }
    return true;
}

bool ScriptSession::click(platform::CDialogModel& model, int id)
{
    // A script could otherwise work a control that a user could not. The false lets callers undo
    // what they had prepared for the click.
    if (!model.isEnabled(id)) {
        scriptOut("refused: disabled");
        return false;
    }
    model.click(id);
    return true;
}

bool ScriptSession::typeAndLeave(platform::CDialogModel& model, int id, const std::string& text, bool leave)
{
    if (!model.isEnabled(id)) {
        scriptOut("refused: disabled");
        return false;
    }
    model.typeText(id, CString::FromUtf8(text));
    if (leave)
        model.leave(id);
    return true;
}

bool ScriptSession::setCheck(platform::CDialogModel& model, int id, bool on)
{
    // A click toggles, so it is sent only when the state differs. A box already in the wanted
    // state is not reported as refused, even if disabled.
    if (model.getCheck(id) == (on ? 1 : 0))
        return true;
    return click(model, id);
}

int ScriptSession::finish(int rc)
{
    // A save that could not write a file has said which; it fails the run.
    if (rc == 0 && m_options.save && !m_settings.saveAll())
        return 1;
    return rc;
}

} // namespace orvextool
