// A DLL left in the photograph's folder: loaded, it writes planted-library-ran.txt into the
// process's working folder, with the path it was loaded from.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        HANDLE file = CreateFileW(L"planted-library-ran.txt", GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, path, length * sizeof(wchar_t), &written, nullptr);
            CloseHandle(file);
        }
    }
    return TRUE;
}
