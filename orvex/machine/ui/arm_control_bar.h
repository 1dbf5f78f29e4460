// The docking "Console" bar that hosts the machine panel. The bar, its
// title, id, docking and size are here; the panel inside it and what it
// does with the bus numbers it is handed (jogging, reloading its page for
// the current device) come with the machine panel itself.
#pragma once

#include "platform/ui/bars.h"

#include <vector>

class CKSetting;

class CKArmControlBar : public CSizingControlBar {
public:
    explicit CKArmControlBar(CKSetting* setting) : m_pSetting(setting) {}

    // The bus handler: the main frame passes 1124 to 1128 and 1130 here.
    // Until the panel exists the numbers are only recorded.
    void onBusMessage(int id) { m_received.push_back(id); }
    const std::vector<int>& getReceived() const { return m_received; }

private:
    CKSetting* m_pSetting;
    std::vector<int> m_received;
};
