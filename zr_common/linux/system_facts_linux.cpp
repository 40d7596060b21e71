// The Linux answers: the X server's screen, the locale's territory, xdg-open.
#include <X11/Xlib.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "zr_common/plugin/system_facts.h"

extern char** environ;

namespace zr_common::system_facts {
namespace {

// The territory of a locale name such as "de_AT.UTF-8@euro"; "" when it has none.
std::string territoryOf(const std::string& locale) {
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return "";
    const size_t end = locale.find_first_of(".@", underscore + 1);
    const std::string territory = locale.substr(underscore + 1, end == std::string::npos ? end : end - underscore - 1);
    const bool letters = territory.size() == 2 && std::isalpha(static_cast<unsigned char>(territory[0])) &&
                         std::isalpha(static_cast<unsigned char>(territory[1]));
    return letters ? territory : "";
}

// The first executable "xdg-open" on PATH, looked up here so the child only has to exec.
std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    const std::string list(path);
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty()) {  // an empty entry would mean the working directory
            const std::string candidate = dir + '/' + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace

std::string platformVersion() {
    utsname name{};
    if (uname(&name) != 0) return "Linux ";
    return std::string("Linux ") + name.release;
}

std::string systemRegion() {
    // The locale of the formats, resolved as the C library resolves a category.
    for (const char* variable : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return territoryOf(value);
    }
    return "";
}

Screen primaryScreen() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the X display");
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    const int widthMm = DisplayWidthMM(display, screen);
    XCloseDisplay(display);
    // Whole dots per inch, as the millimetres are whole too.
    const int dpi = widthMm > 0 ? static_cast<int>(std::lround(width * 25.4 / widthMm)) : 96;
    return {width, height, dpi};
}

void openUrl(const std::string& url) {
    const std::string program = findOnPath("xdg-open");
    if (program.empty()) return;
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    // The grandchild runs the program with the address as its single argument
    // (no shell); the child ends at once, so nothing is left to reap. Between
    // fork and exec only async-signal-safe calls: _Fork, execve, _exit.
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        if (_Fork() == 0) {
            execve(program.c_str(), argv.data(), environ);
            _exit(127);
        }
        _exit(0);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace zr_common::system_facts
