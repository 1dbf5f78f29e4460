// The document's views, its closing and the framework's save question.
#include "platform/afx_format.h"
#include "platform/dialog_hook.h"
#include "platform/document.h"
#include "platform/message_box.h"

#include <algorithm>

void CDocument::AddView(CView* view)
{
    if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

// A POSITION here is the index of the next view plus one (null: done).
POSITION CDocument::GetFirstViewPosition() const
{
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With three views, pos 1 answers m_views[0] and becomes 2, and pos 3 answers m_views[2] and
// becomes null. The range check ends the walk when views were removed and the position now lies
// past the end.
CView* CDocument::GetNextView(POSITION& pos) const
{
    auto index = reinterpret_cast<uintptr_t>(pos);
    if (index == 0 || index > m_views.size()) {
        pos = nullptr;
        return nullptr;
    }
    CView* view = m_views[index - 1];
    pos = index < m_views.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return view;
}

// The flag is copied first because the member is cleared for the host's sake. Deletion comes last,
// as nothing may touch a member after it; a document with m_bAutoDelete set must therefore have
// been made with new.
void CDocument::OnCloseDocument()
{
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // the frames closing below must not delete us
    if (m_pHost != nullptr)
        m_pHost->OnCloseDocument(this);
    m_views.clear();
    DeleteContents();
    if (autoDelete)
        delete this;
}

// FALSE means the caller must not go on closing. After Yes that covers a cancelled Save As dialog
// as well as a failed write.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString prompt = AfxFormatText(AfxFrameworkString(AFX_IDP_ASK_TO_SAVE), name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* /*frame*/)
{
    return SaveModified();
}

BOOL CDocument::DoSave(LPCTSTR pathName, BOOL replace)
{
    CString name(pathName != nullptr ? pathName : L"");
    if (name.IsEmpty()) {
        platform::DialogRequest request;
        request.kind = platform::DialogKind::FileSave;
        request.fileName = m_strTitle;
        platform::DialogAnswer answer = platform::runDialog(request);
        if (answer.result != IDOK || answer.paths.empty())
            return FALSE;
        name = answer.paths.front();
    }
    if (!OnSaveDocument(name))
        return FALSE;
    // The path is taken only after the write succeeded, so a failed Save As keeps the old path and
    // title.
    if (replace)
        SetPathName(name);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    // DoSave's default replace applies, so even a save under the same path runs SetPathName and
    // notifies the host again.
    return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString());
}
