// Frames, views and document templates. A frame is a top-level wx frame
// whose bars dock around a centre pane (wxAUI); the MDI frame's centre is a
// notebook whose pages are the child frames, each holding its view.
//
// Commands (menu items, accelerators, toolbar buttons) go through the frame
// to OnCmdMsg, routed view -> document -> child frame -> main frame ->
// application. Update requests for menu items and toolbar buttons take the
// same route; an item nobody handles is disabled.
#pragma once

#include "platform/document.h"
#include "platform/framework_ids.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

#include <memory>
#include <vector>

class wxAuiManager;
class wxAuiNotebook;
class CControlBar;
class CDocTemplate;
class CFrameWnd;
class CMDIFrameWnd;
class CView;
class CDC;

struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

struct CREATESTRUCT {
    LPCTSTR lpszName = nullptr;
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    LPVOID lpCreateParams = nullptr;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Docking sides (bar styles and EnableDocking).
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP;
inline constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0080;
inline constexpr DWORD CBRS_SIZE_FIXED = 0x0100;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
// Dock bar ids for DockControlBar.
inline constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
inline constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
inline constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
// Framework ids: platform/framework_ids.h.

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;
    // Makes the view's window inside the frame and joins the document.
    virtual BOOL Create(CFrameWnd* frame, CCreateContext* context);
    virtual void OnDraw(CDC* pDC);
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
    // The view's own handlers, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // A view is deleted with its window.
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Makes the frame: its menu and accelerators from the resource, then
    // OnCreate (a result of -1 fails the creation), then the view of the
    // context when one is given.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual int OnCreate(LPCREATESTRUCT cs);
    BOOL DestroyWindow() override;
    // Closing: the documents are asked to save (Cancel keeps the frame);
    // closing the main frame ends the program.
    void OnClose() override;

    virtual CDocument* GetActiveDocument();
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CFrameWnd* GetActiveFrame() { return this; }
    CFrameWnd* GetParentFrame() const;
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    CMenu* GetMenu() const;
    void SetMessageText(LPCTSTR text);

    // The active view, then this frame's own handlers, then (for the main
    // window) the application.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Runs an update request for the command through the route (the state
    // ends up in `ui`); answers whether a handler was found.
    BOOL UpdateCommandUI(UINT id, CCmdUI& ui);
    // Refreshes every menu item and toolbar button through their update
    // requests now (wx does it when a menu opens and when idle).
    void UpdateMenusAndBars();

    // Docking.
    void EnableDocking(DWORD dockStyle);
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    CControlBar* GetControlBar(UINT id) const;
    void RecalcLayout(BOOL notify = TRUE);
    // The layout of every bar (side, row, place, size, visibility) under
    // the profile section; the state is read back only when every bar it
    // names exists in this frame (BarStateMatches), else it is ignored.
    void SaveBarState(LPCTSTR profileName) const;
    BOOL LoadBarState(LPCTSTR profileName);
    BOOL BarStateMatches(LPCTSTR profileName) const;

    // Internal.
    wxAuiManager* GetDockManager() const { return m_pDock.get(); }
    void AddBar(CControlBar* bar);
    void RemoveBar(CControlBar* bar);
    const std::vector<CControlBar*>& GetBars() const { return m_bars; }
    DWORD GetDockStyle() const { return m_dwDockStyle; }
    // A frame is deleted with its window unless this is cleared.
    void PostNcDestroy() override;
    BOOL m_bAutoDelete = TRUE;

protected:
    // Makes the wx window of this frame (a top-level frame; child frames
    // override).
    virtual BOOL CreateFrameWindow(DWORD style, CWnd* parent);
    virtual void OnFrameCreated(CCreateContext* context);
    BOOL CreateView(CCreateContext* context);
    void BindFrameEvents();

    CView* m_pViewActive = nullptr;
    UINT m_nIDHelp = 0;
    std::unique_ptr<CMenu> m_pMenu;
    std::unique_ptr<wxAuiManager> m_pDock;
    std::vector<CControlBar*> m_bars;
    DWORD m_dwDockStyle = 0;
    int m_rows[4] = {0, 0, 0, 0};
    CString m_strTitle;
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNAMIC(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL DestroyWindow() override;
    // The document is asked to save only when this is its last frame.
    void OnClose() override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIMaximize() {}
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    // The view first, then this frame (the MDI frame continues the route).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // A frame made for a document joins the main window's tabs here, once
    // its document has opened.
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible) override;

protected:
    BOOL CreateFrameWindow(DWORD style, CWnd* parent) override;

    CMDIFrameWnd* m_pMDIFrame = nullptr;
    // Made for a document that is still being opened: hidden, and not yet
    // one of the main window's tabs.
    bool m_bAwaitingDocument = false;
};

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNAMIC(CMDIFrameWnd)
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    void OnClose() override;

    // Internal: the notebook holding the child frames.
    wxAuiNotebook* GetClientNotebook() const { return m_pClient; }
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);
    void ActivateChild(CMDIChildWnd* child);

protected:
    void OnFrameCreated(CCreateContext* context) override;

    wxAuiNotebook* m_pClient = nullptr;
    std::vector<CMDIChildWnd*> m_children;
    CMDIChildWnd* m_pActiveChild = nullptr;
};

// The document kinds the application opens: which document, frame and view
// classes to make, and the template's strings ("\nName\nNew name\nFilter
// name\n.ext\nType id\nType name").
class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

    CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CDocTemplate() override;

    BOOL GetDocString(CString& text, DocStringIndex index) const;
    UINT GetResourceId() const { return m_nIDResource; }
    // Opens the file as a new document in a new frame (null path: a new,
    // empty document titled "<name><n>"). Null when it fails; nothing is
    // left behind then.
    virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE);
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    void AddDocument(CDocument* doc);
    void RemoveDocument(CDocument* doc);
    POSITION GetFirstDocPosition() const;
    CDocument* GetNextDoc(POSITION& pos) const;
    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
    void CloseAllDocuments(BOOL endSession);
    BOOL SaveAllModified();

protected:
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
    std::vector<CDocument*> m_docs;
    UINT m_nUntitledCount = 0;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
};
