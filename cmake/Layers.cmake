# The toolkit's rooms stand one on another: widgets on draw, draw on system, all three on the
# plain types at the toolkit's root. A library says which of our folders it may include from,
# and configuring fails where one of its files reaches past them, so a header cannot sneak a
# layer's dependency the wrong way even though every header lies under the one include root.
function(polymark_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "MAY_INCLUDE")
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR}/src ${dir})
    set(allowed ${own} ${layer_MAY_INCLUDE})
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE ${source})
            set(source ${dir}/${source})
        endif()
        if(NOT source MATCHES "\\.(h|cpp)$" OR NOT EXISTS ${source})
            continue()
        endif()
        file(STRINGS ${source} includes REGEX "^#include \"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
            if(NOT header MATCHES "/")
                continue() # a header of the file's own folder
            endif()
            get_filename_component(folder ${header} DIRECTORY)
            if(NOT folder IN_LIST allowed)
                file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
                message(FATAL_ERROR "${shown} includes \"${header}\", but ${target} may include "
                                    "only from ${allowed}")
            endif()
        endforeach()
    endforeach()
endfunction()
