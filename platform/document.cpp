/*
 * Loads and saves a document by one pattern: open a file, wrap it in an archive, run Serialize,
 * then close the archive before the file, inside a try that catches CException. Saving goes
 * through CMirrorFile, whose replacing open leaves the target alone until Close. A failure aborts
 * the file, is reported through ReportSaveLoadException and answers FALSE. Title, path and view
 * changes are passed to the host when one is set.
 */
#include "platform/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <algorithm>
#include <cwchar>

#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/save_target.h"

// ------------------------------------------------------------- CMirrorFile

IMPLEMENT_DYNAMIC(CMirrorFile, CFile)

CMirrorFile::~CMirrorFile() = default;

std::string platform::saveTargetPath(LPCTSTR fileName, bool& readOnly)
{
    // The same target and the same read-only rule as every other write.
    std::string path;
    platform::writeTargetOf(CFile::SystemPath(fileName), path);
    readOnly = platform::isReadOnlyFile(path);
    return path;
}

BOOL CMirrorFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* pError)
{
    // The platform's replacing write: beside the target (through its
    // links), keeping its permissions, a read-only file refused.
    const UINT flags =
        (openFlags & 0x70u) | CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace;
    // Naming CFile makes this call non-virtual; a plain Open would dispatch back here and recurse.
    return CFile::Open(fileName, flags, pError);
}

// --------------------------------------------------------------- CDocument

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() = default;

CDocument::~CDocument() = default;

void CDocument::SetTitle(LPCTSTR title)
{
    m_strTitle = title;
    if (m_pHost != nullptr)
        m_pHost->OnTitleChanged(this);
}

void CDocument::SetPathName(LPCTSTR pathName, BOOL addToMRU)
{
    m_strPathName = pathName;
    CString name = m_strPathName;
    // The later of the two separators wins, so "C:\docs/a.txt" gives "a.txt"; with neither, both
    // searches give -1 and the whole path is the title.
    const int slash = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
    if (slash >= 0)
        name = name.Mid(slash + 1);
    SetTitle(name.GetString());
    if (m_pHost != nullptr && !m_strPathName.IsEmpty())
        m_pHost->OnPathNameSet(this, m_strPathName.GetString(), addToMRU);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The file is opened before DeleteContents, so a path that cannot be opened leaves the current
// contents in place. Once reading has begun, a failure leaves the document emptied.
BOOL CDocument::OnOpenDocument(LPCTSTR pathName)
{
    CFile file;
    CFileException fe;
    if (!file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &fe)) {
        ReportSaveLoadException(pathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);  // dirty while the data comes in
    try {
        // Declared inside the try, so unwinding destroys the archive while the file still exists;
        // bNoFlushOnDelete keeps that destructor from flushing.
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        if (file.GetLength() != 0)
            Serialize(ar);
        ar.Close();
        file.Close();
    } catch (CException* e) {
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(pathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR pathName)
{
    CMirrorFile file;
    CFileException fe;
    if (!file.Open(pathName, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &fe)) {
        ReportSaveLoadException(pathName, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
        return FALSE;
    }
    try {
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = this;
        Serialize(ar);
        // The archive's buffered data must reach the file before file.Close puts it in the
        // target's place. The modified flag is cleared only after both have succeeded.
        ar.Close();
        file.Close();
    } catch (CException* e) {
        // Harmless when file.Close itself threw: the replacing file is already dropped by then and
        // nothing is left to undo.
        file.Abort();
        ReportSaveLoadException(pathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::DeleteContents() {}

void CDocument::ReportSaveLoadException(LPCTSTR /*pathName*/, CException* e, BOOL /*saving*/, UINT defaultPromptId)
{
    wchar_t text[1024] = L"";
    if (e == nullptr || !e->GetErrorMessage(text, 1024) || text[0] == 0) {
        switch (defaultPromptId) {
        case AFX_IDP_INVALID_FILENAME: std::wcscpy(text, L"Invalid filename."); break;
        case AFX_IDP_FAILED_TO_SAVE_DOC: std::wcscpy(text, L"Failed to save document."); break;
        default: std::wcscpy(text, L"Failed to open document."); break;
        }
    }
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CDocument::UpdateAllViews(CObject* sender, LPARAM hint, CObject* hintObject)
{
    if (m_pHost != nullptr)
        m_pHost->UpdateAllViews(this, sender, hint, hintObject);
}
