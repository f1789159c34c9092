# The fuzzer as part of the test suite, where clang is at hand: a test that builds it in a tree
# of its own (clang, sanitizers, coverage), one that replays every seed and every kept crash,
# and a fuzzing session of a minute. Included from tests/ by the ordinary (gcc) build.
find_program(POLYMARK_CLANGXX NAMES clang++ clang++-14)
if(NOT POLYMARK_CLANGXX)
    message(STATUS "clang++ not found: no fuzz tests")
    return()
endif()

set(fuzzTree ${CMAKE_BINARY_DIR}/fuzz-tree)
set(fuzzer ${fuzzTree}/fuzz/polymark_picture_fuzzer)
set(fuzzSource ${PROJECT_SOURCE_DIR}/fuzz)
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)

add_test(NAME fuzz.build
         COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DTREE=${fuzzTree}
                 -DCLANGXX=${POLYMARK_CLANGXX} -DJOBS=${cores} -P ${fuzzSource}/Build.cmake)
set_tests_properties(fuzz.build PROPERTIES FIXTURES_SETUP fuzzer TIMEOUT 900)

# Seeds, real files and crash inputs: each one once, whole (a folder given to libFuzzer is cut
# to -max_len).
add_test(NAME fuzz.replay
         COMMAND ${CMAKE_COMMAND} -DFUZZER=${fuzzer}
                 "-DINPUTS=${fuzzTree}/seeds|${fuzzSource}/crashes|${POLYMARK_JPEG_CORPUS}"
                 -P ${fuzzSource}/Replay.cmake)
set_tests_properties(fuzz.replay PROPERTIES FIXTURES_REQUIRED fuzzer TIMEOUT 300)

# A minute of fuzzing from the generated seeds and the corpus; what it finds new is kept in the build
# tree for the next run, a crash fails the test and is written to fuzz-artifacts/.
set(fuzzCorpus ${CMAKE_BINARY_DIR}/fuzz-corpus)
set(fuzzArtifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
file(MAKE_DIRECTORY ${fuzzCorpus} ${fuzzArtifacts})
set(sessionInputs ${fuzzCorpus} ${fuzzTree}/seeds)
if(IS_DIRECTORY ${POLYMARK_JPEG_CORPUS})
    list(APPEND sessionInputs ${POLYMARK_JPEG_CORPUS})
endif()
add_test(NAME fuzz.session
         COMMAND ${fuzzer} -max_total_time=60 -rss_limit_mb=2048 -malloc_limit_mb=1024
                 -timeout=10 -max_len=65536 -dict=${fuzzSource}/jpeg.dict -print_final_stats=1
                 -artifact_prefix=${fuzzArtifacts}/ ${sessionInputs})
set_tests_properties(fuzz.session PROPERTIES FIXTURES_REQUIRED fuzzer TIMEOUT 300)

# The polygon file's reader: its seeds are the real labelme documents of the tests, and the
# documents it writes itself.
set(documentFuzzer ${fuzzTree}/fuzz/polymark_document_fuzzer)
set(documentSeeds ${PROJECT_SOURCE_DIR}/tests/document/files)
add_test(NAME fuzz.document.replay
         COMMAND ${CMAKE_COMMAND} -DFUZZER=${documentFuzzer}
                 "-DINPUTS=${documentSeeds}|${fuzzSource}/document-crashes"
                 -P ${fuzzSource}/Replay.cmake)
set_tests_properties(fuzz.document.replay PROPERTIES FIXTURES_REQUIRED fuzzer TIMEOUT 300)
set(documentCorpus ${CMAKE_BINARY_DIR}/fuzz-document-corpus)
file(MAKE_DIRECTORY ${documentCorpus})
# labelme's own example files, where the shared folder is there: shapes of every kind.
set(labelmeExamples ${PROJECT_SOURCE_DIR}/../shared/labelme-examples)
if(EXISTS ${labelmeExamples})
    file(GLOB_RECURSE examples ${labelmeExamples}/*.json)
    file(COPY ${examples} DESTINATION ${CMAKE_BINARY_DIR}/fuzz-document-examples)
    list(APPEND documentSeeds ${CMAKE_BINARY_DIR}/fuzz-document-examples)
else()
    message(STATUS "labelme's examples are not in ${labelmeExamples}: the document fuzzer "
                   "starts from the tests' files alone")
endif()
add_test(NAME fuzz.document.session
         COMMAND ${documentFuzzer} -max_total_time=30 -rss_limit_mb=2048 -malloc_limit_mb=1024
                 -timeout=10 -max_len=65536 -dict=${fuzzSource}/json.dict -print_final_stats=1
                 -artifact_prefix=${fuzzArtifacts}/document- ${documentCorpus} ${documentSeeds})
set_tests_properties(fuzz.document.session PROPERTIES FIXTURES_REQUIRED fuzzer TIMEOUT 300)
