// Another program holding a file open, for the window tests on Windows:
//
//   polymark_hold_open read|write FILE
//
// opens FILE for reading or for writing (letting others do anything: what is refused is then
// the program's own doing), says "open" on its output, and keeps the file open until its
// input ends. When the file cannot be opened it says "failed <code>" and ends with 1.
#include <cstdio>
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3 || (std::wcscmp(argv[1], L"read") != 0 && std::wcscmp(argv[1], L"write") != 0)) {
        std::fprintf(stderr, "usage: polymark_hold_open read|write FILE\n");
        return 2;
    }
    const bool write = std::wcscmp(argv[1], L"write") == 0;
    HANDLE file = CreateFileW(argv[2], write ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("failed %lu\n", GetLastError());
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    char buffer[256];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
