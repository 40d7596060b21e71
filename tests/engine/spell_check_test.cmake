# The dictionaries the build made beside the program, where the program finds
# them; a test program lives in another folder, so it is told where they are.
add_dependencies(${target} lumora_dictionaries)
set_tests_properties(${target} PROPERTIES
  ENVIRONMENT QTWEBENGINE_DICTIONARIES_PATH=${CMAKE_BINARY_DIR}/qtwebengine_dictionaries)
