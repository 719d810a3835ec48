// The platform's message order and timer semantics.
#include "platform/user/user_state.h"
#include "support/platform_fixture.h"

namespace vexa::testing {
namespace {

// Tests that need timed input, a finer timer or a session end call Start again with their own
// options, and do so before they make a window.
class MessageQueueTest : public PlatformTest {};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndBeforeTimers) {
    HWND w = MakeWindow();
    Pump();
    // Drops what creating the window logged, so that the exact list compared below holds only what
    // this test causes.
    log().clear();
    SetTimer(w, 7, 1, nullptr);
    Sleep(200);  // the timer is long due
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    Pump();
    // The timer was due before either post was made, yet it comes last: the kind of message
    // decides first, and the order of posting only within a kind.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_TIMER}));
}

TEST_F(MessageQueueTest, InputComesAfterPostedAndBeforeTimers) {
    platform::Options options;
    // The first field is the time in milliseconds, so the key press is due at 50 ms and already
    // waits when the Sleep below ends.
    options.input.push_back({50, platform::InputEvent::Kind::KeyDown, 0, 0, 0, 'A'});
    Start(options);
    HWND w = MakeWindow();
    SetFocus(w);
    Pump();
    log().clear();
    SetTimer(w, 1, 1, nullptr);
    Sleep(100);
    // Posted last of the three but expected first, ahead of a key press and a timer that are both
    // already due.
    PostMessageA(w, WM_USER, 0, 0);
    Pump();
    ASSERT_GE(log().size(), 3u);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_TIMER}));
}

TEST_F(MessageQueueTest, AWindowPostingToItselfDoesNotShutInputOut) {
    platform::Options options;
    options.input.push_back({10, platform::InputEvent::Kind::KeyDown, 0, 0, 0, 'Q'});
    Start(options);
    HWND w = MakeWindow();
    SetFocus(w);
    PostMessageA(w, WM_USER, 0, 0);
    MSG msg;
    // Every WM_USER posts the next; the key press still gets its turn.
    for (int i = 0; i < 5000 && Messages(WM_KEYDOWN).empty(); ++i) {
        ASSERT_TRUE(GetMessageA(&msg, 0, 0, 0));
        if (msg.message == WM_USER) PostMessageA(w, WM_USER, 0, 0);
        DispatchMessageA(&msg);
    }
    ASSERT_EQ(Messages(WM_KEYDOWN).size(), 1u);
    // The loop stops as soon as the key is logged, so the last entry is the key press. It was due
    // at 10 ms and may be at most 2 ms late.
    EXPECT_LE(log().back().tick, 12u);
}

TEST_F(MessageQueueTest, OverdueTimerIsDeliveredOnce) {
    HWND w = MakeWindow();
    Pump();
    log().clear();
    SetTimer(w, 3, 10, nullptr);
    Sleep(1000);  // a hundred periods late
    Pump();
    // Missed periods fold into a single message; a queue that stored each tick would deliver about
    // a hundred here.
    EXPECT_EQ(Messages(WM_TIMER).size(), 1u);
}

TEST_F(MessageQueueTest, KillTimerDropsPendingTick) {
    HWND w = MakeWindow();
    SetTimer(w, 3, 10, nullptr);
    // Lets the timer fall due before it is killed, so the test covers a tick that already waits
    // and not merely one still to come.
    Sleep(100);
    EXPECT_TRUE(KillTimer(w, 3));
    // The second call finds no such timer and reports that.
    EXPECT_FALSE(KillTimer(w, 3));
    Pump();
    EXPECT_TRUE(Messages(WM_TIMER).empty());
}

TEST_F(MessageQueueTest, TimerFiresOnTheFirstTickAfterItsPeriod) {
    // 55 ms ticks: a 26 ms timer set at 0 fires at 55, 110, 165 ...
    HWND w = MakeWindow();
    Pump();
    log().clear();
    SetTimer(w, 1, 26, nullptr);
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        // There is no Sleep in this loop: waiting for a message is what carries the virtual clock
        // on to the next timer.
        ASSERT_TRUE(GetMessageA(&msg, 0, 0, 0));
        ASSERT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
        DispatchMessageA(&msg);
    }
    ASSERT_EQ(log().size(), 3u);
    // The period is rounded up to whole ticks, 26 ms to one tick of 55 ms, so the later firings
    // are 55 ms apart as well and not 26 ms.
    EXPECT_EQ(log()[0].tick, 55u);
    EXPECT_EQ(log()[1].tick, 110u);
    EXPECT_EQ(log()[2].tick, 165u);
}

