#pragma once
// The end of the program, after the event loop has been left: windows and
// pages first, then the engine's profile (which writes cookies and local
// storage), then the response cache. Bounded by ProcessExit's hard bound.

namespace Shutdown {

void closeAll(int exitCode);

}  // namespace Shutdown
