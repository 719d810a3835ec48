// The message queue. Order of retrieval: posted messages, the quit request, input, due timers,
// then WM_PAINT. Sent messages run at once. A due timer is one WM_TIMER however late it is, and
// it fires on the first tick of the platform's timer clock after its period has passed.
#include <algorithm>
#include <cstdint>

#include "platform/backend/backend.h"
#include "platform/fault_injection.h"
#include "platform/runtime.h"
#include "platform/user/user_state.h"
#include "platform/win32.h"

namespace vexa::platform {
namespace {

struct Filter {
    HWND hwnd;
    UINT min, max;
    bool Window(HWND h) const { return !hwnd || h == hwnd || IsChild(hwnd, h); }
    bool Range(UINT m) const { return (min == 0 && max == 0) || (m >= min && m <= max); }
};

std::uint64_t TickUs() {
    unsigned ms = CurrentOptions().timer_resolution_ms;
    return static_cast<std::uint64_t>(ms ? ms : 1) * 1000;
}

std::uint64_t RoundUpToTick(std::uint64_t us) {
    std::uint64_t tick = TickUs();
    return (us + tick - 1) / tick * tick;
}

bool TakeFirst(std::deque<MSG> &queue, const Filter &f, bool remove, MSG *out) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (f.Window(it->hwnd) && f.Range(it->message)) {
            *out = *it;
            if (remove) {
                // Mostly the first message is taken: dropping the front moves nothing.
                if (it == queue.begin())
                    queue.pop_front();
                else
                    queue.erase(it);
            }
            return true;
        }
    }
    return false;
}

// Mostly the queue is empty, or its first message is the one taken: both are seen without a
// search.
inline bool TakeFrom(std::deque<MSG> &queue, const Filter &f, bool remove, MSG *out) {
    if (queue.empty()) return false;
    const MSG &front = queue.front();
    if ((f.hwnd == 0 || front.hwnd == f.hwnd) && f.Range(front.message)) {
        *out = front;
        if (remove) queue.pop_front();
        return true;
    }
    return TakeFirst(queue, f, remove, out);
}

// Keeps UserState::earliest_due_us; called after any change of the timers.
void TimersChanged(UserState &u) {
    std::uint64_t earliest = UINT64_MAX;
    for (const Timer &t : u.timers) earliest = std::min(earliest, t.due_us);
    u.earliest_due_us = earliest;
}

Timer *DueTimer(UserState &u, const Filter &f, std::uint64_t now) {
    Timer *best = nullptr;
    for (Timer &t : u.timers) {
        if (t.due_us > now || !f.Window(t.hwnd)) continue;
        if (!best || t.due_us < best->due_us || (t.due_us == best->due_us && t.order < best->order)) best = &t;
    }
    return best;
}

HWND WindowNeedingPaint(UserState &u, const Filter &f) {
    HWND found = 0;
    auto visit = [&](HWND hwnd, auto &self) -> void {
        Window *w = hwnd ? u.windows.Get(hwnd) : nullptr;
        if (!w || found || !(w->style & WS_VISIBLE)) return;
        if (w->has_update && f.Window(hwnd)) {
            found = hwnd;
            return;
        }
        for (HWND child : w->children) self(child, self);
    };
    if (f.hwnd) {
        // Only the window and its descendants can match. The walk from the top reaches them
        // when the window and everything above it is shown and linked into the tree, and meets
        // them in the same order.
        for (HWND at = f.hwnd;;) {
            const Window *w = u.windows.Get(at);
            if (!w || !(w->style & WS_VISIBLE)) return 0;
            const std::vector<HWND> *level = &u.top_levels;
            if (w->parent) {
                const Window *parent = u.windows.Get(w->parent);
                if (!parent) return 0;
                level = &parent->children;
            }
            if (std::find(level->begin(), level->end(), at) == level->end()) return 0;
            if (!w->parent) break;
            at = w->parent;
        }
        visit(f.hwnd, visit);
        return found;
    }
    for (HWND top : u.top_levels) visit(top, visit);
    return found;
}

void Stamp(UserState &u, MSG *msg) {
    msg->time = static_cast<DWORD>(NowUs() / 1000);
    msg->pt = u.cursor;
}

bool TakeDueTimer(UserState &u, const Filter &f, bool remove, MSG *msg) {
    std::uint64_t now = NowUs();
    Timer *t = DueTimer(u, f, now);
    if (!t) return false;
    *msg = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), 0, {}};
    Stamp(u, msg);
    if (remove) {
        // Rearmed from the tick it was due at, so the pace holds; a timer that fell behind by
        // whole periods skips them instead of firing for each.
        std::uint64_t next = t->due_us + static_cast<std::uint64_t>(t->period_ms) * 1000;
        if (next <= now) next = now + static_cast<std::uint64_t>(t->period_ms) * 1000;
        t->due_us = RoundUpToTick(next);
        TimersChanged(u);
    }
    return true;
}

