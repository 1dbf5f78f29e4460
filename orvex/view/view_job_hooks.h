// IKJobHooks: what the view's job and service commands ask of the window and
// of the dialogs beside the view: the program's modal dialogs by id, the
// machine panel's status polling, a device context on the view that a job
// runner may keep, the shell's opening of a file, and a last look at each
// runner before it runs. The view works without any of them (CKJobHooks);
// the program's window sets hooks over the real windows, the developers'
// tool and the tests set their own.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CDC;
class CKDevice;
class CKDoc;
class CKJobRunner;
namespace platform {
class CDialogModel;
}

// Runs a dialog model modally through the dialog hook, as a dialog of the
// view (the windowed program shows it, a script answers it).
int runViewDialogModel(platform::CDialogModel& model);

// The dialogs the job and service commands open by id.
inline constexpr UINT IDD_RUN_DIALOG = 203;
inline constexpr UINT IDD_SYSTEM_LOG = 239;
inline constexpr UINT IDD_SPEED_VIEW = 328;
inline constexpr UINT IDD_SYSTEM_TEST = 394;
inline constexpr UINT IDD_TUNING = 161;
// Every dialog the view's commands ask the hooks for by id: a window's
// hooks show each of them.
inline constexpr UINT VIEW_DIALOG_IDS[] = {IDD_RUN_DIALOG, IDD_SYSTEM_LOG, IDD_SPEED_VIEW, IDD_SYSTEM_TEST,
                                           IDD_TUNING};

class IKJobHooks {
public:
    virtual ~IKJobHooks() = default;
    // Runs the program's modal dialog `id` on the document and the device
    // (either may be null): the run dialog 203, the controller's system log
    // 239, the speed curves 328, the system test 394, the hidden tuning
    // dialog 161. Answers the dialog's result.
    virtual int runDialog(UINT id, CKDoc* doc, CKDevice* device) = 0;
    // Starts or stops the machine panel's status polling.
    virtual void setStatusPolling(bool on) = 0;
    // A new device context on the view's client area, owned by the caller
    // (a job runner keeps it for its preview); null when there is none.
    virtual CDC* createClientDC() = 0;
    // Opens the file with the program associated with its type; answers
    // the shell's code (above 32 on success).
    virtual INT_PTR shellOpen(const CString& path) = 0;
    // Called with each runner the view created, before it runs (download
    // targets, name questions and waits of the tool and the tests).
    virtual void prepareRunner(CKJobRunner* /*runner*/) {}
};

// Without a window: the dialogs go through the platform's dialog hook by
// id (a script answers them; with none they are cancelled), there is no
// machine panel and no client device context, and files open through the
// platform's shell call.
class CKJobHooks : public IKJobHooks {
public:
    int runDialog(UINT id, CKDoc* doc, CKDevice* device) override;
    void setStatusPolling(bool) override {}
    CDC* createClientDC() override { return nullptr; }
    INT_PTR shellOpen(const CString& path) override;
};
