// orvextool cutmaterial, zcalib and systest: the "Cut Material",
// "Calibrate Workbench" and "System Test" dialogs on the program folder's
// devices, each driven by a script (run-control script conventions: see
// run_script.h).
#include "orvex/document/document.h"
#include "orvex/machine/cut_material_dlg.h"
#include "orvex/machine/sys_test_dlg.h"
#include "orvex/machine/zcalibration.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/run_script.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace orvextool;

// The document of --doc (none without it); false when it cannot be read.
bool openDoc(const ScriptOptions& o, std::unique_ptr<CKDoc>& doc)
{
    // Having no --doc counts as success and leaves doc null. The callers treat that differently:
    // cutmaterial makes an empty document, while zcalib hands the null on to its drawing finder.
    if (o.doc.empty())
        return true;
    const std::wstring path = filePath(o.doc.c_str());
    doc = std::make_unique<CKDoc>();
    if (!orvextool::openDocumentFile(*doc, path))
        return false;
    // The path is set only once the file has been read. FALSE keeps it out of the recent file
    // list.
    doc->SetPathName(path.c_str(), FALSE);
    return true;
}

// Runs the script's lines through `line` (false with an error for a bad
// one), printing `state` after each; stops once the dialog has ended.
int runScript(ScriptSession& s, platform::CDialogModel& model,
              const std::function<bool(const std::vector<std::string>&, std::string&)>& line,
              const std::function<void()>& state)
{
    // Stays 0 when the script runs out or the dialog closes; only a bad line changes it. Each way
    // out of the loop goes through finish.
    int rc = 0;
    for (std::string text; s.nextLine(text);) {
        const std::vector<std::string> w = scriptWords(text);
        std::string error;
        bool handled = false;
        // The shared script lines are tried first, and only a line they leave unhandled reaches
        // the dialog's own callback. The callbacks read w[0] without a test, so such a line must
        // hold at least one word.
        if (!s.commonLine(w, handled, error) || (!handled && !line(w, error))) {
            rc = s.fail(error);
            break;
        }
        // The state comes before the "closed" line, so the values left by the event that ended the
        // dialog are still printed.
        state();
        // The cut material dialog is not initialized until its "open" line, so its result is not
        // looked at before then. An ok that leaves the dialog open lets the script go on.
        if (model.isInitialized() && model.getResult() != platform::CDialogModel::RESULT_OPEN) {
            scriptOut("closed");
            break;
        }
    }
    return s.finish(rc);
}

// ---------------------------------------------------------------- cut material

