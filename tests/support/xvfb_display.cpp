#include "support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

XvfbDisplay::XvfbDisplay(int width, int height, int dpi) {
    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    fcntl(fds[1], F_SETFD, 0);  // only Xvfb gets the write end
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string dpiText = std::to_string(dpi);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-dpi", dpiText, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its notes about display numbers already taken are of no interest.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not report its display");
    }
    _name = QStringLiteral(":") + QString::fromStdString(number);
}

XvfbDisplay::~XvfbDisplay() {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
}
