#pragma once
// Stack traces for the remote log records. Capturing the frames is cheap;
// naming them parses the debug information and symbol tables of every loaded
// image, and the parser keeps what it parsed for the life of the process. So
// frames are only ever named in a short-lived child process, and this process
// only reads the text back; when no child can name them, they stay unnamed.
// Windows forks no child: there the frames are named in this process, with
// the symbol tables loaded for the naming and released right after it.

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace StackTrace {

using Frames = std::vector<const void*>;

// The calling thread's return addresses, innermost first.
Frames capture();

// One line per frame, from the loader's tables only (nothing is parsed, so it
// is safe in a failing process): "#<n> 0x<address> in ?? (<module>+0x<offset>)".
QString unnamed(const Frames& frames);

// The module name that unnamed lines give the program's own executable.
QString ownModule();

// Named lines: "#<n> <function> at <file>:<line>" for a frame with a source
// location, the unnamed form with the function's name otherwise. Waits for
// the child at most `limit`; nothing when the child fails or is too slow.
std::optional<QString> symbolize(const Frames& frames,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

// The same while the event loop keeps running. Requests made while a child
// is busy are named together by the next one; the unnamed lines when no child
// names them (or too many wait).
QCoro::Task<QString> symbolizeLater(Frames frames);

// What names a batch of stacks later: one text per stack, or nothing on a
// failure. The child process, unless a test replaces it.
using Namer = std::function<QCoro::Task<std::optional<std::vector<QString>>>(std::vector<Frames>)>;

class ScopedNamer {
public:
    explicit ScopedNamer(Namer namer);
    ~ScopedNamer();
    ScopedNamer(const ScopedNamer&) = delete;
    ScopedNamer& operator=(const ScopedNamer&) = delete;

private:
    Namer _previous;
};

// What names one stack while the caller waits (the ending process's record).
using BlockingNamer = std::function<std::optional<QString>(const Frames&)>;

class ScopedBlockingNamer {
public:
    explicit ScopedBlockingNamer(BlockingNamer namer);
    ~ScopedBlockingNamer();
    ScopedBlockingNamer(const ScopedBlockingNamer&) = delete;
    ScopedBlockingNamer& operator=(const ScopedBlockingNamer&) = delete;

private:
    BlockingNamer _previous;
};

}  // namespace StackTrace
