// CKDoc::importFile: the document's side of the import of foreign drawings
// (import_file.cpp does the work): its cut-layer palette takes the file's
// colours and the settings' layer table, and the settings' import options
// apply.
#include "orvex/document/document.h"
#include "orvex/document/import_file.h"

CKRootCompound* CKDoc::importFile(const CString& path)
{
    return importDrawing(path, &m_ColorPalette, m_ColorPalette.getIndexColorList(), m_pSetting);
}
