#include "platform/stack_trace.h"

#define BOOST_STACKTRACE_LINK
#include <QCoro/QCoroSignal>
#include <QObject>
#include <QSocketNotifier>
#include <boost/stacktrace.hpp>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "global/async.h"

namespace StackTrace {
namespace {
// A child that works while this process goes on gives way to it, so on a busy
// machine it may take a while without holding anything up.
constexpr std::chrono::milliseconds kYieldingChildTimeLimit{180000};
// Stacks waiting for the next child beyond this many stay unnamed.
constexpr std::size_t kMaxWaiting = 64;

std::string hex(std::uintptr_t value) {
    char text[2 + 2 * sizeof value + 1];
    std::snprintf(text, sizeof text, "0x%zx", static_cast<std::size_t>(value));
    return text;
}

std::string baseName(const char* path) {
    const std::string text = path ? path : "";
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// "0x<address> in <function> (<module>+0x<offset>)" from the loader's tables.
std::string unnamedFrame(const void* address, const std::string& function) {
    std::string text = hex(reinterpret_cast<std::uintptr_t>(address)) + " in " +
                       (function.empty() ? std::string("??") : function);
    Dl_info info{};
    if (::dladdr(address, &info) && info.dli_fname)
        text += " (" + baseName(info.dli_fname) + '+' +
                hex(reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase)) +
                ')';
    return text;
}

// Only ever run in a child: the parser's tables stay there.
std::string render(const Frames& frames) {
    std::string text;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const boost::stacktrace::frame frame(frames[index]);
        if (index) text += '\n';
        text += '#' + std::to_string(index) + ' ';
        const std::string file = frame.source_file();
        if (file.empty())
            text += unnamedFrame(frames[index], frame.name());
        else
            text += frame.name() + " at " + file + ':' + std::to_string(frame.source_line());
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

// The child process that names stacks and writes their texts into a pipe,
// each followed by a NUL.
class Child {
public:
    // False when no child could be started. A child that works while this
    // process goes on yields the processor to it.
    bool start(const std::vector<Frames>& stacks, bool yield) {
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
                for (const Frames& frames : stacks) writeAll(pipe[1], render(frames) + '\0');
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
        _expected = stacks.size();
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
            if (n == 0) return finish(true) && complete() ? Read::End : Read::Failed;
            if (errno == EINTR) continue;
            return errno == EAGAIN ? Read::More : Read::Failed;
        }
    }

    std::vector<QString> texts() const {
        std::vector<QString> result;
        std::size_t begin = 0;
        for (std::size_t end = _text.find('\0'); end != std::string::npos; end = _text.find('\0', begin)) {
            result.push_back(QString::fromStdString(_text.substr(begin, end - begin)));
            begin = end + 1;
        }
        return result;
    }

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
    bool complete() const { return texts().size() == _expected && _text.ends_with('\0'); }

    pid_t _pid = 0;
    int _fd = -1;
    std::size_t _expected = 0;
    std::string _text;
};

std::optional<QString> symbolizeInChild(const Frames& frames, std::chrono::milliseconds limit) {
    Child child;
    if (!child.start({frames}, false)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const Child::Read read = child.readSome();
        if (read == Child::Read::End) return child.texts().front();
        if (read == Child::Read::Failed) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{child.fd(), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

QCoro::Task<std::optional<std::vector<QString>>> nameInChild(std::vector<Frames> stacks) {
    Child child;
    if (!child.start(stacks, true)) co_return std::nullopt;
    QSocketNotifier readable(child.fd(), QSocketNotifier::Read);
    for (;;) {
        const Child::Read read = child.readSome();
        if (read == Child::Read::End) co_return child.texts();
        if (read == Child::Read::Failed) co_return std::nullopt;
        if (!co_await qCoro(&readable, &QSocketNotifier::activated, kYieldingChildTimeLimit)) co_return std::nullopt;
    }
}

Namer& namer() {
    static Namer instance = nameInChild;
    return instance;
}

BlockingNamer& blockingNamer() {
    static BlockingNamer instance;
    return instance;
}

// The stacks that the next child names, and their texts once it is done.
class Batch : public QObject {
    Q_OBJECT
public:
    std::vector<Frames> stacks;
    std::vector<QString> texts;
    bool done = false;

    void finish(std::optional<std::vector<QString>> named) {
        if (named && named->size() == stacks.size()) {
            texts = std::move(*named);
        } else {
            for (const Frames& frames : stacks) texts.push_back(unnamed(frames));
        }
        done = true;
        emit finished();
    }

signals:
    void finished();
};

std::shared_ptr<Batch>& waiting() {
    static std::shared_ptr<Batch> batch;
    return batch;
}

bool& naming() {
    static bool busy = false;
    return busy;
}

// One child at a time; what arrives meanwhile waits for the next.
QCoro::Task<> nameWaitingBatches() {
    naming() = true;
    while (std::shared_ptr<Batch> batch = std::exchange(waiting(), nullptr)) {
        std::optional<std::vector<QString>> named;
        try {
            named = co_await namer()(batch->stacks);
        } catch (...) {
            named.reset();
        }
        batch->finish(std::move(named));
    }
    naming() = false;
}
}  // namespace

[[gnu::noinline]] Frames capture() {
    Frames frames;
    for (const auto& frame : boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1)))  // not this function
        frames.push_back(frame.address());
    return frames;
}

QString unnamed(const Frames& frames) {
    std::string text;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        if (index) text += '\n';
        text += '#' + std::to_string(index) + ' ' + unnamedFrame(frames[index], {});
    }
    return QString::fromStdString(text);
}

QString ownModule() {
    static const QString name = [] {
        Dl_info info{};
        return ::dladdr(reinterpret_cast<const void*>(&ownModule), &info)
                   ? QString::fromStdString(baseName(info.dli_fname))
                   : QString();
    }();
    return name;
}

std::optional<QString> symbolize(const Frames& frames, std::chrono::milliseconds limit) {
    if (blockingNamer()) return blockingNamer()(frames);
    return symbolizeInChild(frames, limit);
}

QCoro::Task<QString> symbolizeLater(Frames frames) {
    std::shared_ptr<Batch>& next = waiting();
    if (next && next->stacks.size() >= kMaxWaiting) co_return unnamed(frames);
    if (!next) next = std::make_shared<Batch>();
    const std::shared_ptr<Batch> batch = next;
    const std::size_t index = batch->stacks.size();
    batch->stacks.push_back(std::move(frames));
    if (!naming()) Async::spawn(nameWaitingBatches());
    if (!batch->done) co_await qCoro(batch.get(), &Batch::finished);
    co_return batch->texts.at(index);
}

ScopedNamer::ScopedNamer(Namer replacement) : _previous(std::exchange(namer(), std::move(replacement))) {}
ScopedNamer::~ScopedNamer() { namer() = std::move(_previous); }

ScopedBlockingNamer::ScopedBlockingNamer(BlockingNamer replacement)
    : _previous(std::exchange(blockingNamer(), std::move(replacement))) {}
ScopedBlockingNamer::~ScopedBlockingNamer() { blockingNamer() = std::move(_previous); }

}  // namespace StackTrace

#include "stack_trace.moc"
