// The tab sheet of page models (see tab_sheet.h).
#include "orvex/controls/tab_sheet.h"

// Keeps page models in the order they were added, so a page's index is also its tab's index.
// Adding a page only registers it with the owner; initPages then makes the tabs and shows the
// first page. After that, setActivePage swaps the visible page, tracked in m_iCurrent.
bool CKTabSheet::addPage(const CString& caption, platform::CDialogModel* page, UINT templateId)
{
    if (static_cast<int>(m_Pages.size()) >= MAX_PAGES || page == nullptr)
        return false;
    m_Pages.push_back({caption, page, templateId});
    m_Owner.addPage(page);
    return true;
}

void CKTabSheet::initPages()
{
    m_Owner.resetItems(m_iTabId);
    for (size_t i = 0; i < m_Pages.size(); ++i) {
        m_Pages[i].page->init();
        m_Owner.addItem(m_iTabId, m_Pages[i].caption, m_Pages[i].templateId);
        m_Pages[i].page->showWindow(i == 0);
    }
    m_iCurrent = 0;
    m_Owner.setSel(m_iTabId, m_Pages.empty() ? -1 : 0);
}

int CKTabSheet::setActivePage(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Pages.size()))
        return -1;
    const int previous = m_iCurrent;
    if (index != m_iCurrent) {
        // m_iCurrent is valid here: it is 0 or an index that passed the check above, and clearing
        // the list resets it.
        m_Pages[static_cast<size_t>(m_iCurrent)].page->showWindow(false);
        m_Pages[static_cast<size_t>(index)].page->showWindow(true);
        m_iCurrent = index;
    }
    m_Owner.setSel(m_iTabId, index);
    return previous;
}

void CKTabSheet::removeAllPages()
{
    for (Page& p : m_Pages)
        p.page->showWindow(false);
    m_Pages.clear();
    m_Owner.resetItems(m_iTabId);
    m_iCurrent = 0;
}
