// IKOperationView: what undoable operations need of the view that shows the
// document they change. The main view implements it; the developers' tool
// uses CKNullOperationView, which keeps the mode word and draws nothing.
#pragma once

#include "platform/types.h"

class IKOperationView {
public:
    // The select mode, to which finished tools and most operations return.
    static constexpr DWORD MODE_SELECT = 0x80000000u;

    virtual ~IKOperationView() = default;
    // Back to select mode; drops a pending reordering without applying it.
    // Does not repaint.
    virtual void resetMode() = 0;
    // Sets the mode word (the previous one is kept by the view).
    virtual void setMode(DWORD mode) = 0;
    virtual DWORD getMode() const = 0;
    // Refreshes the element attribute bar from the selection and repaints.
    virtual void updateAndRedraw() = 0;
    // Invalidates the whole client area (erasing the background when asked).
    virtual void invalidate(bool erase) = 0;
    // Whether Shift or Ctrl is held down now (the drawing tools read them);
    // a view without a keyboard answers false.
    virtual bool isShiftDown() const { return false; }
    virtual bool isCtrlDown() const { return false; }
};

class CKNullOperationView : public IKOperationView {
public:
    void resetMode() override { m_dwMode = MODE_SELECT; }
    void setMode(DWORD mode) override { m_dwMode = mode; }
    DWORD getMode() const override { return m_dwMode; }
    void updateAndRedraw() override {}
    void invalidate(bool) override {}
    bool isShiftDown() const override { return m_bShift; }
    bool isCtrlDown() const override { return m_bCtrl; }
    // The keys held from now on (the developers' tool sets them per event).
    void setKeys(bool shift, bool ctrl)
    {
        m_bShift = shift;
        m_bCtrl = ctrl;
    }

private:
    DWORD m_dwMode = MODE_SELECT;
    bool m_bShift = false;
    bool m_bCtrl = false;
};
