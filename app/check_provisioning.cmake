# Refuses a provisioning file that still holds placeholders: a text with
# "placeholder" in any letter case, the rule start-up applies too. The error
# names the file and every key (as JSON pointers) left to fill in.
#   include() it and call lumora_check_provisioning(<file>), or
#   cmake -DFILE=<file> -P check_provisioning.cmake

# Sets _lumora_found in the caller to the pointers below `pointer` in `json`
# (of `kind` OBJECT or ARRAY) whose texts are placeholders.
function(_lumora_placeholders json kind pointer)
  set(found "")
  string(JSON length LENGTH "${json}")
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      if(kind STREQUAL "OBJECT")
        string(JSON key MEMBER "${json}" ${i})
      else()
        set(key ${i})
      endif()
      string(JSON itemKind TYPE "${json}" "${key}")
      string(JSON item GET "${json}" "${key}")
      string(REPLACE "~" "~0" step "${key}")
      string(REPLACE "/" "~1" step "${step}")
      if(itemKind STREQUAL "STRING")
        string(TOLOWER "${item}" lower)
        if(lower MATCHES "placeholder")
          list(APPEND found "\"${pointer}/${step}\"")
        endif()
      elseif(itemKind STREQUAL "OBJECT" OR itemKind STREQUAL "ARRAY")
        _lumora_placeholders("${item}" ${itemKind} "${pointer}/${step}")
        list(APPEND found ${_lumora_found})
      endif()
    endforeach()
  endif()
  set(_lumora_found "${found}" PARENT_SCOPE)
endfunction()

function(lumora_check_provisioning file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file}: file not found")
  endif()
  file(READ "${file}" json)
  string(JSON length ERROR_VARIABLE problem LENGTH "${json}")
  if(problem)
    message(FATAL_ERROR "${file}: malformed JSON (${problem})")
  endif()
  if(length GREATER 0)
    string(JSON first ERROR_VARIABLE problem MEMBER "${json}" 0)
    if(problem)
      message(FATAL_ERROR "${file}: the document is not a JSON object")
    endif()
  endif()
  _lumora_placeholders("${json}" OBJECT "")
  if(_lumora_found)
    list(JOIN _lumora_found ", " keys)
    message(FATAL_ERROR
      "${file} still holds placeholders in ${keys}.\n"
      "Give the maker's own file with -DLUMORA_PROVISIONING_FILE=/path/to/provisioning.json "
      "(or -DLUMORA_PROVISIONING=local for the local service simulator).")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  lumora_check_provisioning("${FILE}")
endif()
