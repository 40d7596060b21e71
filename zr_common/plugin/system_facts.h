#pragma once
// What the plugin asks the operating system; one implementation per platform.

#include <cstdint>
#include <string>

namespace zr_common::system_facts {

struct Screen {
    int32_t physicalWidth;
    int32_t physicalHeight;
    int32_t dpi;  // horizontal, whole dots per inch
};

std::string platformVersion();
// The two-letter country or region code, "" when the system has none.
std::string systemRegion();
// Throws std::runtime_error when the screen cannot be read.
Screen primaryScreen();
// Opens the address with the system's default handler; the outcome is not observed.
void openUrl(const std::string& url);

}  // namespace zr_common::system_facts
