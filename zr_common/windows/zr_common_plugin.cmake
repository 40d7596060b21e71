# The plugin DLL for 64-bit Windows, from the Windows answers and the shared
# plugin code. Included by this folder's own project (the mingw-w64 cross
# build) and by the program's build on Windows; LUMORA_ROOT is the checkout
# and embedding_client exists.
add_library(zr_common_plugin SHARED
  ${LUMORA_ROOT}/zr_common/plugin/zr_common_plugin.cpp
  ${LUMORA_ROOT}/zr_common/windows/system_facts_win32.cpp)
target_compile_definitions(zr_common_plugin PRIVATE _WIN32_WINNT=0x0A00 UNICODE _UNICODE)
target_link_libraries(zr_common_plugin PRIVATE embedding_client user32 gdi32 shell32)
# zr_common_plugin.dll, no "lib" prefix and no import library to ship.
set_target_properties(zr_common_plugin PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