TEST_F(MessageQueueTest, ExactTimerResolutionKeepsThePeriod) {
    platform::Options options;
    options.timer_resolution_ms = 1;
    Start(options);
    HWND w = MakeWindow();
    SetTimer(w, 1, 26, nullptr);  // set at time 0
    MSG msg;
    while (Messages(WM_TIMER).size() < 3 && GetMessageA(&msg, 0, 0, 0)) DispatchMessageA(&msg);
    std::vector<DWORD> ticks;
    // The log was not cleared after the window was made, so other messages have to be filtered
    // out.
    for (const Received &r : log())
        if (r.message == WM_TIMER) ticks.push_back(r.tick);
    EXPECT_EQ(ticks, (std::vector<DWORD>{26, 52, 78}));
}

// Looks that skip the timer list while no timer can be due still see every timer at its time
// after the timers changed: one set again to a shorter period, one killed, one of a destroyed
// window, one rearmed.
TEST_F(MessageQueueTest, LooksSeeEachTimerAtItsTimeAfterTheTimersChange) {
    platform::Options options;
    options.timer_resolution_ms = 1;
    Start(options);
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    HWND c = MakeWindow();
    Pump();
    const std::uint64_t set = platform::NowUs();
    // The moment a timer of `ms` milliseconds set now falls due, in microseconds and rounded up to
    // a whole millisecond. With `set` at 1234 and 20 ms, 21234 becomes 22000.
    auto due = [set](std::uint64_t ms) { return (set + ms * 1000 + 999) / 1000 * 1000; };
    // Timers 2 and 4 would be the earliest of all, at 5 and 10 ms, but are gone before they fire.
    // A remembered next due time must survive their removal without losing timer 3.
    SetTimer(b, 2, 5, nullptr);
    KillTimer(b, 2);
    SetTimer(b, 3, 30, nullptr);
    SetTimer(c, 4, 10, nullptr);
    DestroyWindow(c);
    SetTimer(a, 1, 500, nullptr);
    SetTimer(a, 1, 20, nullptr);  // the same timer, now due first, at 20 ms
    std::vector<std::pair<UINT_PTR, std::uint64_t>> fired;  // identifier, clock when taken
    MSG msg;
    // Stops 45 ms after the start: late enough for timer 1 to fire at about 20 and 40 ms and timer
    // 3 at 30 ms, too early for the next firing of timer 1 at about 60 ms.
    while (platform::NowUs() < set + 45000)
        if (PeekMessageA(&msg, 0, WM_TIMER, WM_TIMER, PM_REMOVE)) fired.emplace_back(msg.wParam, platform::NowUs());
    // Timer 1 is rearmed from the time it was due, so its second firing comes exactly 20000 us
    // after the first. Identifiers 2 and 4 must not appear.
    const std::vector<std::pair<UINT_PTR, std::uint64_t>> expected = {
        {1, due(20)}, {3, due(30)}, {1, due(20) + 20000}};
    EXPECT_EQ(fired, expected);
}

TEST_F(MessageQueueTest, RangeFilterLeavesOtherMessagesQueued) {
    HWND w = MakeWindow();
    Pump();
    PostMessageA(w, WM_USER, 0, 0);
    PostMessageA(w, WM_KEYDOWN, 'A', 0);
    PostMessageA(w, WM_MOUSEMOVE, 0, 0);
    MSG msg;
    // The mouse message was posted last, so the filter has to reach past the two messages ahead of
    // it and leave them in place.
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, w, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    // PM_NOREMOVE only looks, which is why the key press still turns up in the Pump below.
    ASSERT_TRUE(PeekMessageA(&msg, w, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    log().clear();
    Pump();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER, WM_KEYDOWN}));
}

TEST_F(MessageQueueTest, WindowFilterTakesChildrenButNotOthers) {
    HWND parent = MakeWindow();
    HWND child = MakeWindow(parent, 5);
    HWND other = MakeWindow();
    Pump();
    // Posted first and within the range used below, so a peek that ignored the window filter would
    // return this one instead of the child's.
    PostMessageA(other, WM_USER, 0, 0);
    PostMessageA(child, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, parent, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_FALSE(PeekMessageA(&msg, parent, WM_USER, WM_USER + 1, PM_REMOVE));
    // The message passed over by the two filtered peeks must still be queued for its own window.
    EXPECT_TRUE(PeekMessageA(&msg, other, WM_USER, WM_USER, PM_REMOVE));
}

TEST_F(MessageQueueTest, MessagesOfADestroyedWindowAreDropped) {
    HWND w = MakeWindow();
    HWND keep = MakeWindow();
    SetTimer(w, 1, 10, nullptr);
    PostMessageA(w, WM_USER, 0, 0);
    PostMessageA(keep, WM_USER + 1, 0, 0);
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    // Runs past the 10 ms period of the destroyed window's timer, so a timer that outlived its
    // window would show up in the log.
    Sleep(100);
    log().clear();
    Pump();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 1}));
}

