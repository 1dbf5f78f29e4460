// The program's main view. Here it joins the bus and answers the numbers
// it handles; its painting, modes, tools and commands come with the view's
// own work, so meanwhile it paints nothing.
#pragma once

#include "orvex/app/message_bus.h"
#include "platform/ui/frame.h"

class CKView : public CView, public CKMessageSubcriber {
    DECLARE_DYNCREATE(CKView)
public:
    CKView();
    ~CKView() override;
    bool onMessage(CKMessage* message, CView* view, int value) override;

    // The bus numbers handled since creation, for tests.
    std::vector<int> m_received;
};
