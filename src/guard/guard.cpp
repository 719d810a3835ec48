// The lock guard's loop: one poll over the X connection, the player's socket, the check's
// output and a self-pipe for signals, with timers for the back-off, restarts and holding the
// screen. Nothing here waits on a child; nothing here parses a saver file.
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
#include <vector>

#include "guard/child_process.h"
#include "guard/guard_core.h"
#include "guard/lock_window.h"

namespace vexa::guard {
namespace {

// The covers are put back and the grabs taken again at least this often, and at once after
// anything that may have moved, hidden or ungrabbed them.
constexpr long kHoldIntervalMs = 100;
constexpr long kReconnectMs = 10000;
constexpr std::size_t kPlayerLineMax = 256;
constexpr std::size_t kPlayerReadBudget = 64 * 1024;  // per turn of the loop

constexpr char kVerifierBroken[] = "The password verifier is missing or damaged - the screen stays locked.";
constexpr char kCheckMissing[] = "The password check program is missing - the screen stays locked.";
constexpr char kKeyboardHeld[] = "keyboard held by another program";
constexpr char kPointerHeld[] = "pointer held by another program";

int signal_pipe[2] = {-1, -1};

void OnSignal(int number) {
    int saved = errno;
    char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
    errno = saved;
}

int IgnoreXError(Display *, XErrorEvent *) { return 0; }

class Guard;
Guard *running_guard = nullptr;
int OnConnectionLost(Display *);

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
    explicit Guard(const GuardConfig &config) : config_(config), failures_(config.failures) {}
    int Run();
    // Starts this program again in this process, to cover the screen on a new connection; the
    // children are ended first. Does not return.
    [[noreturn]] void Restart(const char *reason);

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
    void RequestHold() { hold_wanted_ = true; }
    void Hold();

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
    bool keyboard_reported_ = false, pointer_reported_ = false;  // their loss was told on stderr
    bool hold_wanted_ = false;
    bool move_pending_ = false;
    int move_x_ = 0, move_y_ = 0;
    bool term_sent_ = false;
    // Timers (0: not set), in NowMs.
    long long next_hold_ = 0, restart_at_ = 0, backoff_until_ = 0, check_deadline_ = 0, prompt_idle_ = 0,
              verify_due_ = 0, unlock_deadline_ = 0;
};

int Guard::Run() {
    std::string error;
    // Started again after the connection was lost: the server may be on its way back.
    const long long give_up = NowMs() + (config_.restarted ? kReconnectMs : 0);
    while (!window_.Open(config_.background, &error)) {
        if (NowMs() >= give_up) {
            std::fprintf(stderr, "vexa-guard: %s\n", error.c_str());
            return 1;
        }
        usleep(100000);
    }
    XSetErrorHandler(IgnoreXError);
    running_guard = this;
    XSetIOErrorHandler(OnConnectionLost);
    // The typed password never goes to swap.
    mlock(entry_.Storage(), entry_.StorageSize());
    Hold();
    // This guard covers the screen now: covers kept from a guard that lost its connection go.
    window_.RemoveLeftCovers();
    if (access(config_.check.c_str(), X_OK) != 0) {
        sticky_message_ = kCheckMissing;
        std::fprintf(stderr, "vexa-guard: the password check %s is missing; the screen stays locked\n",
                     config_.check.c_str());
    }
    next_hold_ = NowMs() + kHoldIntervalMs;
    StartPlayerNow();

    while (state_ != State::Done) {
        while (state_ != State::Done && XPending(window_.display())) {
            XEvent e;
            XNextEvent(window_.display(), &e);
            HandleX(e);
        }
        if (state_ == State::Done) break;
        if (hold_wanted_) Hold();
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
            if (e.xexpose.count != 0) break;
            if (e.xexpose.window == window_.prompt()) window_.RedrawPrompt();
            if (e.xexpose.window == window_.notice()) window_.RedrawNotice();
            break;
        case DestroyNotify:
            // Another client destroyed a cover: the guard covers the screen anew.
            if (window_.IsCover(e.xdestroywindow.window) && state_ != State::Unlocking)
                Restart("a lock window was destroyed by another program");
            window_.Forget(e.xdestroywindow.window);
            break;
        case UnmapNotify:
        case ReparentNotify:
            // A cover hidden or moved out of its place.
            RequestHold();
            break;
        case MapNotify:
            // A window above the lock.
            if (!window_.IsOtherGuardCover(e.xmap.window)) RequestHold();
            break;
        case CirculateNotify:
            if (!window_.IsOtherGuardCover(e.xcirculate.window)) RequestHold();
            break;
        case ConfigureNotify:
            // A cover moved, resized or restacked; another window raised; a root resized.
            if (!window_.IsOtherGuardCover(e.xconfigure.window)) RequestHold();
            break;
        case VisibilityNotify:
            if (e.xvisibility.state != VisibilityUnobscured) RequestHold();
            break;
        default:
            if (e.type == window_.ShapeEvent()) RequestHold();
            break;
    }
}

void Guard::HandleKey(XKeyEvent &e, bool press) {
    char text[8];
    KeySym typed = NoSymbol;
    XLookupString(&e, text, sizeof text, &typed, nullptr);
    explicit_bzero(text, sizeof text);
    // Without the keyboard grab what is typed may reach another program as well: no password.
    if (!press || !window_.KeyboardHeld()) return;
    bool opening = false;
    if (state_ == State::Forwarding) {
        // The player learns that a key was pressed, never which: what is typed from here on,
        // this key included, is the prompt's.
        if (PlayerUp()) {
            FlushMove();  // in the order it happened
            SendPlayer(KeyLine(true, kHiddenKeyVk) + KeyLine(false, kHiddenKeyVk));
        }
        OpenPrompt();
        opening = true;
    }
    if (state_ != State::Prompt) return;  // while checking or waiting, typing is dropped
    prompt_idle_ = NowMs() + config_.prompt_idle_ms;
    if (typed == XK_Return || typed == XK_KP_Enter) {
        if (!opening) Submit();  // the key that woke the lock is no empty password
    } else if (typed == XK_Escape) {
        if (!opening) Cancel();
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

void Guard::Hold() {
    hold_wanted_ = false;
    window_.Restore();
    const bool keyboard = window_.Grab(), pointer = window_.PointerHeld();
    if (!keyboard && !keyboard_reported_)
        std::fprintf(stderr, "vexa-guard: another program holds the keyboard; no password is taken until it lets go\n");
    if (keyboard && pointer && (keyboard_reported_ || pointer_reported_))
        std::fprintf(stderr, "vexa-guard: the keyboard and pointer are held now\n");
    if (!pointer && !pointer_reported_) std::fprintf(stderr, "vexa-guard: another program holds the pointer\n");
    keyboard_reported_ = !keyboard;
    pointer_reported_ = !pointer;
    window_.SetNotice(!keyboard ? kKeyboardHeld : !pointer ? kPointerHeld : "");
    // What was typed may have gone elsewhere too: that entry is dropped.
    if (!keyboard && state_ == State::Prompt) Cancel();
    if (keyboard && state_ == State::Forwarding && player_waiting_) OpenPrompt();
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
    const int error = errno;
    std::fprintf(stderr, "vexa-guard: cannot start the password check %s: %s\n", config_.check.c_str(),
                 std::strerror(error));
    errno = error;
    return false;
}

void Guard::StopCheck() {
    Signal(check_, SIGKILL);
    CloseEnds(&check_);
    check_.pid = -1;  // reaped with the others
    check_deadline_ = 0;
}

void Guard::OpenPrompt() {
    verify_due_ = 0;
    // No password while another program holds the keyboard: a player that asked is answered
    // once the keyboard is back.
    if (!window_.KeyboardHeld()) return;
    state_ = State::Prompt;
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
            // Not the typist's failure: the attempt is not counted, and the prompt says why.
            Fail(false, std::string("The password check cannot be started (") + std::strerror(errno) +
                            "); this attempt does not count.");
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
    if (now >= next_hold_) {
        next_hold_ = now + kHoldIntervalMs;
        Hold();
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
    long long now = NowMs(), next = now + kHoldIntervalMs;
    for (long long t :
         {next_hold_, restart_at_, backoff_until_, check_deadline_, prompt_idle_, verify_due_, unlock_deadline_})
        if (t) next = std::min(next, t);
    return static_cast<int>(std::clamp<long long>(next - now, 0, kHoldIntervalMs));
}

void Guard::Restart(const char *reason) {
    std::fprintf(stderr, "vexa-guard: %s; locking the screen again\n", reason);
    // The children's windows went with the connection, or go with this guard's covers.
    Signal(player_, SIGKILL);
    Signal(check_, SIGKILL);
    entry_.Clear();
    std::vector<std::string> args = config_.args;
    args.push_back("--failures");
    args.push_back(std::to_string(failures_));
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The display connection and every other descriptor of this guard close on exec; the server
    // keeps the covers until the new guard has its own up. By its path, so that it keeps its name
    // (other guards tell a running one by it); through /proc when that path is gone.
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = 0;
        execv(self, argv.data());
    }
    execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "vexa-guard: cannot start again: %s\n", std::strerror(errno));
    _exit(1);
}

int OnConnectionLost(Display *) {
    if (running_guard) running_guard->Restart("the connection to the X server was lost");
    _exit(1);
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
