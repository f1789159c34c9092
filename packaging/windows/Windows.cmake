# The Windows packages: a portable zip and an NSIS installer, both made by CPack from one
# install tree that holds polymark.exe, the DLLs and Qt plugins it loads, and the licence
# notices of everything in it. Included from packaging/CMakeLists.txt, over the Debian
# package's settings, before CPack.

# --- The runtime: Qt's DLLs and plugins, the GCC runtime, winpthreads -----------------------

# The Qt plugins the program loads: the platform, and the style that draws native controls.
# The offscreen and minimal platforms are for the tests only.
set(POLYMARK_QT_PLUGINS platforms/qwindows.dll styles/qwindowsvistastyle.dll)
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
    get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin_dir "${qt_core_dll}" DIRECTORY)
get_filename_component(qt_prefix "${qt_bin_dir}" DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE gcc_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(gcc_runtime_dir "${gcc_runtime}" DIRECTORY)
set(dll_dirs "${qt_bin_dir}" "${gcc_runtime_dir}" /usr/x86_64-w64-mingw32/lib)
find_program(POLYMARK_MINGW_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump REQUIRED)
find_program(POLYMARK_MINGW_STRIP NAMES ${CMAKE_STRIP} x86_64-w64-mingw32-strip REQUIRED)

install(CODE "
    set(POLYMARK_OBJDUMP \"${POLYMARK_MINGW_OBJDUMP}\")
    set(POLYMARK_STRIP \"${POLYMARK_MINGW_STRIP}\")
    set(POLYMARK_EXECUTABLE \"$<TARGET_FILE:polymark>\")
    set(POLYMARK_PLUGIN_DIR \"${qt_prefix}/plugins\")
    set(POLYMARK_PLUGINS \"${POLYMARK_QT_PLUGINS}\")
    set(POLYMARK_DLL_DIRS \"${dll_dirs}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/InstallRuntime.cmake\")")

# --- Licence notices, from the files Debian installed with each part ----------------------------

set(licenses ${CMAKE_CURRENT_BINARY_DIR}/licenses)
find_program(POLYMARK_DPKG_QUERY dpkg-query REQUIRED)
execute_process(COMMAND ${POLYMARK_DPKG_QUERY} -W -f=\${source:Version} qt6-base-dev
                OUTPUT_VARIABLE POLYMARK_QT_SOURCE_VERSION RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR POLYMARK_QT_SOURCE_VERSION STREQUAL "")
    message(FATAL_ERROR "dpkg-query knows no qt6-base-dev: the Windows Qt is built from its source")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/Qt-SOURCE.txt.in ${licenses}/Qt-SOURCE.txt @ONLY)
# libjpeg-turbo's README.ijg carries the IJG licence; Debian installs it compressed.
find_program(POLYMARK_GZIP gzip REQUIRED)
set(readme_ijg /usr/share/doc/libjpeg62-turbo-dev/README.ijg.gz)
execute_process(COMMAND ${POLYMARK_GZIP} -dc ${readme_ijg} OUTPUT_FILE ${licenses}/README.ijg.txt
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${readme_ijg} (package libjpeg62-turbo-dev)")
endif()

set(doc /usr/share/doc)
set(common /usr/share/common-licenses)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses RENAME polymark-LICENSE.txt)
install(FILES ${licenses}/Qt-SOURCE.txt DESTINATION licenses/Qt RENAME SOURCE.txt)
install(FILES ${common}/LGPL-3 DESTINATION licenses/Qt RENAME LGPL-3.0.txt)
install(FILES ${common}/GPL-3 DESTINATION licenses/Qt RENAME GPL-3.0.txt)
# Debian's copyright file of qtbase also holds the notices of the code Qt bundles (zlib, libpng,
# FreeType, HarfBuzz, PCRE2...), which the Windows Qt is built with.
install(FILES ${doc}/qt6-base-dev/copyright DESTINATION licenses/Qt RENAME copyright.txt)
# Debian's copyright file of libjpeg-turbo holds its IJG, BSD and zlib licences; README.ijg the
# IJG's own notice, which the IJG licence asks to be shipped.
install(FILES ${licenses}/README.ijg.txt DESTINATION licenses/libjpeg-turbo)
install(FILES ${doc}/libjpeg62-turbo-dev/copyright DESTINATION licenses/libjpeg-turbo
        RENAME copyright.txt)
# libstdc++ and libgcc_s: GPL 3 with the GCC Runtime Library Exception, whose text is in
# Debian's copyright file.
install(FILES ${doc}/gcc-mingw-w64-x86-64-posix-runtime/copyright DESTINATION licenses/gcc-runtime
        RENAME copyright.txt)
install(FILES ${common}/GPL-3 DESTINATION licenses/gcc-runtime RENAME GPL-3.0.txt)
install(FILES ${doc}/mingw-w64-x86-64-dev/copyright DESTINATION licenses/winpthreads
        RENAME copyright.txt)

# --- CPack: the zip and the installer -----------------------------------------------------------

set(CPACK_GENERATOR ZIP NSIS)
# Not under /usr as in the Debian package: the zip's folder and Program Files hold the files
# themselves.
unset(CPACK_PACKAGING_INSTALL_PREFIX)
set(CPACK_PACKAGE_FILE_NAME polymark-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# The zip unpacks into one folder of the package's name, as CPack's archives do by default.

# C:\Program Files\polymark for every user of the machine, and one registry key by that name,
# the same from one version to the next.
set(CPACK_PACKAGE_INSTALL_DIRECTORY polymark)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY polymark)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME polymark)
set(CPACK_NSIS_DISPLAY_NAME polymark)
set(CPACK_NSIS_INSTALLED_ICON_NAME polymark.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/src/app/resources/polymark.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/src/app/resources/polymark.ico)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Installing over an installed version offers to remove that one first; a silent install does.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# NSIS takes strings in single quotes too, which pass through CPack's config unharmed.
# A 64-bit installer: it sees the 64-bit registry and Program Files as the program does, so
# the entry under installed programs is where a 64-bit program's belongs. The vendor's registry
# key holds only ours: once ours is gone, so is it.
set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  Function un.onUninstSuccess
    DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'
  FunctionEnd")
# polymark opens Image.jpg from the folder it starts in; started from the menu, that is the
# user's own profile folder (C:\Users\<name>), written so that each user gets their own.
# CreateShortCut takes the working folder from $OUTDIR, which may be set without creating it.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  StrCpy $OUTDIR '%USERPROFILE%'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\polymark.lnk' '$INSTDIR\\\\polymark.exe'
  SetOutPath '$INSTDIR'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\polymark.lnk'")

include(${CMAKE_CURRENT_LIST_DIR}/Signing.cmake)
