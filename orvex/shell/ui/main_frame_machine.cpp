// The main frame's "Machine" menu: System Log and Speed debug open their
// dialogs for the current device. A view that handles the same commands
// takes them first; these run when no document is open.
#include "orvex/machine/ui/machine_windows.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/machine_menu.h"
#include "orvex/shell/ui/main_frame.h"

void CMainFrame::registerMachineCommands()
{
    OnCommandId(ID_SYSTEM_LOG, [this] { onSystemLog(); });
    OnCommandId(ID_SPEED_DEBUG, [this] { onSpeedDebug(); });
    // The log dialog talks to the system's own controllers; an RD device's
    // System Log exports a document's support files, which needs a view.
    OnUpdateId(ID_SYSTEM_LOG, [this](CCmdUI* ui) {
        CKDevice* device = setting() != nullptr ? setting()->getCurrentDevice() : nullptr;
        ui->Enable(device == nullptr || !device->isRdController());
    });
}

void CMainFrame::onSystemLog()
{
    runSystemLogWindow(this, setting() != nullptr ? setting()->getCurrentDevice() : nullptr);
}

void CMainFrame::onSpeedDebug()
{
    runSpeedCurveWindow(this, setting() != nullptr ? setting()->getCurrentDevice() : nullptr);
}
