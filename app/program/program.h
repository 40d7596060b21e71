#pragma once
// The running program: it owns the root view. Start-up makes it once the
// components are up (show), what later starts ask for goes to it (handle),
// and the orderly end destroys it after the windows and before the engine's
// profile (close). Nothing else creates or deletes the root view.

#include <memory>
#include <optional>

#include "home/view.h"
#include "desktop/single_instance.h"

class Program {
public:
    Program();
    ~Program();

    // Builds and shows the root view, which then does what the program was
    // started for, and any request that came while it started.
    void show(const InstanceRequest& atStart);
    // A later start's request: to the root view, or kept until it is shown
    // (the window can come forward before).
    void handle(const InstanceRequest& request);
    // The orderly end, after the event loop has been left.
    void close(int exitCode);

private:
    std::unique_ptr<IndexPage> _rootView;
    std::optional<InstanceRequest> _untilShown;
};
