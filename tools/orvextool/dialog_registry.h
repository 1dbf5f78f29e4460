// The dialogs `orvextool dialog NAME` can drive, by name. Each dialog model
// registers a factory with TOOL_DIALOG in a file of its own; the factory gets
// the session (settings with the chosen device current, the document, the
// --arg values, a view stand-in) and answers the model with what the driver
// may need besides it. Adding a dialog never touches the driver.
#pragma once

#include "platform/dialog_model.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CKDoc;
class CKEditHistories;
class CKSetting;

namespace orvextool {

// A bad --arg value or a missing one; the driver prints it and fails.
struct DialogArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the driver hands a factory.
struct DialogContext {
    CKSetting* setting = nullptr;
    CKDoc* doc = nullptr;
    std::map<std::string, std::string> args;
    // The view's redraws asked for by the dialog (the view stand-in counts).
    int redraws = 0;

    bool has(const std::string& key) const { return args.count(key) != 0; }
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    // An --arg read as a number; DialogArgError when it is not one.
    int integer(const std::string& key, int fallback) const;
    double real(const std::string& key, double fallback) const;
};

// A driven dialog: the model, and optionally
// - histories: the edit-box histories the `history ID` line reads;
// - command: extra script lines of this dialog (answers false for a line
//   it does not know; prints what it has to; throws DialogLineError for a
//   line it knows but cannot carry out, which ends the script: exit 1);
// - keep: objects that live as long as the model and go after it.
// A script line of a dialog's own that failed (a picture that cannot be
// written): the message names the file and why.
struct DialogLineError {
    std::string message;
};

struct DrivenDialog {
    std::unique_ptr<platform::CDialogModel> model;
    std::function<CKEditHistories*()> histories;
    std::function<bool(const std::vector<std::string>& words)> command;
    std::vector<std::shared_ptr<void>> keep;
    // - done: runs after the script, before "end", with the model's result
    //   (prints what the dialog left behind);
    // - error: with no model, why none could be made (exit 1).
    std::function<void(int result)> done;
    std::string error;
    // - pages: page models named by a prefix ("g" makes "g:ID" in events
    //   and dump), for dialogs whose pages share control ids; their
    //   controls are dumped after the dialog's own, prefixed.
    std::vector<std::pair<std::string, platform::CDialogModel*>> pages;
};

using DialogFactory = std::function<DrivenDialog(DialogContext& context)>;

struct DialogRegistrar {
    DialogRegistrar(const char* name, DialogFactory factory);
};
// Runs driver lines on a dialog model that is already initialised (one a
// program opened), with `driven`'s pages, histories and lines (its model may
// be empty); message boxes and nested dialogs are answered as in `orvextool
// dialog`. False with "line N: ..." in `error` at a line not understood.
bool driveDialogLines(platform::CDialogModel& model, DrivenDialog& driven, const std::vector<std::string>& lines,
                      std::string& error);

// The factory of a name; null when none is registered.
const DialogFactory* findDialogFactory(const std::string& name);
std::vector<std::string> dialogNames();

#define TOOL_DIALOG_CAT2(a, b) a##b
#define TOOL_DIALOG_CAT(a, b) TOOL_DIALOG_CAT2(a, b)
#define TOOL_DIALOG(name, factory) \
    static const ::orvextool::DialogRegistrar TOOL_DIALOG_CAT(toolDialogRegistrar_, __LINE__)(name, factory)

} // namespace orvextool
