#pragma once
// The request bodies that route handlers received, in arrival order.
// TestHttpsServer::requests() is recorded before a body is read, so tests
// that check bodies collect them here from their handlers.

#include <mutex>
#include <string>
#include <vector>

class ReceivedBodies {
public:
    void add(std::string body) {
        std::lock_guard lock(_mutex);
        _bodies.push_back(std::move(body));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(_mutex);
        return _bodies;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _bodies;
};
