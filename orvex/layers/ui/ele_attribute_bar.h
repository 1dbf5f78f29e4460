// The element attribute bar: a dialog bar on dialog 279 bound to the active
// view. The binding and its refresh rule are here (the bar refreshes only
// when it is bound to another view); the fields it shows come with the
// attribute editing itself.
#pragma once

#include "platform/ui/bars.h"

class CKSetting;
class CView;

class CKEleAttributeBar : public CDialogBar {
public:
    explicit CKEleAttributeBar(CKSetting* setting) : m_pSetting(setting) {}

    void bindView(CView* view)
    {
        if (view == m_pView)
            return;
        m_pView = view;
        refresh();
    }
    CView* getView() const { return m_pView; }
    void refresh() { ++m_iRefreshCount; }
    int getRefreshCount() const { return m_iRefreshCount; }

private:
    CKSetting* m_pSetting;
    CView* m_pView = nullptr;
    int m_iRefreshCount = 0;
};
