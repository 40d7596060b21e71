# The package is made once, by a CTest fixture that runs cpack on this build.
set(LUMORA_TEST_PACKAGE_DIR ${CMAKE_BINARY_DIR}/test-package)
add_test(NAME e2e_package_build COMMAND ${CMAKE_CPACK_COMMAND} -G DEB
  --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${LUMORA_TEST_PACKAGE_DIR})
set_tests_properties(e2e_package_build PROPERTIES LABELS e2e TIMEOUT 600 FIXTURES_SETUP lumora_package)
set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED lumora_package TIMEOUT 600)
target_compile_definitions(${target} PRIVATE LUMORA_TEST_PACKAGE_DIR="${LUMORA_TEST_PACKAGE_DIR}")
