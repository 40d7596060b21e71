# Writes the page-script texts as C++ sources (run with cmake -P at build time).
# In: AJAX_HOOK_DIR (the installed ajax-hook package), SCRIPTS_DIR, OUTPUT_DIR.
file(READ "${AJAX_HOOK_DIR}/package.json" package)
string(JSON version GET "${package}" version)
if(NOT version STREQUAL "3.0.3")
  message(FATAL_ERROR "ajax-hook ${version} is installed, 3.0.3 is expected: run scripts/setup")
endif()
file(READ "${AJAX_HOOK_DIR}/dist/ajaxhook.min.js" library)
# The source map it points to is not shipped.
string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "" library "${library}")
string(REGEX REPLACE "\n+$" "" library "${library}")
set(ajax_hook "// ajax-hook ${version} (MIT licence), by wendux\n// npm package ajax-hook, published file dist/ajaxhook.min.js\n${library}\n")
file(READ "${SCRIPTS_DIR}/document_start.js" document_start)
file(READ "${SCRIPTS_DIR}/document_end.js" document_end)
file(READ "${SCRIPTS_DIR}/host_functions.js" host_functions)

set(delimiter "LUMORA_JS")
foreach(text IN ITEMS ajax_hook document_start document_end host_functions)
  string(FIND "${${text}}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} contains the raw string delimiter")
  endif()
endforeach()

file(WRITE "${OUTPUT_DIR}/scripts.h.new" "#pragma once
// Generated at build time from assets/scripts/ and the ajax-hook package.

#include <QString>

struct AssetScripts {
    QString ajaxHook;
    QString documentEnd;
    QString documentStart;
    QString hostFunctions;
};

class Assets {
public:
    static const AssetScripts& scripts();
};
")
file(WRITE "${OUTPUT_DIR}/scripts.cpp.new" "// Generated at build time from assets/scripts/ and the ajax-hook package.
#include \"generated/assets/scripts.h\"

const AssetScripts& Assets::scripts() {
    static const AssetScripts texts{
        QString::fromUtf8(R\"${delimiter}(${ajax_hook})${delimiter}\"),
        QString::fromUtf8(R\"${delimiter}(${document_end})${delimiter}\"),
        QString::fromUtf8(R\"${delimiter}(${document_start})${delimiter}\"),
        QString::fromUtf8(R\"${delimiter}(${host_functions})${delimiter}\"),
    };
    return texts;
}
")
foreach(name scripts.h scripts.cpp)
  file(COPY_FILE "${OUTPUT_DIR}/${name}.new" "${OUTPUT_DIR}/${name}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT_DIR}/${name}.new")
endforeach()
