// Windows' side of the window (src/shell/window_glfw_win32.cpp) as it is, with real messages: a
// window of the real GLFW, its messages sent and posted as Windows' modal loops send and post them,
// and in place of the shell a small double of its side of modal_loop.h that keeps the frames'
// clock and counts how often it is asked. Run under Wine by the Windows tests; prints a line for
// each case, "ok: …" or "FAILED: …", and ends with 1 if any failed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "modal_loop.h"
#include "window_glfw.h"

// The shell's last moment before a frame, which it waits out itself (modal_frames.cpp).
constexpr double WAIT_SLACK = 0.001;    // s
// Asked this often, the loop spins: the double says no frame is due, which ends any case.
constexpr int ASKED_AT_MOST = 10000;

static double Now(void)
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

static struct
{
    bool loopRunning;
    double nextFrame;       // s, Now()'s clock
    double frameTime;       // s
    int framesToRun;        // then none is due
    int asked;
    int frames;
    void (*duringFrame)(void);
} shell;

void ModalLoopEntered(void)
{
    shell.loopRunning = true;
    shell.nextFrame = Now();
}

double ModalFrameDue(void)
{
    shell.asked++;
    if (!shell.loopRunning || shell.frames >= shell.framesToRun || shell.asked > ASKED_AT_MOST) return -1.0;
    if (shell.nextFrame - Now() > WAIT_SLACK) return shell.nextFrame - Now();
    while (Now() < shell.nextFrame) {}
    shell.frames++;
    if (shell.duringFrame) shell.duringFrame();
    shell.nextFrame += shell.frameTime;
    if (shell.frames >= shell.framesToRun) return -1.0;
    return shell.nextFrame > Now() ? shell.nextFrame - Now() : 0.0;
}

void ModalLoopLeft(void)
{
    shell.loopRunning = false;
}

static HWND window;

// Hands the messages to the window as a loop does, one at a time, for `seconds`.
static void DispatchFor(double seconds)
{
    const double end = Now() + seconds;
    MSG message;
    while (Now() < end)
    {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        else MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

static void DispatchWaiting(void)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The shell as the loop finds it: running frames from a loop already begun, or from none.
static void Begin(bool loopRunning, double frameTime, int framesToRun, void (*duringFrame)(void) = nullptr)
{
    DispatchWaiting();   // nothing left from the case before
    shell = {};
    shell.loopRunning = loopRunning;
    shell.nextFrame = Now();
    shell.frameTime = frameTime;
    shell.framesToRun = framesToRun;
    shell.duringFrame = duringFrame;
}

// A loop's move of the window: Windows sends it straight to the window procedure.
static void Move(void)
{
    SendMessageW(window, WM_MOVE, 0, MAKELPARAM(40, 30));
}

static std::string AMoveRunsTheFrameDue(void)
{
    // A drag whose moves come faster than the timer's messages starves those: the moves run the frames.
    Begin(true, 1.0, 1);
    Move();
    if (shell.frames != 1) return "a move of the window with a frame due ran " + std::to_string(shell.frames) + " frames";
    return "";
}

static void PostAndLookAt(void)
{
    // A message that comes while a frame draws, and that the thread has looked at since (as the
    // library's calls in a frame may): the button let go, to Windows' loop.
    MSG message;
    PostMessageW(window, WM_APP, 0, 0);
    PeekMessageW(&message, window, WM_APP, WM_APP, PM_NOREMOVE);
}

static std::string AMessageSeenDuringAFrameEndsTheWaitAfterIt(void)
{
    Begin(true, 0.5, 2, PostAndLookAt);
    const double begun = Now();
    Move();
    const double waited = Now() - begun;
    if (shell.frames != 1)
        return "a message that came while a frame drew waited " + std::to_string(waited) + " s for the loop, "
               "which ran " + std::to_string(shell.frames) + " frames meanwhile";
    return "";
}

// The thread's processor time so far, in Windows' 100 ns.
static ULONGLONG ProcessorTimeUsed(void)
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    return ((ULONGLONG)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime)
         + ((ULONGLONG)user.dwHighDateTime << 32 | user.dwLowDateTime);
}

static std::string TheLoopWaitsBetweenItsFrames(void)
{
    // The toy's 120 frames a second, a fifth of a second of them, with no message to end a wait.
    const int frames = 24;
    Begin(true, 1.0 / 120.0, frames);
    const ULONGLONG used = ProcessorTimeUsed();
    // A message of the window's own (Wine's driver sends some a while after it opens) hands the
    // thread back to the loop, which handles it and runs the frames on at the next move.
    const double begun = Now();
    int moves = 0;
    while (shell.frames < frames && Now() - begun < 10.0)
    {
        DispatchWaiting();
        Move();
        moves++;
    }
    const ULONGLONG usedNow = ProcessorTimeUsed();
    // Each frame is asked for once when due, and once more where Windows ended a wait early;
    // each move once more.
    if (shell.frames != frames || shell.asked > 2 * frames + moves)
        return "the loop asked " + std::to_string(shell.asked) + " times whether a frame was due for "
               + std::to_string(shell.frames) + " of " + std::to_string(frames) + " frames, using "
               + std::to_string((usedNow - used) / 10000) + " ms of processor time: it spins";
    return "";
}

static std::string TheTimerRunsTheFramesUntilTheLoopEnds(void)
{
    // Windows' move loop, as Windows runs it: begun, its messages handed on, ended.
    Begin(false, 1.0 / 120.0, 1000000);
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    const double begun = Now();
    while (shell.frames < 12 && Now() - begun < 10.0) DispatchFor(0.001);
    const int frames = shell.frames;
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    if (frames < 12) return "the loop's messages ran " + std::to_string(frames) + " frames in 10 s";
    if (shell.loopRunning) return "the loop's end did not reach the shell";
    const int asked = shell.asked;
    DispatchFor(0.1);
    if (shell.asked != asked)
        return "the shell was asked " + std::to_string(shell.asked - asked) + " times for a frame after the loop ended";
    return "";
}

int main(void)
{
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);   // the messages are the matter, not the drawing
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (!glfwInit()) return 2;
    GLFWwindow *glfwWindow = glfwCreateWindow(700, 300, "modal loops", nullptr, nullptr);
    if (!glfwWindow) return 2;
    WatchModalLoops(glfwWindow);
    window = glfwGetWin32Window(glfwWindow);

    static const struct
    {
        const char *name;
        std::string (*run)(void);
    } cases[] = {
        { "a move of the window runs the frame due", AMoveRunsTheFrameDue },
        { "a message seen while a frame draws ends the wait after it", AMessageSeenDuringAFrameEndsTheWaitAfterIt },
        { "the loop waits between its frames", TheLoopWaitsBetweenItsFrames },
        { "the loop's timer runs the frames until the loop ends", TheTimerRunsTheFramesUntilTheLoopEnds },
    };
    int failed = 0;
    for (const auto &testCase : cases)
    {
        const std::string failure = testCase.run();
        if (failure.empty()) std::printf("ok: %s\n", testCase.name);
        else std::printf("FAILED: %s: %s\n", testCase.name, failure.c_str());
        failed += !failure.empty();
    }
    glfwDestroyWindow(glfwWindow);
    glfwTerminate();
    return failed ? 1 : 0;
}
