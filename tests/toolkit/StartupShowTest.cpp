// Windows: the show request a starter passes (as "start /max" or a shortcut set to run
// minimised does) comes through to the program. Each case starts this test program again as
// its child, with the request, and the child says in its exit code what it got.
#include "toolkit/system/StartupShow.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

// The child's exit codes: kReported plus the request it got.
constexpr int kReported = 40;
constexpr wchar_t kReportVariable[] = L"POLYMARK_REPORT_SHOW_REQUEST";

// Run by ctest as a test of its own, it checks a plain start; run as the child, it reports.
TEST(StartupShow, IsNormalForAPlainStart) {
    if (GetEnvironmentVariableW(kReportVariable, nullptr, 0) != 0) {
        std::_Exit(kReported + static_cast<int>(StartupShowRequest()));
    }
    EXPECT_EQ(StartupShowRequest(), TShowRequest::Normal);
}

const char* NameOf(int code) {
    switch (code - kReported) {
    case static_cast<int>(TShowRequest::Normal):
        return "Normal";
    case static_cast<int>(TShowRequest::Maximized):
        return "Maximized";
    case static_cast<int>(TShowRequest::Minimized):
        return "Minimized";
    default:
        return "no report (the child failed or crashed)";
    }
}

// The child's exit code for a start with these flags and this show command.
int ChildExitCode(DWORD flags, WORD show) {
    const std::wstring program =
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    std::wstring commandLine =
        L"\"" + program + L"\" --gtest_filter=StartupShow.IsNormalForAPlainStart";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = flags;
    startup.wShowWindow = show;
    PROCESS_INFORMATION child{};
    SetEnvironmentVariableW(kReportVariable, L"1");
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                        FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kReportVariable, nullptr);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return -1;
    }
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the child did not end in a minute";
        TerminateProcess(child.hProcess, 1);
    } else {
        GetExitCodeProcess(child.hProcess, &code);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}

TEST(StartupShow, IsWhatTheStarterAskedFor) {
    const struct {
        const char* Name;
        DWORD Flags;
        WORD Show;
        TShowRequest Expected;
    } cases[] = {
        {"maximised", STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED, TShowRequest::Maximized},
        {"minimised without focus (a shortcut's Minimised)", STARTF_USESHOWWINDOW,
         SW_SHOWMINNOACTIVE, TShowRequest::Minimized},
        {"minimised", STARTF_USESHOWWINDOW, SW_SHOWMINIMIZED, TShowRequest::Minimized},
        {"normal", STARTF_USESHOWWINDOW, SW_SHOWNORMAL, TShowRequest::Normal},
        // The show command counts only with the flag that says it was given.
        {"maximised without the flag", 0, SW_SHOWMAXIMIZED, TShowRequest::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int code = ChildExitCode(c.Flags, c.Show);
        EXPECT_EQ(code, kReported + static_cast<int>(c.Expected))
            << "the child got " << NameOf(code);
    }
}

} // namespace
