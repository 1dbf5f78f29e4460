// orvextool machine-settings: the System Setting dialog and its pages without
// windows: which controller-specific page the factory makes for a type code,
// a page (motion, laser, power table) or the whole dialog driven by steps,
// with the settings folder's devices. Message boxes are lines "box: TEXT" on
// standard error (a question's line ends in its answer); parameter-file
// dialogs answer --usp FILE; the password dialog answers --password TEXT.
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/machine/console_dialog.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/mode_page.h"
#include "orvex/machine/model_pages.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/op_usp.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/machine/scan_para_setting_dlg.h"
#include "orvex/machine/small_dialogs.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/password.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/scan_para_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "orvex/view/rd_smooth_dialog.h"
#include "orvex/view/view_ctrl.h"
#include "platform/dialog_hook.h"
#include "platform/file_dialog.h"
#include "platform/net_adapters.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/entry_print.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvextool::fail;
using orvextool::utf8;
using orvextool::wide;

// Filled in full by parseOptions before a dialog exists, so an option written after a step still
// applies to that step. For device and port, -1 means "not given": openSession then takes the
// current device and leaves its port alone. The Answerer holds a reference to this struct and uses
// up answers and haveFile as dialogs ask, so it changes during a run.
struct Options {
    long device = -1;
    long port = -1;
    bool noPing = false;
    std::string usp;
    // Replies of the --answer options in command-line order, as IDOK or IDCANCEL. Answerer::handle
    // takes one from the front for a question box; a plain box uses none up.
    std::deque<int> answers;
    bool havePassword = false;
    std::string password;
    long startPage = 0;
    bool mainWindow = false;
    std::string tableName;
    // Steps as "verb" or "verb argument", joined by one space. pageStep and runConsole split them
    // at the first space, so an argument may hold further spaces.
    std::vector<std::string> steps;
    bool rdTrace = false;
    long calcMode = 0;
    double calcValues[3] = {0.0, 0.0, 0.0};
    std::string netRoot;
    // Kept apart from the list below, because "--host-addresses ," gives an empty list that still
    // replaces the system's addresses.
    bool haveHostAddresses = false;
    std::vector<std::string> hostAddresses;
    // The next file-open dialog's answer ("cancel" cancels it).
    bool haveFile = false;
    std::string file;
    // The smoothing dialog's document and its selected root children.
    std::string doc;
    bool haveSelect = false;
    std::vector<long> select;
    // The steps not yet taken: a modal dialog that a step opens takes the
    // next ones until it closes.
    std::deque<std::string> pending;
};

// Adapter facts from a folder of the tool's choice, and given host
// addresses.
class ToolNetworkFacts : public platform::NetworkFacts {
public:
    // Replaces the two facts independently: an empty root or a false haveHosts leaves that fact to
    // the base class. Session owns the object and passes a plain pointer to
    // platform::setNetworkFacts, so it must be withdrawn there before it is destroyed.
    ToolNetworkFacts(std::string root, bool haveHosts, std::vector<std::string> hosts)
        : m_root(std::move(root)), m_haveHosts(haveHosts), m_hosts(std::move(hosts))
    {
    }
    std::string root() const override { return m_root.empty() ? NetworkFacts::root() : m_root; }
    std::optional<std::vector<std::string>> hostAddresses() const override
    {
        // Tests the flag and not the list, so a given but empty list is returned as "no addresses"
        // and does not fall back to the system's own.
        if (m_haveHosts)
            return m_hosts;
        return NetworkFacts::hostAddresses();
    }

private:
    std::string m_root;
    bool m_haveHosts;
    std::vector<std::string> m_hosts;
};

// What the record step prints.
enum class RecordKind { Motion, Laser, Motor, Mode, Network, Specific, Fan, Smoothing, CircleLimit, AngleLimit,
                        AutoClip, CorrectionHor, CorrectionVer, None, RdMotion, RdOther, RdMotor };

// The settings of the run (the smoothing dialog's record).
CKSetting* g_pSetting = nullptr;

