# The loopback HTTPS server of the tests serves the bench pages.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/https_server.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(${name} PRIVATE LUMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(${name} PRIVATE cpp_httplib)
