#include "LibrarySearch.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void RestrictLibrarySearch() {
#ifdef Q_OS_WIN
    // Qt's plugins and the DLLs they import live beside polymark.exe; the system's are in
    // System32. Nothing else is wanted: not the working folder, not PATH.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                  LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // A Windows without the call still takes the working folder out of the search.
        SetDllDirectoryW(L"");
    }
#endif
}