TEST_F(MessageQueueTest, QuitEndsGetMessageWithItsCode) {
    PostQuitMessage(7);
    MSG msg;
    // GetMessage returns zero for WM_QUIT, which ends an ordinary message loop, but it still fills
    // in the message with the exit code in wParam.
    EXPECT_FALSE(GetMessageA(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MessageQueueTest, SentMessagesRunAtOnce) {
    HWND w = MakeWindow();
    Pump();
    log().clear();
    PostMessageA(w, WM_USER, 0, 0);
    // Sending calls the window procedure before it returns, overtaking the message posted just
    // before. That one stays queued, as the test does not pump again, so the log holds a single
    // entry.
    SendMessageA(w, WM_USER + 5, 1, 2);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].message, static_cast<UINT>(WM_USER + 5));
}

TEST_F(MessageQueueTest, TheSessionEndClosesEveryWindow) {
    platform::Options options;
    options.end_ms = 500;
    Start(options);
    HWND w = MakeWindow();
    SetTimer(w, 1, 100, nullptr);
    MSG msg;
    int timers = 0;
    // The test itself closes no window and asks for no quit; the session end at 500 ms has to
    // bring GetMessage to return zero.
    while (GetMessageA(&msg, 0, 0, 0)) {
        if (msg.message == WM_TIMER) ++timers;
        DispatchMessageA(&msg);
    }
    EXPECT_FALSE(IsWindow(w));
    // 100 ms rounds up to two ticks of 55 ms. A fifth firing would come at 550 ms, after the end.
    EXPECT_EQ(timers, 4);  // at 110, 220, 330, 440 ms
    EXPECT_EQ(GetTickCount(), 500u);
}

// The queue's status names each kind that waits, only the kinds asked for, and nothing once
// the queue has been emptied; a timer counts only once it is due.
TEST_F(MessageQueueTest, QueueStatusNamesTheKindsThatWait) {
    platform::Options options;
    // Meant for the key press case, whose Sleep(20) carries the clock past 10 ms. Were the clock
    // to get there sooner, an earlier case would report QS_KEY as well.
    options.input.push_back({10, platform::InputEvent::Kind::KeyDown, 0, 0, 0, 'A'});
    Start(options);
    HWND w = MakeWindow();
    SetFocus(w);
    Pump();
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u) << "nothing waits in an emptied queue";
    struct Case {
        const char *what;
        void (*make)(HWND);
        UINT kind;
    };
    const Case cases[] = {
        {"a posted message", [](HWND h) { PostMessageA(h, WM_USER, 0, 0); }, QS_POSTMESSAGE},
        {"the quit request", [](HWND) { PostQuitMessage(0); }, QS_POSTMESSAGE},
        {"a key press", [](HWND) { Sleep(20); }, QS_KEY},
        {"a due timer", [](HWND h) {
             SetTimer(h, 9, 1, nullptr);
             Sleep(100);
         }, QS_TIMER},
        {"a window to paint", [](HWND h) { InvalidateRect(h, nullptr, FALSE); }, QS_PAINT},
    };
    // The cases share one window and one queue, so each must leave the queue empty for the next.
    for (const Case &c : cases) {
        c.make(w);
        const DWORD status = GetQueueStatus(QS_ALLINPUT);
        // The high word of the status tells which kinds wait now; the low word tells which arrived
        // since the last call.
        EXPECT_EQ(HIWORD(status), c.kind) << c.what;
        EXPECT_EQ(GetQueueStatus(QS_ALLINPUT & ~c.kind), 0u) << c.what << " is not reported when not asked for";
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // Only the timer case sets timer 9. Left running, it would fall due again and show up in a
        // later case.
        KillTimer(w, 9);
        EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u) << "after " << c.what;
    }
    SetTimer(w, 9, 1000, nullptr);
    EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u) << "a timer that is not yet due";
}

// The headless clock charges every message its time, as a slow machine would take it.
TEST_F(MessageQueueTest, TheVirtualClockIsASlowMachine) { EXPECT_EQ(GetSystemMetrics(SM_SLOWMACHINE), 1); }

}  // namespace
}  // namespace vexa::testing
