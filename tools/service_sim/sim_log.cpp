/*
 * Keeps request records in memory in order of arrival, numbered so that one can be completed later
 * and readers can fetch just the newer ones, with one mutex around each operation.
 */
#include "sim_log.h"

namespace sim {

std::int64_t RequestLog::add(nlohmann::ordered_json record) {
    std::lock_guard lock(_mutex);
    const auto seq = _next++;
    nlohmann::ordered_json stored{{"seq", seq}};
    stored.update(record);
    _records.push_back(std::move(stored));
    return seq;
}

void RequestLog::annotate(std::int64_t seq, const nlohmann::ordered_json& members) {
    std::lock_guard lock(_mutex);
    // The search runs from the newest record; a number that clear() has removed is silently
    // ignored.
    for (auto it = _records.rbegin(); it != _records.rend(); ++it) {
        if ((*it)["seq"] == seq) {
            it->update(members);
            return;
        }
    }
}

nlohmann::ordered_json RequestLog::since(std::int64_t since) const {
    std::lock_guard lock(_mutex);
    auto out = nlohmann::ordered_json::array();
    for (const auto& record : _records)
        if (record["seq"].get<std::int64_t>() > since) out.push_back(record);
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(_mutex);
    // The counter keeps running, so old numbers are not given out again.
    _records.clear();
}

}  // namespace sim
