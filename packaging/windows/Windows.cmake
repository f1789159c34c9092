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
    set(POLYMARK_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(POLYMARK_RELEASE_DATE \"${POLYMARK_RELEASE_DATE}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/InstallRuntime.cmake\")")

# --- What ships besides polymark: each part's licence notices, and its entry in the SPDX ------
# document, from the same Debian packages. Each part's patterns take its notices too.

set(licenses ${CMAKE_CURRENT_BINARY_DIR}/licenses)
set(doc /usr/share/doc)
set(common /usr/share/common-licenses)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses RENAME polymark-LICENSE.txt)

# Debian's copyright file of qtbase gives Qt's own code as "LGPL-3 or GPL-2"; it also holds the
# notices of the code Qt bundles (zlib, libpng, FreeType, HarfBuzz, PCRE2...), which the Windows
# Qt is built with.
polymark_shipped_part(Qt VERSION ${Qt6_VERSION} LICENSE "LGPL-3.0-only OR GPL-2.0-only"
    DEBIAN_PACKAGE qt6-base-dev BUILT
    FILES "Qt6*.dll" "platforms/*" "styles/*" "licenses/Qt/*")
set(POLYMARK_QT_SOURCE_VERSION ${POLYMARK_PART_SOURCE_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/Qt-SOURCE.txt.in ${licenses}/Qt-SOURCE.txt @ONLY)
install(FILES ${licenses}/Qt-SOURCE.txt DESTINATION licenses/Qt RENAME SOURCE.txt)
install(FILES ${common}/LGPL-3 DESTINATION licenses/Qt RENAME LGPL-3.0.txt)
install(FILES ${common}/GPL-3 DESTINATION licenses/Qt RENAME GPL-3.0.txt)
install(FILES ${doc}/qt6-base-dev/copyright DESTINATION licenses/Qt RENAME copyright.txt)

# libjpeg-turbo is linked into polymark.exe. Its version is the one its own header names.
find_file(POLYMARK_JCONFIG jconfig.h PATHS ${JPEG_INCLUDE_DIRS} NO_DEFAULT_PATH REQUIRED)
file(STRINGS ${POLYMARK_JCONFIG} jpeg_version REGEX "^#define LIBJPEG_TURBO_VERSION ")
string(REGEX REPLACE "^#define LIBJPEG_TURBO_VERSION +" "" jpeg_version "${jpeg_version}")
# Debian's copyright file holds its IJG ("BSD-BY-LC-NE"), BSD and zlib licences; README.ijg the
# IJG's own notice, which the IJG licence asks to be shipped. Debian installs it compressed.
polymark_shipped_part(libjpeg-turbo VERSION ${jpeg_version} LICENSE "IJG AND BSD-3-Clause AND Zlib"
    DEBIAN_PACKAGE libjpeg62-turbo-dev BUILT
    FILES "licenses/libjpeg-turbo/*" STATIC_IN polymark.exe)
find_program(POLYMARK_GZIP gzip REQUIRED)
set(readme_ijg ${doc}/libjpeg62-turbo-dev/README.ijg.gz)
execute_process(COMMAND ${POLYMARK_GZIP} -dc ${readme_ijg} OUTPUT_FILE ${licenses}/README.ijg.txt
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${readme_ijg} (package libjpeg62-turbo-dev)")
endif()
install(FILES ${licenses}/README.ijg.txt DESTINATION licenses/libjpeg-turbo)
install(FILES ${doc}/libjpeg62-turbo-dev/copyright DESTINATION licenses/libjpeg-turbo
        RENAME copyright.txt)

# The runtime DLLs ship as Debian's packages hold them; their version is the package's upstream
# part. libstdc++ and libgcc_s: GPL 3 with the GCC Runtime Library Exception, whose text is in
# Debian's copyright file.
function(upstream_version package out)
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${package} OUTPUT_VARIABLE version)
    string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
    string(REGEX REPLACE "[-+~].*$" "" version "${version}")
    set(${out} ${version} PARENT_SCOPE)
endfunction()
upstream_version(gcc-mingw-w64-x86-64-posix-runtime gcc_version)
polymark_shipped_part(gcc-runtime VERSION ${gcc_version}
    LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1"
    DEBIAN_PACKAGE gcc-mingw-w64-x86-64-posix-runtime TAKEN
    FILES "libstdc++-6.dll" "libgcc_s_seh-1.dll" "licenses/gcc-runtime/*")
install(FILES ${doc}/gcc-mingw-w64-x86-64-posix-runtime/copyright DESTINATION licenses/gcc-runtime
        RENAME copyright.txt)
install(FILES ${common}/GPL-3 DESTINATION licenses/gcc-runtime RENAME GPL-3.0.txt)

# winpthreads: Debian's copyright file gives it as expat (MIT), a few files BSD-3-clause.
upstream_version(mingw-w64-x86-64-dev winpthreads_version)
polymark_shipped_part(winpthreads VERSION ${winpthreads_version} LICENSE "MIT AND BSD-3-Clause"
    DEBIAN_PACKAGE mingw-w64-x86-64-dev TAKEN
    FILES "libwinpthread-1.dll" "licenses/winpthreads/*")
install(FILES ${doc}/mingw-w64-x86-64-dev/copyright DESTINATION licenses/winpthreads
        RENAME copyright.txt)

set(CPACK_POLYMARK_SPDX_NAME polymark-${PROJECT_VERSION}-windows-x86_64)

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
# The installer keeps each file's time, to give it back on install; CPack writes its own page's
# file at packaging time, so only our files, dated by the packaging, are saved with theirs
# (cpack/Staged.cmake turns it on around them).
set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  SetDateSave off
  Function un.onUninstSuccess
    DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'
  FunctionEnd")
# polymark opens Image.jpg from the folder it starts in; started from the menu, that is the
# user's own profile folder (C:\Users\<name>), written so that each user gets their own.
# Without an Image.jpg there, --choose has it ask for the photo.
# CreateShortCut takes the working folder from $OUTDIR, which may be set without creating it.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  StrCpy $OUTDIR '%USERPROFILE%'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\polymark.lnk' '$INSTDIR\\\\polymark.exe' '--choose'
  SetOutPath '$INSTDIR'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\polymark.lnk'")

# "Open with" for JPEG files (OpenWith.nsh): registered on install, removed on uninstall. The
# keys' text, with its double quotes, is NSIS's own there: CPack's config would break it here.
string(APPEND CPACK_NSIS_DEFINES "
  !include '${CMAKE_CURRENT_LIST_DIR}/OpenWith.nsh'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  !insertmacro PolymarkRegisterOpenWith")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  !insertmacro PolymarkUnregisterOpenWith")

include(${CMAKE_CURRENT_LIST_DIR}/Signing.cmake)
