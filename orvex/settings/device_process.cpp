// CKDevice: the process-control file.
#include "orvex/settings/device.h"

// The path goes on unchanged; m_ProcessControl does the file work itself.
void CKDevice::saveProcessControl(const wchar_t* file)
{
    m_ProcessControl.saveFile(file);
}

void CKDevice::loadProcessControl(const wchar_t* file)
{
    m_ProcessControl.loadFile(file);
}
