# Run at install time: copies the Qt plugins polymark loads and every DLL that the program and
# those plugins import, found from their PE import tables, stripped, next to polymark.exe.
#
# CMake's file(GET_RUNTIME_DEPENDENCIES) folds DLL names to lower case and then looks them up
# case-sensitively, which on a Linux build machine misses Qt6Core.dll; hence a walk of our own.
#
# Set by the caller: POLYMARK_OBJDUMP, POLYMARK_STRIP, POLYMARK_EXECUTABLE (the built program),
# POLYMARK_PLUGINS (a list of "folder/file.dll" below POLYMARK_PLUGIN_DIR) and
# POLYMARK_DLL_DIRS (the folders the DLLs are looked up in, in order), POLYMARK_SOURCE_DIR and
# POLYMARK_RELEASE_DATE (for the time stamp, without SOURCE_DATE_EPOCH).

cmake_policy(VERSION 3.25)

# Every *.dll of the search folders, by lower-case name: Windows matches DLL names without case.
foreach(dir IN LISTS POLYMARK_DLL_DIRS)
    file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.dll" "${dir}/*.DLL")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED "dll_${key}")
            set("dll_${key}" "${dll}")
        endif()
    endforeach()
endforeach()

function(pe_imports file out)
    execute_process(COMMAND "${POLYMARK_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${POLYMARK_OBJDUMP} -p ${file} failed: ${error}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^DLL Name: " "" name "${line}")
        string(STRIP "${name}" name)
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# strip writes a new PE time stamp, SOURCE_DATE_EPOCH's where it is set: the packages' time
# under cpack, and the same time for an install by hand.
include("${CMAKE_CURRENT_LIST_DIR}/../cpack/SourceDateEpoch.cmake")
polymark_source_date_epoch("${POLYMARK_SOURCE_DIR}" "${POLYMARK_RELEASE_DATE}")

set(destination "${CMAKE_INSTALL_PREFIX}")
set(staged "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

function(install_stripped source subfolder)
    file(INSTALL "${source}" DESTINATION "${destination}${subfolder}")
    get_filename_component(name "${source}" NAME)
    execute_process(COMMAND "${POLYMARK_STRIP}" --strip-all "${staged}${subfolder}/${name}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "could not strip ${staged}${subfolder}/${name}")
    endif()
endfunction()

set(queue "${POLYMARK_EXECUTABLE}")
foreach(plugin IN LISTS POLYMARK_PLUGINS)
    get_filename_component(folder "${plugin}" DIRECTORY)
    install_stripped("${POLYMARK_PLUGIN_DIR}/${plugin}" "/${folder}")
    list(APPEND queue "${POLYMARK_PLUGIN_DIR}/${plugin}")
endforeach()

# Breadth first through the imports; a DLL none of the folders has is one Windows itself
# provides (KERNEL32.dll, USER32.dll...), and the package test checks that against Wine's set.
set(shipped)
set(system)
while(queue)
    list(POP_FRONT queue file)
    pe_imports("${file}" imports)
    foreach(name IN LISTS imports)
        string(TOLOWER "${name}" key)
        if(key IN_LIST shipped OR key IN_LIST system)
            continue()
        endif()
        if(DEFINED "dll_${key}")
            list(APPEND shipped "${key}")
            install_stripped("${dll_${key}}" "")
            list(APPEND queue "${dll_${key}}")
        else()
            list(APPEND system "${key}")
        endif()
    endforeach()
endwhile()
list(SORT system)
list(JOIN system " " system)
message(STATUS "Left to Windows: ${system}")
