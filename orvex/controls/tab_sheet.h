// CKTabSheet: the tab control that hosts up to 16 page models of a dialog:
// the tabs carry the pages' captions, one page is shown at a time, and the
// owner's events for its pages' controls reach the pages.
#pragma once

#include "platform/dialog_model.h"

class CKTabSheet {
public:
    static constexpr int MAX_PAGES = 16;

    CKTabSheet(platform::CDialogModel& owner, int tabId) : m_Owner(owner), m_iTabId(tabId) {}

    // False when 16 pages are registered; otherwise appends the page.
    bool addPage(const CString& caption, platform::CDialogModel* page, UINT templateId);
    // Initialises the pages not yet initialised, puts one tab per page,
    // shows page 0 and makes it current, hides the others.
    void initPages();
    // -1 for an index outside the pages; otherwise shows that page (hiding
    // the current one) and selects its tab, answering the previous index.
    int setActivePage(int index);
    int getActivePage() const { return m_iCurrent; }
    int getPageCount() const { return static_cast<int>(m_Pages.size()); }
    // Hides every page and forgets them; the pages themselves stay.
    void removeAllPages();

private:
    struct Page {
        CString caption;
        platform::CDialogModel* page;
        UINT templateId;
    };
    platform::CDialogModel& m_Owner;
    int m_iTabId;
    std::vector<Page> m_Pages;
    int m_iCurrent = 0;
};
