# CPack reads this before it makes each package: the time for the packages, for everything that
# runs from here on (the install's strip, makensis, the archives).
include("${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake")
polymark_source_date_epoch("${CPACK_POLYMARK_SOURCE_DIR}" "${CPACK_POLYMARK_RELEASE_DATE}")
if(POLYMARK_SOURCE_DATE_NEW)
    execute_process(COMMAND date --utc --date=@${POLYMARK_SOURCE_DATE_EPOCH} +%FT%TZ
                    OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE)
    message(STATUS "Packages dated ${when} (SOURCE_DATE_EPOCH=${POLYMARK_SOURCE_DATE_EPOCH}), "
                   "from ${POLYMARK_SOURCE_DATE_FROM}")
endif()
