# Runs in CPack after each package is made, before it is copied out of the staging folder.
# What the archive formats themselves record of the build, strip-nondeterminism sets as the
# staged files already are: a .deb's ar members and a zip's entries get the packages' time,
# owner 0 and modes 644 or 755, and the zip's entries go in order of their names. A zip keeps
# local time, so this runs in UTC. The Debian package build then leaves SHA256SUMS beside the
# package; scripts/windows writes the Windows packages' sums itself, after any signing.
if(NOT CPACK_POLYMARK_STRIP_NONDETERMINISM)
    message(FATAL_ERROR "strip-nondeterminism is needed to make the packages (scripts/setup installs it)")
endif()
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    if(name MATCHES "\\.deb$")
        set(type ar)
    elseif(name MATCHES "\\.zip$")
        set(type zip)
    else()
        set(type "")
    endif()
    if(type)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${CPACK_POLYMARK_STRIP_NONDETERMINISM}"
                    --normalizers +${type} --type ${type} --timestamp $ENV{SOURCE_DATE_EPOCH}
                    "${package}"
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
        endif()
    endif()
    if(CPACK_GENERATOR STREQUAL "DEB")
        file(SHA256 "${package}" hash)
        string(APPEND sums "${hash}  ${name}\n")
    endif()
endforeach()
if(NOT sums STREQUAL "")
    # The package lands in CPACK_OUTPUT_FILE_PREFIX right after this script.
    file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/SHA256SUMS" "${sums}")
    message(STATUS "SHA256SUMS written to ${CPACK_OUTPUT_FILE_PREFIX}")
endif()
