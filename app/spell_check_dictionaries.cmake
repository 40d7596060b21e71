# The spell-check dictionaries, made from the system's hunspell dictionaries
# (Debian's hunspell-* packages) with Qt WebEngine's converter into
# qtwebengine_dictionaries beside the program, where the engine looks for them.
# Each is named as platform/spell_check.cpp asks for it.
set(LUMORA_HUNSPELL_DIR "/usr/share/hunspell" CACHE PATH
  "Folder of the hunspell dictionaries (.dic and .aff) the spell-check dictionaries are made from")
set(LUMORA_DICTIONARIES
  de-DE=de_DE en-US=en_US es-ES=es_ES fr-FR=fr it-IT=it_IT ko=ko pt-BR=pt_BR pt-PT=pt_PT)
set(LUMORA_DICTIONARIES_DIR ${CMAKE_BINARY_DIR}/qtwebengine_dictionaries)

if(TARGET Qt6::qwebengine_convert_dict)
  set(LUMORA_CONVERT_DICT $<TARGET_FILE:Qt6::qwebengine_convert_dict>)
else()
  find_program(LUMORA_CONVERT_DICT qwebengine_convert_dict
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS} /usr/lib/qt6/libexec)
endif()
find_package(Python3 COMPONENTS Interpreter)

set(missing)
foreach(entry IN LISTS LUMORA_DICTIONARIES)
  string(REGEX REPLACE "=.*" "" name ${entry})
  string(REGEX REPLACE ".*=" "" source ${entry})
  if(NOT EXISTS ${LUMORA_HUNSPELL_DIR}/${source}.dic OR NOT EXISTS ${LUMORA_HUNSPELL_DIR}/${source}.aff)
    list(APPEND missing ${source})
  endif()
endforeach()
if(missing OR NOT LUMORA_CONVERT_DICT OR NOT Python3_Interpreter_FOUND)
  set(problem "spell-check dictionaries: no ${missing} in ${LUMORA_HUNSPELL_DIR}, or no qwebengine_convert_dict or python3")
  if(WIN32)
    message(WARNING "${problem}; the program is built without them")
    return()
  endif()
  message(FATAL_ERROR "${problem}: run scripts/setup")
endif()

set(outputs)
set(sources)
foreach(entry IN LISTS LUMORA_DICTIONARIES)
  string(REGEX REPLACE "=.*" "" name ${entry})
  string(REGEX REPLACE ".*=" "" source ${entry})
  set(trimmed ${CMAKE_BINARY_DIR}/dictionary_sources/${name}.dic)
  add_custom_command(
    OUTPUT ${LUMORA_DICTIONARIES_DIR}/${name}.bdic
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/trim_dictionary.py
            ${LUMORA_HUNSPELL_DIR}/${source}.dic ${trimmed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_DICTIONARIES_DIR}
    COMMAND ${LUMORA_CONVERT_DICT} ${trimmed} ${LUMORA_DICTIONARIES_DIR}/${name}.bdic
    DEPENDS ${LUMORA_HUNSPELL_DIR}/${source}.dic ${LUMORA_HUNSPELL_DIR}/${source}.aff
            ${CMAKE_CURRENT_SOURCE_DIR}/trim_dictionary.py
    COMMENT "Spell-check dictionary ${name}"
    VERBATIM)
  list(APPEND outputs ${LUMORA_DICTIONARIES_DIR}/${name}.bdic)
  list(APPEND sources ${LUMORA_HUNSPELL_DIR}/${source}.dic)
endforeach()
# The package names where each came from (packaging/).
set_property(GLOBAL PROPERTY LUMORA_DICTIONARY_SOURCES ${sources})
add_custom_target(lumora_dictionaries ALL DEPENDS ${outputs})
add_dependencies(lumora lumora_dictionaries)
