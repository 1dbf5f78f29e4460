// orvextool extops: the "Additional Control" dialog on the settings' lists
// of additional operations, with the "Additional Operation" editor it opens,
// driven by a script (run-control script conventions: see run_script.h);
// and the drop-row search of a row dragged in one of its lists.
#include "orvex/machine/extend_dialogs.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/setting.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/run_script.h"
#include "tools/orvextool/tool_args.h"

#include <sstream>
#include <string>

namespace {

using namespace orvextool;
using E = CKExtendSettingDlg;
using O = CKExtendOperationDlg;

// Replays a script on the dialog that holds the pre and next operation lists and prints both lists
// after each event. Two loops share one session's line cursor: extopsCommand feeds lines to the
// list dialog, and the modal handler it installs feeds the lines that follow to the operation
// editor until that closes. Two locals link them: menuCommand carries a menu choice into the
// handler, and failed carries an error out of it. The droprow word takes a separate path with no
// script, settings or dialog.
void printRows(E& dlg)
{
    // The pre rows come out in full before the next rows. A list without rows prints nothing, so
    // two empty lists leave no output for an event.
    for (int id : {E::ID_PRE_LIST, E::ID_NEXT_LIST}) {
        for (const platform::ModelRow& row : dlg.rows(id))
            scriptOut(std::string(id == E::ID_PRE_LIST ? "pre " : "next ") + row.cells[0].text.ToUtf8() + " " +
                      quoted(row.cells[1].text) + " " + row.cells[2].text.ToUtf8());
    }
}

void printOp(O& op)
{
    // Stays -1 when no radio is checked. The scan relies on four consecutive ids from ID_RADIO_1,
    // so the third button checked prints radio=2.
    int radio = -1;
    for (int i = 0; i < 4; ++i)
        if (op.getCheck(O::ID_RADIO_1 + i) == 1)
            radio = i;
    // Works like radio, over three consecutive ids from ID_OUTPUT: the printed kind is the offset
    // from that id, or -1 with none checked.
    int kind = -1;
    for (int i = 0; i < 3; ++i)
        if (op.getCheck(O::ID_OUTPUT + i) == 1)
            kind = i;
    scriptOut("op kind=" + std::to_string(kind) + " caption=" + quoted(op.getText(O::ID_VALUE_CAPTION)) +
              " unit=" + quoted(op.getText(O::ID_UNIT)) + " value=" + op.getText(O::ID_VALUE).ToUtf8() +
              " radio=" + std::to_string(radio));
}

// Callers take a result above 0 as a valid list, so both list ids have to stay positive; any other
// name gives -1 and the event is reported as malformed.
int listOf(const std::string& name)
{
    return name == "pre" ? E::ID_PRE_LIST : name == "next" ? E::ID_NEXT_LIST : -1;
}

// Applies one script line to the open editor. It returns false with error filled in for a line it
// can't take, which makes the modal handler stop the script. The line must have at least one word,
// because w[0] is read unchecked.
bool editorLine(ScriptSession& s, O& op, const std::vector<std::string>& w, std::string& error)
{
    const std::string& c = w[0];
    if (c == "kind") {
        // A wrong word count and an unknown kind both end as -1, so one test below covers the two.
        const int id = w.size() != 2 ? -1 : w[1] == "output" ? O::ID_OUTPUT : w[1] == "delay" ? O::ID_DELAY
                                          : w[1] == "axis" ? O::ID_AXIS_MOVE : -1;
        // The comma expression stores the message first and then returns false; the other error
        // returns here have the same form.
        if (id < 0)
            return error = "kind output|delay|axis", false;
        s.click(op, id);
    } else if (c == "value" || c == "name" || c == "speed") {
        if (w.size() != 2)
            return error = c + " VALUE", false;
        // The text goes to the field as given, with no number check at this point; the op line
        // printed afterwards shows what the value field then holds.
        s.typeAndLeave(op, c == "value" ? O::ID_VALUE : c == "name" ? O::ID_NAME : O::ID_SPEED, w[1]);
    } else if (c == "radio") {
        long r = 0;
        if (w.size() != 2 || !scriptInt(w[1], 0, 3, r))
            return error = "radio 0..3", false;
        // A hidden radio is reported as output and not as an error, so the script goes on with its
        // next line.
        if (!op.isVisible(O::ID_RADIO_1 + static_cast<int>(r)))
            scriptOut("refused: hidden");
        else
            s.click(op, O::ID_RADIO_1 + static_cast<int>(r));
    } else if (c == "autofeed" || c == "reverse") {
        if (w.size() != 2 || (w[1] != "0" && w[1] != "1"))
            return error = c + " 0|1", false;
        s.setCheck(op, c == "autofeed" ? O::ID_AUTO_FEED : O::ID_REVERSE, w[1] == "1");
    } else if (c == "ok") {
        // Only presses the button. The handler looks at the dialog's result afterwards, and if the
        // editor is still open it keeps receiving lines.
        op.click(IDOK);
    } else if (c == "cancel") {
        op.click(IDCANCEL);
    } else {
        return error = "unknown editor event \"" + c + "\"", false;
    }
    return true;
}

// Takes --tops and --y in either order and needs both. A repeated --tops adds to the list, while a
// repeated --y replaces the value. For "--tops 0,20,40 --y 25" dropRow gets {0, 20, 40} and 25.
int droprow(int argc, char** argv)
{
    std::vector<int> tops;
    long y = 0;
    bool haveTops = false, haveY = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null for the last argument, so an option without its value falls through to the usage
        // failure.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--tops" && v != nullptr) {
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) {
                long t = 0;
                if (!scriptInt(item, -1000000, 1000000, t))
                    return fail(2, "extops droprow: bad row top " + item);
                tops.push_back(static_cast<int>(t));
            }
            haveTops = true;
        } else if (a == "--y" && v != nullptr && scriptInt(v, -1000000, 1000000, y)) {
            ++i;
            haveY = true;
        } else {
            return fail(2, "extops droprow --tops T0,T1,... --y Y");
        }
    }
    // An empty --tops text sets haveTops but adds no row, hence the separate test of the list
    // itself.
    if (!haveTops || !haveY || tops.empty())
        return fail(2, "extops droprow --tops T0,T1,... --y Y");
    std::printf("%d\n", E::dropRow(tops, static_cast<int>(y)));
    return 0;
}

