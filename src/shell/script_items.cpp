// Script items of the show loop: the program's one APPLET record, the start of a script item,
// one program line per SCRIPTSTEP message, and the release of the script when its item ends or
// the saver window goes away.
#include <cstring>

#include "anim/animation.h"
#include "applet/applet.h"
#include "shell/saver_shell.h"
#include "shell/show_items.h"
#include "shell/show_timers.h"

namespace {

// One script runs at a time; every script item initialises this record afresh.
APPLET applet;

// SCRIPTSTEP messages in the queue, and how many of them were posted for a script that has
// since been released. Posted messages arrive in order, so the stale ones come first; they run
// nothing, and each script keeps exactly one chain of steps even when its item was ended from
// outside (NEXTITEM) while a step was waiting.
LONG steps_pending = 0;
LONG steps_stale = 0;

// Lines one step runs at most in a row on a fast machine, and how often it looks at the clock
// (and, after lines of quiet commands, at the queue): a step ends within about a millisecond
// and a few lines, so the turns of the queue (drawing presented at the display's pace,
// signals) keep their pace even when each line draws much. Lines of quiet commands alone cost
// little each (arithmetic, jumps): the clock is looked at after more of them.
constexpr int kLinesInTurn = 4096;
constexpr int kLinesBetweenClockLooks = 8;
constexpr int kQuietLinesBetweenClockLooks = 32;

// Before each step every animation child window handles the messages waiting for it, so that
// animations keep moving while a script keeps the queue busy.
void UpdateAnimationsBeforeStep(HWND hWnd) { EnumChildWindows(hWnd, UpdateAllAnimationsProc, 0); }

void PostScriptStep(HWND hWnd) {
    if (PostMessageA(hWnd, SCRIPTSTEP, 0, 0)) ++steps_pending;
}

void PostNextItem(HWND hWnd) { PostMessageA(hWnd, WM_TIMER, static_cast<WPARAM>(NEXTITEM), 0); }

}  // namespace

APPLET *ShowApplet() { return &applet; }

void ClearShowApplet() {
    std::memset(&applet, 0, sizeof applet);
    steps_pending = 0;
    steps_stale = 0;
}

bool StartScriptItem(HWND hWnd, BLOCKSET *set) {
    BLOCK &block = set->block;
    if (!set->applet) set->applet = &applet;
    if (!APPLETInitApplet(set->applet, hWnd, &block, set->backcolour, block.appl.stacksize, block.hpictures,
                          block.picturecount, block.hsounds, block.soundcount)) {
        const char *text = APPLETError(set->applet);
        // The failed start has released the record; cleared, it has nothing to release twice.
        std::memset(set->applet, 0, sizeof *set->applet);
        // The box runs its own message loop, in which input may end the saver and free the
        // block set: nothing of it is used after the box.
        MessageBoxA(hWnd, text, "Message", MB_ICONINFORMATION);
        // Handled, and nothing posts the next item: the show stops here (input still ends it).
        return true;
    }
    PostScriptStep(hWnd);
    return true;
}

void ReleaseShowScript(BLOCKSET *set) {
    if (!set->applet) return;
    APPLETFreeApplet(set->applet);
    std::memset(set->applet, 0, sizeof *set->applet);
    steps_stale = steps_pending;
}

void RunShowScriptStep(HWND hWnd) {
    if (steps_pending > 0) --steps_pending;
    if (steps_stale > 0) {
        --steps_stale;
        return;
    }
    BLOCKSET *set = LockBlockSet(hWnd);
    if (!set) return;
    APPLET *script = set->applet;
    if (script && script->hstack && set->block.type == TAG_APPL) {
        // Where a message costs next to nothing, the steps that would come next at once run
        // here, a few in a row: while nothing else waits in the queue, the looks for input and
        // for the animations' messages would find nothing and the next message would be the
        // next step. A machine that charges each message its time keeps one line a message.
        const int lines = GetSystemMetrics(SM_SLOWMACHINE) ? 1 : kLinesInTurn;
        const LONG pending = steps_pending;
        const DWORD began = lines > 1 ? GetTickCount() : 0;
        UpdateAnimationsBeforeStep(hWnd);
        // The line before ran only quiet commands, and nothing has run since.
        bool afterquiet = false;
        // Lines since the clock was looked at, and whether all of them were quiet.
        int sincelook = 0;
        bool allquiet = true;
        for (int n = 1;; ++n) {
            if ((afterquiet ? APPLETProcessLineAfterQuiet(script, hWnd) : APPLETProcessLine(script, hWnd)) != 0) {
                PostNextItem(hWnd);
                break;
            }
            afterquiet = false;
            // A line that ended the item or started another script (a box's own message loop
            // runs the show) leaves the rest to the queue. A line of quiet commands alone
            // (arithmetic, variables, jumps) leaves the queue as it was: only what comes from
            // outside (input, a timer falling due) could wait, and that is looked for with the
            // clock, every few lines.
            if (n < lines && script->hstack && steps_stale == 0 && steps_pending == pending) {
                ++sincelook;
                allquiet = allquiet && script->quietline != 0;
                if (sincelook < (allquiet ? kQuietLinesBetweenClockLooks : kLinesBetweenClockLooks)) {
                    afterquiet = script->quietline != 0;
                    if (afterquiet || GetQueueStatus(QS_ALLINPUT) == 0) continue;
                } else {
                    sincelook = 0;
                    allquiet = true;
                    if (GetQueueStatus(QS_ALLINPUT) == 0 && GetTickCount() == began) continue;
                }
            }
            if (CheckForAbort(hWnd))
                PostNextItem(hWnd);
            else
                PostScriptStep(hWnd);
            break;
        }
    }
    UnlockBlockSet(hWnd);
}
