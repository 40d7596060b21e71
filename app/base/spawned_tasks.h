#pragma once
// The tasks started through Async::spawn while one of these is in place
// (Replaceable<SpawnedTasks>) that have not ended yet, so a test waits for
// their end rather than for a fixed time.

#include <memory>

struct SpawnedTasks {
    // Shared with the tasks, which may outlive the object.
    std::shared_ptr<int> running = std::make_shared<int>(0);

    bool allEnded() const { return *running == 0; }
};