int extopsCommand(int argc, char** argv)
{
    if (argc >= 1 && std::string(argv[0]) == "droprow")
        return droprow(argc, argv);
    ScriptOptions o;
    int rc = 0;
    if (!parseScriptOptions("extops", argc, argv, false, o, rc))
        return rc;
    ScriptSession s("extops", o);
    if (!s.ok())
        return 1;
    E dlg(&s.settings());
    // The handler below captures these locals by reference, so they have to be declared before it.
    int menuCommand = 0;
    int failed = 0;
    // The editor runs modally: the script's next lines go to it until it
    // closes. Context menus take the command the line asked for.
    s.setModalHandler([&](platform::DialogRequest& q) {
        // The command is handed out once and reset; a second menu opened by the same event gets 0.
        if (q.kind == platform::DialogKind::PopupMenu) {
            const int command = menuCommand;
            menuCommand = 0;
            return command;
        }
        // A request whose model is not the operation editor, or that has no model, is answered
        // with cancel and consumes no script line.
        auto* op = dynamic_cast<O*>(q.model);
        if (op == nullptr)
            return static_cast<int>(IDCANCEL);
        printOp(*op);
        for (std::string text; s.nextLine(text);) {
            const std::vector<std::string> w = scriptWords(text);
            std::string error;
            bool handled = false;
            // The session's common events are tried first, and editorLine sees the line only if
            // they did not handle it. Either one failing ends the script.
            if (!s.commonLine(w, handled, error) || (!handled && !editorLine(s, *op, w, error))) {
                failed = s.fail(error);
                break;
            }
            // The closing event prints nothing here; the outer loop prints the rows once the modal
            // call has returned.
            if (op->getResult() != platform::CDialogModel::RESULT_OPEN)
                break;
            printRows(dlg);
            printOp(*op);
        }
        // Reached with the editor still open when the script ends or a line fails. Cancelling
        // gives the dialog a final result before control returns to its caller.
        if (op->getResult() == platform::CDialogModel::RESULT_OPEN)
            op->click(IDCANCEL);
        return op->getResult() == IDOK ? static_cast<int>(IDOK) : static_cast<int>(IDCANCEL);
    });
    dlg.init();
    printRows(dlg);
    for (std::string text; failed == 0 && s.nextLine(text);) {
        const std::vector<std::string> w = scriptWords(text);
        const std::string& c = w[0];
        std::string error;
        bool handled = false;
        long row = 0, to = 0;
        if (!s.commonLine(w, handled, error)) {
            rc = s.fail(error);
            break;
        }
        // Empty on purpose: a handled common event skips the other branches but still reaches the
        // printing below.
        if (handled) {
        } else if (c == "add" && w.size() == 2 && listOf(w[1]) > 0) {
            s.click(dlg, listOf(w[1]) == E::ID_PRE_LIST ? E::ID_ADD_PRE : E::ID_ADD_NEXT);
        } else if (c == "edit" && w.size() == 3 && listOf(w[1]) > 0 && scriptInt(w[2], 1, 100000, row)) {
            // Script rows count from 1 and dialog rows from 0, so "edit pre 1" double-clicks row
            // 0.
            dlg.doubleClick(listOf(w[1]), static_cast<int>(row) - 1);
        } else if ((c == "delete" || c == "top" || c == "bottom") && w.size() == 3 && listOf(w[1]) > 0 &&
                   scriptInt(w[2], 1, 100000, row)) {
            // Must be set before contextMenu, because the handler reads it while that call is
            // running.
            menuCommand = c == "delete" ? E::CMD_DELETE : c == "top" ? E::CMD_TOP : E::CMD_BOTTOM;
            dlg.contextMenu(listOf(w[1]), static_cast<int>(row) - 1);
            // If no menu was opened the command is still pending; clearing it keeps it from
            // answering a later menu.
            menuCommand = 0;
        } else if (c == "move" && w.size() == 4 && listOf(w[1]) > 0 && scriptInt(w[2], 1, 100000, row) &&
                   scriptInt(w[3], 1, 100000, to)) {
            dlg.moveItem(listOf(w[1]), static_cast<int>(row) - 1, static_cast<int>(to) - 1);
        } else if (c == "clear" && w.size() == 2 && listOf(w[1]) > 0) {
            s.click(dlg, listOf(w[1]) == E::ID_PRE_LIST ? E::ID_CLEAR_PRE : E::ID_CLEAR_NEXT);
        } else if (c == "load" && w.size() == 2 && (w[1] == "rgd" || w[1] == "buzzer" || w[1] == "coaxial")) {
            s.click(dlg, w[1] == "rgd" ? E::ID_LOAD_RGD : w[1] == "buzzer" ? E::ID_LOAD_BUZZER : E::ID_LOAD_COAXIAL);
        } else if (c == "close") {
            dlg.click(IDOK);
        } else {
            rc = s.fail("unknown or malformed event \"" + text + "\"");
            break;
        }
        // An editor line failed inside the click above, so the run stops before printing rows for
        // this event.
        if (failed != 0)
            break;
        printRows(dlg);
        if (dlg.getResult() != platform::CDialogModel::RESULT_OPEN) {
            scriptOut("closed");
            break;
        }
    }
    return s.finish(failed != 0 ? failed : rc);
}

} // namespace

// The event names in this text are kept by hand alongside the branches of editorLine and
// extopsCommand, so a new event has to be added in both places.
TOOL_COMMAND("extops",
             "extops [--save] SCRIPT | extops droprow --tops T0,T1,... --y Y\n"
             "the Additional Control dialog on the settings' operations before (pre) and after (next) a job:\n"
             "add pre|next, edit pre|next ROW (rows from 1) open the Additional Operation editor, whose events\n"
             "follow until it closes: kind output|delay|axis, value V (typed, then left), radio R, name TEXT,\n"
             "speed S, autofeed 0|1, reverse 0|1, ok, cancel; delete|top|bottom pre|next ROW (the context\n"
             "menu), move pre|next FROM TO (a drag), clear pre|next, load rgd|buzzer|coaxial (asks; answer\n"
             "Yes|No), close. After each event \"pre|next ROW \\\"TEXT\\\" KIND\" per row and, while an editor is\n"
             "open, \"op kind=K caption=\\\"..\\\" unit=\\\"..\\\" value=V radio=R\". --save writes the settings back.\n"
             "droprow prints the row a dragged row drops on for the rows' tops and the cursor's Y",
             extopsCommand);