std::string num(const char* format, double v)
{
    // snprintf cuts a longer text at 63 characters instead of running past the buffer. With
    // "%.3f", 12.3456 becomes "12.346".
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

int cutMaterialCommand(int argc, char** argv)
{
    ScriptOptions o;
    int rc = 0;
    // On false the parser has put the exit status into rc, and the command ends with it.
    if (!parseScriptOptions("cutmaterial", argc, argv, false, o, rc))
        return rc;
    ScriptSession s("cutmaterial", o);
    if (!s.ok())
        return 1;
    std::unique_ptr<CKDoc> doc;
    if (!openDoc(o, doc))
        return fail(1, "cutmaterial: cannot open " + o.doc);
    // The dialog is given a document in either case, an empty one when no --doc was named.
    if (doc == nullptr)
        doc = std::make_unique<CKDoc>();
    using C = CKCutMaterialDlg;
    // The dialog gets plain pointers to the settings and the document. Both are declared before it
    // and so are destroyed after it; keep that order.
    C dlg(&s.settings(), doc.get(), nullptr);
    // Prints the dialog's members, not the text of its controls, so a typed value shows up only
    // once the dialog has taken it over. Before "open" it prints nothing.
    auto state = [&dlg] {
        if (!dlg.isInitialized())
            return;
        scriptOut("material UseX=" + std::to_string(dlg.m_iUseX) + " UseY=" + std::to_string(dlg.m_iUseY) +
                  " UseZ=" + std::to_string(dlg.m_iUseZ) + " UseU=" + std::to_string(dlg.m_iUseU) +
                  " LightOut=" + std::to_string(dlg.m_iLightOut) + " LightHead=" + std::to_string(dlg.m_iLightHead) +
                  " RunSpeed=" + num("%.3f", dlg.m_dRunSpeed) + " LowSpeed=" + num("%.3f", dlg.m_dLowSpeed) +
                  " Accel=" + num("%.3f", dlg.m_dAccel) + " Energy=" + num("%.3f", dlg.m_dEnergy) +
                  " PumpDelayTime=" + std::to_string(dlg.m_iPumpDelayTime) + " CutDist=" +
                  num("%.3f", dlg.m_dCutDist) + " HeadDist=" + num("%.3f", dlg.m_dHeadDist));
    };
    // Handles one event and returns false with a message in error for a bad one. In the returns
    // below the assignment binds tighter than the comma, so error is set first and false is what
    // is returned.
    auto line = [&](const std::vector<std::string>& w, std::string& error) {
        const std::string& c = w[0];
        if (c == "open") {
            dlg.init();
            return true;
        }
        // Every event but "open" needs an initialized dialog. The shared script lines do not come
        // through here, so they can precede "open".
        if (!dlg.isInitialized())
            return error = "\"open\" first", false;
        if (c == "set") {
            static const struct {
                const char* name;
                int id;
            } fields[] = {{"speed", C::ID_SPEED}, {"low", C::ID_LOW_SPEED}, {"accel", C::ID_ACCEL},
                          {"energy", C::ID_ENERGY}, {"delay", C::ID_DELAY}, {"length", C::ID_LENGTH},
                          {"heads", C::ID_HEADS}};
            // Stays -1 when the word count or the field name is wrong, and both cases get the same
            // message. "set speed 300" has three words and finds ID_SPEED.
            int id = -1;
            for (const auto& f : fields)
                if (w.size() == 3 && w[1] == f.name)
                    id = f.id;
            if (id < 0)
                return error = "set speed|low|accel|energy|delay|length|heads V", false;
            // The value is passed on as text with no number check here, so the dialog decides what
            // to make of it.
            s.typeAndLeave(dlg, id, w[2]);
        } else if (c == "axis") {
            // The word count is tested first, so w[1] is not read when the axis is left out.
            const int id = w.size() != 2 ? -1 : w[1] == "x" ? C::ID_USE_X : w[1] == "z" ? C::ID_USE_Z
                                              : w[1] == "y" ? C::ID_USE_Y : w[1] == "u" ? C::ID_USE_U : -1;
            if (id < 0)
                return error = "axis x|z|y|u", false;
            s.click(dlg, id);
        } else if (c == "lightout") {
            if (w.size() != 2 || (w[1] != "0" && w[1] != "1"))
                return error = "lightout 0|1", false;
            s.setCheck(dlg, C::ID_LIGHT_OUT, w[1] == "1");
            // The member is copied from the check box by hand, so that the state line after this
            // event shows the new value. Any check state other than 1 counts as off.
            dlg.m_iLightOut = dlg.getCheck(C::ID_LIGHT_OUT) == 1 ? 1 : 0;
        } else if (c == "head") {
            const int id = w.size() != 2 ? -1 : w[1] == "both" ? C::ID_BOTH : w[1] == "left" ? C::ID_LEFT
                                              : w[1] == "right" ? C::ID_RIGHT : -1;
            if (id < 0)
                return error = "head both|left|right", false;
            s.click(dlg, id);
        } else if (c == "ok") {
            // The question whether the job ran comes after the click, because the click is what
            // may run it. "moveplat ran" therefore stands before the state line of the same event.
            dlg.click(IDOK);
            if (dlg.ranMovePlat())
                scriptOut("moveplat ran");
        } else if (c == "cancel") {
            dlg.click(IDCANCEL);
        } else {
            return error = "unknown event \"" + c + "\"", false;
        }
        return true;
    };
    return runScript(s, dlg, line, state);
}

// ---------------------------------------------------------------- calibration

int zcalibCommand(int argc, char** argv)
{
    ScriptOptions o;
    int rc = 0;
    if (!parseScriptOptions("zcalib", argc, argv, false, o, rc))
        return rc;
    ScriptSession s("zcalib", o);
    if (!s.ok())
        return 1;
    std::unique_ptr<CKDoc> doc;
    if (!openDoc(o, doc))
        return fail(1, "zcalib: cannot open " + o.doc);
    // The finder is set on the class, not on one dialog, and captures the local doc by reference.
    // It must be taken away again before doc goes out of scope. Without --doc it gives a Drawing
    // with a null document.
    CKZCalibration::setDrawingFinder([&doc] { return CKZCalibration::Drawing{doc.get()}; });
    using Z = CKZCalibration;
    Z dlg(&s.settings());
    // Initialized at once, so this script needs no "open" line and runScript checks the result
    // from the first event on.
    dlg.init();
    auto state = [&dlg, &s] {
        // The device is looked up anew for each line, so a change of its values or of the current
        // device shows. With no device both numbers print as 0.000000.
        const CKDevice* d = s.settings().getCurrentDevice();
        char tail[128];
        std::snprintf(tail, sizeof tail, " ZRlRatio=%.6f RealZRl=%.6f", d != nullptr ? d->m_dZRlRatio : 0.0,
                      d != nullptr ? d->m_dRealZRl : 0.0);
        // The ratio is the text in the dialog, while the other two are the device's stored values,
        // so a script can see when one changes without the other.
        scriptOut("calib ratio=" + quoted(dlg.getText(Z::ID_RATIO)) + tail);
    };
    auto line = [&](const std::vector<std::string>& w, std::string& error) {
        const std::string& c = w[0];
        if (c == "test-length" || c == "fact-length") {
            if (w.size() != 2)
                return error = c + " MM", false;
            s.typeAndLeave(dlg, c == "test-length" ? Z::ID_TEST_LENGTH : Z::ID_FACT_LENGTH, w[1]);
        } else if (c == "light-out") {
            if (w.size() != 2 || (w[1] != "0" && w[1] != "1"))
                return error = "light-out 0|1", false;
            s.setCheck(dlg, Z::ID_LIGHT_OUT, w[1] == "1");
        } else if (c == "test") {
            // testRuns is a count, so only its change tells whether this click ran a job. If it
            // goes from 2 to 3 the line is printed; a click that starts no job leaves it at 2.
            const int before = dlg.testRuns();
            s.click(dlg, Z::ID_TEST);
            if (dlg.testRuns() != before)
                scriptOut("test job ran");
        } else if (c == "calculate") {
            s.click(dlg, Z::ID_CALCULATE);
        } else if (c == "ok") {
            dlg.click(IDOK);
        } else if (c == "cancel") {
            dlg.click(IDCANCEL);
        } else {
            return error = "unknown event \"" + c + "\"", false;
        }
        return true;
    };
    // Shows the values the dialog starts with, before the first script line changes them.
    state();
    rc = runScript(s, dlg, line, state);
    // Clears the finder while doc still exists. No return stands between setting it and this line,
    // so a new early exit added there must clear it too.
    CKZCalibration::setDrawingFinder({});
    return rc;
}

// ---------------------------------------------------------------- system test

int systestCommand(int argc, char** argv)
{
    ScriptOptions o;
    int rc = 0;
    if (!parseScriptOptions("systest", argc, argv, false, o, rc))
        return rc;
    ScriptSession s("systest", o);
    if (!s.ok())
        return 1;
    using S = CSysTestDlg;
    // This dialog works on the device alone, the one that is current when the command starts.
    S dlg(s.settings().getCurrentDevice());
    dlg.init();
    auto line = [&](const std::vector<std::string>& w, std::string& error) {
        const std::string& c = w[0];
        if (c == "readin") {
            s.click(dlg, S::ID_READIN);
            // The position is read from the dialog's control after the click, so it is the text
            // the click left there.
            scriptOut("pos " + quoted(dlg.getText(S::ID_POSITION)));
        } else if (c == "home") {
            const int id = w.size() != 2 ? -1 : w[1] == "xy" ? S::ID_HOME_XY : w[1] == "z" ? S::ID_HOME_Z
                                              : w[1] == "u" ? S::ID_HOME_U : -1;
            if (id < 0)
                return error = "home xy|z|u", false;
            s.click(dlg, id);
        } else if (c == "jog") {
            static const struct {
                const char* name;
                int id;
            } buttons[] = {{"x+", S::ID_X_PLUS}, {"x-", S::ID_X_MINUS}, {"y+", S::ID_Y_PLUS}, {"y-", S::ID_Y_MINUS},
                           {"z+", S::ID_Z_PLUS}, {"z-", S::ID_Z_MINUS}, {"u+", S::ID_U_PLUS}, {"u-", S::ID_U_MINUS}};
            // As with the cut material fields, -1 stands for no match. "jog x+" finds ID_X_PLUS,
            // while "jog x" matches no name and gets the list of buttons.
            int id = -1;
            for (const auto& b : buttons)
                if (w.size() == 2 && w[1] == b.name)
                    id = b.id;
            if (id < 0)
                return error = "jog x+|x-|y+|y-|z+|z-|u+|u-", false;
            s.click(dlg, id);
        } else if (c == "distance" || c == "speed" || c == "power") {
            if (w.size() != 2)
                return error = c + " VALUE", false;
            // One branch serves the three edit fields; the event word picks the control and the
            // text goes over unchecked.
            s.typeAndLeave(dlg, c == "distance" ? S::ID_DISTANCE : c == "speed" ? S::ID_SPEED : S::ID_POWER, w[1]);
        } else if (c == "light") {
            if (w.size() != 2 || (w[1] != "0" && w[1] != "1"))
                return error = "light 0|1", false;
            s.setCheck(dlg, S::ID_LIGHT_MOVE, w[1] == "1");
        } else if (c == "pulse") {
            if (w.size() != 2 || (w[1] != "down" && w[1] != "up" && w[1] != "lost"))
                return error = "pulse down|up|lost", false;
            // Press and release are separate events, so other script lines can run while the key
            // is held. "lost" ends the hold through releaseHeldKey instead of the normal release.
            if (w[1] == "down")
                dlg.pulseDown();
            else if (w[1] == "up")
                dlg.pulseUp();
            else
                dlg.releaseHeldKey();
        } else if (c == "exit") {
            // The dialog is left through its cancel button, after which runScript finds a result
            // and stops.
            dlg.click(IDCANCEL);
        } else {
            return error = "unknown event \"" + c + "\"", false;
        }
        return true;
    };
    // The state callback is empty: readin prints its own line and the other events add none here.
    return runScript(s, dlg, line, [] {});
}

} // namespace

