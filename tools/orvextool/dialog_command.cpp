// orvextool dialog: drives a dialog model by a script of events, one a line,
// with the program's settings (the chosen device current) and a document,
// and prints the message boxes and the controls' states as they come.
#include "orvex/controls/edit_history.h"
#include "orvex/document/document.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/dialog_hook.h"
#include "platform/dialog_model.h"
#include "platform/process.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/dialog_registry.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

namespace orvextool {

namespace {

// The table is a function-local static because registrars run during static initialisation, whose
// order across source files is not fixed; the first caller builds it.
std::map<std::string, DialogFactory>& factories()
{
    static std::map<std::string, DialogFactory> table;
    return table;
}

} // namespace

DialogRegistrar::DialogRegistrar(const char* name, DialogFactory factory)
{
    // A second registration under the same name replaces the first.
    factories()[name] = std::move(factory);
}

// The pointer leads into the map, whose nodes do not move, so it stays good when other names are
// added. It uses find rather than [], so that asking for an unknown name gives null and adds no
// empty entry.
const DialogFactory* findDialogFactory(const std::string& name)
{
    auto it = factories().find(name);
    return it == factories().end() ? nullptr : &it->second;
}

// The names come out sorted, as the map keeps its keys in order.
std::vector<std::string> dialogNames()
{
    std::vector<std::string> names;
    for (const auto& [name, factory] : factories())
        names.push_back(name);
    return names;
}

std::string DialogContext::text(const std::string& key, const std::string& fallback) const
{
    auto it = args.find(key);
    return it == args.end() ? fallback : it->second;
}

// A missing key gives the fallback, but a key with a malformed value throws DialogArgError, which
// runDialogCommand turns into a usage error when the factory lets it through.
int DialogContext::integer(const std::string& key, int fallback) const
{
    auto it = args.find(key);
    if (it == args.end())
        return fallback;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    // The empty text needs its own test, because *end is 0 for it too. "12x" stops at the x and is
    // refused. The range test matters where long is wider than 32 bits: 3000000000 then parses
    // without an error but does not fit an int.
    if (it->second.empty() || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        throw DialogArgError("--arg " + key + ": not an integer: " + it->second);
    return static_cast<int>(v);
}

// Follows the same rule as integer: the fallback stands in for a missing key and never for a value
// that does not parse.
double DialogContext::real(const std::string& key, double fallback) const
{
    auto it = args.find(key);
    if (it == args.end())
        return fallback;
    double v = 0;
    if (!platform::parseExchangeReal(CString(wide(it->second.c_str()).c_str()), v))
        throw DialogArgError("--arg " + key + ": not a number: " + it->second);
    return v;
}

namespace {

// Escapes quotes, backslashes and newlines so that a control's text stays on one output line: a"b
// is printed as "a\"b". Going byte by byte is enough, because the bytes of a multi-byte UTF-8
// character are 0x80 or above and cannot match these ASCII ones.
std::string quoted(const CString& text)
{
    std::string out = "\"";
    for (char c : utf8(text.GetString())) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A masked edit never shows its text.
CString shownText(const platform::ModelControl& c)
{
    return c.password ? CString(L'*', c.text.GetLength()) : c.text;
}

// Prints a line for each control, with further lines for a list control's rows. The prefix is a
// page name and colon, the same form in which the script addresses a page's control.
void dump(platform::CDialogModel& model, const std::string& prefix = {}, bool ownOnly = false)
{
    using platform::ControlKind;
    for (const platform::ModelControl* c : model.allControls()) {
        // Compares the objects and not just the ids: a control is kept only if the model's own
        // lookup of its id gives this very control. runLine asks for this when it prints the pages
        // separately afterwards.
        if (ownOnly && model.findControl(c->id) != c)
            continue;
        std::string line = prefix + std::to_string(c->id);
        switch (c->kind) {
        case ControlKind::ListBox:
        case ControlKind::ComboDropList:
        case ControlKind::ComboDropDown:
        case ControlKind::Tab: {
            line += " sel=" + std::to_string(c->sel);
            for (size_t i = 0; i < c->items.size(); ++i)
                line += (i == 0 ? " " : ",") + quoted(c->items[i]);
            if (c->kind == ControlKind::ComboDropDown)
                line += " text=" + quoted(c->text);
            line += std::string(" en=") + (c->enabled ? "1" : "0");
            break;
        }
        // A list control prints its head line at once and then a line per row, with the texts
        // first and the check states after them: row 0 of control 5 could read 5.0 "a","b"
        // chk=1,0.
        case ControlKind::ListCtrl: {
            line += " sel=" + std::to_string(c->sel) + " en=" + (c->enabled ? "1" : "0");
            std::printf("%s\n", line.c_str());
            for (size_t r = 0; r < c->rows.size(); ++r) {
                std::string row = prefix + std::to_string(c->id) + "." + std::to_string(r);
                std::string checks = " chk=";
                const auto& cells = c->rows[r].cells;
                for (size_t k = 0; k < cells.size(); ++k) {
                    row += (k == 0 ? " " : ",") + quoted(cells[k].text);
                    checks += (k == 0 ? "" : ",") + std::to_string(cells[k].check);
                }
                std::printf("%s%s\n", row.c_str(), checks.c_str());
            }
            // Goes on to the next control, skipping the shared print below, which would repeat the
            // head line.
            continue;
        }
        default:
            line += " " + quoted(shownText(*c)) + " en=" + (c->enabled ? "1" : "0") +
                    " chk=" + std::to_string(c->check);
            break;
        }
        std::printf("%s\n", line.c_str());
    }
}

// One queued reply. The value is read for colour (six hex digits), text, file and folder; for the
// button words it is ignored.
struct Answer {
    std::string kind;  // ok, cancel, yes, no, colour, text
    std::string value;
};

// Any word but ok, yes and no comes out as IDCANCEL, so the message box branch of handle rules out
// colour and text before it asks.
int boxResult(const std::string& kind)
{
    if (kind == "ok")
        return IDOK;
    if (kind == "yes")
        return IDYES;
    if (kind == "no")
        return IDNO;
    return IDCANCEL;
}

// Answers every dialog from the queue of the script's "answer" lines; with
// none queued, a box takes its default button and anything else is
// cancelled. Boxes are printed as they come.
class ScriptAnswers {
public:
    // Puts this object in as the dialog hook and remembers the one before, which the destructor
    // puts back. Objects of this class must therefore end in the reverse order of their making, as
    // locals do.
    ScriptAnswers()
    {
        m_previous = platform::setDialogHook([this](platform::DialogRequest& r) { return handle(r); });
    }
    ~ScriptAnswers() { platform::setDialogHook(std::move(m_previous)); }
    // The installed hook holds this object's address, so a copy would not be the one that gets
    // called, yet would restore the hook a second time.
    ScriptAnswers(const ScriptAnswers&) = delete;
    ScriptAnswers& operator=(const ScriptAnswers&) = delete;

    // Answers are used in the order they were queued.
    void queue(Answer a) { m_answers.push_back(std::move(a)); }
    // Drives a modal dialog opened while no answer is queued by the
    // script's following lines; false when no line is left (the dialog is
    // then cancelled).
    void setModalDriver(std::function<bool(platform::CDialogModel&)> driver) { m_driver = std::move(driver); }
    // The text of the last box shown (a save's says why it failed).
    const std::string& lastBox() const { return m_lastBox; }
    void clearLastBox() { m_lastBox.clear(); }

private:
    // Removes the oldest answer; with none queued it returns false and leaves the argument as it
    // was.
    bool take(Answer& a)
    {
        if (m_answers.empty())
            return false;
        a = m_answers.front();
        m_answers.pop_front();
        return true;
    }

    // Decides the result of a dialog the program opens. Where an answer is taken it is used up
    // even if it does not fit the dialog, so one wrong answer does not shift onto the next dialog.
    // A modal request without a model leaves the queue alone.
    platform::DialogAnswer handle(platform::DialogRequest& r)
    {
        platform::DialogAnswer out;
        Answer a;
        switch (r.kind) {
        case platform::DialogKind::MessageBox: {
            m_lastBox = utf8(r.text.GetString());
            std::printf("box: %s\n", m_lastBox.c_str());
            std::fflush(stdout);
            // The default is set first and replaced only by an answer whose button the box really
            // has. "answer yes" for a box with just an OK button is used up and the default
            // stands.
            out.result = platform::defaultMessageBoxAnswer(r.type);
            if (take(a) && a.kind != "colour" && a.kind != "text" &&
                platform::isMessageBoxButton(r.type, boxResult(a.kind)))
                out.result = boxResult(a.kind);
            return out;
        }
        case platform::DialogKind::Modal: {
            // Queued answers come before the script's lines, so the driver is tried only with an
            // empty queue. If it returns false, the next test finds nothing to take either and the
            // untouched result goes back.
            if (r.model != nullptr && m_answers.empty() && m_driver && m_driver(*r.model)) {
                out.result = r.model->getResult();
                return out;
            }
            if (r.model == nullptr || !take(a))
                return out;
            // The text must be typed before OK is clicked below, so that OK sees it. A dialog
            // without a primary edit gets the click alone.
            if (a.kind == "text") {
                if (int edit = r.model->primaryEditId(); edit > 0)
                    r.model->typeText(edit, CString(wide(a.value.c_str()).c_str()));
            }
            if (a.kind == "ok" || a.kind == "yes" || a.kind == "text")
                r.model->click(IDOK);
            // A nested dialog the script could not close (its OK refused
            // the values) is cancelled.
            if (r.model->getResult() == platform::CDialogModel::RESULT_OPEN)
                r.model->endDialog(IDCANCEL);
            out.result = r.model->getResult();
            return out;
        }
        case platform::DialogKind::Colour: {
            if (!take(a) || a.kind != "colour")
                return out;
            // The script writes RRGGBB while a COLORREF holds red in its lowest byte, so the outer
            // bytes change places: FF8000 becomes 0x0080FF. The digits were checked when the
            // answer line was read.
            const unsigned long rgb = std::strtoul(a.value.c_str(), nullptr, 16);
            out.result = IDOK;
            out.colour = static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            return out;
        }
        case platform::DialogKind::FileOpen:
        case platform::DialogKind::FileSave:
        case platform::DialogKind::Folder:
            // "answer text|file|folder PATH" picks that path.
            if (take(a) && (a.kind == "text" || a.kind == "file" || a.kind == "folder") && !a.value.empty()) {
                out.result = IDOK;
                out.paths.push_back(CString(wide(a.value.c_str()).c_str()));
            }
            return out;
        default:
            // Other kinds of dialog keep the default result but still use up an answer, like the
            // kinds above.
            take(a);
            return out;
        }
    }

    std::deque<Answer> m_answers;
    platform::DialogHook m_previous;
    // Set while driveDialogLines runs and empty otherwise; a modal dialog opened later, for
    // instance during the final save, gets a queued answer or the default.
    std::function<bool(platform::CDialogModel&)> m_driver;
    std::string m_lastBox;
};

// Returns 0 for an unknown name, which no key in the table has, so runLine can use it as the sign
// to refuse the line.
int virtualKey(const std::string& name)
{
    static const std::map<std::string, int> keys = {
        {"Up", VK_UP},     {"Down", VK_DOWN}, {"PageUp", VK_PRIOR},   {"PageDown", VK_NEXT},
        {"Home", VK_HOME}, {"End", VK_END},   {"Enter", VK_RETURN},   {"Escape", VK_ESCAPE},
    };
    auto it = keys.find(name);
    return it == keys.end() ? 0 : it->second;
}

// Takes the whole word or nothing: "7" passes, while "7a", an empty word and 3000000000 are
// refused. On failure the value is left unchanged.
bool toInt(const std::string& word, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// The rest of the line after `count` words and the single space after them.
std::string restAfter(const std::string& line, int count)
{
    // For "set 5  ab" and a count of 2, pos ends on the first space after the 5 and the result is
    // " ab": one space separates, further ones belong to the text. With nothing after the words
    // the result is empty, so "set 5" types an empty text.
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        pos = line.find_first_not_of(' ', pos);
        pos = line.find(' ', pos);
        if (pos == std::string::npos)
            return {};
    }
    return line.substr(pos + 1);
}

// Splits at any run of white space, so the spacing inside a text is lost here; lines that carry
// free text go back to restAfter for it.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Runs one line; false (with a message) for a line that is not understood.
// `m` is the dialog on top; `driven` the dialog the script was started on
// (its own lines and histories apply only while it is on top).
bool runLine(const std::string& line, platform::CDialogModel& m, platform::CDialogModel* driven_top,
             DrivenDialog& driven, ScriptAnswers& answers, std::string& error)
{
    // Compares addresses: a nested modal dialog is a different model, so the pages, histories and
    // extra commands of the driven dialog are out of reach until it closes.
    const bool onTop = &m == driven_top;
    const std::vector<std::string> w = words(line);
    // Needs at least one word in the line; runLines drops blank lines and comments before calling.
    const std::string& verb = w[0];
    int id = 0, a = 0, b = 0;
    // The model an event goes to: the dialog, or a page named by "P:ID".
    platform::CDialogModel* target = &m;
    // Reads the ID word into id and, for "P:ID", points target at that page: "click opts:12" goes
    // to control 12 of page opts. The count includes the verb. Under a nested dialog the colon is
    // not split off, so such a word fails as a number. An event must go to target and not to m, or
    // page controls would be missed.
    auto needId = [&](size_t count) {
        std::string idWord = w.size() > 1 ? w[1] : std::string();
        if (const size_t colon = idWord.find(':'); onTop && colon != std::string::npos) {
            target = nullptr;
            for (const auto& [name, page] : driven.pages)
                if (name == idWord.substr(0, colon))
                    target = page;
            if (target == nullptr) {
                error = "no page " + idWord.substr(0, colon);
                return false;
            }
            idWord = idWord.substr(colon + 1);
        }
        if (w.size() < count || !toInt(idWord, id)) {
            error = "expected: " + verb + " ID" + (count > 2 ? " ..." : "");
            return false;
        }
        // OK and Cancel are let through without a control of that id, so a script can close a
        // dialog that does not list them.
        if (target->findAnyControl(id) == nullptr && id != IDOK && id != IDCANCEL) {
            error = "no control " + w[1];
            return false;
        }
        return true;
    };
    if (verb == "set") {
        if (!needId(2))
            return false;
        target->typeText(id, CString(wide(restAfter(line, 2).c_str()).c_str()));
    } else if (verb == "leave") {
        if (!needId(2))
            return false;
        target->leave(id);
    } else if (verb == "focus" && w.size() > 1) {
        // (A bare "focus" is a driven dialog's own line.)
        if (!needId(2))
            return false;
        target->focus(id);
    } else if (verb == "click") {
        if (!needId(2))
            return false;
        target->click(id);
    } else if (verb == "select") {
        // needId comes first because it also checks the number of words; w[2] may be read only
        // after it has succeeded. The verbs below depend on the same order.
        if (!needId(3) || !toInt(w[2], a)) {
            error = "expected: select ID I";
            return false;
        }
        target->select(id, a);
    } else if (verb == "dblclick") {
        if (!needId(2))
            return false;
        // Passed on as -1 when the line names no index.
        a = -1;
        if (w.size() > 2 && !toInt(w[2], a)) {
            error = "expected: dblclick ID [I]";
            return false;
        }
        target->doubleClick(id, a);
    } else if (verb == "cell") {
        if (!needId(4) || !toInt(w[2], a) || !toInt(w[3], b)) {
            error = "expected: cell ID ROW COL";
            return false;
        }
        target->toggleCell(id, a, b);
    } else if (verb == "key") {
        if (!needId(3) || virtualKey(w[2]) == 0) {
            error = "expected: key ID Up|Down|PageUp|PageDown|Home|End|Enter|Escape";
            return false;
        }
        target->key(id, virtualKey(w[2]));
    } else if (verb == "spin") {
        if (!needId(3) || !toInt(w[2], a)) {
            error = "expected: spin ID DELTA";
            return false;
        }
        target->spin(id, a);
    } else if (verb == "arrow") {
        if (!needId(3) || (w[2] != "up" && w[2] != "down")) {
            error = "expected: arrow ID up|down";
            return false;
        }
        target->spinArrow(id, w[2] == "up");
    } else if (verb == "show" || verb == "hide") {
        // Acts on the dialog on top and takes no ID.
        m.showWindow(verb == "show");
    } else if (verb == "answer") {
        static const char* const kinds[] = {"ok", "cancel", "yes", "no", "colour", "text", "file", "folder"};
        const bool path = w.size() >= 2 && (w[1] == "file" || w[1] == "folder");
        // Checked in full here, because handle later reads the answer without being able to report
        // a mistake. A colour must have exactly six hex digits, and file and folder need a path; a
        // text may be empty.
        if (w.size() < 2 || std::find(std::begin(kinds), std::end(kinds), w[1]) == std::end(kinds) ||
            (w[1] == "colour" && (w.size() != 3 || w[2].size() != 6 ||
                                  w[2].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)) ||
            (path && w.size() < 3)) {
            error = "expected: answer ok|cancel|yes|no|colour RRGGBB|text TEXT|file PATH|folder PATH";
            return false;
        }
        // Text and paths are taken from the raw line so that their spaces survive; w[2] would cut
        // "My Plan.dru" after My.
        answers.queue({w[1], w[1] == "text" || path ? restAfter(line, 2) : w.size() > 2 ? w[2] : std::string()});
    } else if (verb == "dump") {
        // With pages, the dialog's own controls come first and then each page under its name; a
        // nested dialog or one without pages is printed whole.
        if (onTop && !driven.pages.empty()) {
            dump(m, {}, true);
            for (const auto& [name, page] : driven.pages)
                dump(*page, name + ":");
        } else {
            dump(m);
        }
    } else if (verb == "history") {
        if (w.size() != 2 || !toInt(w[1], id)) {
            error = "expected: history ID";
            return false;
        }
        // Null while a nested dialog is on top or if the dialog supplies no histories; both cases
        // end in the same "no history" message.
        CKEditHistories* histories = onTop && driven.histories ? driven.histories() : nullptr;
        CKEditHistory* history = histories != nullptr ? histories->find(id) : nullptr;
        if (history == nullptr) {
            error = "control " + w[1] + " has no history";
            return false;
        }
        std::string out = "history " + w[1];
        const auto& entries = history->entries();
        for (size_t i = 0; i < entries.size(); ++i)
            out += (i == 0 ? " " : ",") + quoted(entries[i]);
        std::printf("%s\n", out.c_str());
    } else if (verb == "move" || verb == "list") {
        // The history drop-down: `move X Y` moves the dialog's window and
        // lets the drop-down's timer run; `list ID` prints its state.
        CKEditHistories* histories = onTop && driven.histories ? driven.histories() : nullptr;
        if (verb == "move") {
            if (w.size() != 3 || !toInt(w[1], a) || !toInt(w[2], b)) {
                error = "expected: move X Y";
                return false;
            }
            // Without histories a well-formed move is accepted and does nothing.
            if (histories != nullptr) {
                const RECT r = histories->getParentRect();
                // Moves the corner and keeps the size: a window at 10,10,110,60 moved to 30 40
                // becomes 30,40,130,90. The timer has to run after this, so that it sees the new
                // position.
                histories->setParentRect(RECT{a, b, a + (r.right - r.left), b + (r.bottom - r.top)});
                histories->timer();
            }
        } else {
            if (w.size() != 2 || !toInt(w[1], id)) {
                error = "expected: list ID";
                return false;
            }
            if (histories == nullptr || histories->find(id) == nullptr) {
                error = "control " + w[1] + " has no history";
                return false;
            }
            std::printf("list %d shown=%d hot=%d rows=%d\n", id, histories->isListShown(id) ? 1 : 0,
                        histories->hotRow(id), histories->visibleRows(id));
        }
    } else if (!onTop || !driven.command || !driven.command(w)) {
        // A line the dialog knows but cannot carry out throws
        // DialogLineError on to the script's run.
        error = "unknown line: " + line;
        return false;
    }
    // Flushed after every line carried out, so that the output so far is in place before anything
    // the next line does.
    std::fflush(stdout);
    return true;
}

// Any other result, RESULT_OPEN among them, reads "open".
const char* resultWord(int result)
{
    if (result == IDOK)
        return "ok";
    if (result == IDCANCEL)
        return "cancel";
    return "open";
}

// Runs the lines on `model` (initialised): a modal dialog it opens while no
// answer is queued is driven by the following lines. False with the line
// number and the message at the first line not understood.
bool driveDialogLines(platform::CDialogModel& model, DrivenDialog& driven, const std::vector<std::string>& lines,
                      std::string& failure, ScriptAnswers& answers, bool& lineFailed)
{
    // Thrown rather than returned, because a bad line may be met while a nested dialog is driven:
    // it has to leave the dialog hook and the code that opened that dialog before it reaches the
    // catch at the end.
    struct ScriptError {
        size_t line;
        std::string message;
        bool failed = false;  // a line understood that could not be carried out
    };
    lineFailed = false;
    // A line whose first character after spaces and tabs is # counts as blank too.
    auto blank = [](const std::string& line) {
        const size_t first = line.find_first_not_of(" \t");
        return first == std::string::npos || line[first] == '#';
    };
    // Shared by the outer run and the runs of nested dialogs, which is how a nested dialog takes
    // the lines after the one that opened it and the outer run goes on behind them.
    size_t next = 0;
    // Runs the following lines on `top` until it has closed (`nested`) or
    // the script ends. Once the driven dialog has ended nothing of it is
    // left to drive (what it handed over may be gone): a line after that
    // is refused.
    auto runLines = [&](platform::CDialogModel& top, bool nested) {
        // A nested run stops as soon as its dialog closes and leaves the next line to the run
        // outside. The outer run does not stop there, so that it can refuse a line that comes
        // after the end.
        while (next < lines.size() && (!nested || top.getResult() == platform::CDialogModel::RESULT_OPEN)) {
            // Advanced before the line runs, since the line may open a nested dialog that reads on
            // from here. It also makes next the line's number counted from 1, as the messages give
            // it.
            const std::string& line = lines[next++];
            if (blank(line))
                continue;
            if (!nested && top.getResult() != platform::CDialogModel::RESULT_OPEN)
                throw ScriptError{next, std::string("the dialog has ended (") + resultWord(top.getResult()) +
                                            "): no line is taken after it"};
            std::string error;
            bool understood = false;
            // Only DialogLineError is caught here. A ScriptError from a nested run passes through
            // untouched and keeps the line number it was thrown with.
            try {
                understood = runLine(line, top, &model, driven, answers, error);
            } catch (const DialogLineError& e) {
                throw ScriptError{next, e.message, true};
            }
            if (!understood)
                throw ScriptError{next, error};
        }
    };
    // With none left a modal dialog is cancelled.
    answers.setModalDriver([&](platform::CDialogModel& nested) {
        // Looks ahead with its own index: if just blank lines and comments are left, the dialog is
        // declined before "open" is printed and next has not moved.
        size_t k = next;
        while (k < lines.size() && blank(lines[k]))
            ++k;
        if (k >= lines.size())
            return false;
        const unsigned id = nested.getTemplateId();
        std::printf("open %u %s\n", id, quoted(nested.getCaption()).c_str());
        std::fflush(stdout);
        runLines(nested, true);
        // The script ran out inside the dialog; ending it gives the waiting code a real result
        // instead of an open one.
        if (nested.getResult() == platform::CDialogModel::RESULT_OPEN)
            nested.endDialog(IDCANCEL);
        std::printf("closed %u %s\n", id, resultWord(nested.getResult()));
        std::fflush(stdout);
        return true;
    });
    try {
        runLines(model, false);
    } catch (const ScriptError& e) {
        // The driver refers to locals of this function, and answers lives on after it, so it must
        // be removed on the failing path as well as on the normal one.
        answers.setModalDriver(nullptr);
        failure = "line " + std::to_string(e.line) + ": " + e.message;
        lineFailed = e.failed;
        return false;
    }
    answers.setModalDriver(nullptr);
    return true;
}

} // namespace

// For callers with no answers of their own: the dialog hook is in place for this call alone, and
// the difference between a line not understood and one that failed is dropped. The model must
// already be initialised.
bool driveDialogLines(platform::CDialogModel& model, DrivenDialog& driven, const std::vector<std::string>& lines,
                      std::string& error)
{
    ScriptAnswers answers;
    bool lineFailed = false;
    return driveDialogLines(model, driven, lines, error, answers, lineFailed);
}

namespace {

// Checks the arguments, reads the script, sets up settings and document, makes and drives the
// dialog, then saves what was asked for. It returns 2 for wrong usage, 1 for a failure and 0
// otherwise. argv starts at the first argument after the command's name.
int runDialogCommand(int argc, char** argv)
{
    std::string name, docPath, scriptPath, outPath;
    // Stays -1 without --device, and the current device of the loaded settings is then kept.
    int device = -1;
    bool save = false;
    std::map<std::string, std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value matches none of the value branches and falls through to
        // "unknown option", as with a --doc at the very end.
        const bool hasValue = i + 1 < argc;
        if (arg == "--doc" && hasValue) {
            docPath = argv[++i];
        } else if (arg == "--device" && hasValue) {
            if (!toInt(argv[++i], device) || device < 0)
                return fail(2, std::string("dialog: bad device number ") + argv[i]);
        } else if (arg == "--arg" && hasValue) {
            const std::string kv = argv[++i];
            const size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0)
                return fail(2, "dialog: --arg needs K=V: " + kv);
            // Split at the first equals sign, so "K=a=b" gives K the value "a=b" and "K=" gives it
            // an empty one. A key given twice keeps its last value.
            args[kv.substr(0, eq)] = kv.substr(eq + 1);
        } else if (arg == "-o" && hasValue) {
            outPath = argv[++i];
        } else if (arg == "--save") {
            save = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" is not an option but the script name that stands for standard input.
            return fail(2, "dialog: unknown option " + arg);
        } else if (name.empty()) {
            name = arg;
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            return fail(2, "dialog: unexpected argument " + arg);
        }
    }
    if (name.empty() || scriptPath.empty())
        return fail(2, "usage: dialog NAME [--doc DOC] [--device N] [--arg K=V]... SCRIPT [-o OUT.dru] [--save]");
    const DialogFactory* factory = findDialogFactory(name);
    if (factory == nullptr) {
        std::string known;
        for (const std::string& n : dialogNames())
            known += " " + n;
        return fail(2, "dialog: unknown dialog " + name + " (known:" + known + ")");
    }

    // The script is read whole before anything runs, because the driver looks ahead in it and
    // nested dialogs share its lines.
    std::vector<std::string> lines;
    {
        std::ifstream file;
        std::istream* in = &std::cin;
        if (scriptPath != "-") {
            claimStandardOutputNamedIn(scriptPath);
            file.open(scriptPath);
            if (!file)
                return fail(1, "dialog: cannot read " + scriptPath);
            in = &file;
        }
        for (std::string line; std::getline(*in, line);) {
            // Drops the carriage return of a CRLF line, which would otherwise end up in typed
            // texts and paths.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Blank lines are kept, so that the numbers in messages match the script.
            lines.push_back(line);
        }
    }

    CKSetting setting;
    setting.loadAll();
    resultUses(&setting);
    CKSetting* previousSetting = setAppSetting(&setting);
    // Puts the former setting back on every return below. Declared after setting and before doc,
    // it runs once doc is gone but while setting still exists, so the global pointer never
    // outlasts its object.
    struct RestoreSetting {
        CKSetting* previous;
        ~RestoreSetting() { setAppSetting(previous); }
    } restore{previousSetting};
    // The range is tested before the device is selected; either failure ends the run before a
    // document is opened.
    if (device >= 0 && (device >= setting.getDeviceCount() || !setting.setCurrentDevice(device)))
        return fail(1, "dialog: no device " + std::to_string(device));

    CKDoc doc;
    if (docPath.empty()) {
        doc.OnNewDocument();
    } else {
        // The program's own message of a refused document goes to standard
        // error before the tool's.
        MessageBoxesToStderr boxes;
        if (!openDocumentFile(doc, localPath(docPath.c_str())))
            return fail(1, "dialog: cannot open " + docPath);
    }

    // Made after the document is opened, whose boxes go to standard error, and kept to the end of
    // the function, so boxes from done and from the save are still printed and answered.
    ScriptAnswers answers;
    // A shell open is printed; nothing is run.
    struct ShellHook {
        // Returns true, so the caller takes the file as opened.
        platform::ShellOpenHook previous = platform::setShellOpenHook([](const std::wstring&, const std::wstring& file) {
            std::printf("shell open %s\n", utf8(file).c_str());
            std::fflush(stdout);
            return true;
        });
        ~ShellHook() { platform::setShellOpenHook(std::move(previous)); }
    } shellHook;
    DialogContext context;
    context.setting = &setting;
    context.doc = &doc;
    context.args = args;
    int result = platform::CDialogModel::RESULT_OPEN;
    {
        // This inner scope ends the dialog and whatever it keeps before the save below, and before
        // the context, document and setting it was made with.
        DrivenDialog driven;
        try {
            driven = (*factory)(context);
        } catch (const DialogArgError& e) {
            return fail(2, std::string("dialog: ") + e.what());
        }
        // A factory reports failure by leaving the model empty, with or without a message in
        // error.
        if (!driven.model)
            return fail(1, "dialog: " + (driven.error.empty() ? name + " could not be made" : driven.error));
        driven.model->init();
        std::string error;
        bool lineFailed = false;
        if (!driveDialogLines(*driven.model, driven, lines, error, answers, lineFailed)) {
            // A dialog that had ended before the line refused hands over
            // what it left behind, as after a whole script (nothing may be
            // lost); the run fails all the same.
            if (driven.model->getResult() != platform::CDialogModel::RESULT_OPEN && driven.done)
                driven.done(driven.model->getResult());
            // The model goes before what it uses.
            driven.model.reset();
            // A script not understood is a usage error; a line that could
            // not be carried out (a picture not written) a failure.
            return fail(lineFailed ? 1 : 2, "dialog: " + error);
        }
        // Read before the model is reset below, as the printed end line still needs it.
        result = driven.model->getResult();
        // Called while the model is still alive, so it can take results from it.
        if (driven.done)
            driven.done(result);
        // The model goes first (its histories are written), then whatever
        // it used.
        driven.model.reset();
    }
    // A cancelled or still open dialog is no failure: this line tells how it ended, and the exit
    // code stays 0 if the saves succeed.
    std::printf("end %s\n", resultWord(result));
    std::fflush(stdout);
    if (!outPath.empty()) {
        // The save tells why it failed in a box, which the failure repeats.
        answers.clearLastBox();
        if (!doc.OnSaveDocument(localPath(outPath.c_str()).c_str()))
            return fail(1, "dialog: cannot write " + outPath +
                               (answers.lastBox().empty() ? std::string() : ": " + answers.lastBox()));
    }
    // A save that could not write a file has said which; it fails the run.
    if (save && !setting.saveAll())
        return 1;
    return 0;
}

} // namespace

TOOL_COMMAND("dialog", "dialog NAME [--doc DOC] [--device N] [--arg K=V]... SCRIPT [-o OUT.dru] [--save]\n"
                       "runs a dialog model on a script of events (one a line; SCRIPT - reads standard input)\n"
                       "and prints its message boxes, the dumps asked for and \"end ok|cancel|open\";\n"
                       "list ID prints a history drop-down's state, move X Y moves the dialog (its timer\n"
                       "then closes the drop-down), focus ID gives a control the keyboard focus",
             runDialogCommand);

} // namespace orvextool
