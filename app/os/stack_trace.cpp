#include "os/stack_trace.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <cstdio>
#include <memory>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dbghelp.h>

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <mutex>
#else
#define BOOST_STACKTRACE_LINK
#include <QSocketNotifier>
#include <boost/stacktrace.hpp>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/async.h"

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

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name and load address of the image that holds `address`.
bool moduleOf(const void* address, std::string& name, std::uintptr_t& base) {
#ifdef Q_OS_WIN
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return false;
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0) return false;
    name = baseName(QString::fromWCharArray(path, static_cast<qsizetype>(length)).replace(u'\\', u'/').toStdString());
    base = reinterpret_cast<std::uintptr_t>(module);
    return true;
#else
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return false;
    name = baseName(info.dli_fname);
    base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return true;
#endif
}

// "0x<address> in <function> (<module>+0x<offset>)" from the loader's tables.
std::string unnamedFrame(const void* address, const std::string& function) {
    std::string text = hex(reinterpret_cast<std::uintptr_t>(address)) + " in " +
                       (function.empty() ? std::string("??") : function);
    std::string module;
    std::uintptr_t base = 0;
    if (moduleOf(address, module, base))
        text += " (" + module + '+' + hex(reinterpret_cast<std::uintptr_t>(address) - base) + ')';
    return text;
}

// What the debug information says about one frame.
struct Symbol {
    std::string function;
    std::string file;  // "" when the frame has no source location
    std::size_t line = 0;
};

// One line per frame, the same on every platform.
template <typename Lookup>
std::string render(const Frames& frames, Lookup&& lookup) {
    std::string text;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const Symbol symbol = lookup(frames[index]);
        if (index) text += '\n';
        text += '#' + std::to_string(index) + ' ';
        if (symbol.file.empty())
            text += unnamedFrame(frames[index], symbol.function);
        else
            text += symbol.function + " at " + symbol.file + ':' + std::to_string(symbol.line);
    }
    return text;
}

#ifdef Q_OS_WIN
// DbgHelp's tables of the loaded images, held only while one batch is named:
// no child can be forked here, and the tables must not stay in memory.
// DbgHelp is single-threaded, so one batch at a time in the whole process.
std::mutex symbolsInUse;

class Symbols {
public:
    Symbols() {
        // A handle of our own: the current process's pseudo handle would share
        // a session with any other component of the process that uses DbgHelp.
        if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &_process, 0,
                               FALSE, DUPLICATE_SAME_ACCESS))
            return;
        // Only the images the frames fall in are read.
        ::SymSetOptions(::SymGetOptions() | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME);
        // The program's own folder, where its .pdb lies (DbgHelp does not look
        // there by itself).
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path, length < MAX_PATH ? length : 0);
        const auto slash = folder.find_last_of(L"\\/");
        folder.resize(slash == std::wstring::npos ? 0 : slash);
        _ready = ::SymInitializeW(_process, folder.empty() ? nullptr : folder.c_str(), TRUE);
    }
    ~Symbols() {
        if (_ready) ::SymCleanup(_process);
        if (_process) ::CloseHandle(_process);
    }
    Symbols(const Symbols&) = delete;
    Symbols& operator=(const Symbols&) = delete;

    bool ready() const { return _ready; }

    Symbol operator()(const void* address) const {
        Symbol symbol;
        const DWORD64 at = reinterpret_cast<DWORD64>(address);
        alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
        auto* info = reinterpret_cast<SYMBOL_INFO*>(buffer);
        info->SizeOfStruct = sizeof(SYMBOL_INFO);
        info->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        if (::SymFromAddr(_process, at, &displacement, info))
            symbol.function.assign(info->Name, std::min<ULONG>(info->NameLen, MAX_SYM_NAME));
        IMAGEHLP_LINE64 line{};
        line.SizeOfStruct = sizeof line;
        DWORD column = 0;
        if (::SymGetLineFromAddr64(_process, at, &column, &line) && line.FileName) {
            // The file as the build gave it, with "/" as on every platform.
            symbol.file = line.FileName;
            for (char& c : symbol.file)
                if (c == '\\') c = '/';
            symbol.line = line.LineNumber;
        }
        return symbol;
    }

private:
    HANDLE _process = nullptr;
    bool _ready = false;
};

// `wait`: false where the process is failing and another thread may hold
// DbgHelp (the lines then stay unnamed).
std::optional<std::vector<QString>> nameHere(const std::vector<Frames>& stacks, bool wait = true) {
    std::unique_lock<std::mutex> lock(symbolsInUse, std::defer_lock);
    if (wait) lock.lock();
    else if (!lock.try_lock()) return std::nullopt;
    try {
        const Symbols symbols;
        if (!symbols.ready()) return std::nullopt;
        std::vector<QString> texts;
        for (const Frames& frames : stacks) texts.push_back(QString::fromStdString(render(frames, symbols)));
        return texts;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> symbolizeHere(const Frames& frames, std::chrono::milliseconds) {
    const auto texts = nameHere({frames}, false);
    if (!texts) return std::nullopt;
    return texts->front();
}

// Loading the symbol tables takes long: it runs on a pool thread while the
// event loop goes on.
QCoro::Task<std::optional<std::vector<QString>>> nameHereLater(std::vector<Frames> stacks) {
    using Texts = std::optional<std::vector<QString>>;
    auto promise = std::make_shared<QPromise<Texts>>();
    QFuture<Texts> texts = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, stacks = std::move(stacks)] {
        promise->addResult(nameHere(stacks));
        promise->finish();
    });
    co_return co_await texts;
}
#else
// Only ever run in a child: the parser's tables stay there.
std::string render(const Frames& frames) {
    return render(frames, [](const void* address) {
        const boost::stacktrace::frame frame(address);
        Symbol symbol{frame.name(), frame.source_file(), 0};
        if (!symbol.file.empty()) symbol.line = frame.source_line();
        return symbol;
    });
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
            if (n == 0) return finish(true) && _complete() ? Read::End : Read::Failed;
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
    bool _complete() const { return texts().size() == _expected && _text.ends_with('\0'); }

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

#endif

Namer& namer() {
#ifdef Q_OS_WIN
    static Namer instance = nameHereLater;
#else
    static Namer instance = nameInChild;
#endif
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

Q_NEVER_INLINE Frames capture() {
    Frames frames;
#ifdef Q_OS_WIN
    void* chunk[62];  // the most one call returns on older systems
    for (ULONG skip = 1;; skip += 62) {  // not this function
        const USHORT count = ::RtlCaptureStackBackTrace(skip, 62, chunk, nullptr);
        frames.insert(frames.end(), chunk, chunk + count);
        if (count < 62) break;
    }
#else
    for (const auto& frame : boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1)))  // not this function
        frames.push_back(frame.address());
#endif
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
        std::string module;
        std::uintptr_t base = 0;
        return moduleOf(reinterpret_cast<const void*>(&ownModule), module, base) ? QString::fromStdString(module)
                                                                                 : QString();
    }();
    return name;
}

std::optional<QString> symbolize(const Frames& frames, std::chrono::milliseconds limit) {
    if (blockingNamer()) return blockingNamer()(frames);
#ifdef Q_OS_WIN
    return symbolizeHere(frames, limit);
#else
    return symbolizeInChild(frames, limit);
#endif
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
