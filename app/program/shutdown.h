#pragma once
// The end of the program, after the event loop has been left: windows and
// pages first, then the engine's profile (which writes cookies and local
// storage), then the response cache. Bounded by ProcessExit's hard bound.

#include <memory>

class IndexPage;

namespace Shutdown {

// The root view goes once the main view (whose events reach its controller) has.
void closeAll(int exitCode, std::unique_ptr<IndexPage> rootView);

}  // namespace Shutdown
