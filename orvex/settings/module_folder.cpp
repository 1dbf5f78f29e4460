/*
 * Joins subfolder names to the program folder; when that is empty, the results are relative paths.
 */
#include "orvex/settings/module_folder.h"

#include "platform/path_map.h"

CString getModuleFolder()
{
    return CString::FromUtf8(platform::programFolder().c_str());
}

CString getFirmwareFolder()
{
    return getModuleFolder() + L"Firmware\\";
}

CString getDeviceIniFolder()
{
    return getModuleFolder() + L"ini\\Device\\";
}
