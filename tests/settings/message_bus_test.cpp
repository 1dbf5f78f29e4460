// The message bus: delivery order, single subscription, unlinking from
// either side, the numbers delivered, and the jog keys.
#include "orvex/settings/message_bus.h"
#include "orvex/settings/device.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Recorder : CKMessageSubcriber {
    Recorder(std::vector<std::pair<int, int>>* log, int who, bool handles) : m_log(log), m_who(who), m_handles(handles) {}
    bool onMessage(CKMessage* message, CView*, int value) override
    {
        m_log->push_back({m_who, message->getId() + value});
        return m_handles;
    }
    std::vector<std::pair<int, int>>* m_log;
    int m_who;
    bool m_handles;
};

} // namespace

TEST(MessageBus, DeliversToEverySubscriberInOrderOnce)
{
    std::vector<std::pair<int, int>> log;
    CKMessagePublisher app;
    Recorder frame(&log, 0, false), view1(&log, 1, true), view2(&log, 2, true);
    frame.subscribe(&app);
    view1.subscribe(&app);
    view2.subscribe(&app);
    view1.subscribe(&app);  // twice: still one entry on each side
    EXPECT_EQ(app.getSubscriberCount(), 3);
    EXPECT_EQ(view1.getPublisherCount(), 1);
    CKMessage m(KM_OPTIONS_CHANGED, L"");
    EXPECT_TRUE(app.publish(&m, nullptr, 0));
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{0, 1131}, {1, 1131}, {2, 1131}}));
}

TEST(MessageBus, EitherSideMayGoFirst)
{
    std::vector<std::pair<int, int>> log;
    auto app = std::make_unique<CKMessagePublisher>();
    auto view = std::make_unique<Recorder>(&log, 1, true);
    Recorder frame(&log, 0, true);
    frame.subscribe(app.get());
    view->subscribe(app.get());
    view.reset();  // a view closes: it leaves the publisher
    CKMessage m(KM_SYSTEM_CHANGED, L"");
    app->publish(&m, nullptr, 0);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(app->getSubscriberCount(), 1);
    app.reset();  // the publisher goes first: the frame forgets it
    EXPECT_EQ(frame.getPublisherCount(), 0);
    // unlink from the subscriber's side also removes it at the publisher.
    CKMessagePublisher other;
    frame.subscribe(&other);
    frame.unlink(&other, false);
    EXPECT_EQ(other.getSubscriberCount(), 0);
    EXPECT_EQ(frame.getPublisherCount(), 0);
}

TEST(MessageBus, DeliverableNumbers)
{
    for (int id = 1120; id <= 1136; ++id) {
        bool expected = (id >= 1124 && id <= 1128) || (id >= 1130 && id <= 1133);
        EXPECT_EQ(isDeliverableMessage(id), expected) << id;
    }
}

TEST(MessageBus, JogKeyTable)
{
    struct Case {
        bool down;
        WPARAM key;
        int message;
    };
    for (const Case& c : {Case{true, 37, 1126}, Case{true, 38, 1124}, Case{true, 39, 1127}, Case{true, 40, 1125},
                          Case{false, 37, 1128}, Case{false, 40, 1128}})
        EXPECT_EQ(jogMessageOf(c.down, c.key), c.message) << c.key << " " << c.down;
}

TEST(MessageBus, WhichArrowKeysJog)
{
    constexpr UINT down = 0x0100, up = 0x0101, chr = 0x0102;
    constexpr LPARAM extended = 1 << 24;
    CKDevice own(56140000, L"own");     // an own controller
    CKDevice rd(69220000, L"rd");       // an RD controller
    CKDevice other(10050000, L"other"); // neither family
    ASSERT_TRUE(own.isOwnController());
    ASSERT_TRUE(rd.isRdController());
    ASSERT_FALSE(other.isOwnController() || other.isRdController());
    struct Case {
        const CKDevice* device;
        UINT message;
        WPARAM key;
        LPARAM data;
        bool allowed;
        bool jogs;
    };
    const Case cases[] = {
        {&rd, down, 37, 0, false, true},          // keypad arrow, selection present: jogs
        {&own, up, 40, 0, false, true},           // release of a keypad arrow
        {&rd, down, 38, extended, false, false},  // dedicated arrow with a selection: the view's
        {&rd, down, 38, extended, true, true},    // dedicated arrow, Keyboard Control on, nothing selected
        {nullptr, down, 37, 0, true, false},      // no current device
        {&other, down, 37, 0, true, false},       // neither controller family
        {&rd, down, 36, 0, true, false},          // Home is no arrow
        {&rd, down, 41, 0, true, false},
        {&rd, chr, 37, 0, true, false},           // only key-down and key-up
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(isJogKey(c.device, c.message, c.key, c.data, c.allowed), c.jogs) << "case " << i;
    }
}
