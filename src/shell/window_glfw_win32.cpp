// Windows' side of the window: the modal loops in which Windows holds the thread, told to the shell
// (modal_loop.h), with the timer that wakes it and the wait between its frames; the window menu's
// own key; and the message box that says why the window could not open. Whether a frame is due is
// the shell's to say; the messages, and how to wait for them, are Windows'.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "modal_loop.h"
#include "window_glfw.h"

static WNDPROC libraryWindowProc;   // GLFW's, which handles every message after or before this

static LRESULT CALLBACK ModalLoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A timer's id is the window's to choose: a function's address is one that nothing else in the
// program can have chosen.
static const UINT_PTR FRAME_TIMER = (UINT_PTR)&ModalLoopWindowProc;

// Wakes as soon as any message is there, seen already or not, the timer's too. Windows counts
// the wait in whole milliseconds; the shell waits out the last one itself.
static bool WaitForAMessage(double seconds)
{
    const DWORD milliseconds = (DWORD)(seconds * 1000.0);
    return MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
}

// Runs the frames that come due until a message waits for the loop: its timer, or the window's
// next move, brings them back here. The loop hands on its timer's messages only when nothing else
// waits, so the frames never starve it.
static void RunDueFrames(void)
{
    for (;;)
    {
        const double wait = ModalFrameDue();
        if (wait < 0.0 || WaitForAMessage(wait)) return;
    }
}

static LRESULT CALLBACK ModalLoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // A press on the title bar reaches GLFW while the library polls events at the end of a frame,
    // and GLFW hands it to Windows, which runs a loop of its own until the button is let go,
    // handing on every message it does not want; the window menu does the same. Without frames
    // from the loop, the next frame after it would measure the whole drag at once: the blocks
    // would stand still while the walls sweep on, then jump.
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
    {
        const LRESULT result = CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
        // The loop hands on its timer's messages only when nothing else waits, at most every
        // 10 ms: each runs the frames on until a message comes.
        SetTimer(window, FRAME_TIMER, USER_TIMER_MINIMUM, nullptr);
        ModalLoopEntered();
        RunDueFrames();
        return result;
    }
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        ModalLoopLeft();
        KillTimer(window, FRAME_TIMER);     // a tick still queued then finds no loop, and runs nothing
        break;
    case WM_TIMER:
        if (wParam != FRAME_TIMER) break;
        RunDueFrames();
        return 0;
    case WM_MOVE:
    {
        // After GLFW has heard of the move: the frame due shows it. A drag whose moves come
        // faster than the timer would otherwise starve the frames, as the timer waits for them.
        const LRESULT result = CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
        RunDueFrames();
        return result;
    }
    // Workaround: GLFW drops WM_SYSCHAR and SC_KEYMENU, so that Alt alone does not take the keys
    // that follow it into the window menu; that drops Alt+Space, the menu's own key, too. Only
    // Alt+Space is let through to Windows, which makes the menu's command of it.
    case WM_SYSCHAR:
        if (wParam != VK_SPACE) break;
        CallWindowProcW(libraryWindowProc, window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        if ((wParam & 0xfff0) == SC_KEYMENU && lParam == VK_SPACE) return DefWindowProcW(window, message, wParam, lParam);
        break;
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

// Workaround: GLFW loads the game controllers' libraries as it starts and frees them as it ends,
// with the window closed or failed to open, and under Wine the thread that XInput runs
// ("wine_xinput_hid_update") can still be running then: it goes on into code no longer there, and
// the toy hangs in Wine's crash debugger rather than end, or crashes while its message box shows
// (seen under Wine 8 on a busy machine, a few times in a hundred). Windows' XInput has no such
// thread. Kept loaded until the process ends, the libraries' threads end with it.
void KeepControllerLibrariesLoaded(void)
{
    static const wchar_t *const LIBRARIES[] = {L"dinput8.dll", L"xinput1_4.dll", L"xinput1_3.dll",
                                               L"xinput9_1_0.dll", L"xinput1_2.dll", L"xinput1_1.dll"};
    for (const wchar_t *name : LIBRARIES)
    {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);   // where GLFW loaded it
    }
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
