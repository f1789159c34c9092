// Starts as polymark.exe does, then asks Windows for a library by its bare name, as code that
// loads one on demand does; the test starts it in a folder that holds a DLL of that name.
//   LibrarySearchProbe.exe restricted|unrestricted <name.dll>
// "unrestricted" leaves the search as Windows has it, to show that the folder would be searched.
// Prints the platform Qt started with, then "loaded <path>" or "not loaded (error <code>)".
#include "toolkit/system/LibrarySearch.h"
#include "toolkit/widgets/Application.h"

#include <QGuiApplication>
#include <cstdio>
#include <string>
#include <string_view>
#include <windows.h>

int main(int argc, char* argv[]) {
    if (argc != 3 || (std::string_view(argv[1]) != "restricted" &&
                      std::string_view(argv[1]) != "unrestricted")) {
        std::fprintf(stderr, "usage: %s restricted|unrestricted <name.dll>\n", argv[0]);
        return 2;
    }
    if (std::string_view(argv[1]) == "restricted") {
        RestrictLibrarySearch();
    }
    // The platform plugin is loaded by its full path, after the restriction: it must still come.
    TApplication application(argv[0]);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));

    const std::string name = argv[2];
    const std::wstring wide(name.begin(), name.end());
    if (HMODULE library = LoadLibraryW(wide.c_str())) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(library, path, MAX_PATH);
        std::printf("loaded %ls\n", path);
    } else {
        std::printf("not loaded (error %lu)\n", GetLastError());
    }
    return 0;
}
