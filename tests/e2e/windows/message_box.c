/* Reads the toy's message box as a person sees it, then answers it: waits for a message box (a
 * dialog window of the standard dialog class) titled "Трюмель" to show, prints its title and then
 * the text of each of its controls, a line each, in UTF-8, presses its OK button, and ends with 0.
 * Ends with 1 if none shows within the seconds given (the first argument, 30 by default), having
 * printed the titles of the other dialogs it saw (Wine's "Program Error", say), "other: TITLE".
 * Run under Wine by the tests, on the same desktop as the program that shows the box. */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static HWND found;
static HWND others[16];
static int otherCount;

static BOOL CALLBACK LookAt(HWND window, LPARAM unused)
{
    (void)unused;
    wchar_t kind[16];
    wchar_t title[64];
    if (!IsWindowVisible(window) || !GetClassNameW(window, kind, 16) || lstrcmpW(kind, L"#32770") != 0) return TRUE;
    GetWindowTextW(window, title, 64);
    if (lstrcmpW(title, L"Трюмель") == 0)
    {
        found = window;
        return FALSE;
    }
    for (int k = 0; k < otherCount; k++)
        if (others[k] == window) return TRUE;
    if (otherCount < 16) others[otherCount++] = window;
    return TRUE;
}

static void PrintText(HWND window)
{
    wchar_t text[4096];
    char utf8[4 * 4096];
    const LRESULT length = SendMessageW(window, WM_GETTEXT, 4096, (LPARAM)text);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, utf8, sizeof utf8, NULL, NULL);
    /* One line per control: a line break inside a text is written as \n. */
    for (int i = 0; i < bytes; i++)
    {
        if (utf8[i] == '\n') fputs("\\n", stdout);
        else if (utf8[i] != '\r') fputc(utf8[i], stdout);
    }
    fputc('\n', stdout);
}

static BOOL CALLBACK PrintControl(HWND control, LPARAM unused)
{
    (void)unused;
    PrintText(control);
    return TRUE;
}

int main(int argc, char **argv)
{
    const DWORD limit = 1000 * (DWORD)(argc > 1 ? atoi(argv[1]) : 30);
    const DWORD start = GetTickCount();
    while (!found)
    {
        EnumWindows(LookAt, 0);
        if (found) break;
        if (GetTickCount() - start > limit)
        {
            for (int k = 0; k < otherCount; k++)
            {
                fputs("other: ", stdout);
                PrintText(others[k]);
            }
            return 1;
        }
        Sleep(100);
    }
    PrintText(found);
    EnumChildWindows(found, PrintControl, 0);
    fflush(stdout);
    PostMessageW(found, WM_COMMAND, IDOK, 0);
    return 0;
}
