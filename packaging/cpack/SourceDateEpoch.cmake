# The one time every package and every file in it carries, so that the same sources give the
# same packages: SOURCE_DATE_EPOCH when the caller sets it; else the date of the commit the
# sources are at; else, for sources without their git history (an unpacked release archive),
# midnight UTC of the release day, which those sources name themselves. Sets
# ENV{SOURCE_DATE_EPOCH}, which strip, makensis and CPack's archives each take their time from.
function(polymark_source_date_epoch source_dir release_date)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(DEFINED ENV{POLYMARK_SOURCE_DATE_FROM})
        set(from "$ENV{POLYMARK_SOURCE_DATE_FROM}")
    else()
        set(from "SOURCE_DATE_EPOCH")
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        set(epoch "")
        find_program(POLYMARK_GIT git)
        if(POLYMARK_GIT)
            # Only the sources' own repository: an unpacked archive may lie inside another one.
            execute_process(COMMAND "${POLYMARK_GIT}" -C "${source_dir}" rev-parse --show-toplevel
                            OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                            RESULT_VARIABLE status ERROR_QUIET)
            file(REAL_PATH "${source_dir}" real_source)
            if(status EQUAL 0 AND EXISTS "${top}")
                file(REAL_PATH "${top}" real_top)
            else()
                set(real_top "")
            endif()
            if(real_top STREQUAL real_source)
                execute_process(COMMAND "${POLYMARK_GIT}" -C "${source_dir}" log -1 --format=%ct
                                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                                RESULT_VARIABLE status ERROR_QUIET)
                if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
                    set(from "the commit's date")
                else()
                    set(epoch "")
                endif()
            endif()
        endif()
        if(epoch STREQUAL "")
            execute_process(COMMAND date --utc --date=${release_date} +%s
                            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                            COMMAND_ERROR_IS_FATAL ANY)
            set(from "the release date ${release_date}, the sources having no git history")
        endif()
        set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
        set(ENV{POLYMARK_SOURCE_DATE_FROM} "${from}")
        set(POLYMARK_SOURCE_DATE_NEW TRUE PARENT_SCOPE)
    endif()
    set(POLYMARK_SOURCE_DATE_EPOCH "${epoch}" PARENT_SCOPE)
    set(POLYMARK_SOURCE_DATE_FROM "${from}" PARENT_SCOPE)
endfunction()
