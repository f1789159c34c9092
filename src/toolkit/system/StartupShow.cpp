/*
 * Translates the show command in the process's Windows start-up information into a show request;
 * on other systems that branch is compiled out.
 */
#include "StartupShow.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

TShowRequest StartupShowRequest() {
#ifdef Q_OS_WIN
    STARTUPINFOW info{};
    info.cb = sizeof(info);
    GetStartupInfoW(&info);
    // wShowWindow means something only when this flag is set.
    if ((info.dwFlags & STARTF_USESHOWWINDOW) != 0) {
        switch (info.wShowWindow) {
        case SW_SHOWMAXIMIZED:
            return TShowRequest::Maximized;
        case SW_SHOWMINNOACTIVE:
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            return TShowRequest::Minimized;
        default:
            break;
        }
    }
#endif
    return TShowRequest::Normal;
}
