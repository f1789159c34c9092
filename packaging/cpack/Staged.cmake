# Runs in CPack once the files are installed into the staging folder and before the package is
# made from it: lists what ships in an SPDX document beside it, then gives every file and folder
# the packages' time and the same modes whatever the umask (folders and programs rwxr-xr-x,
# the rest rw-r--r--), since the packages take both from here.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
execute_process(
    COMMAND "${CPACK_POLYMARK_PYTHON}" "${CPACK_POLYMARK_SOURCE_DIR}/packaging/spdx.py" write
            --facts "${CPACK_POLYMARK_FACTS}" --root "${stage}"
            --document "${CPACK_POLYMARK_SPDX_PATH}" --name "${CPACK_POLYMARK_SPDX_NAME}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write the SPDX document of ${stage}")
endif()
execute_process(COMMAND chmod -R u=rwX,go=rX "${stage}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find "${stage}" -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
                COMMAND_ERROR_IS_FATAL ANY)

# makensis takes the files of "File /r" in the order the file system lists them, and CPack's
# uninstaller deletes them in that order too, which differs from one folder to the next: the
# installer names every file, and the uninstaller every file and folder, in the order of
# their names. The generator takes these in place of its own.
if(CPACK_GENERATOR STREQUAL "NSIS")
    file(GLOB_RECURSE staged RELATIVE "${stage}" LIST_DIRECTORIES true "${stage}/*")
    list(SORT staged)
    set(install "  SetDateSave on\n")
    set(delete_files "")
    set(delete_folders "")
    set(folder "")
    foreach(path IN LISTS staged)
        string(REPLACE "/" "\\" windows_path "${path}")
        if(IS_DIRECTORY "${stage}/${path}")
            list(PREPEND delete_folders "  RMDir \"$INSTDIR\\${windows_path}\"\n")
            continue()
        endif()
        get_filename_component(parent "${path}" DIRECTORY)
        if(NOT parent STREQUAL folder OR NOT install MATCHES "SetOutPath")
            string(REPLACE "/" "\\" windows_parent "${parent}")
            if(parent STREQUAL "")
                string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
            else()
                string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_parent}\"\n")
            endif()
            set(folder "${parent}")
        endif()
        string(APPEND install "  File \"\${INST_DIR}\\${windows_path}\"\n")
        string(APPEND delete_files "  Delete \"$INSTDIR\\${windows_path}\"\n")
    endforeach()
    string(APPEND install "  SetOutPath \"$INSTDIR\"\n  SetDateSave off\n")
    list(JOIN delete_folders "" delete_folders)
    set(CPACK_NSIS_FULL_INSTALL "${install}")
    set(CPACK_NSIS_DELETE_FILES "${delete_files}")
    set(CPACK_NSIS_DELETE_DIRECTORIES "${delete_folders}")
endif()
