/*
 * Chooses and creates the job compiler for a device. A single table pairs each device test with a
 * class name and a maker; the lookup walks it from the top, and the creating function calls the
 * maker of the row found and then hands over the device. Selection and creation share the table,
 * so a new model needs only a row in the right place.
 */
#include "orvex/machine/runner_factory.h"

#include "orvex/armctl/arm_runner_base.h"
#include "orvex/armctl/fyn_runner.h"
#include "orvex/armctl/gtorq_runner.h"
#include "orvex/armctl/gutorq_runner.h"
#include "orvex/armctl/jov_runner.h"
#include "orvex/armctl/metal_runner.h"
#include "orvex/armctl/rgd_runner.h"
#include "orvex/armctl/utorq_runner.h"
#include "orvex/armctl/xab_runner.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/device.h"

namespace {

// Gives all compilers one function signature, so that the table can hold a plain pointer to each
// maker.
template <class R>
CKJobRunner* make(CKDoc* doc, const CString& name, CKJobExporter* exporter, CKSetting* settings,
                  CKProgress* progress)
{
    return new R(doc, name, exporter, settings, progress);
}

} // namespace

const std::vector<CKJobRunnerRow>& jobRunnerRows()
{
    // The order decides when several tests hold: a device passing both isRdController and isRgd
    // gets the RD compiler. The row without a test must stay last, as the lookup falls back on
    // rows.back().
    static const std::vector<CKJobRunnerRow> rows = {
        {"isRdController", &CKDevice::isRdController, "CKRDLCrunnerbase", &make<CKRDLCrunnerbase>},
        {"isRgd", &CKDevice::isRgd, "CKArmRGDJobRunner", &make<CKArmRGDJobRunner>},
        {"isUNrtaOx", &CKDevice::isUNrtaOx, "CKArmUTORQJobRunner", &make<CKArmUTORQJobRunner>},
        {"isQyOx", &CKDevice::isQyOx, "CKArmJOVJobRunner", &make<CKArmJOVJobRunner>},
        {"isXabOx", &CKDevice::isXabOx, "CKArmXABJobRunner", &make<CKArmXABJobRunner>},
        {"isQizOx", &CKDevice::isQizOx, "CKArmMetalJobRunner", &make<CKArmMetalJobRunner>},
        {"isFynOx", &CKDevice::isFynOx, "CKArmFYNJobRunner", &make<CKArmFYNJobRunner>},
        {"isGTorqOx", &CKDevice::isGTorqOx, "CKArmGTORQJobRunner", &make<CKArmGTORQJobRunner>},
        {"isGuTorqOx", &CKDevice::isGuTorqOx, "CKArmGUTORQJobRunner", &make<CKArmGUTORQJobRunner>},
        {"isUTorqOx", &CKDevice::isUTorqOx, "CKArmUTORQJobRunner", &make<CKArmUTORQJobRunner>},
        {"", nullptr, "CKArmRunnerBase", &make<CKArmRunnerBase>},
    };
    return rows;
}

const CKJobRunnerRow& jobRunnerRowFor(const CKDevice* device)
{
    const std::vector<CKJobRunnerRow>& rows = jobRunnerRows();
    if (device != nullptr) {
        for (const CKJobRunnerRow& row : rows) {
            if (row.test != nullptr && (device->*row.test)())
                return row;
        }
    }
    return rows.back();
}

std::unique_ptr<CKJobRunner> createJobRunner(CKDevice* device, CKDoc* doc, const CString& jobName,
                                             CKJobExporter* exporter, CKSetting* settings, CKProgress* progress)
{
    const CKJobRunnerRow& row = jobRunnerRowFor(device);
    // On this path the exporter has not been handed to a compiler and still belongs to the caller.
    if (row.make == nullptr)
        return nullptr;
    std::unique_ptr<CKJobRunner> runner(row.make(doc, jobName, exporter, settings, progress));
    // An ARM compiler takes the device's values with it; the RD compiler
    // only keeps the device.
    if (device == nullptr)
        return runner;
    // The cast tells the two families apart at run time, so new ARM compilers need no change here.
    if (auto* arm = dynamic_cast<CKArmRunnerBase*>(runner.get()))
        arm->useDevice(device);
    else
        runner->setDevice(device);
    return runner;
}
