# Configures and builds the fuzzer's own tree with clang, and writes the generated seeds into
# its seeds/ folder: cmake -DSOURCE= -DTREE= -DCLANGXX= -DJOBS= -P Build.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${TREE} -DCMAKE_CXX_COMPILER=${CLANGXX}
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLYMARK_FUZZ=ON -DPOLYMARK_TESTS=OFF
                        -DPOLYMARK_WERROR=ON
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --parallel ${JOBS}
                        --target polymark_picture_fuzzer polymark_document_fuzzer
                                 polymark_make_seeds
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${TREE}/seeds)
file(MAKE_DIRECTORY ${TREE}/seeds)
execute_process(COMMAND ${TREE}/fuzz/polymark_make_seeds ${TREE}/seeds COMMAND_ERROR_IS_FATAL ANY)
