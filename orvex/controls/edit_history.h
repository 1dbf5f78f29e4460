// CKEditHistory: the remembered values of one history edit box, most recent
// first, at most 99. They live in "ini\Setting\KEditSetting.ini" under the
// program folder: the section is the owner's number (the dialog's template
// number), the key the control id, and the value every entry followed by
// "+", oldest first, so that reading them in order puts the newest in front.
//
// CKEditHistories: the histories of one dialog's edit boxes, read when the
// dialog initialises them and written when it goes away.
#pragma once

#include "orvex/controls/list_wnd.h"
#include "platform/cstring.h"
#include "platform/dialog_model.h"

#include <map>
#include <vector>

class CKEditHistory {
public:
    static constexpr int MAX_ENTRIES = 99;

    CKEditHistory(int owner, int controlId) : m_iOwner(owner), m_iControlId(controlId) {}

    // "ini\Setting\KEditSetting.ini" under the program folder.
    static CString getFilePath();

    // Replaces the entries with the stored ones; the whole stored value is
    // read. Parts are the texts ending in "+"; a text after the last "+"
    // is an unfinished part and is dropped. The file is judged as every
    // settings file is: a damaged one (a last line cut inside its value,
    // lines that are no text) is told once, a copy of it kept beside it,
    // and only its whole lines are read (a cut value gives no entries).
    void read();
    // Writes the entries (an empty history writes an empty value). A
    // damaged file first loses its damaged lines, which its copy keeps;
    // one no copy of which could be kept is not written (the failure is
    // told at the end of the run).
    void write() const;
    // Puts the text in front: an equal entry (exact comparison) moves there,
    // otherwise the oldest entry goes when the history is full. An empty
    // text, and a text holding "+", a line break or a NUL (which the stored
    // form cannot keep), are refused: answers false and nothing changes. Reading
    // drops such parts of a damaged file the same way.
    bool add(const CString& text);

    const std::vector<CString>& entries() const { return m_Entries; }
    int getOwner() const { return m_iOwner; }
    int getControlId() const { return m_iControlId; }

private:
    int m_iOwner;
    int m_iControlId;
    std::vector<CString> m_Entries;  // newest first
};

class CKEditHistories {
public:
    explicit CKEditHistories(int owner) : m_iOwner(owner) {}
    // Writes every history back.
    ~CKEditHistories();
    CKEditHistories(const CKEditHistories&) = delete;
    CKEditHistories& operator=(const CKEditHistories&) = delete;

    // initHistory of an edit box: makes and reads the history of the id.
    void init(int controlId);
    // The history of the id; null when it was not initialised.
    CKEditHistory* find(int controlId);
    // Adds the text to the id's history (nothing for an unknown id).
    bool add(int controlId, const CString& text);
    int getOwner() const { return m_iOwner; }

    // The drop-down list of an edit's history. A double-click opens it when
    // the history has entries; Enter, Escape and leaving the edit close it.
    bool openList(int controlId);
    void closeList(int controlId);
    bool isListShown(int controlId) const;
    // The drop-down of the id (its window places and draws it); null until
    // it was first opened.
    CKListWnd* findList(int controlId);
    // Rows the list shows at once: 5 for fewer than 9 entries, else 8.
    int visibleRows(int controlId) const;
    int hotRow(int controlId) const;
    // Up, Down, Page Up, Page Down, Home and End while the list is shown
    // move the hot row (wrapping past either end) and answer the text to put
    // into the edit; false for any other key or a closed list.
    bool walk(int controlId, int vkey, CString& text);
    // A click on an entry of the shown list: answers its text and closes
    // the list; false for a closed list or no such entry.
    bool clickList(int controlId, int row, CString& text);
    // The window rectangle of the edits' parent (the dialog): a list opens
    // remembering it, and the lists' timer (every 200 ms while one is
    // shown) closes a list when the rectangle has changed since.
    void setParentRect(const RECT& rect) { m_rcParent = rect; }
    RECT getParentRect() const { return m_rcParent; }
    void timer();

private:
    int m_iOwner;
    RECT m_rcParent{0, 0, 0, 0};
    std::map<int, CKEditHistory> m_Histories;
    std::map<int, CKListWnd> m_Lists;
};

// A key in a history edit of a page: Enter and Escape close the drop-down
// (answering false, so the key goes on to the dialog); the walking keys put
// the hot entry into the edit. True when the key was used.
bool historyListEvent(CKEditHistories& histories, platform::CDialogModel& page, int controlId, int vkey);
// A click on an entry of a history edit's drop-down puts it into the edit;
// true when it did.
bool historyListClick(CKEditHistories& histories, platform::CDialogModel& page, int controlId, int row);

// The edit-box histories of a page or dialog (the owner number is its
// template); `history ID` of orvextool reads them.
class IKEditHistoryOwner {
public:
    virtual ~IKEditHistoryOwner() = default;
    virtual CKEditHistories* getHistories() = 0;
};
