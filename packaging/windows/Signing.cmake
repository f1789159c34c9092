# Authenticode signing, when scripts/lib/sign-windows makes the packages with a certificate:
# polymark.exe is signed in CPack's staging folder before it is packed, the uninstaller as
# makensis writes it into the installer, the installer once makensis has written it. In any other
# run of cpack the hooks only pad the files as signing would, and the packages are unsigned.
# Included from Windows.cmake.

set(CPACK_POLYMARK_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/lib/sign-windows)
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/SignProgram.cmake)
# makensis runs each command with %1 for the file it wrote, and stops when one does not return 0.
# The quotes are written out as \" in CPack's configuration, which reads them back as quotes.
set(hook "\\\"${CPACK_POLYMARK_SIGN_SCRIPT}\\\" hook \\\"%1\\\"")
string(APPEND CPACK_NSIS_DEFINES "
  !uninstfinalize '${hook}' = 0
  !finalize '${hook}' = 0")