// The shortest text that reads back as the number.
std::string num(double v)
{
    // to_chars writes no terminating null, so the string is built from the end pointer it returns.
    // The shortest form of a double needs far fewer than 64 characters: 0.1 gives "0.1" and 2.0
    // gives "2".
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Parses the options before and between the steps; false after a message.
bool parseOptions(int argc, char** argv, Options& o, bool console, bool powerTable)
{
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the option's value and copies it. The next argument is taken as it stands,
        // even if it looks like an option: "--usp --no-ping" makes "--no-ping" the file name.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvextool: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        // One range, -1 to 1000000, serves the numeric options read through it. The lower limit
        // lets -1 through, which device and port treat as "not given"; a tighter range, such as 0
        // to 2 for the calculator's --mode, is checked by runPage.
        auto number = [&](long& out) {
            std::string text;
            if (!value(text))
                return false;
            if (!orvextool::parseLong(text.c_str(), -1, 1000000, out)) {
                std::fprintf(stderr, "orvextool: %s: not a number: %s\n", a.c_str(), text.c_str());
                return false;
            }
            return true;
        };
        std::string text;
        if (a == "--device") {
            if (!number(o.device))
                return false;
        } else if (a == "--port") {
            if (!number(o.port))
                return false;
        } else if (a == "--no-ping") {
            o.noPing = true;
        } else if (a == "--rd-trace") {
            o.rdTrace = true;
        } else if (a == "--mode") {
            if (!number(o.calcMode))
                return false;
        } else if (a == "--values") {
            if (!value(text))
                return false;
            // Reads exactly three numbers. The test (k < 2) != (comma found) wants a comma after
            // the first two and none after the third: "1,2" fails at k = 1 and "1,2,3,4" at k = 2.
            // from_chars also accepts "inf" and "nan", hence the isfinite test, and the end
            // pointer check refuses trailing text such as "1mm".
            size_t at = 0;
            for (int k = 0; k < 3; ++k) {
                const size_t comma = text.find(',', at);
                const std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                const auto r = std::from_chars(one.data(), one.data() + one.size(), o.calcValues[k]);
                if (one.empty() || r.ec != std::errc() || r.ptr != one.data() + one.size() ||
                    !std::isfinite(o.calcValues[k]) ||
                    (k < 2) != (comma != std::string::npos)) {
                    std::fprintf(stderr, "orvextool: --values A,B,C: three numbers, not %s\n", text.c_str());
                    return false;
                }
                at = comma + 1;
            }
        } else if (a == "--net-root") {
            if (!value(o.netRoot))
                return false;
        } else if (a == "--host-addresses") {
            if (!value(text))
                return false;
            o.haveHostAddresses = true;
            size_t at = 0;
            while (at <= text.size()) {
                const size_t comma = text.find(',', at);
                std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                if (!one.empty())
                    o.hostAddresses.push_back(one);
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else if (a == "--fail") {
            if (!value(text))
                return false;
            // The failure is planned right here, while the command line is still being read, and
            // so before a session is opened or a page makes its first call.
            if (!orvextool::planRdFailure(text)) {
                std::fprintf(stderr, "orvextool: bad --fail %s\n", text.c_str());
                return false;
            }
        } else if (a == "--file") {
            if (!value(o.file))
                return false;
            o.haveFile = true;
        } else if (a == "--doc") {
            if (!value(o.doc))
                return false;
        } else if (a == "--select") {
            if (!value(text))
                return false;
            // Indexes are appended, so "--select 0,2 --select 5" selects 0, 2 and 5. Whether the
            // document has such a child is known only after it is opened, and runPage checks it
            // then.
            o.haveSelect = true;
            size_t at = 0;
            for (;;) {
                const size_t comma = text.find(',', at);
                const std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                long index = 0;
                if (!orvextool::parseLong(one.c_str(), 0, 1000000, index)) {
                    std::fprintf(stderr, "orvextool: --select I,J,...: not an index list: %s\n", text.c_str());
                    return false;
                }
                o.select.push_back(index);
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else if (a == "--usp") {
            if (!value(o.usp))
                return false;
        } else if (a == "--answer") {
            if (!value(text))
                return false;
            // The comparison is exact: "ok" or "CANCEL" is refused here instead of being taken for
            // one of the two buttons.
            if (text != "OK" && text != "Cancel") {
                std::fprintf(stderr, "orvextool: --answer OK or Cancel, not %s\n", text.c_str());
                return false;
            }
            o.answers.push_back(text == "OK" ? IDOK : IDCANCEL);
        } else if (a == "--password") {
            if (!value(o.password))
                return false;
            o.havePassword = true;
        } else if (console && a == "--start-page") {
            if (!number(o.startPage))
                return false;
        } else if (console && a == "--main-window") {
            o.mainWindow = true;
        } else if (powerTable && a == "--name") {
            if (!value(o.tableName))
                return false;
        } else if (a == "show" || a == "record" || a == "save" || a == "tree" || a == "tabs" || a == "result" ||
                   a == "preview" || a == "ok") {
            // Steps without an argument. They are accepted for pages and console alike; whether
            // the step means something to the dialog in hand is decided when it runs. "ok", for
            // example, is handled by runPage for the scan page and is a bad step elsewhere.
            o.steps.push_back(a);
        } else if (a == "set" || a == "check" || a == "choose" || a == "click" || a == "leave" || a == "dclick" ||
                   a == "slider" ||
                   (console && (a == "select" || a == "tab" || a == "add"))) {
            if (!value(text))
                return false;
            // Verb and argument become one string: "set" followed by "1001=My name" is stored as
            // "set 1001=My name". The verbs select, tab and add are taken for the console alone;
            // in page mode they end as an unknown step.
            o.steps.push_back(a + " " + text);
        } else if (console && a.rfind("page:", 0) == 0) {
            // The prefix is taken off to find out whether the verb needs a value and is then put
            // back, since runConsole uses it to send the step to the shown page. A verb not in
            // this list is stored without a value and judged by pageStep, so a misspelt one is
            // reported when its turn comes and not here.
            std::string step = a.substr(5);
            if (step == "set" || step == "check" || step == "choose" || step == "click" || step == "leave" ||
                step == "dclick") {
                if (!value(text))
                    return false;
                step += " " + text;
            }
            o.steps.push_back("page:" + step);
        } else {
            std::fprintf(stderr, "orvextool: unknown step or option %s\n", a.c_str());
            return false;
        }
    }
    return true;
}

// Answers the parameter-file dialogs, the password dialog and the name
// dialog of Add while it lives; nested models it does not know are
// cancelled.
class Answerer {
public:
    // Installs both handlers and keeps the previous ones for the destructor. The lambdas capture
    // this, so the object must stay at its address for as long as they are installed; that is why
    // copying is deleted. The Options passed in must outlive it, which holds in runPage and
    // runConsole because they declare o before the session.
    explicit Answerer(Options& o) : m_Options(o)
    {
        // Order of choice: an open dialog takes --file if that is still unused; after that --usp
        // answers open and save dialogs alike, as often as they come; with neither, the dialog is
        // cancelled. A save dialog leaves --file for the next open dialog.
        m_previousFile = platform::setFileDialogHandler([this](const platform::FileDialogRequest& r, CString& path) {
            if (r.open && m_Options.haveFile) {
                // --file answers the next file-open dialog only.
                m_Options.haveFile = false;
                // "cancel" is a reserved word here, and it too uses up the --file answer: the next
                // open dialog goes on to --usp.
                if (m_Options.file == "cancel")
                    return IDCANCEL;
                path = CString(orvextool::filePath(m_Options.file.c_str()).c_str());
                return IDOK;
            }
            if (m_Options.usp.empty())
                return IDCANCEL;
            path = CString(orvextool::filePath(m_Options.usp.c_str()).c_str());
            return IDOK;
        });
        m_previousHook = platform::setDialogHook([this](platform::DialogRequest& r) { return handle(r); });
    }
    ~Answerer()
    {
        // Puts back what was installed before, so no handler is left that points to this destroyed
        // object.
        platform::setDialogHook(std::move(m_previousHook));
        platform::setFileDialogHandler(std::move(m_previousFile));
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

    // Text typed into a CKInputStringModel dialog. The console's add step sets it just before its
    // click; in page mode it stays empty.
    CString nextName;
    // Called for a modal dialog that is neither the password nor the name dialog. runPage sets it
    // to feed the dialog from the pending steps; while it is empty, such a dialog is cancelled.
    std::function<void(platform::CDialogModel&)> nestedSteps;

private:
    // Answers one dialog request synchronously, inside the call that opened the dialog, so the
    // page's own code continues with the result as if a user had replied. Message boxes are
    // printed and answered from the queue, modal models are operated through their controls, and
    // other requests get a default-constructed answer.
    platform::DialogAnswer handle(platform::DialogRequest& r)
    {
        platform::DialogAnswer out;
        if (r.kind == platform::DialogKind::MessageBox) {
            // A question takes the next --answer (then OK); a plain box OK.
            const bool question = (r.type & MB_TYPEMASK) != MB_OK;
            // A box that has no such button cannot return it: when OK is due for a Yes/No
            // question, isMessageBoxButton fails and the box's default answer is used. The printed
            // line then ends in "[?]", because only OK and Cancel have a name there.
            int answer = IDOK;
            if (question && !m_Options.answers.empty()) {
                answer = m_Options.answers.front();
                // The queued reply is spent even if the box lacks that button and the default is
                // used instead, so the n-th --answer stays with the n-th question.
                m_Options.answers.pop_front();
            }
            if (!platform::isMessageBoxButton(r.type, answer))
                answer = platform::defaultMessageBoxAnswer(r.type);
            std::string line = "box: " + r.text.ToUtf8();
            if (question)
                line += answer == IDOK ? " [OK]" : answer == IDCANCEL ? " [Cancel]" : " [?]";
            // Standard output is flushed before the box line goes to standard error. Otherwise,
            // with both streams sent to one place, buffered step output could appear after a box
            // that came later.
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            out.result = answer;
            return out;
        }
        if (r.kind != platform::DialogKind::Modal || r.model == nullptr)
            return out;
        // A password dialog is recognised even without --password. It then gets no input and is
        // cancelled below, so it does not take the steps meant for the page.
        if (auto* password = dynamic_cast<CKPassWord*>(r.model)) {
            if (m_Options.havePassword) {
                password->typeText(CKPassWord::ID_PASSWORD, CString(wide(m_Options.password.c_str()).c_str()));
                password->click(IDOK);
            }
        } else if (auto* input = dynamic_cast<CKInputStringModel*>(r.model)) {
            input->typeText(input->primaryEditId(), nextName);
            input->click(IDOK);
        } else if (nestedSteps) {
            // Another dialog takes the next steps until it closes.
            nestedSteps(*r.model);
        }
        // A model may still be open here: no password was given, OK was refused, or the steps ran
        // out. It is ended as cancelled, so that the waiting caller gets an end result instead of
        // RESULT_OPEN.
        if (r.model->getResult() == platform::CDialogModel::RESULT_OPEN)
            r.model->endDialog(IDCANCEL);
        out.result = r.model->getResult();
        return out;
    }

    Options& m_Options;
    platform::FileDialogHandler m_previousFile;
    platform::DialogHook m_previousHook;
};

CString wideText(const std::string& s)
{
    return CString(wide(s.c_str()).c_str());
}

// Names the four standard icons so that show prints a readable word; another icon is printed as
// its number.
std::string iconName(UINT icon)
{
    switch (icon) {
    case IDI_ERROR: return "error";
    case IDI_QUESTION: return "question";
    case IDI_WARNING: return "warning";
    case IDI_INFORMATION: return "information";
    default: return std::to_string(icon);
    }
}

// Prints one line per control, "ID, enabled, text" with tabs between, followed by its items and
// then its rows. What counts as text depends on the kind: the state of a check box, the selected
// index of a list or tab, the contents of the others. A combo 1005 with its second item selected
// prints "1005 1 1" and then its items as "1005#0 ...", "1005#1 ...".
void printShow(platform::CDialogModel& model, bool ownOnly)
{
    using platform::ControlKind;
    for (const platform::ModelControl* c : model.allControls()) {
        // Two controls can carry the same ID. With ownOnly set, an entry is skipped unless a
        // lookup by its ID leads back to that same control, so the list shows those that set and
        // click, which also go by ID, can name.
        if (ownOnly && model.findControl(c->id) != c)
            continue;
        std::string text;
        switch (c->kind) {
        case ControlKind::CheckBox:
        case ControlKind::Radio:
            // Just state 1 counts as checked; another value, such as the undetermined state of a
            // three-state box, prints as 0.
            text = std::to_string(c->check == 1 ? 1 : 0);
            break;
        case ControlKind::ComboDropList:
        case ControlKind::ComboDropDown:
        case ControlKind::ListBox:
        case ControlKind::ListCtrl:
        case ControlKind::Tab:
            text = std::to_string(c->sel);
            break;
        default:
            // A password field shows one asterisk per character, so its length can be checked in
            // the output without the text itself: "abc" prints as "***".
            text = utf8(c->password ? std::wstring(static_cast<size_t>(c->text.GetLength()), L'*')
                                    : std::wstring(c->text.View()));
            break;
        }
        // A picture static shows its icon.
        if (c->icon != 0 && c->text.IsEmpty())
            text = "icon " + iconName(c->icon);
        std::printf("%d\t%d\t%s\n", c->id, c->enabled ? 1 : 0, text.c_str());
        for (size_t i = 0; i < c->items.size(); ++i)
            std::printf("%d#%zu\t%s\n", c->id, i, c->items[i].ToUtf8().c_str());
        // The cells of a row are joined by tabs, with none before the first, so a row of 10 and 20
        // prints as "1005#0", 10 and 20 in three tab-separated columns.
        for (size_t r = 0; r < c->rows.size(); ++r) {
            std::string row;
            for (size_t k = 0; k < c->rows[r].cells.size(); ++k)
                row += (k == 0 ? "" : "\t") + c->rows[r].cells[k].text.ToUtf8();
            std::printf("%d#%zu\t%s\n", c->id, r, row.c_str());
        }
    }
}

// Prints the record in memory, not the file, so a change shows up here before a save step. A
// record that the device does not have prints nothing and is no error.
void printRecord(CKDevice* device, RecordKind kind)
{
    // Stands before the check for a missing device because the smoothing parameters belong to the
    // settings: the smoothing and rd-smooth pages can run without a device. g_pSetting tells whose
    // settings are meant.
    if (kind == RecordKind::Smoothing) {
        if (g_pSetting != nullptr) {
            const CKSmoothingPara& p = *g_pSetting->getSmoothingPara();
            std::printf("Smoothing/tolerance=%s\nSmoothing/approx=%d\nSmoothing/sharp=%d\nSmoothing/round=%d\n",
                        num(p.getTolerance()).c_str(), p.getApproxType(), p.getSharpCorner(), p.getRoundCorner() ? 1 : 0);
        }
        return;
    }
    if (device == nullptr || kind == RecordKind::None)
        return;
    if (kind == RecordKind::RdMotion) {
        if (device->getRDMotionPara() != nullptr)
            printEntries(device->getRDMotionPara()->listEntries());
        return;
    }
    if (kind == RecordKind::RdOther) {
        if (device->getRDOthersSetting() != nullptr)
            printEntries(device->getRDOthersSetting()->listEntries());
        return;
    }
    if (kind == RecordKind::RdMotor) {
        // Pairs each axis with its section name, so the print order X, Y, Z, U does not depend on
        // the enum's values. The dynamic_cast passes over an axis without a motor and one whose
        // motor is not an RD motor record.
        static const struct {
            CKDevice::Axis axis;
            const wchar_t* section;
        } axes[4] = {{CKDevice::AXIS_X, L"MotorX"}, {CKDevice::AXIS_Y, L"MotorY"}, {CKDevice::AXIS_Z, L"MotorZ"},
                     {CKDevice::AXIS_U, L"MotorU"}};
        for (const auto& a : axes)
            if (const auto* m = dynamic_cast<const CKRdMotorSetting*>(device->getMotor(a.axis)))
                printEntries(m->listEntries(a.section));
        return;
    }
    if (kind == RecordKind::Fan) {
        std::printf("Fan/mode=%d\nFan/delay=%d\n", device->getFanMode(), device->getFanDelay());
        return;
    }
    if (kind == RecordKind::AutoClip) {
        if (const CKRDOthersSetting* r = device->getRDOthersSetting())
            std::printf("AutoClip/ratio=%s\n", num(r->m_dBothHeadHalfRatio).c_str());
        return;
    }
    if (kind == RecordKind::CircleLimit) {
        if (CKObList* table = device->getCircleLimits())
            for (POSITION pos = table->GetHeadPosition(); pos != nullptr;) {
                // GetNext returns the element at pos and moves pos on, so it is called once per
                // round. The cast is unchecked: the list must hold nothing but CKLimitDiameter
                // rows.
                auto* row = static_cast<CKLimitDiameter*>(table->GetNext(pos));
                std::printf("CircleLimit/%s=%s\n", num(row->m_dDiameter).c_str(), num(row->m_dSpeed).c_str());
            }
        return;
    }
    if (kind == RecordKind::AngleLimit) {
        for (const CKAngleLimit& a : device->getAngleLimits())
            std::printf("AngleLimit/%s=%s\n", num(a.angle).c_str(), num(a.speed).c_str());
        return;
    }
    if (kind == RecordKind::CorrectionHor || kind == RecordKind::CorrectionVer) {
        const bool hor = kind == RecordKind::CorrectionHor;
        const CKAdjustList* table = nullptr;
        // An RD controller keeps its correction tables in the RD motion record, other kinds in the
        // motion record. An RD device without an RD motion record falls through to the motion
        // record, and with neither nothing is printed.
        if (device->isRdController() && device->getRDMotionPara() != nullptr)
            table = hor ? &device->getRDMotionPara()->m_HorAdjust : &device->getRDMotionPara()->m_VerAdjust;
        else if (device->getMotionPara() != nullptr)
            table = hor ? &device->getMotionPara()->m_HorAdjust : &device->getMotionPara()->m_VerAdjust;
        if (table != nullptr)
            for (const CKAdjustPair& p : *table)
                std::printf("Correction/%s=%s\n", num(p.speed).c_str(), num(p.offset).c_str());
        return;
    }
    if (kind == RecordKind::Motor) {
        // Indexed by the axis number that is cast to CKDevice::Axis below, so the order must
        // follow the enum's values: U stands before Z here, unlike in the RD table above.
        static const wchar_t* const sections[4] = {L"MotorX", L"MotorY", L"MotorU", L"MotorZ"};
        for (int axis = 0; axis < 4; ++axis)
            if (const CKMotorSetting* m = device->getMotor(static_cast<CKDevice::Axis>(axis)))
                printEntries(m->listEntries(sections[axis]));
        // This value is a member of the device and not of a motor record, so it gets its own line
        // after the axes.
        std::printf("Device/RealZRl=%.3f\n", device->m_dRealZRl);
        return;
    }
    if (kind == RecordKind::Network) {
        printEntries(device->getNetSetting()->listEntries());
        return;
    }
    if (kind == RecordKind::Specific) {
        if (device->getAdvancedSetting() != nullptr)
            printEntries(device->getAdvancedSetting()->listEntries());
        return;
    }
    if (kind == RecordKind::Mode) {
        if (device->getControlPara() != nullptr)
            printEntries(device->getControlPara()->listEntries());
        return;
    }
    if (kind == RecordKind::Motion) {
        if (device->getMotionPara() != nullptr)
            printEntries(device->getMotionPara()->listEntries());
        return;
    }
    // The laser record has no test of its own: whatever kind is left after the returns above ends
    // here. A new RecordKind without a branch of its own would print the laser record.
    if (device->getLaserPara() != nullptr) {
        printEntries(device->getLaserPara()->listEntries());
        printEnergyTables(*device->getLaserPara());
    }
}

// "ID=TEXT" split; false for a malformed step.
bool splitAssign(const std::string& arg, int& id, std::string& text)
{
    // Splits at the first '=', so the text may contain more of them or be empty: "1001=a=b" gives
    // ID 1001 and "a=b", and "1001=" gives an empty text. The outputs are written only when the ID
    // is valid.
    const size_t eq = arg.find('=');
    long value = 0;
    if (eq == std::string::npos || !orvextool::parseLong(arg.substr(0, eq).c_str(), 0, 65535, value))
        return false;
    id = static_cast<int>(value);
    text = arg.substr(eq + 1);
    return true;
}

// One page step; false (after a message) for a malformed one.
bool pageStep(platform::CDialogModel& model, const std::string& step, CKDevice* device, RecordKind recordKind)
{
    // The argument checks are part of the conditions below, so a known verb with a bad argument
    // matches no branch and ends in the "bad step" message, just like an unknown verb. "check
    // 1001=2", for instance, is refused there. A new verb should keep to that pattern.
    const size_t space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : step.substr(space + 1);
    int id = 0;
    std::string text;
    long number = 0;
    if (verb == "show") {
        printShow(model, true);
    } else if (verb == "result") {
        // What the dialog's opener reads from it.
        if (auto* type = dynamic_cast<CKDefaultParameterDlg*>(&model))
            std::printf("xrl=%s\nyrl=%s\nxrange=%d\nyrange=%d\n", num(type->m_dXRl).c_str(), num(type->m_dYRl).c_str(),
                        type->m_iXRange, type->m_iYRange);
        else if (auto* calc = dynamic_cast<CKToolCalculateDlg*>(&model))
            std::printf("compute=%s\nfirst=%s\nsecond=%s\n", num(calc->compute()).c_str(), num(calc->m_dFirst).c_str(),
                        num(calc->m_dSecond).c_str());
    } else if (verb == "slider" && orvextool::parseLong(arg.c_str(), -1000000, 1000000, number) &&
               dynamic_cast<CKRdlcSmoothDlg*>(&model) != nullptr) {
        // The static_cast relies on the dynamic_cast in the condition. On another dialog the
        // condition fails, and slider is reported as a bad step.
        static_cast<CKRdlcSmoothDlg&>(model).slide(static_cast<int>(number));
    } else if (verb == "preview" && dynamic_cast<CKRdlcSmoothDlg*>(&model) != nullptr) {
        const CKObList& shown = static_cast<CKRdlcSmoothDlg&>(model).previewElements();
        // k counts list positions, including an entry that is no CKElement; that one prints colour
        // -1, so the later numbers still match the list.
        int k = 0;
        for (POSITION pos = shown.GetHeadPosition(); pos != nullptr; ++k) {
            auto* e = dynamic_cast<CKElement*>(shown.GetNext(pos));
            std::printf("element %d colour=%d\n", k, e != nullptr ? e->getColorIndex() : -1);
        }
    } else if (verb == "record") {
        printRecord(device, recordKind);
    } else if (verb == "save") {
        // A failed save is printed but does not make the step malformed, so the run goes on.
        // Without a device, as in a nested dialog, the step does nothing.
        if (device != nullptr && !device->save(device->getId()))
            std::printf("save failed\n");
    } else if (verb == "set" && splitAssign(arg, id, text)) {
        model.typeText(id, wideText(text));
    } else if (verb == "check" && splitAssign(arg, id, text) && (text == "0" || text == "1")) {
        // The step names the wanted state, while a click acts on the present one. Clicking a box
        // that is already right would switch it back and run its handler, so the click is made
        // only when the states differ.
        if (model.getCheck(id) != (text == "1" ? 1 : 0))
            model.click(id);
    } else if (verb == "choose" && splitAssign(arg, id, text) && orvextool::parseLong(text.c_str(), -1, 100000, number)) {
        // An index of -1 is let through here, which list controls use for "no selection"; dclick
        // below starts at 0 because it needs a real row.
        model.select(id, static_cast<int>(number));
    } else if (verb == "dclick" && splitAssign(arg, id, text) && orvextool::parseLong(text.c_str(), 0, 100000, number)) {
        model.doubleClick(id, static_cast<int>(number));
    } else if ((verb == "click" || verb == "leave") && orvextool::parseLong(arg.c_str(), 0, 65535, number)) {
        if (verb == "click")
            model.click(static_cast<int>(number));
        else
            model.leave(static_cast<int>(number));
    } else {
        std::fprintf(stderr, "orvextool: bad step %s\n", step.c_str());
        return false;
    }
    // Flushed after the step so that its output keeps its place among the box lines, which go to
    // standard error.
    std::fflush(stdout);
    return true;
}

// Keeps what a run needs alive together. Members are destroyed in reverse order, so the facts and
// the answerer go before the settings they were set up after. device is a borrowed pointer
// obtained from setting and is not freed here.
struct Session {
    CKSetting setting;
    CKDevice* device = nullptr;
    std::unique_ptr<orvextool::ReachabilityScope> reach;
    std::unique_ptr<Answerer> answerer;
    std::unique_ptr<ToolNetworkFacts> facts;
    ~Session()
    {
        // The destructor body runs before the members are destroyed, so the platform lets go of
        // the pointer while facts still exists.
        if (facts)
            platform::setNetworkFacts(nullptr);
    }
};

// Prints closed=OK|Cancel once a dialog has closed; true then.
bool reportClosed(const platform::CDialogModel& model)
{
    // Prints nothing while the dialog is open, so callers may ask after each step. A result other
    // than IDOK is reported as Cancel.
    if (model.getResult() == platform::CDialogModel::RESULT_OPEN)
        return false;
    std::printf("closed=%s\n", model.getResult() == IDOK ? "OK" : "Cancel");
    std::fflush(stdout);
    return true;
}

// A modal dialog a step opened takes the following steps until it closes.
void takeNestedSteps(Options& o, platform::CDialogModel& nested, bool& failed)
{
    // Runs inside the page's own step: the click that opened the dialog has not returned yet, and
    // both loops take from the front of o.pending. With the steps "click 10", "set 5=3", "click
    // 1", "show", the page takes the first; if click 1 closes the dialog, show goes to the page
    // again. If the steps run out first, Answerer::handle cancels the dialog.
    while (!o.pending.empty() && nested.getResult() == platform::CDialogModel::RESULT_OPEN) {
        const std::string step = o.pending.front();
        o.pending.pop_front();
        // No device is passed, so record prints nothing and save does nothing inside a nested
        // dialog; the record kind has no effect then.
        if (!pageStep(nested, step, nullptr, RecordKind::Laser)) {
            // The failure cannot be returned through the page's code that waits for this dialog.
            // The flag carries it to runPage's loop, which stops and returns 2, and ending the
            // dialog lets the waiting click return.
            failed = true;
            nested.endDialog(IDCANCEL);
            return;
        }
    }
    reportClosed(nested);
}

// Loads the devices and picks device N (or the current one); installs the
// answerers. False after a message.
bool openSession(Session& s, Options& o, bool needDevice)
{
    // The devices must be loaded first, since both the lookup by index and the current device
    // depend on them. The hooks come last, so a refused device leaves none of them installed.
    s.setting.loadDevices();
    if (o.device >= 0) {
        s.device = s.setting.getDevice(static_cast<int>(o.device));
        if (s.device == nullptr) {
            std::fprintf(stderr, "orvextool: there is no device %ld\n", o.device);
            return false;
        }
        // Makes the chosen device the current one in memory too, so that code which asks the
        // settings for the current device gets the one the page is opened on.
        s.setting.setCurrentDevice(static_cast<int>(o.device));
    } else {
        s.device = s.setting.getCurrentDevice();
    }
    if (needDevice && s.device == nullptr) {
        std::fprintf(stderr, "orvextool: the settings folder has no device\n");
        return false;
    }
    // Changes the record in memory before a page is built and before runPage takes its record
    // images, so the given port belongs to the starting state and is not seen as an edit by the
    // page.
    if (o.port >= 0 && s.device != nullptr)
        s.device->getNetSetting()->m_iPort = static_cast<int>(o.port);
    // The log callback is global and not part of the session; runPage and runConsole set it back
    // to empty after their steps. Flushing each line keeps the trace in order with the boxes.
    if (o.rdTrace)
        rdcam::setCallLog([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    // Holds the --no-ping choice for as long as the session lives; the scope object ends with it.
    s.reach = std::make_unique<orvextool::ReachabilityScope>(o.noPing);
    s.answerer = std::make_unique<Answerer>(o);
    if (!o.netRoot.empty() || o.haveHostAddresses) {
        // Either option alone is enough to install the object. With only --host-addresses the root
        // is empty, and ToolNetworkFacts then uses the base class's root.
        s.facts = std::make_unique<ToolNetworkFacts>(o.netRoot.empty() ? std::string() : orvextool::utf8(orvextool::filePath(o.netRoot.c_str())),
                                                     o.haveHostAddresses, o.hostAddresses);
        platform::setNetworkFacts(s.facts.get());
    }
    return true;
}

// The folder the device's files are in.
CString deviceFolder(const CKDevice& device)
{
    // A folder number of 0 or more wins over the ID: folder 3 with ID 1 gives folderOf(3), and
    // folder -1 with ID 1 gives folderOf(1).
    return CKDevice::folderOf(device.getFolder() >= 0 ? device.getFolder() : device.getId());
}

// Opens one page directly, without the console around it, and drives it with the steps. The order
// is: check the page name and options, open the session, take the record images, build and init
// the model, then run the steps. It returns 2 for a bad command line or step and 1 when the device
// or document does not fit the page.
int runPage(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "machine-settings page: motion|laser|power-table|motor|mode|network|specific|setip [options] "
                       "STEP...");
    const std::string kind = argv[0];
    // A new page needs its name here and a branch in the chain below. With the name alone it would
    // reach the chain's last else and open the energy table dialog.
    static const char* const kinds[] = {"motion", "laser", "power-table", "motor", "mode", "network", "specific",
                                        "setip", "machine-type", "auto-clip", "fan", "smoothing", "circle-limit",
                                        "angle-limit", "calculator", "correction", "rd-link", "rd-motion", "rd-motor",
                                        "rd-laser", "rd-other", "rd-firmware", "rd-smooth", "scan"};
    bool known = false;
    for (const char* k : kinds)
        known = known || kind == k;
    if (!known)
        return fail(2, "machine-settings page: unknown page " + kind);
    // Index of the first option. correction takes one more word, hor or ver, so its options start
    // at argv[2].
    int first = 1;
    bool horizontal = true;
    if (kind == "correction") {
        if (argc < 2 || (std::strcmp(argv[1], "hor") != 0 && std::strcmp(argv[1], "ver") != 0))
            return fail(2, "machine-settings page correction hor|ver [options] STEP...");
        horizontal = std::strcmp(argv[1], "hor") == 0;
        first = 2;
    }
    Options o;
    if (!parseOptions(argc - first, argv + first, o, false, kind == "power-table"))
        return 2;
    if (kind == "calculator" && (o.calcMode < 0 || o.calcMode > 2))
        return fail(2, "machine-settings page calculator: --mode 0, 1 or 2");
    // The prefix also matches rd-smooth, which works on a document and not on a device; the device
    // checks below therefore leave it out through smooth.
    const bool rd = kind.rfind("rd-", 0) == 0;
    const bool smooth = kind == "rd-smooth";
    if (smooth && o.doc.empty())
        return fail(2, "machine-settings page rd-smooth --doc DOC [--select I,J,...] STEP...");
    Session s;
    // The four kinds named here can run without a device. For the other kinds s.device is not null
    // after this, and the branches below rely on it when they use the device directly.
    if (!openSession(s, o, kind != "setip" && kind != "smoothing" && kind != "calculator" && !smooth))
        return 1;
    // A page edits the records of its device. (The System Setting dialog
    // below works over the whole device list: every record counts there.)
    orvextool::resultUses(nullptr, s.device);
    if (rd && !smooth && !s.device->isRdController())
        return fail(1, "machine-settings page " + kind + ": the device is no RD machine");
    // Lets printRecord reach the smoothing parameters of this run. rd-smooth points it at the
    // document session's settings instead, so its record step prints the parameters its dialog
    // edits.
    g_pSetting = &s.setting;
    // rd-smooth: the document and the selection the dialog previews (the
    // list does not own the document's elements).
    std::unique_ptr<orvextool::DocSession> docSession;
    // The order of these locals matters, as they are destroyed in reverse: first the model, then
    // the selection is emptied, then the document with the elements goes, then its session. The
    // dialog and the list thus do not outlive the elements they point to.
    std::unique_ptr<CKDoc> document;
    CKObList selection;
    struct Release {
        CKObList& list;
        ~Release() { list.RemoveAll(); }
    } release{selection};
    CKRect selectionBox;
    if (smooth) {
        CKKelmBase::initialize();
        docSession = std::make_unique<orvextool::DocSession>();
        g_pSetting = &docSession->setting();
        document = std::make_unique<CKDoc>();
        if (!orvextool::openDocument(*document, orvextool::filePath(o.doc.c_str())))
            return 1;
        CKObList* children = document->getRootCompound()->getChildElementList();
        // A child that is no CKElement is kept as null, so an index given with --select equals the
        // child's position in the document.
        std::vector<CKElement*> all;
        for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;)
            all.push_back(dynamic_cast<CKElement*>(children->GetNext(pos)));
        // Without --select the whole document is selected. The loop below then refuses a null
        // entry in the same way as an index past the end.
        std::vector<long> chosen = o.select;
        if (!o.haveSelect)
            for (size_t i = 0; i < all.size(); ++i)
                chosen.push_back(static_cast<long>(i));
        for (long i : chosen) {
            if (i < 0 || static_cast<size_t>(i) >= all.size() || all[static_cast<size_t>(i)] == nullptr)
                return fail(1, "machine-settings page rd-smooth: the document has no element " + std::to_string(i));
            selection.AddTail(all[static_cast<size_t>(i)]);
            selectionBox.unionRect(all[static_cast<size_t>(i)]->getBBox());
        }
    }
    std::unique_ptr<platform::CDialogModel> model;
    // The device's records as read: save writes a file told at the start
    // (damaged, or of another version) only when the page changed its record.
    CKDevice::RecordImages before;
    // Taken before the page exists, so that a later comparison shows the page's own changes. The
    // scan page takes it again, because it adds a record to the device after this point.
    if (s.device != nullptr)
        before = s.device->recordImages();
    // Laser is the starting value for the kinds whose branch sets nothing, such as laser and
    // power-table.
    RecordKind recordKind = kind == "motion" ? RecordKind::Motion : RecordKind::Laser;
    if (kind == "rd-link") {
        model = std::make_unique<CKRDNetSettingDlg>(s.device);
        recordKind = RecordKind::Network;
    } else if (kind == "rd-motion") {
        model = std::make_unique<CKRDMotionParaDlg>(s.device);
        recordKind = RecordKind::RdMotion;
    } else if (kind == "rd-motor") {
        model = std::make_unique<CKRDMotorSettingDlg>(s.device);
        recordKind = RecordKind::RdMotor;
    } else if (kind == "rd-laser") {
        model = std::make_unique<CKRDLaserSettingDlg>(s.device, &s.setting.getDevices());
        recordKind = RecordKind::Laser;
    } else if (kind == "rd-other") {
        model = std::make_unique<CKRDOtherdlg>(&s.setting, s.device);
        recordKind = RecordKind::RdOther;
    } else if (kind == "rd-firmware") {
        model = std::make_unique<CKRDFirmwaredlg>(s.device);
        recordKind = RecordKind::None;
    } else if (smooth) {
        // With nothing selected the box is not valid, and a zero rectangle is used. The dialog's
        // area runs from the origin to twice the box's right and bottom: a box ending at (100, 50)
        // gives 200 by 100, which puts that corner in the middle of the area.
        const CKRect box = selectionBox.isValid() ? selectionBox : CKRect(0, 0, 0, 0);
        model = std::make_unique<CKRdlcSmoothDlg>(&selection, g_pSetting->getSmoothingPara(),
                                                  CKRect(0, 0, 2 * box.right, 2 * box.bottom));
        recordKind = RecordKind::Smoothing;
    } else if (kind == "machine-type") {
        model = std::make_unique<CKDefaultParameterDlg>(s.device);
        recordKind = RecordKind::None;
    } else if (kind == "auto-clip") {
        if (s.device->getRDOthersSetting() == nullptr)
            return fail(1, "machine-settings page auto-clip: the device is no RD machine");
        model = std::make_unique<CKBothHeadHalfSettingDlg>(s.device->getRDOthersSetting());
        recordKind = RecordKind::AutoClip;
    } else if (kind == "fan") {
        model = std::make_unique<CKFanCtrlSettingDlg>(s.device);
        recordKind = RecordKind::Fan;
    } else if (kind == "smoothing") {
        model = std::make_unique<CKSmoothingDlg>(s.setting.getSmoothingPara(),
                                                 [] { std::printf("smoothing window hidden\n"); });
        recordKind = RecordKind::Smoothing;
    } else if (kind == "circle-limit") {
        // The dialog edits the device's own list through a pointer, so the list has to be created
        // before it is fetched.
        s.device->createCircleLimits();
        model = std::make_unique<CKCirclelimitDlg>(s.device->getCircleLimits());
        recordKind = RecordKind::CircleLimit;
    } else if (kind == "angle-limit") {
        model = std::make_unique<CKLimitSpDlg>(s.device);
        recordKind = RecordKind::AngleLimit;
    } else if (kind == "calculator") {
        model = std::make_unique<CKToolCalculateDlg>(static_cast<int>(o.calcMode), o.calcValues[0],
                                                     o.calcValues[1], o.calcValues[2]);
        recordKind = RecordKind::None;
    } else if (kind == "correction") {
        model = std::make_unique<CKTwoAdjustDlg>(s.device, horizontal, s.device->isRdController());
        recordKind = horizontal ? RecordKind::CorrectionHor : RecordKind::CorrectionVer;
    } else if (kind == "network") {
        auto page = std::make_unique<CKNetworkSettingDlg>(s.device);
        // File mode follows --usp: with a file given the page is switched to mode 1, otherwise to
        // 0. The same holds for the other pages that have this switch.
        page->setToFileMode(o.usp.empty() ? 0 : 1);
        model = std::move(page);
        recordKind = RecordKind::Network;
    } else if (kind == "setip") {
        model = std::make_unique<CKSETIPDLG>();
    } else if (kind == "scan") {
        // No machine model has a focusing head: for this run the device
        // holds the scan record of its folder as its advanced setting, read
        // and judged as the device reads its records (a damaged file told,
        // its whole lines used, the file left as it is until the page
        // changes the record and saves it).
        s.device->setAdvancedSetting(new CKScanParaSetting);
        // fileName() starts with one character that is skipped here, because the device wants the
        // bare name. The save step below joins folder and fileName() directly and needs that
        // character.
        s.device->loadRecordFile(s.device->getAdvancedSetting()->fileName() + 1);
        before = s.device->recordImages();
        model = std::make_unique<CKScanParaSettingDlg>(&s.setting, s.device);
        recordKind = RecordKind::Specific;
    } else if (kind == "specific") {
        // The factory's page of the device (initialised by the factory).
        CKSpecialDialog* page = CKSpecificSetting::createPage(&s.setting, s.device);
        // createPage returns null for a device kind that has no page of its own. Otherwise it
        // hands over a raw pointer, which model owns from the reset below on.
        if (page == nullptr)
            return fail(1, "machine-settings page specific: the device's kind has no page");
        page->setToFile(o.usp.empty() ? 0 : 1);
        page->showWindow(true);
        model.reset(page);
        recordKind = RecordKind::Specific;
    } else if (kind == "motor") {
        auto page = std::make_unique<CKMotorsettingdlg>(&s.setting, s.device);
        page->setToFileMode(o.usp.empty() ? 0 : 1);
        model = std::move(page);
        recordKind = RecordKind::Motor;
    } else if (kind == "mode") {
        auto page = std::make_unique<CKModeSettingDlg>(s.device);
        page->setToFileMode(o.usp.empty() ? 0 : 1);
        model = std::move(page);
        recordKind = RecordKind::Mode;
    } else if (kind == "motion") {
        auto page = std::make_unique<CKMotionParaDlg>(s.device);
        page->setToFileMode(o.usp.empty() ? 0 : 1);
        model = std::move(page);
    } else if (kind == "laser") {
        auto page = std::make_unique<CKLaserParaDlg>(s.device, &s.setting.getDevices());
        page->setToFileMode(o.usp.empty() ? 0 : 1);
        model = std::move(page);
    } else {
        // Reached by power-table alone, as the names were checked at the start. An empty --name is
        // passed on as it is.
        model = std::make_unique<CKEnergyTableDlg>(s.device, wideText(o.tableName));
    }
    // The factory has already initialised the specific page; the test keeps init from running on
    // it a second time.
    if (!model->isInitialized())
        model->init();
    // Remembers that the closing line was printed. The loop goes on after the page closes, and
    // without this flag the later record and save steps would print the line again.
    bool closed = false;
    bool failed = false;
    // The steps are copied into a queue because two loops take from it: the one below and, while a
    // nested dialog is open, takeNestedSteps.
    o.pending.assign(o.steps.begin(), o.steps.end());
    // The lambda refers to locals of this function, while the answerer lives in the session, which
    // is destroyed after them. That is why nestedSteps is cleared again after the loop.
    s.answerer->nestedSteps = [&](platform::CDialogModel& nested) { takeNestedSteps(o, nested, failed); };
    while (!o.pending.empty() && !failed) {
        const std::string step = o.pending.front();
        o.pending.pop_front();
        // The scan page handles these two steps itself: ok clicks IDOK, and save writes the one
        // scan record and not the whole device. Its other steps go through pageStep like those of
        // the other pages.
        if (kind == "scan" && (step == "ok" || step == "save")) {
            // ok: the page's Enter; save: "ScanPara.ini" written back.
            if (step == "ok") {
                model->click(IDOK);
            } else {
                // Must come before the test for a damaged file: it compares with the images in
                // before and releases the files whose records have changed. A file still listed
                // afterwards has an unchanged record, and it is left as it is.
                s.device->releaseChangedFiles(before);
                const CString file = deviceFolder(*s.device) + s.device->getAdvancedSetting()->fileName();
                if (s.device->getDamagedFiles().has(file))
                    std::printf("not saved: %s was told at the start and the page changed nothing\n",
                                systemPath(file).ToUtf8().c_str());
                else
                    s.device->getAdvancedSetting()->save(deviceFolder(*s.device).GetString());
            }
            std::fflush(stdout);
        } else {
            // The same release as for scan, done here because pageStep, which calls the device's
            // save, does not know the images taken at the start.
            if (step == "save" && s.device != nullptr)
                s.device->releaseChangedFiles(before);
            if (!pageStep(*model, step, s.device, recordKind))
                return 2;
        }
        // A dialog page closes; record and save still show what it left.
        if (!closed)
            closed = reportClosed(*model);
    }
    s.answerer->nestedSteps = nullptr;
    g_pSetting = nullptr;
    // The page is destroyed while the call log is still installed, so an RD library call made on
    // the way out would still be traced.
    model.reset();
    rdcam::setCallLog({});
    return failed ? 2 : 0;
}

// Indents by two spaces per level and marks the selected node: a selected node of level 1 called
// "Laser" prints as "  Laser *".
void printTree(const CKConsoleDlg& dialog)
{
    const auto& nodes = dialog.treeNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        std::printf("%s%s%s\n", std::string(2 * static_cast<size_t>(nodes[i].level), ' ').c_str(),
                    nodes[i].text.ToUtf8().c_str(), static_cast<int>(i) == dialog.selectedNode() ? " *" : "");
}

// The record the console's page in the slot edits.
RecordKind recordOfSlot(CKConsoleDlg::Slot slot, const CKDevice* device)
{
    switch (slot) {
    case CKConsoleDlg::MOTOR: return RecordKind::Motor;
    case CKConsoleDlg::MOTION: return RecordKind::Motion;
    case CKConsoleDlg::NETWORK:
    case CKConsoleDlg::RD_NETWORK: return RecordKind::Network;
    case CKConsoleDlg::LASER:
    case CKConsoleDlg::RD_LASER: return RecordKind::Laser;
    case CKConsoleDlg::MODE: return RecordKind::Mode;
    // An RD device's own page edits its other settings; every other kind's
    // page its advanced-settings record.
    case CKConsoleDlg::SPECIFIC:
        // The && binds before the ?:, so a missing device also gives Specific; printRecord prints
        // nothing for it then.
        return device != nullptr && device->isRdController() ? RecordKind::RdOther : RecordKind::Specific;
    case CKConsoleDlg::RD_MOTOR: return RecordKind::RdMotor;
    case CKConsoleDlg::RD_MOTION: return RecordKind::RdMotion;
    default: return RecordKind::None;
    }
}

// Drives the whole dialog. Steps go to the tree, to the tabs, to the shown page with "page:", or
// to the dialog itself. They are read straight from o.steps and nestedSteps stays empty, so a
// modal dialog other than the password and name dialogs is cancelled.
int runConsole(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o, true, false))
        return 2;
    Session s;
    if (!openSession(s, o, false))
        return 1;
    // The hooks are static, so they are set before the dialog is built and emptied after the
    // steps. Without --main-window they stay default-constructed.
    CKConsoleDlg::AppHooks hooks;
    if (o.mainWindow) {
        hooks.hasMainWindow = [] { return true; };
        hooks.postClose = [] { std::printf("main window: close\n"); };
    }
    CKConsoleDlg::setAppHooks(hooks);
    CKConsoleDlg dialog(&s.setting, s.device, static_cast<int>(o.startPage));
    dialog.init();
    int rc = 0;
    for (const std::string& step : o.steps) {
        const size_t space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string arg = space == std::string::npos ? std::string() : step.substr(space + 1);
        // b = -1 stands for "no tab given" in the select step, as 0 is already the first tab.
        long a = 0, b = -1;
        if (step.rfind("page:", 0) == 0) {
            // Asked anew for each step, since an earlier select, tab or add may have changed the
            // shown page. A page step with no page shown ends the run with 1, a malformed one with
            // 2.
            platform::CDialogModel* page = dialog.shownPage();
            if (page == nullptr) {
                std::fprintf(stderr, "orvextool: no page is shown\n");
                rc = 1;
                break;
            }
            // Uses the dialog's own device and slot and not s.device, which stays at the device
            // the run started with when another one is selected in the tree.
            if (!pageStep(*page, step.substr(5), dialog.getDevice(), recordOfSlot(dialog.shownSlot(), dialog.getDevice()))) {
                rc = 2;
                break;
            }
        } else if (verb == "tree") {
            printTree(dialog);
        } else if (verb == "tabs") {
            for (int i = 0; i < dialog.tabCount(); ++i)
                std::printf("%s%s\n", dialog.tabCaption(i).ToUtf8().c_str(), i == dialog.activeTab() ? " *" : "");
        } else if (verb == "tab" && orvextool::parseLong(arg.c_str(), 0, 64, a)) {
            dialog.select(CKConsoleDlg::ID_TAB, static_cast<int>(a));
        } else if (verb == "select") {
            // Takes "D" or "D/T": "2/3" gives a = 2 and b = 3, and "2" leaves b at -1. Without a
            // slash, substr(0, npos) is the whole argument.
            const size_t slash = arg.find('/');
            if (!orvextool::parseLong(arg.substr(0, slash).c_str(), 0, 100000, a) ||
                (slash != std::string::npos && !orvextool::parseLong(arg.substr(slash + 1).c_str(), 0, 64, b))) {
                std::fprintf(stderr, "orvextool: bad step %s\n", step.c_str());
                rc = 2;
                break;
            }
            CKDevice* target = s.setting.getDevice(static_cast<int>(a));
            const auto& nodes = dialog.treeNodes();
            int node = -1;
            // Finds the node by device pointer, so the device's index need not match its place in
            // the tree. The null test matters: an index without a device would otherwise match a
            // level 1 node that has no device.
            for (size_t i = 0; i < nodes.size(); ++i)
                if (nodes[i].level == 1 && nodes[i].device == target && target != nullptr)
                    node = static_cast<int>(i);
            if (node < 0) {
                std::fprintf(stderr, "orvextool: there is no device %ld\n", a);
                rc = 1;
                break;
            }
            // Counts on a device's tab nodes following it directly in the node list. With the
            // device at node 5, "2" selects node 5, and "2/3" selects 5 + 1 + 3 = 9.
            dialog.select(CKConsoleDlg::ID_TREE, node + (b >= 0 ? 1 + static_cast<int>(b) : 0));
        } else if (verb == "add") {
            // Set before the click because the name dialog opens and is answered inside click();
            // set afterwards, the name would come too late.
            s.answerer->nextName = wideText(arg);
            dialog.click(CKConsoleDlg::ID_ADD);
        } else if (!pageStep(dialog, step, dialog.getDevice(), RecordKind::Laser)) {
            rc = 2;
            break;
        }
        std::fflush(stdout);
        // Closing ends the run, and steps still left are dropped. This differs from runPage, where
        // record and save still work after the page has closed.
        if (dialog.getResult() != platform::CDialogModel::RESULT_OPEN) {
            std::printf("closed=%s\nquit=%d\n", dialog.getResult() == IDOK ? "OK" : "Cancel",
                        dialog.getQuitFlag() ? 1 : 0);
            break;
        }
    }
    CKConsoleDlg::setAppHooks({});
    rdcam::setCallLog({});
    return rc;
}

// Chooses between factory, page and console. factory needs no settings folder: it builds a
// temporary device with the given type code and asks which page kind fits. The other two run a
// session and return its code, which is raised from 0 to 1 if a parameter file could not be
// written.
int runMachineSettings(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[0], "factory") == 0) {
        long code = 0;
        if (argc != 2 || !orvextool::parseLong(argv[1], 0, 2147483647L, code))
            return fail(2, "machine-settings factory CODE");
        CKDevice device(static_cast<int>(code), CString(L"probe"));
        const CKSpecificPageKind* kind = findSpecificPageKind(device);
        std::printf("%s\n", kind != nullptr ? kind->className : "none");
        return 0;
    }
    int rc = 0;
    if (argc >= 1 && std::strcmp(argv[0], "page") == 0)
        rc = runPage(argc - 1, argv + 1);
    else if (argc >= 1 && std::strcmp(argv[0], "console") == 0)
        rc = runConsole(argc - 1, argv + 1);
    else
        return fail(2, "machine-settings factory|page|console ...");
    // A parameter file a page's Output could not write (its box said which
    // and why) fails the run.
    if (rc == 0 && CKOpUsp::filesNotWritten() > 0)
        return fail(1, "machine-settings: a parameter file was not written");
    // An error code from the run itself is kept, since the check for unwritten files applies to a
    // code of 0.
    return rc;
}

} // namespace

