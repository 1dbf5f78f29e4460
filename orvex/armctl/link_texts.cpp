#include "orvex/armctl/link_texts.h"

#include "platform/message_box.h"

CString armLinkString(UINT id)
{
    // The link's texts are in the program's string table.
    CString text;
    text.LoadString(id);
    return text;
}

void armLinkMessageBox(UINT id)
{
    AfxMessageBox(armLinkString(id), MB_OK);
}
