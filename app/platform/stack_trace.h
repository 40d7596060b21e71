#pragma once
// Stack traces for the remote log records. Capturing the frames is cheap;
// naming them parses the debug information and symbol tables of every loaded
// image, and the parser keeps what it parsed for the life of the process. So
// a short-lived child process names the frames and this process only reads
// the text back.

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

namespace StackTrace {

using Frames = std::vector<const void*>;

// The calling thread's return addresses, innermost first.
Frames capture();

// One "#<n> <function> at <file>:<line>" line per frame (without " at ..."
// when the frame has no source location). Blocks until the child is done.
QString symbolize(const Frames& frames);

// The same, while the event loop keeps running; the child gives way to this
// process, so the text may take a while on a busy machine.
QCoro::Task<QString> symbolizeLater(Frames frames);

}  // namespace StackTrace
