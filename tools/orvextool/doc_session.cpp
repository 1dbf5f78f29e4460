// orvextool's settings session and document opening.
#include "tools/orvextool/doc_session.h"

#include <cstdio>

#include "orvex/document/document.h"
#include "orvex/settings/app_setting.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "tools/orvextool/record_use.h"

namespace orvextool {

// The message box handler is installed before loadAll runs, so a box raised while the settings
// load already goes to the chosen handler.
DocSession::DocSession(platform::MessageBoxHandler boxes)
{
    if (!boxes)
        boxes = [](const CString& text, UINT type) {
            std::fprintf(stderr, "%s", text.ToUtf8().c_str());
            // IsEmpty is tested first because an empty text has no last character to look at. A
            // text that already ends in a newline gets no second one.
            if (text.IsEmpty() || text[text.GetLength() - 1] != L'\n')
                std::fputc('\n', stderr);
            return platform::defaultMessageBoxAnswer(type);
        };
    m_previousHandler = platform::setMessageBoxHandler(boxes);
    m_setting.loadAll();
    resultUses(&m_setting);
    m_previousSetting = setAppSetting(&m_setting);
}

DocSession::~DocSession()
{
    // This runs before the member m_setting is destroyed, so the application never points at dead
    // settings. Sessions that overlap must end in reverse order, since each puts back what it
    // found.
    setAppSetting(m_previousSetting);
    platform::setMessageBoxHandler(m_previousHandler);
}

bool savesDocumentAt(const std::wstring& path)
{
    return CKDoc::getExtension(CString(path.c_str())) == L".dru" ||
           platform::writesDirectly(CFile::SystemPath(path.c_str()));
}

bool openDocumentFile(CKDoc& doc, const std::wstring& path)
{
    if (!doc.OnOpenDocument(path.c_str()))
        return false;
    if (!doc.nothingImported().IsEmpty()) {
        std::fprintf(stderr, "orvextool: %s: no drawing imported\n", CString(path.c_str()).ToUtf8().c_str());
        return false;
    }
    return true;
}

bool openDocument(CKDoc& doc, const std::wstring& path)
{
    if (!openDocumentFile(doc, path))
        return false;
    // Reached after a successful open, so a failed one returns without either path being set here.
    doc.SetPathName(path.c_str(), FALSE);
    doc.setOpenedFilePath(CString(path.c_str()));
    return true;
}

}  // namespace orvextool
