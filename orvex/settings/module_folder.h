// The program folder and the folders below it that the settings and device
// code reach.
#pragma once

#include "platform/cstring.h"

// The program folder with a trailing separator (see platform/path_map.h);
// empty when it cannot be had.
CString getModuleFolder();
// The program folder followed by "Firmware\".
CString getFirmwareFolder();
// The program folder followed by "ini\Device\".
CString getDeviceIniFolder();
