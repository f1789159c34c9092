# Which of our folders, and which Qt modules, each library may use. The folders stand one on
# another (the toolkit's widgets on draw, draw on system, all three on the plain types at the
# toolkit's root; document, overlay and picture on the toolkit, and the overlay, which draws the
# document's shapes, on the document; the window on all of them), and every header lies under
# the one include root, so nothing but this check stops a header from sneaking a dependency the
# wrong way.
#
#   polymark_layer(<target> [MAY_INCLUDE <folder>...] [MAY_LINK <Qt module>...])
#
# says that the files of <target> may include headers of its own folder and of the folders named
# (relative to src/, e.g. toolkit/draw), and may include and link the Qt modules named (Core,
# Gui, Widgets) and no others. Every library and program under src/ must say so.
# polymark_check_layers(), called once all of src/ is added, writes the rules down and checks
# them: at once, so that configuring fails; at every build, through the target polymark_layers
# that every library of ours waits for, so that a file edited since configuring is caught; and
# the test layers.tree runs the same check. cmake/CheckLayers.cmake is the check itself: it reads
# every C and C++ file under src/ (not only the ones a target lists), every form of #include, and
# each target's links.
set(POLYMARK_LAYER_CHECKER ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)

function(polymark_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "MAY_INCLUDE;MAY_LINK")
    if(layer_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "polymark_layer(${target}): unknown arguments ${layer_UNPARSED_ARGUMENTS}")
    endif()
    set_property(GLOBAL APPEND PROPERTY POLYMARK_LAYERS ${target})
    set_property(GLOBAL PROPERTY POLYMARK_LAYER_${target}_MAY_INCLUDE ${layer_MAY_INCLUDE})
    set_property(GLOBAL PROPERTY POLYMARK_LAYER_${target}_MAY_LINK ${layer_MAY_LINK})
endfunction()

# The library and program targets defined in <dir> and the folders below it.
function(polymark_layer_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        polymark_layer_targets_below(${subdirectory} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(polymark_check_layers)
    set(root ${PROJECT_SOURCE_DIR}/src)
    set(rules ${PROJECT_BINARY_DIR}/layers/rules.cmake)
    get_property(layers GLOBAL PROPERTY POLYMARK_LAYERS)

    # Where the Qt headers lie: the folder above QtCore's.
    if(NOT DEFINED POLYMARK_LAYER_QT_HEADERS)
        set(POLYMARK_LAYER_QT_HEADERS "")
        if(TARGET Qt6::Core)
            get_target_property(qt_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
            foreach(folder IN LISTS qt_includes)
                if(folder MATCHES "^(.*)/QtCore$")
                    set(POLYMARK_LAYER_QT_HEADERS ${CMAKE_MATCH_1})
                    break()
                endif()
            endforeach()
        endif()
    endif()

    set(text "# Written by polymark_check_layers() in cmake/Layers.cmake; read by cmake/CheckLayers.cmake.\n")
    string(APPEND text "set(POLYMARK_LAYER_ROOT \"${root}\")\n")
    string(APPEND text "set(POLYMARK_LAYER_QT_HEADERS \"${POLYMARK_LAYER_QT_HEADERS}\")\n")
    string(APPEND text "set(POLYMARK_LAYERS \"${layers}\")\n")

    # A target under src/ that no rule speaks for would go unchecked.
    polymark_layer_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(unruled)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(dir ${target} SOURCE_DIR)
        if(type MATCHES "LIBRARY|EXECUTABLE" AND "${dir}/" MATCHES "^${root}/"
           AND NOT target IN_LIST layers)
            list(APPEND unruled ${target})
        endif()
    endforeach()
    string(APPEND text "set(POLYMARK_LAYER_UNRULED \"${unruled}\")\n")

    set(include_roots)
    foreach(target IN LISTS layers)
        if(NOT TARGET ${target})
            message(FATAL_ERROR "polymark_layer(${target}): there is no such target")
        endif()
        get_target_property(dir ${target} SOURCE_DIR)
        file(RELATIVE_PATH folder ${root} ${dir})
        set(sources)
        set(links)
        foreach(property SOURCES INTERFACE_SOURCES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES
                         INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
            get_target_property(values ${target} ${property})
            if(NOT values)
                continue()
            endif()
            if(property MATCHES "SOURCES")
                foreach(source IN LISTS values)
                    if(NOT IS_ABSOLUTE ${source})
                        set(source ${dir}/${source})
                    endif()
                    list(APPEND sources ${source})
                endforeach()
            elseif(property MATCHES "LINK_LIBRARIES")
                # Names alone; generator expressions such as $<LINK_ONLY:…> wrap them.
                string(REGEX MATCHALL "[A-Za-z0-9_]+::[A-Za-z0-9_]+|polymark_[A-Za-z0-9_]+"
                       names "${values}")
                list(APPEND links ${names})
            else()
                foreach(include IN LISTS values)
                    if(include MATCHES "^${root}/" AND NOT include STREQUAL root)
                        list(APPEND include_roots ${include})
                    endif()
                endforeach()
            endif()
        endforeach()
        list(REMOVE_DUPLICATES links)
        get_property(may_include GLOBAL PROPERTY POLYMARK_LAYER_${target}_MAY_INCLUDE)
        get_property(may_link GLOBAL PROPERTY POLYMARK_LAYER_${target}_MAY_LINK)
        string(APPEND text "set(POLYMARK_LAYER_${target}_FOLDER \"${folder}\")\n"
                           "set(POLYMARK_LAYER_${target}_MAY_INCLUDE \"${may_include}\")\n"
                           "set(POLYMARK_LAYER_${target}_MAY_LINK \"${may_link}\")\n"
                           "set(POLYMARK_LAYER_${target}_SOURCES \"${sources}\")\n"
                           "set(POLYMARK_LAYER_${target}_LINKS \"${links}\")\n")
    endforeach()
    list(REMOVE_DUPLICATES include_roots)
    string(APPEND text "set(POLYMARK_LAYER_INCLUDE_ROOTS \"${include_roots}\")\n")
    file(CONFIGURE OUTPUT ${rules} CONTENT "${text}" @ONLY)

    set(check ${CMAKE_COMMAND} -DPOLYMARK_LAYER_RULES=${rules} -P ${POLYMARK_LAYER_CHECKER})
    execute_process(COMMAND ${check} RESULT_VARIABLE failed OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(failed)
        message(NOTICE "${output}")
        message(FATAL_ERROR "The layers do not hold; see above")
    endif()
    set_property(GLOBAL PROPERTY POLYMARK_LAYER_CHECK "${check}")

    # Every build reads the files again, before it compiles any of ours.
    add_custom_target(polymark_layers ALL COMMAND ${check}
                      COMMENT "Checking which folders and Qt modules each library uses" VERBATIM)
    foreach(target IN LISTS layers)
        add_dependencies(${target} polymark_layers)
    endforeach()
endfunction()
