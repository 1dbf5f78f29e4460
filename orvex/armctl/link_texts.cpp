#include "orvex/armctl/link_texts.h"

#include "platform/message_box.h"

namespace {

const wchar_t* builtInText(UINT id)
{
    switch (id) {
    case IDS_ARM_SOCKET_INIT_FAILED: return L"Winsock cannot be intialized!";
    case IDS_ARM_SOCKET_CREATE_FAILED: return L"Can not create server socket!";
    case IDS_ARM_INVALID_ADDRESS: return L"Invalid IP address!";
    case IDS_ARM_CONNECT_FAILED: return L"Can not connect to the server!";
    case IDS_ARM_NOT_CONNECTED: return L"Can not connect to the server!";
    case IDS_ARM_SEND_FAILED: return L"Error when sending data.";
    case IDS_ARM_CONNECTING: return L"network is connecting";
    default: return L"";
    }
}

} // namespace

CString armLinkString(UINT id)
{
    CString text;
    if (text.LoadString(id))
        return text;
    return CString(builtInText(id));
}

void armLinkMessageBox(UINT id)
{
    AfxMessageBox(armLinkString(id), MB_OK);
}
