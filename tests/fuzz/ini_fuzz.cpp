// config.ini text of any shape: a clear IniParseError or a document whose
// written form reads back to itself.
#include <cstdint>
#include <cstdlib>

#include "global/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const IniDocument doc = IniDocument::parse(text);
        const QString written = doc.write();
        if (IniDocument::parse(written).write() != written) std::abort();
    } catch (const IniParseError&) {
    }
    return 0;
}
