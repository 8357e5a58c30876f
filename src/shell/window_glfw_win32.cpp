// Windows' side of the window: the modal loops in which Windows holds the thread.
//
// A press on the title bar reaches GLFW while the library polls events at the end of a frame, and
// GLFW hands it to Windows (DefWindowProc), which runs a loop of its own until the button is let
// go: it moves the window with the mouse and hands on every message it does not want. The window
// menu (Alt+Space, a click on the icon or a right click on the title bar) and a move from it with
// the arrow keys do the same. Without more, no frame runs meanwhile, and the next measures the
// whole drag at once: the blocks stand still while the walls sweep on, then jump.
//
// So, as SDL does, the window's messages are watched for the start and end of such a loop
// (WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE, WM_ENTERMENULOOP and WM_EXITMENULOOP), and in between a
// timer, whose messages the loop hands on, runs the frames: each when it is due, for as long as
// no other message waits for the loop. A timer ticks at most every 10 ms, so one tick runs frames
// on at the toy's rate until a message comes; as the window moves, its move runs the frame that
// is due too. Timer messages come only when nothing else waits: the frames never starve the loop.
//
// Why this is safe on one thread: a frame run from the loop presents its picture and returns, and
// neither polls events nor waits out the frame (UpdateDrawFrame, insideModalLoop), so it takes no
// message from the loop and enters no second event poll inside the first. What it calls of GLFW
// (the window's position and monitors, moving the window, swapping buffers) may be called from
// inside GLFW's event processing; the calls that may not (polling, waiting, destroying a window)
// are never made. A frame that moves the window has Windows send the move here at once: it runs
// no frame inside the frame (ModalFrame). A timer message still queued when the loop ends is
// ignored, so no frame runs twice, and the loop's first frame is the one the frame that polled
// was about to run, so none is lost.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "window_glfw.h"

static WNDPROC libraryWindowProc;   // GLFW's, which handles every message after or before this
constexpr UINT_PTR FRAME_TIMER = 0x7479;

// Runs the frames that come due until a message waits for the loop, or no frame is to run.
static void RunFramesUntilAMessageWaits(void)
{
    for (;;)
    {
        const double wait = ModalFrame();
        if (wait < 0.0) return;
        // Wakes as soon as any message is there, seen already or not, the timer's too: the loop
        // then gets it, and the timer brings the frames back here.
        const DWORD milliseconds = (DWORD)(wait * 1000.0);
        if (MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT) return;
    }
}

static LRESULT CALLBACK ModalLoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
    {
        const LRESULT result = CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
        ModalLoopEntered();
        SetTimer(window, FRAME_TIMER, USER_TIMER_MINIMUM, nullptr);
        RunFramesUntilAMessageWaits();
        return result;
    }
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        ModalLoopLeft();
        KillTimer(window, FRAME_TIMER);
        break;
    case WM_TIMER:
        if (wParam != FRAME_TIMER) break;
        RunFramesUntilAMessageWaits();
        return 0;
    // GLFW keeps the keyboard out of the window menu, so that Alt alone does not take the keys
    // that follow it from the program. Alt+Space, the menu's own key, opens it as in any window:
    // Windows makes the menu's command of it, which GLFW would drop too.
    case WM_SYSCHAR:
        if (wParam != VK_SPACE) break;
        CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        if ((wParam & 0xfff0) == SC_KEYMENU && lParam == VK_SPACE) return DefWindowProcW(window, message, wParam, lParam);
        break;
    case WM_MOVE:
    {
        const LRESULT result = CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
        RunFramesUntilAMessageWaits();      // the move is known: the frame due shows it
        return result;
    }
    default:
        break;
    }
    return CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
}

void WatchModalLoops(GLFWwindow *window)
{
    const HWND handle = glfwGetWin32Window(window);
    libraryWindowProc = (WNDPROC)SetWindowLongPtrW(handle, GWLP_WNDPROC, (LONG_PTR)ModalLoopWindowProc);
}

// A program started from Windows' desktop has no console, so the library's log reaches nobody.
// Nearly every failure to open the window there is the graphics: on a computer without a
// graphics driver (a virtual machine without 3D acceleration, a fresh install), Windows' own
// OpenGL stops at 1.1. In the language the installer speaks too: Russian to a person whose
// Windows speaks Russian, English to everyone else.
void TellWindowNotOpened(void)
{
    const bool russian = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN;
    const wchar_t *text = russian
        ? L"Трюмель не смог открыть своё окно: ему нужен OpenGL 2.1 или новее, а графический драйвер "
          L"этого компьютера такого OpenGL не даёт.\n\n"
          L"Обычно помогает графический драйвер от производителя компьютера или видеокарты, "
          L"установленный или обновлённый. В виртуальной машине включите 3D-ускорение."
        : L"Трюмель could not open its window: it needs OpenGL 2.1 or later, and this computer's "
          L"graphics driver offers no such OpenGL.\n\n"
          L"Installing or updating the graphics driver from the maker of the computer or of its "
          L"graphics card usually mends this. In a virtual machine, turn on its 3D acceleration.";
    MessageBoxW(nullptr, text, L"Трюмель", MB_OK | MB_ICONERROR);
}
