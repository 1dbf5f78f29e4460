// The message bus and the jog-key rules.
#include "orvex/settings/message_bus.h"

#include "orvex/settings/device.h"

namespace {
// WM_KEYDOWN and WM_KEYUP of the Windows API.
constexpr UINT kKeyDown = 0x0100;
constexpr UINT kKeyUp = 0x0101;
} // namespace

CKMessagePublisher::CKMessagePublisher() = default;

CKMessagePublisher::~CKMessagePublisher()
{
    // Subscribers forget this publisher without calling back.
    while (!m_Subscribers.IsEmpty()) {
        // The head is removed before the call, so the loop ends; passing true keeps unlink from
        // calling removeSubscriber on the list being emptied.
        auto* subscriber = static_cast<CKMessageSubcriber*>(m_Subscribers.RemoveHead());
        subscriber->unlink(this, true);
    }
}

POSITION CKMessagePublisher::addSubscriber(CKMessageSubcriber* subscriber)
{
    POSITION pos = m_Subscribers.Find(subscriber);
    return pos != nullptr ? pos : m_Subscribers.AddTail(subscriber);
}

void CKMessagePublisher::removeSubscriber(CKMessageSubcriber* subscriber)
{
    POSITION pos = m_Subscribers.Find(subscriber);
    if (pos != nullptr)
        m_Subscribers.RemoveAt(pos);
}

bool CKMessagePublisher::publish(CKMessage* message, CView* view, int value)
{
    // A subscriber may unsubscribe while it handles the message, so the
    // list is walked from a copy, skipping those gone meanwhile.
    std::vector<CKMessageSubcriber*> subscribers;
    for (POSITION pos = m_Subscribers.GetHeadPosition(); pos != nullptr;)
        subscribers.push_back(static_cast<CKMessageSubcriber*>(m_Subscribers.GetNext(pos)));
    // Subscribers added during delivery wait for the next message. Find compares pointers only, so
    // one destroyed by an earlier handler is skipped without being touched.
    for (CKMessageSubcriber* s : subscribers)
        if (m_Subscribers.Find(s) != nullptr)
            s->onMessage(message, view, value);
    return true;
}

CKMessageSubcriber::CKMessageSubcriber() = default;

CKMessageSubcriber::~CKMessageSubcriber()
{
    while (!m_Publishers.IsEmpty()) {
        auto* publisher = static_cast<CKMessagePublisher*>(m_Publishers.RemoveHead());
        // removeSubscriber changes the publisher's list alone and does not call back, so this loop
        // is not re-entered.
        publisher->removeSubscriber(this);
    }
}

void CKMessageSubcriber::subscribe(CKMessagePublisher* publisher)
{
    if (publisher == nullptr)
        return;
    // Both lists must name each other, since each destructor finds the other side through its own
    // list; subscribing twice adds nothing.
    publisher->addSubscriber(this);
    if (m_Publishers.Find(publisher) == nullptr)
        m_Publishers.AddTail(publisher);
}

void CKMessageSubcriber::unlink(CKMessagePublisher* publisher, bool fromPublisher)
{
    // An unknown publisher is ignored, so a second unlink does nothing.
    POSITION pos = m_Publishers.Find(publisher);
    if (pos == nullptr)
        return;
    m_Publishers.RemoveAt(pos);
    if (!fromPublisher)
        publisher->removeSubscriber(this);
}

bool isDeliverableMessage(int id)
{
    // 1129 lies between the two ranges and is refused.
    return (id >= KM_JOG_UP && id <= KM_JOG_RELEASE) || (id >= KM_SYSTEM_CHANGED && id <= KM_ACTIVE_VIEW);
}

int jogMessageOf(bool keyDown, WPARAM virtualKey)
{
    if (!keyDown)
        return KM_JOG_RELEASE;
    switch (virtualKey) {
    case 37: return KM_JOG_LEFT;
    case 38: return KM_JOG_UP;
    case 39: return KM_JOG_RIGHT;
    case 40: return KM_JOG_DOWN;
    default: return KM_JOG_RELEASE;
    }
}

bool isJogKey(const CKDevice* device, UINT message, WPARAM virtualKey, LPARAM keyData, bool keyboardJogAllowed)
{
    if (device == nullptr || !(device->isOwnController() || device->isRdController()))
        return false;
    if (message != kKeyDown && message != kKeyUp)
        return false;
    if (virtualKey < 37 || virtualKey > 40)
        return false;
    // A dedicated left arrow sends key data such as 0x014B0001, where bit 24 is set, so it needs
    // keyboardJogAllowed; the keypad's 0x004B0001 passes without it.
    bool extended = (static_cast<uint64_t>(keyData) & (1u << 24)) != 0;
    return !extended || keyboardJogAllowed;
}
