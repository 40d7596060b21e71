#pragma once
// What the simulator received, for tests to read through the control port.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sim {

class RequestLog {
public:
    // Stores the record, gives it the next "seq" and returns that number.
    std::int64_t add(nlohmann::ordered_json record);
    // Adds or replaces members of an earlier record (the answer, a check's outcome).
    void annotate(std::int64_t seq, const nlohmann::ordered_json& members);
    // Records whose "seq" is greater than `since`.
    nlohmann::ordered_json since(std::int64_t since) const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<nlohmann::ordered_json> _records;
    std::int64_t _next = 1;
};

}  // namespace sim