// Registers the command with its argument summary and help text. The page names and verbs in the
// text are written by hand, so a change to runPage's list or to parseOptions has to be made here
// as well.
TOOL_COMMAND("machine-settings",
             "machine-settings factory CODE |\n"
             "                 page motion|laser|power-table|motor|mode|network|specific|setip|machine-type|auto-clip|fan|\n"
             "                 smoothing|circle-limit|angle-limit|calculator --mode M --values A,B,C|correction hor|ver|\n"
             "                 rd-link|rd-motion|rd-motor|rd-laser|rd-other|rd-firmware|\n"
             "                 rd-smooth --doc DOC [--select I,J,...]|scan\n"
             "                 [--name NAME] [OPTIONS] STEP... |\n"
             "                 console [OPTIONS] [--start-page K] [--main-window] STEP...\n"
             "the System Setting dialog and its pages with the settings folder's devices. factory prints the\n"
             "class of the controller-specific page for a type code (or none). OPTIONS: --device N (list\n"
             "index; default the current device), --port P (the device's port for this run), --no-ping,\n"
             "--usp FILE (to-file mode; parameter-file dialogs answer FILE, else they are cancelled),\n"
             "--answer OK|Cancel (questions in order, then OK), --password TEXT (answers the password\n"
             "dialog, else it is cancelled), --rd-trace (each RD library call as a line \"rd NAME ARG...\"),\n"
             "--net-root DIR and --host-addresses A,B,... (adapter facts from DIR's sys/class/net and\n"
             "proc/net/route, and these host addresses). specific is the factory's page of the device.\n"
             "A modal dialog a step opens takes the next steps until it closes; a dialog that closes prints\n"
             "closed=OK|Cancel. dclick ID=ROW double-clicks a list row; result prints what the opener reads\n"
             "(xrl, yrl, xrange, yrange; compute, first, second). scan: the device holds its folder's\n"
             "\"ScanPara.ini\" as its advanced setting for the run; STEP ok is the page's Enter (values\n"
             "taken with validation and written to the record), save writes \"ScanPara.ini\" back.\n"
             "Boxes are \"box: TEXT\" lines on standard error.\n"
             "STEPs: set ID=TEXT, check ID=0|1, choose ID=INDEX, click ID, leave ID, show (ID<TAB>E<TAB>TEXT\n"
             "per control; items ID#N<TAB>TEXT), record (the page's records in memory, Section/Key=value;\n"
             "EnergyTable/NAME=v0,...,v20), save (the device to its folder; a file told damaged or of another\n"
             "version only when the page changed its record). console adds tree, tabs,\n"
             "select D[/T], tab T, add NAME and page:STEP (on the shown tab's page); on closing it prints\n"
             "closed=OK|Cancel and quit=0|1.\n"
             "The rd- pages are the RD device's pages (the device must be an RD machine) against the virtual RD\n"
             "controller; --fail NAME[@K[+C]] fails calls K..K+C-1 of an RD library function, --file PATH|cancel\n"
             "answers the next file-open dialog. record prints MotionPara/, Others/, MotorX../, LaserPara/ or\n"
             "NetSetting/KEY=V. rd-smooth opens the RD smoothing dialog on the settings' smoothing parameters and\n"
             "the document's root children (--select: those indexes); its extra STEPs are slider V (as the\n"
             "thumb's drag) and preview (element K colour=C per element shown, in order); record prints\n"
             "Smoothing/tolerance, approx, sharp, round",
             runMachineSettings);