inline bool TakeTimer(UserState &u, const Filter &f, bool remove, MSG *msg) {
    return !u.timers.empty() && f.Range(WM_TIMER) && NowUs() >= u.earliest_due_us && TakeDueTimer(u, f, remove, msg);
}

bool TakeWaitingPaint(UserState &u, const Filter &f, MSG *msg) {
    HWND hwnd = WindowNeedingPaint(u, f);
    if (!hwnd) return false;
    *msg = MSG{hwnd, WM_PAINT, 0, 0, 0, {}};
    Stamp(u, msg);
    return true;
}

inline bool TakePaint(UserState &u, const Filter &f, MSG *msg) {
    return u.updating != 0 && f.Range(WM_PAINT) && TakeWaitingPaint(u, f, msg);
}

// Posted messages come first, but a window that posts to itself without end (a show of
// items that each pass on at once) must not shut out input, timers and painting (a dialog's
// timer, the password check): after this many posted messages in a row, one of the others
// that is waiting goes first.
constexpr int kPostedInARow = 32;

[[gnu::noinline]] bool FindMessage(UserState &u, const Filter &f, bool remove, MSG *msg) {
    if (u.posted_streak >= kPostedInARow &&
        (TakeFrom(u.input, f, remove, msg) || TakeTimer(u, f, remove, msg) || TakePaint(u, f, msg))) {
        if (remove) u.posted_streak = 0;
        return true;
    }
    if (TakeFrom(u.posted, f, remove, msg)) {
        if (remove) ++u.posted_streak;
        return true;
    }
    if (remove) u.posted_streak = 0;
    if (u.quit && f.Range(WM_QUIT)) {
        *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(u.quit_code), 0, 0, {}};
        if (remove) u.quit = false;
        Stamp(u, msg);
        return true;
    }
    return TakeFrom(u.input, f, remove, msg) || TakeTimer(u, f, remove, msg) || TakePaint(u, f, msg);
}

// Nothing waits that the filter could take: seen without a search (the usual look between
// two script lines).
inline bool NothingWaiting(const UserState &u, const Filter &f) {
    return u.posted.empty() && u.input.empty() && !u.quit &&
           (u.timers.empty() || !f.Range(WM_TIMER) || NowUs() < u.earliest_due_us) &&
           (u.updating == 0 || !f.Range(WM_PAINT));
}

std::uint64_t EarliestTimer(bool *any) {
    const UserState &u = User();
    *any = !u.timers.empty();
    return *any ? u.earliest_due_us : 0;
}

// The end of a session (headless end time reached, or nothing left that could happen): every
// window is destroyed, as when the system shuts down, and the loops end.
void CloseSession() {
    UserState &u = User();
    if (u.session_closed) return;
    u.session_closed = true;
    for (HWND top : std::vector<HWND>(u.top_levels)) DestroyWindow(top);
    u.quit = true;
}

}  // namespace

void ForgetWindowMessages(HWND hwnd) {
    UserState &u = User();
    auto of = [hwnd](const MSG &m) { return m.hwnd == hwnd; };
    u.posted.erase(std::remove_if(u.posted.begin(), u.posted.end(), of), u.posted.end());
    u.input.erase(std::remove_if(u.input.begin(), u.input.end(), of), u.input.end());
    u.timers.erase(std::remove_if(u.timers.begin(), u.timers.end(), [hwnd](const Timer &t) { return t.hwnd == hwnd; }),
                   u.timers.end());
    TimersChanged(u);
}

std::uint64_t NowUs() { return TheBackend().NowUs(); }

}  // namespace vexa::platform

using namespace vexa::platform;

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window *w = FindWindow(hWnd);
    if (!w) return 0;
    WNDPROC proc = w->proc;
    return proc ? proc(hWnd, Msg, wParam, lParam) : DefWindowProcA(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    UserState &u = User();
    if (hWnd && !u.windows.Get(hWnd)) return FALSE;
    MSG msg{hWnd, Msg, wParam, lParam, static_cast<DWORD>(NowUs() / 1000), u.cursor};
    u.posted.push_back(msg);
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    User().quit = true;
    User().quit_code = nExitCode;
}

BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) return -1;
    Filter f{hWnd, wMsgFilterMin, wMsgFilterMax};
    Backend &backend = TheBackend();
    UserState &u = User();
    for (;;) {
        if (backend.SessionEnded()) CloseSession();
        DeliverInput();
        if (FindMessage(u, f, true, lpMsg)) {
            u.message_time = static_cast<LONG>(lpMsg->time);
            u.message_pos = MAKELONG(lpMsg->pt.x, lpMsg->pt.y);
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (u.session_closed) {
            *lpMsg = MSG{0, WM_QUIT, static_cast<WPARAM>(u.quit_code), 0, 0, {}};
            return FALSE;
        }
        backend.Present();
        bool timed = false;
        std::uint64_t until = EarliestTimer(&timed);
        backend.Wait(until, timed);
    }
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    DeliverInput();
    const Filter f{hWnd, wMsgFilterMin, wMsgFilterMax};
    UserState &u = User();
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (NothingWaiting(u, f)) {
        // As a search that found nothing: the run of posted messages is broken.
        if (remove) u.posted_streak = 0;
    } else if (FindMessage(u, f, remove, lpMsg)) {
        u.message_time = static_cast<LONG>(lpMsg->time);
        return TRUE;
    }
    // Looking costs a little time, so a loop that waits by peeking sees the clock move.
    TheBackend().Charge(1);
    return FALSE;
}

BOOL WaitMessage(void) {
    MSG msg;
    Backend &backend = TheBackend();
    while (!PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE)) {
        if (backend.SessionEnded()) return FALSE;
        bool timed = false;
        std::uint64_t until = EarliestTimer(&timed);
        backend.Present();
        backend.Wait(until, timed);
    }
    return TRUE;
}

// The kinds asked for that wait in the queue, in the high word; the low word reports the same
// kinds (the queue keeps no record of what arrived since the last look). Input that has arrived
// is taken in first, as by a look for messages. Sent messages run at once and hot keys do not
// exist here, so those kinds never wait.
DWORD GetQueueStatus(UINT flags) {
    DeliverInput();
    const UserState &u = User();
    DWORD kinds = 0;
    if (!u.posted.empty() || u.quit) kinds |= QS_POSTMESSAGE;
    for (const MSG &m : u.input) {
        if (m.message == WM_MOUSEMOVE) kinds |= QS_MOUSEMOVE;
        else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) kinds |= QS_MOUSEBUTTON;
        else kinds |= QS_KEY;
    }
    if (!u.timers.empty() && NowUs() >= u.earliest_due_us) kinds |= QS_TIMER;
    if (u.updating != 0 && WindowNeedingPaint(User(), Filter{0, 0, 0})) kinds |= QS_PAINT;
    kinds &= flags;
    return MAKELONG(kinds, kinds);
}

BOOL TranslateMessage(const MSG *lpMsg) {
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    auto &pending = User().pending_chars;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->first != static_cast<unsigned>(lpMsg->wParam)) continue;
        unsigned ch = it->second;
        pending.erase(it);
        if (!ch) return FALSE;
        PostMessageA(lpMsg->hwnd, lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, lpMsg->lParam);
        return TRUE;
    }
    return FALSE;
}

LRESULT DispatchMessageA(const MSG *lpMsg) {
    if (!lpMsg) return 0;
    TheBackend().Charge(CurrentOptions().message_cost_us);
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, static_cast<DWORD>(NowUs() / 1000));
        return 0;
    }
    UserState &u = User();
    Window *w = lpMsg->hwnd ? u.windows.Get(lpMsg->hwnd) : nullptr;
    if (!w) return 0;
    Observer *observer = CurrentObserver();
    if (!observer)
        return w->proc ? w->proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam)
                       : DefWindowProcA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    observer->BeforeDispatch(*lpMsg);
    LRESULT result = SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    observer->AfterDispatch(*lpMsg);
    return result;
}

LONG GetMessageTime(void) { return User().message_time; }
DWORD GetMessagePos(void) { return User().message_pos; }

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    UserState &u = User();
    if (hWnd && !FindWindow(hWnd)) return 0;
    if (InjectedFault(FaultKind::Timer)) return 0;
    if (!hWnd) nIDEvent = ++u.next_timer_id;
    if (uElapse == 0) uElapse = 1;
    std::uint64_t due = RoundUpToTick(NowUs() + static_cast<std::uint64_t>(uElapse) * 1000);
    for (Timer &t : u.timers) {
        if (t.hwnd == hWnd && t.id == nIDEvent) {
            // Setting an existing timer starts its period again.
            t.period_ms = uElapse;
            t.due_us = due;
            t.proc = lpTimerFunc;
            TimersChanged(u);
            return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
        }
    }
    u.timers.push_back(Timer{hWnd, nIDEvent, uElapse, due, lpTimerFunc, ++u.timer_order});
    TimersChanged(u);
    // A window's timer is known by the identifier its caller chose.
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    UserState &u = User();
    auto &timers = u.timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer &t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    TimersChanged(u);
    return TRUE;
}
