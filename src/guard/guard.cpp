// The lock guard's loop: one poll over the X connection, the player's socket, the check's
// output and a self-pipe for signals, with timers for the back-off, restarts, raising and the
// grabs. Nothing here waits on a child; nothing here parses a saver file.
#include "guard/guard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "guard/child_process.h"
#include "guard/guard_core.h"
#include "guard/lock_window.h"

namespace vexa::guard {
namespace {

constexpr long kRaiseIntervalMs = 500;
constexpr long kRaiseSpacingMs = 50;  // raises in answer to events, at most this often
constexpr long kGrabRetryMs = 100;
constexpr std::size_t kPlayerLineMax = 256;
constexpr std::size_t kPlayerReadBudget = 64 * 1024;  // per turn of the loop

constexpr char kVerifierBroken[] = "The password verifier is missing or damaged - the screen stays locked.";
constexpr char kCheckMissing[] = "The password check program is missing - the screen stays locked.";

int signal_pipe[2] = {-1, -1};

void OnSignal(int number) {
    int saved = errno;
    char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
    errno = saved;
}

int IgnoreXError(Display *, XErrorEvent *) { return 0; }

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string DescribeEnd(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

enum class State { Forwarding, Prompt, Checking, Backoff, Unlocking, Done };

class Guard {
public:
    explicit Guard(const GuardConfig &config) : config_(config) {}
    int Run();

private:
    void HandleX(XEvent &e);
    void HandleKey(XKeyEvent &e, bool press);
    void ReadPlayer();
    void ReadCheck();
    void Reap();
    void RunTimers();
    int NextTimeout() const;

    void StartPlayerNow();
    void PlayerEnded(int status);
    void SendPlayer(const std::string &line);
    // Pointer motion is sent once a turn of the loop, at its last position.
    void FlushMove() {
        if (!move_pending_) return;
        move_pending_ = false;
        if (state_ == State::Forwarding && PlayerUp()) SendPlayer(MoveLine(move_x_, move_y_));
    }
    void VerifyRequested();
    bool PlayerUp() const { return player_.Running() && player_.fd >= 0; }

    bool StartCheckNow();
    void StopCheck();
    void OpenPrompt();
    void Redraw(const std::string &message) { window_.DrawPrompt(entry_.Length(), entry_.TooLong(), message); }
    void Submit();
    void Answer(CheckAnswer answer);
    void Fail(bool counted, const std::string &message);
    void EndAttempt();
    void Cancel();
    void Unlock();
    void Finish();
    void RequestRaise() { raise_wanted_ = true; }

    GuardConfig config_;
    LockWindow window_;
    State state_ = State::Forwarding;
    Child player_, check_;
    LineReader player_lines_{kPlayerLineMax};
    LineReader check_lines_{64};
    bool player_waiting_ = false;  // the player asked "verify" and waits for the answer
    int restarts_ = 0;
    int failures_ = 0;
    PasswordEntry entry_;
    std::string sticky_message_;
    bool grab_reported_ = false;
    bool raise_wanted_ = false;
    bool move_pending_ = false;
    int move_x_ = 0, move_y_ = 0;
    bool term_sent_ = false;
    long long last_raise_ = 0;
    // Timers (0: not set), in NowMs.
    long long next_periodic_ = 0, grab_retry_ = 0, restart_at_ = 0, backoff_until_ = 0, check_deadline_ = 0,
              prompt_idle_ = 0, verify_due_ = 0, unlock_deadline_ = 0;
};

int Guard::Run() {
    std::string error;
    if (!window_.Open(config_.background, &error)) {
        std::fprintf(stderr, "vexa-guard: %s\n", error.c_str());
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    // The typed password never goes to swap.
    mlock(entry_.Storage(), entry_.StorageSize());
    if (!window_.Grab()) {
        std::fprintf(stderr, "vexa-guard: another program holds the keyboard or the pointer; trying again\n");
        grab_reported_ = true;
        grab_retry_ = NowMs() + kGrabRetryMs;
    }
    if (access(config_.check.c_str(), X_OK) != 0) {
        sticky_message_ = kCheckMissing;
        std::fprintf(stderr, "vexa-guard: the password check %s is missing; the screen stays locked\n",
                     config_.check.c_str());
    }
    next_periodic_ = NowMs() + kRaiseIntervalMs;
    StartPlayerNow();

    while (state_ != State::Done) {
        while (state_ != State::Done && XPending(window_.display())) {
            XEvent e;
            XNextEvent(window_.display(), &e);
            HandleX(e);
        }
        if (state_ == State::Done) break;
        FlushMove();
        RunTimers();
        if (state_ == State::Done) break;
        XFlush(window_.display());

        pollfd fds[4];
        int n = 0;
        fds[n++] = {window_.Fd(), POLLIN, 0};
        fds[n++] = {signal_pipe[0], POLLIN, 0};
        int player_slot = -1, check_slot = -1;
        if (player_.fd >= 0) player_slot = n, fds[n++] = {player_.fd, POLLIN, 0};
        if (check_.fd >= 0) check_slot = n, fds[n++] = {check_.fd, POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), NextTimeout()) < 0 && errno != EINTR) {
            // Never out of the loop but by the password: wait a little and look again.
            usleep(100000);
            continue;
        }
        if (fds[1].revents) {
            char drain[64];
            while (read(signal_pipe[0], drain, sizeof drain) > 0) {
            }
            Reap();
        }
        // (Ends of children that went meanwhile are closed, and their slots are not read.)
        if (state_ != State::Done && player_slot >= 0 && fds[player_slot].revents && player_.fd == fds[player_slot].fd)
            ReadPlayer();
        if (state_ != State::Done && check_slot >= 0 && fds[check_slot].revents && check_.fd == fds[check_slot].fd)
            ReadCheck();
        if (state_ != State::Done) Reap();
    }
    return 0;
}

void Guard::HandleX(XEvent &e) {
    const Window lock = window_.lock();
    switch (e.type) {
        case KeyPress:
        case KeyRelease:
            if (e.xkey.window == lock) HandleKey(e.xkey, e.type == KeyPress);
            break;
        case ButtonPress:
        case ButtonRelease: {
            if (e.xbutton.window != lock) break;
            int button = ProtocolButton(e.xbutton.button);
            if (state_ == State::Forwarding && PlayerUp()) {
                if (button >= 0) {
                    move_pending_ = false;  // the press says where the pointer is
                    SendPlayer(MoveLine(e.xbutton.x, e.xbutton.y));
                    SendPlayer(ButtonLine(e.type == ButtonPress, button));
                    if (e.type == ButtonPress && !verify_due_) verify_due_ = NowMs() + config_.verify_wait_ms;
                }
            } else if (state_ == State::Forwarding && e.type == ButtonPress) {
                OpenPrompt();  // no player to ask: the guard asks itself
            }
            break;
        }
        case MotionNotify:
            if (e.xmotion.window != lock) break;
            move_pending_ = true;
            move_x_ = e.xmotion.x;
            move_y_ = e.xmotion.y;
            break;
        case Expose:
            if (e.xexpose.window == window_.prompt() && e.xexpose.count == 0) window_.RedrawPrompt();
            break;
        case MapNotify:
            if (e.xmap.window != lock) RequestRaise();
            break;
        case UnmapNotify:
            if (e.xunmap.window == lock) RequestRaise();
            break;
        case CirculateNotify:
            if (e.xcirculate.window != lock) RequestRaise();
            break;
        case ConfigureNotify:
            if (e.xconfigure.window == window_.root())
                window_.FollowRootSize(e.xconfigure.width, e.xconfigure.height);
            else if (e.xconfigure.window != lock)
                RequestRaise();
            break;
        case VisibilityNotify:
            if (e.xvisibility.window == lock && e.xvisibility.state != VisibilityUnobscured) RequestRaise();
            break;
        default:
            break;
    }
}

void Guard::HandleKey(XKeyEvent &e, bool press) {
    char text[8];
    KeySym typed = NoSymbol;
    XLookupString(&e, text, sizeof text, &typed, nullptr);
    KeySym base = XLookupKeysym(&e, 0);
    if (state_ == State::Forwarding) {
        if (!PlayerUp()) {
            if (press) OpenPrompt();  // no player to ask: the guard asks itself
            return;
        }
        unsigned vk = VirtualKeyFromKeysym(base);
        if (!vk) vk = VirtualKeyFromKeysym(typed);
        if (!vk) return;
        FlushMove();  // in the order it happened
        SendPlayer(KeyLine(press, vk));
        const bool chord = (e.state & (ControlMask | Mod1Mask)) != 0;
        if (press) {
            if (unsigned c = chord ? 0 : CharFromKeysym(typed)) SendPlayer(CharLine(c));
            if (!verify_due_) verify_due_ = NowMs() + config_.verify_wait_ms;
        }
        explicit_bzero(text, sizeof text);
        return;
    }
    explicit_bzero(text, sizeof text);
    if (!press || state_ != State::Prompt) return;  // while checking or waiting, typing is dropped
    prompt_idle_ = NowMs() + config_.prompt_idle_ms;
    if (typed == XK_Return || typed == XK_KP_Enter) {
        Submit();
    } else if (typed == XK_Escape) {
        Cancel();
    } else if (typed == XK_BackSpace) {
        if (entry_.Length() == 0) return;
        entry_.Backspace();
        Redraw(sticky_message_);
    } else if (unsigned c = (e.state & (ControlMask | Mod1Mask)) ? 0 : CharFromKeysym(typed); c >= 0x20 && c != 0x7F) {
        // Past the limit nothing changes any more, and nothing is drawn.
        if (entry_.TooLong()) return;
        entry_.Add(static_cast<char>(c));
        Redraw(sticky_message_);
    }
}

void Guard::SendPlayer(const std::string &line) {
    if (player_.fd < 0) return;
    // The player is not waited for: a player that does not read loses input, never the guard.
    [[maybe_unused]] ssize_t n = send(player_.fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void Guard::ReadPlayer() {
    std::size_t budget = kPlayerReadBudget;
    char buffer[4096];
    while (player_.fd >= 0 && budget > 0) {
        ssize_t n = recv(player_.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            // The player closed its end: it is done for, whatever it is still doing.
            CloseEnds(&player_);
            Signal(player_, SIGKILL);
            return;
        }
        budget -= std::min(budget, static_cast<std::size_t>(n));
        player_lines_.Feed(buffer, static_cast<std::size_t>(n), [this](std::string_view line) {
            if (ParsePlayerLine(line) == PlayerRequest::Verify) VerifyRequested();
        });
    }
}

void Guard::VerifyRequested() {
    player_waiting_ = true;
    verify_due_ = 0;
    if (state_ == State::Forwarding) OpenPrompt();
}

void Guard::StartPlayerNow() {
    restart_at_ = 0;
    player_lines_.Reset();
    player_waiting_ = false;
    Window window = window_.NewPlayerWindow();
    if (!StartPlayer(config_.player, window, &player_)) {
        std::fprintf(stderr, "vexa-guard: cannot start the player %s\n", config_.player.c_str());
        window_.DestroyPlayerWindow();
        if (restarts_ < config_.max_restarts) {
            ++restarts_;
            restart_at_ = NowMs() + config_.restart_delay_ms;
        }
    }
}

void Guard::PlayerEnded(int status) {
    CloseEnds(&player_);
    player_.pid = -1;
    player_waiting_ = false;
    verify_due_ = 0;
    window_.DestroyPlayerWindow();
    if (state_ == State::Unlocking) {
        Finish();
        return;
    }
    // Whatever the way it ended, the screen stays locked; the show comes back a few times.
    if (restarts_ < config_.max_restarts) {
        ++restarts_;
        std::fprintf(stderr, "vexa-guard: the player ended (%s); starting it again (%d of %d)\n",
                     DescribeEnd(status).c_str(), restarts_, config_.max_restarts);
        restart_at_ = NowMs() + config_.restart_delay_ms;
    } else {
        std::fprintf(stderr, "vexa-guard: the player ended (%s); the screen stays locked without it\n",
                     DescribeEnd(status).c_str());
    }
}

void Guard::Reap() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid == player_.pid)
            PlayerEnded(status);
        else if (pid == check_.pid)
            check_.pid = -1;  // its output's end tells the rest
        if (state_ == State::Done) return;
    }
}

bool Guard::StartCheckNow() {
    check_lines_.Reset();
    if (StartCheck(config_.check, &check_)) return true;
    std::fprintf(stderr, "vexa-guard: cannot start the password check %s\n", config_.check.c_str());
    return false;
}

void Guard::StopCheck() {
    Signal(check_, SIGKILL);
    CloseEnds(&check_);
    check_.pid = -1;  // reaped with the others
    check_deadline_ = 0;
}

void Guard::OpenPrompt() {
    state_ = State::Prompt;
    verify_due_ = 0;
    entry_.Clear();
    if (check_.fd < 0) StartCheckNow();
    window_.ShowPrompt();
    Redraw(sticky_message_);
    prompt_idle_ = NowMs() + config_.prompt_idle_ms;
}

void Guard::Submit() {
    prompt_idle_ = 0;
    if (entry_.TooLong()) {
        Fail(true, "That password is too long; it was not checked.");
        return;
    }
    // A check that ended while the password was typed is replaced now.
    if (check_.fd < 0 || check_.input < 0) {
        StopCheck();
        if (!StartCheckNow()) {
            Fail(true, "The password check cannot be started.");
            return;
        }
    }
    char newline = '\n';
    iovec parts[2] = {{const_cast<char *>(entry_.Data()), entry_.Length()}, {&newline, 1}};
    ssize_t want = static_cast<ssize_t>(entry_.Length() + 1), done = writev(check_.input, parts, 2);
    entry_.Clear();
    close(check_.input);
    check_.input = -1;
    if (done != want) {
        StopCheck();
        Fail(true, "The password check failed.");
        return;
    }
    state_ = State::Checking;
    check_deadline_ = NowMs() + config_.check_timeout_ms;
    Redraw("Checking the password...");
}

void Guard::ReadCheck() {
    char buffer[128];
    ssize_t n;
    while ((n = read(check_.fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n < 0 && errno == EAGAIN) return;
    if (n > 0) {
        bool answered = false;
        CheckAnswer answer = CheckAnswer::Garbled;
        check_lines_.Feed(buffer, static_cast<std::size_t>(n), [&](std::string_view line) {
            if (!answered) answered = true, answer = ParseCheckAnswer(line);
        });
        if (!answered) return;
        if (state_ == State::Checking)
            Answer(answer);
        else
            StopCheck();  // an answer before a question: that check is not to be trusted
        return;
    }
    // Its output ended without an answer.
    bool was_checking = state_ == State::Checking;
    StopCheck();
    if (was_checking) Fail(true, "The password check failed.");
}

void Guard::Answer(CheckAnswer answer) {
    StopCheck();
    switch (answer) {
        case CheckAnswer::Ok:
            Unlock();
            return;
        case CheckAnswer::Missing:
        case CheckAnswer::Corrupt:
            if (sticky_message_.empty())
                std::fprintf(stderr,
                             "vexa-guard: the password verifier is missing or damaged; the screen stays locked\n");
            sticky_message_ = kVerifierBroken;
            Fail(false, kVerifierBroken);
            return;
        case CheckAnswer::Wrong:
        case CheckAnswer::Garbled:
            Fail(true, "That password is not correct.");
            return;
    }
}

void Guard::Fail(bool counted, const std::string &message) {
    if (counted) ++failures_;
    entry_.Clear();
    state_ = State::Backoff;
    backoff_until_ = NowMs() + BackoffMs(std::max(failures_, 1), config_.backoff_ms, config_.backoff_cap_ms);
    Redraw(message);
}

void Guard::EndAttempt() {
    backoff_until_ = prompt_idle_ = 0;
    entry_.Clear();
    if (player_waiting_) SendPlayer("verified no\n");
    player_waiting_ = false;
    window_.HidePrompt();
    state_ = State::Forwarding;
}

void Guard::Cancel() {
    StopCheck();
    EndAttempt();
}

void Guard::Unlock() {
    state_ = State::Unlocking;
    entry_.Clear();
    restart_at_ = 0;
    window_.HidePrompt();
    if (!player_.Running()) {
        Finish();
        return;
    }
    if (player_waiting_) {
        SendPlayer("verified yes\n");
        unlock_deadline_ = NowMs() + config_.unlock_grace_ms;
    } else {
        Signal(player_, SIGTERM);
        term_sent_ = true;
        unlock_deadline_ = NowMs() + 500;
    }
}

void Guard::Finish() {
    state_ = State::Done;
    window_.Close();
    if (failures_ > 0) std::fprintf(stderr, "vexa-guard: %d failed attempt%s\n", failures_, failures_ == 1 ? "" : "s");
}

void Guard::RunTimers() {
    long long now = NowMs();
    if (state_ == State::Unlocking) {
        if (unlock_deadline_ && now >= unlock_deadline_) {
            if (!term_sent_) {
                Signal(player_, SIGTERM);
                term_sent_ = true;
                unlock_deadline_ = now + 500;
            } else if (player_.Running()) {
                Signal(player_, SIGKILL);
                CloseEnds(&player_);
                player_.pid = -1;  // reaped later; the lock is over
                Finish();
                return;
            }
        }
    }
    if (raise_wanted_ && now - last_raise_ >= kRaiseSpacingMs) {
        raise_wanted_ = false;
        last_raise_ = now;
        window_.Raise();
    }
    if (now >= next_periodic_) {
        next_periodic_ = now + kRaiseIntervalMs;
        last_raise_ = now;
        window_.CheckRootSize();
        window_.Raise();
    }
    if (grab_retry_ && now >= grab_retry_) {
        grab_retry_ = window_.Grab() ? 0 : now + kGrabRetryMs;
        if (!grab_retry_ && grab_reported_) std::fprintf(stderr, "vexa-guard: the keyboard and pointer are held now\n");
    }
    if (restart_at_ && now >= restart_at_ && state_ != State::Unlocking) StartPlayerNow();
    if (state_ == State::Checking && check_deadline_ && now >= check_deadline_) {
        StopCheck();
        Fail(true, "The password check took too long.");
    }
    if (state_ == State::Backoff && now >= backoff_until_) EndAttempt();
    if (state_ == State::Prompt && prompt_idle_ && now >= prompt_idle_) Cancel();
    // A player that takes input but never asks for the password: the guard asks.
    if (state_ == State::Forwarding && verify_due_ && now >= verify_due_) OpenPrompt();
}

int Guard::NextTimeout() const {
    long long now = NowMs(), next = now + kRaiseIntervalMs;
    for (long long t : {next_periodic_, grab_retry_, restart_at_, backoff_until_, check_deadline_, prompt_idle_,
                        verify_due_, unlock_deadline_})
        if (t) next = std::min(next, t);
    if (raise_wanted_) next = std::min(next, last_raise_ + kRaiseSpacingMs);
    return static_cast<int>(std::clamp<long long>(next - now, 0, kRaiseIntervalMs));
}

}  // namespace

int RunGuard(const GuardConfig &config) {
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("vexa-guard: pipe");
        return 1;
    }
    struct sigaction child {};
    child.sa_handler = OnSignal;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &child, nullptr);
    // Only the password ends the lock: the usual ways of asking a program to stop do nothing.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU})
        signal(s, SIG_IGN);
    Guard guard(config);
    return guard.Run();
}

}  // namespace vexa::guard
