// What a command's result rests on, so that the tool's end judges a damaged
// settings file by whether the command used it (see noteRecordUseKnown).
#pragma once

class CKDevice;
class CKSetting;

namespace orvextool {

// The command's result rests on the program's settings (every file of the
// store) when `setting` is given, and on `device` (a device taken by its
// number) when given; the settings note their current device themselves
// whenever the command's code asks for it. Nothing else it read counts.
void resultUses(const CKSetting* setting, const CKDevice* device = nullptr);

} // namespace orvextool
