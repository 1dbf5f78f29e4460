// The program's message bus: a synchronous publish/subscribe link between
// the application object (the one publisher) and the main frame and views
// (subscribers). A message carries a number; delivery is immediate, in
// subscription order. Either side may be destroyed first: each unlinks
// itself from the other.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CView;
class CKMessageSubcriber;
class CKDevice;

// Message numbers.
inline constexpr int KM_JOG_UP = 1124;
inline constexpr int KM_JOG_DOWN = 1125;
inline constexpr int KM_JOG_LEFT = 1126;
inline constexpr int KM_JOG_RIGHT = 1127;
inline constexpr int KM_JOG_RELEASE = 1128;
inline constexpr int KM_SYSTEM_CHANGED = 1130;
inline constexpr int KM_OPTIONS_CHANGED = 1131;
inline constexpr int KM_RESERVED = 1132;
inline constexpr int KM_ACTIVE_VIEW = 1133;

class CKMessage {
public:
    CKMessage(int id, const CString& text) : m_iId(id), m_sText(text) {}
    virtual ~CKMessage() = default;
    int getId() const { return m_iId; }
    const CString& getText() const { return m_sText; }

private:
    int m_iId;
    CString m_sText;
};

class CKMessagePublisher {
public:
    CKMessagePublisher();
    virtual ~CKMessagePublisher();
    CKMessagePublisher(const CKMessagePublisher&) = delete;
    CKMessagePublisher& operator=(const CKMessagePublisher&) = delete;

    // Appends the subscriber unless it is listed; answers its position.
    POSITION addSubscriber(CKMessageSubcriber* subscriber);
    void removeSubscriber(CKMessageSubcriber* subscriber);
    // Calls every subscriber, first to last; the results are ignored.
    bool publish(CKMessage* message, CView* view, int value);
    INT_PTR getSubscriberCount() const { return m_Subscribers.GetCount(); }

private:
    CPtrList m_Subscribers{10};
};

class CKMessageSubcriber {
public:
    CKMessageSubcriber();
    virtual ~CKMessageSubcriber();
    CKMessageSubcriber(const CKMessageSubcriber&) = delete;
    CKMessageSubcriber& operator=(const CKMessageSubcriber&) = delete;

    // True when the subscriber handled the number.
    virtual bool onMessage(CKMessage* message, CView* view, int value) = 0;

    void subscribe(CKMessagePublisher* publisher);
    // Drops the publisher; unless fromPublisher, also asks it to drop this.
    void unlink(CKMessagePublisher* publisher, bool fromPublisher);
    INT_PTR getPublisherCount() const { return m_Publishers.GetCount(); }

private:
    CPtrList m_Publishers{10};
};

// The numbers the application's publishMessage delivers (1124 to 1128 and
// 1130 to 1133); any other shows "No handle message".
bool isDeliverableMessage(int id);

// Jog keys: the virtual keys 37 to 40 (left, up, right, down).
// The jog message of a key press or release: key-down picks 1126, 1124,
// 1127 or 1125 for left, up, right, down; a key-up gives 1128.
int jogMessageOf(bool keyDown, WPARAM virtualKey);
// Whether an arrow-key message jogs the machine: a current device of the
// own controllers or an RD controller, a key-down or key-up of keys 37 to
// 40, and either a key that is not extended (bit 24 of the key data clear:
// the numeric keypad's arrows) or keyboard jogging allowed.
bool isJogKey(const CKDevice* device, UINT message, WPARAM virtualKey, LPARAM keyData, bool keyboardJogAllowed);
