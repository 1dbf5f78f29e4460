// What the view's windows ask of the main frame they live in: the status
// bar's panes, the element attribute bar and the Console bar. The main frame
// implements it.
#pragma once

#include "platform/types.h"

class CKArmControlBar;
class CKEleAttributeBar;

class IKViewFrame {
public:
    virtual void setStatusText(int pane, LPCTSTR text) = 0;
    virtual CKEleAttributeBar& getAttributeBar() = 0;
    virtual CKArmControlBar& getConsoleBar() = 0;

protected:
    ~IKViewFrame() = default;
};