TOOL_COMMAND("cutmaterial",
             "cutmaterial [--doc DOC] [--device N] [--port P] [--no-ping] [--output-to-file] [--save] SCRIPT\n"
             "the Cut Material dialog on the current device (run-control script conventions as rundlg):\n"
             "open, set speed|low|accel|energy|delay|length|heads V, axis x|z|y|u, lightout 0|1,\n"
             "head both|left|right, ok (\"moveplat ran\" when the MovePlat job ran), cancel; after each event\n"
             "\"material KEY=VALUE ...\" with the thirteen keys in the file's order and form",
             cutMaterialCommand);
TOOL_COMMAND("zcalib",
             "zcalib [--doc DOC] [--device N] [--port P] [--no-ping] [--output-to-file] [--save] SCRIPT\n"
             "the workbench calibration on the current device: test-length L, fact-length F, light-out 0|1,\n"
             "test (\"test job ran\"), calculate, ok, cancel; after each event\n"
             "\"calib ratio=\\\"TEXT\\\" ZRlRatio=R RealZRl=Z\" (the current device's values)",
             zcalibCommand);
TOOL_COMMAND("systest",
             "systest [--device N] [--save] SCRIPT\n"
             "the System Test dialog on the current (RD) device through the RD library's virtual controller:\n"
             "readin (prints pos \"TEXT\"), home xy|z|u, jog x+|x-|y+|y-|z+|z-|u+|u-, distance MM,\n"
             "speed MMMIN, power P, light 0|1, pulse down|up|lost, exit, and the rd-* lines of panel",
             systestCommand);
