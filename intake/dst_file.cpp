/*
 * Decodes a stitch file through a local decoder and reports skipped records before returning.
 */
#include "intake/dst_file.h"

#include "platform/message_box.h"

CKRootCompound* CKDstFileParser::parse(IKColorPalette* palette, const CString& path)
{
    CKDstParser decoder;
    CKRootCompound* root = decoder.parse(palette, path);
    // Skipped records only warn; the root is still returned.
    if (decoder.getInvalidRecordCount() > 0)
        AfxMessageBox(decoder.getWarning().GetString(), MB_OK);
    return root;
}
