// The view session of orvextool's job and service commands: settings and
// devices loaded as at start-up, a document on a view without a window, the
// view's job hooks of the tool and the answers of the command line.
#pragma once

#include "orvex/settings/setting.h"
#include "orvex/view/view_job_hooks.h"
#include "orvex/view/view_stand_in.h"
#include "platform/cstring.h"
#include "platform/dialog_hook.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CKDoc;
class CKView;

namespace orvextool {

class ReachabilityScope;

struct ViewSessionArgs {
    ViewSessionArgs();
    bool take(int& i, int argc, char** argv);

    long device = -1;
    std::deque<int> answers;          // message boxes, in order
    std::deque<std::string> texts;    // "=TEXT", or "" for Cancel
    std::vector<int> select;
    unsigned long mode = 0;
    bool modeSet = false;
    std::string host = "127.0.0.1";
    long port = -1;
    long timeout = 2000;
    bool noPing = false;
    bool outputToFile = false;
    bool trace = false;
    bool paramsOk = false;
    std::string offline;
    std::string png;
    std::string savePath;
    bool saveCancel = false;
    std::deque<std::string> savePaths;
    std::string folder;
    bool folderCancel = false;
    long openResult = 33;
    std::string doc;
    std::vector<std::string> settings;  // SECTION/KEY=VALUE of "Setting.ini"
    bool unreachable = false;  // the virtual RD controller never answers
};

class ViewSession {
public:
    explicit ViewSession(ViewSessionArgs& args);
    ~ViewSession();
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;

    // The device made current and the document opened (null: a new one)
    // on the view; false with the reason on standard error.
    bool open(const char* docPath);
    // The text input dialog's line and answer.
    bool askText(const CString& prompt, CString& text, bool masked);

    ViewSessionArgs& args() { return m_args; }
    CKSetting& setting() { return m_setting; }
    CKView& view() { return *m_view; }
    CKDoc& doc() { return *m_doc; }
    // How many message boxes were shown (each a line on standard error).
    int boxesShown() const { return m_boxesShown; }
    // Whether a picture of --png could not be written (told already).
    bool pictureFailed() const { return m_pictureFailed; }
    void notePictureFailed() { m_pictureFailed = true; }

private:
    platform::DialogAnswer answer(platform::DialogRequest& request);

    ViewSessionArgs& m_args;
    bool m_pictureFailed = false;
    int m_boxesShown = 0;
    CKSetting m_setting;
    CKSetting* m_previous = nullptr;
    CKImageViewHost m_host;
    std::unique_ptr<CKDoc> m_doc;
    std::unique_ptr<CKView> m_view;
    std::unique_ptr<IKJobHooks> m_hooks;
    std::unique_ptr<ReachabilityScope> m_reach;
    platform::DialogHook m_previousHook;
};

int jobViewCommand(int argc, char** argv);

} // namespace orvextool
