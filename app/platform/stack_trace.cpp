#include "platform/stack_trace.h"

#define BOOST_STACKTRACE_LINK
#include <QCoro/QCoroSignal>
#include <QSocketNotifier>
#include <boost/stacktrace.hpp>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace StackTrace {
namespace {
// A child that is still busy after this long is given up; this process then
// names the frames itself. The child that yields to this process may be slow
// on a busy machine without holding anything up, so it gets longer.
constexpr std::chrono::milliseconds kChildTimeLimit{20000};
constexpr std::chrono::milliseconds kYieldingChildTimeLimit{180000};

// Where the parsed tables are built: in the child, or here as the fallback.
std::string render(const Frames& frames) {
    std::string text;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const boost::stacktrace::frame frame(frames[index]);
        if (index) text += '\n';
        text += '#' + std::to_string(index) + ' ' + frame.name();
        const std::string file = frame.source_file();
        if (!file.empty()) text += " at " + file + ':' + std::to_string(frame.source_line());
    }
    return text;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The child process that names the frames and writes the text into a pipe.
class Child {
public:
    // False when no child could be started. A child that works while this
    // process goes on yields the processor to it.
    bool start(const Frames& frames, bool yield) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        _pid = ::fork();
        if (_pid == 0) {
            // Only this thread goes on in the child: it names the frames,
            // writes them and ends without the parent's exit handlers.
            // It keeps none of the parent's files (the engine's sockets, the
            // X connection, the cache) and none of its quit signal handlers.
            for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::signal(number, SIG_DFL);
            if (pipe[1] > 3) ::close_range(3, static_cast<unsigned>(pipe[1]) - 1, 0);
            ::close_range(static_cast<unsigned>(pipe[1]) + 1, ~0U, 0);
            ::fcntl(pipe[1], F_SETFL, 0);
            if (yield) ::setpriority(PRIO_PROCESS, 0, 10);
            try {
                writeAll(pipe[1], render(frames));
            } catch (...) {
                ::_exit(1);  // never back into the program's own code
            }
            ::_exit(0);
        }
        ::close(pipe[1]);
        if (_pid < 0) {
            ::close(pipe[0]);
            return false;
        }
        _fd = pipe[0];
        return true;
    }

    ~Child() { finish(false); }

    int fd() const { return _fd; }

    enum class Read { More, End, Failed };
    Read readSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(_fd, buffer, sizeof buffer);
            if (n > 0) {
                _text.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) return finish(true) ? Read::End : Read::Failed;
            if (errno == EINTR) continue;
            return errno == EAGAIN ? Read::More : Read::Failed;
        }
    }

    const std::string& text() const { return _text; }

    // Closes the pipe and reaps the child (which is ending when it closed its
    // end, or is stopped here); true when it ended normally.
    bool finish(bool closedByChild) {
        if (_pid <= 0) return false;
        ::close(_fd);
        if (!closedByChild) ::kill(_pid, SIGKILL);
        int status = 0;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        _pid = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t _pid = 0;
    int _fd = -1;
    std::string _text;
};
}  // namespace

[[gnu::noinline]] Frames capture() {
    Frames frames;
    for (const auto& frame : boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1)))  // not this function
        frames.push_back(frame.address());
    return frames;
}

QString symbolize(const Frames& frames) {
    Child child;
    if (child.start(frames, false)) {
        const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
        for (;;) {
            const Child::Read read = child.readSome();
            if (read == Child::Read::End) return QString::fromStdString(child.text());
            if (read == Child::Read::Failed) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd wait{child.fd(), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
    }
    return QString::fromStdString(render(frames));
}

QCoro::Task<QString> symbolizeLater(Frames frames) {
    Child child;
    if (child.start(frames, true)) {
        QSocketNotifier readable(child.fd(), QSocketNotifier::Read);
        for (;;) {
            const Child::Read read = child.readSome();
            if (read == Child::Read::End) co_return QString::fromStdString(child.text());
            if (read == Child::Read::Failed) break;
            if (!co_await qCoro(&readable, &QSocketNotifier::activated, kYieldingChildTimeLimit)) break;
        }
    }
    co_return QString::fromStdString(render(frames));
}

}  // namespace StackTrace
