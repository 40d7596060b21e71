#pragma once
// The accounts and mind maps of the simulated service, the API tokens it has
// issued and the sign-in states waiting to be exchanged.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace sim {

class Catalog {
public:
    explicit Catalog(std::string avatarBase);

    bool hasAccount(std::int64_t userId) const;
    // A provider approved the account: a fresh one-time state for it.
    std::string issueState(std::int64_t userId);
    // Exchanges a state once for the account's basic record with a new API token.
    std::optional<nlohmann::ordered_json> redeemState(const std::string& state);
    // The user a "Bearer <token>" header stands for: 0 without a header,
    // nothing for a token the service never issued.
    std::optional<std::int64_t> userForAuthorization(const std::string& header) const;

    nlohmann::ordered_json userRecord(std::int64_t userId) const;
    // scope "recent" (newest first) or "starred".
    nlohmann::ordered_json documents(std::int64_t userId, const std::string& scope) const;
    std::optional<nlohmann::ordered_json> document(std::int64_t userId, const std::string& id) const;

private:
    struct Account {
        std::string nickname;
        std::string email;
    };
    std::string _avatarBase;
    std::int64_t _epoch;
    std::unordered_map<std::int64_t, Account> _accounts;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, std::int64_t> _states;
    std::unordered_map<std::string, std::int64_t> _tokens;
};

std::string randomHex(std::size_t bytes);

}  // namespace sim
