/*
 * Calls noteRecordUseKnown first, even when both pointers are null, then has each object given
 * note its own files as used.
 */
#include "tools/orvextool/record_use.h"

#include "orvex/settings/device.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"

namespace orvextool {

void resultUses(const CKSetting* setting, const CKDevice* device)
{
    noteRecordUseKnown();
    if (setting != nullptr)
        setting->noteFilesUsed();
    if (device != nullptr)
        device->noteFilesUsed();
}

} // namespace orvextool
