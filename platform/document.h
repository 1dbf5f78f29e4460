// CDocument: the framework's document, the data half of document/view. It
// keeps a title, the path of its file and a modified flag, and opens and
// saves its file through a CArchive handed to its Serialize.
//
// Opening reads the whole file through Serialize; any exception that leaves
// Serialize (archive, file or the document's own) fails the open, the
// contents are deleted again and the failure is reported in a message box.
// Saving writes into a mirror file beside the target and renames it over the
// target only when Serialize and the close succeed, so a failed save leaves
// the old file as it was.
//
// The window layer attaches a CDocumentHost to reach the document's views;
// without one, UpdateAllViews does nothing. Messages go through
// AfxMessageBox, whose own hook the window layer or a test fills.
#pragma once

#include "platform/cmd_target.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/object.h"
#include "platform/types.h"

#include <vector>

class CArchive;
class CDocument;
class CDocTemplate;
class CFrameWnd;
class CView;

// What the window layer does for a document: its views.
class CDocumentHost {
public:
    virtual ~CDocumentHost() = default;
    // Every view of the document but the sender repaints or updates itself.
    virtual void UpdateAllViews(CDocument* document, CObject* sender, LPARAM hint, CObject* hintObject) = 0;
    // The document's title changed (the frames show it).
    virtual void OnTitleChanged(CDocument*) {}
    // The document closes: its frames (and views) go.
    virtual void OnCloseDocument(CDocument*) {}
    // The document took the path (opened or saved under it); with addToMRU
    // the path joins the application's recent files.
    virtual void OnPathNameSet(CDocument*, LPCTSTR /*path*/, BOOL /*addToMRU*/) {}
};

// A file written under a temporary name beside its target and renamed over
// the target when it is closed (CFile's modeReplace); Abort (or destruction
// without Close) removes the temporary file and leaves the target untouched.
// GetFilePath answers the target's path.
class CMirrorFile : public CFile {
    DECLARE_DYNAMIC(CMirrorFile)
public:
    CMirrorFile() = default;
    ~CMirrorFile() override;

    // Creates the temporary file for writing; the flags beyond the share
    // mode are those of a new file (modeCreate | modeWrite | modeReplace).
    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* pError = nullptr) override;
    using CFile::Open;
};

// A command target: commands the active view does not handle reach its
// document before the frames.
class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title);
    // The full path of the document's file; empty for a new document.
    const CString& GetPathName() const { return m_strPathName; }
    // Stores the path and makes its last component the title; with
    // addToMRU the host adds the path to the recent files.
    virtual void SetPathName(LPCTSTR pathName, BOOL addToMRU = TRUE);

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // A fresh document: DeleteContents, not modified, no path.
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize (an empty file is not handed to
    // Serialize and gives an empty document). FALSE after a reported failure.
    virtual BOOL OnOpenDocument(LPCTSTR pathName);
    // Writes the file through Serialize into a mirror file. FALSE after a
    // reported failure; the modified flag is cleared on success.
    virtual BOOL OnSaveDocument(LPCTSTR pathName);
    // Frees the document's data; the base holds none.
    virtual void DeleteContents();
    // The message of a failed open or save: the exception's own text when
    // it has one, else the string of defaultPromptId.
    virtual void ReportSaveLoadException(LPCTSTR pathName, CException* e, BOOL saving, UINT defaultPromptId);

    void UpdateAllViews(CObject* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

    // The views showing the document, in the order they were added (the
    // window layer adds and removes them).
    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& pos) const;
    size_t GetViewCount() const { return m_views.size(); }

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    CDocTemplate* m_pDocTemplate = nullptr;

    // Closing: the host closes the frames, the contents are deleted and,
    // with m_bAutoDelete, the document itself.
    virtual void OnCloseDocument();
    // Asks "Save changes to %1?" when modified: Yes saves (a failed save
    // keeps the document open), No discards, Cancel keeps it open.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Saves under the path, asking for one with the Save As dialog when it
    // is empty; with `replace` the document takes the new path.
    virtual BOOL DoSave(LPCTSTR pathName, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    BOOL m_bAutoDelete = TRUE;
    void SetHost(CDocumentHost* host) { m_pHost = host; }
    CDocumentHost* GetHost() const { return m_pHost; }

    // The framework's default prompts.
    static constexpr UINT AFX_IDP_INVALID_FILENAME = 0xF100;
    static constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;
    static constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    CDocumentHost* m_pHost = nullptr;

private:
    std::vector<CView*> m_views;
};
