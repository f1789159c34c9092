# Run by CPack for each package, once the files are staged: hands the staged polymark.exe to
# scripts/lib/sign-windows, which pads it as signing would, and signs it when it is making the
# packages with a certificate.
cmake_policy(VERSION 3.25)
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/polymark.exe")
list(LENGTH programs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "no one polymark.exe to sign in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}: ${programs}")
endif()
execute_process(COMMAND "${CPACK_POLYMARK_SIGN_SCRIPT}" hook "${programs}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "polymark.exe could not be signed")
endif()
