// What Windows (here: Wine) itself says about a window of another program, for the end-to-end
// tests that look at the Windows build from outside: the X server shows where a window is, but
// not what the program was told about it.
//
//   polymark_window_probe CAPTION
//
// prints, for the top-level window with that caption, in screen pixels (left top right bottom):
//   window L T R B     its rectangle, the frame the system counts
//   client L T R B     its client area
//   work L T R B       the work area of its monitor
// and which window of the desktop has the keyboard:
//   foreground CAPTION     the active window, the one keys go to
//   focus CLASS CAPTION    the control in it that has the keyboard focus
// Exit status 1 when there is no such window.
#include <cstdio>
#include <string>
#include <windows.h>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    }
    return bytes;
}

std::string Caption(HWND window) {
    wchar_t text[256] = L"";
    if (window != nullptr) {
        GetWindowTextW(window, text, 256);
    }
    return Utf8(text);
}

void Print(const char* what, const RECT& r) {
    std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right, r.bottom);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: polymark_window_probe CAPTION\n");
        return 2;
    }
    const HWND window = FindWindowW(nullptr, argv[1]);
    if (window == nullptr) {
        std::printf("no window\n");
        return 1;
    }
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    Print("window", frame);
    Print("client", client);
    Print("work", monitor.rcWork);

    const HWND foreground = GetForegroundWindow();
    std::printf("foreground %s\n", Caption(foreground).c_str());
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    wchar_t kind[64] = L"";
    if (foreground != nullptr &&
        GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &thread) &&
        thread.hwndFocus != nullptr) {
        GetClassNameW(thread.hwndFocus, kind, 64);
    }
    std::printf("focus %s %s\n", kind[0] != 0 ? Utf8(kind).c_str() : "-",
                Caption(thread.hwndFocus).c_str());
    return 0;
}
