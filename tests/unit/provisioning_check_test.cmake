# The build's own check runs in CMake's script mode.
target_compile_definitions(${target} PRIVATE LUMORA_CMAKE_COMMAND="${CMAKE_COMMAND}")
