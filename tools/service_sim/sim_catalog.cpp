/*
 * Holds the simulator's made-up accounts and documents and answers for them as JSON. A sign-in
 * runs in two steps: issueState ties a random state to a user, and redeemState trades it once for
 * a token and the user's profile. userForAuthorization then turns the token in a request header
 * back into a user id, which selects what userRecord, documents and document return. Documents
 * come from a fixed table, while states and tokens change at run time and are guarded by one
 * mutex.
 */
#include "sim_catalog.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace sim {
namespace {
// One document as written in the table. Its age is kept in hours, so the dates stay recent
// whenever the simulator is started.
struct DocumentSeed {
    std::int64_t owner;
    const char* id;
    const char* title;
    int hoursAgo;
    const char* color;
    bool starred;
    std::vector<const char*> topics;
};

// Guests (user 0) see the tutorial maps; each account has maps of its own, so
// an answer meant for one user is easy to tell from another's.
const std::vector<DocumentSeed>& seeds() {
    // Built once on the first call and only read afterwards, so requests on several threads need
    // no lock for it.
    static const std::vector<DocumentSeed> list{
        {0, "w3lc0me", "Welcome to Lumora", 1, "#6c5ce7", true, {"Create a map", "Add topics", "Share", "Export"}},
        {0, "k5hortc", "Keyboard shortcuts", 26, "#00b894", false, {"Tab: child", "Enter: sibling", "Space: edit"}},
        {0, "t3mpl8s", "Meeting notes template", 75, "#e17055", false, {"Agenda", "Decisions", "Actions"}},
        {0, "br41nst", "Brainstorm: product names", 170, "#0984e3", true, {"Short", "Memorable", "Available"}},
        {1001, "q4plan1", "Q4 launch plan", 2, "#d63031", true, {"Goals", "Timeline", "Risks", "Owners", "Budget"}},
        {1001, "r34d1ng", "Reading list 2026", 9, "#00cec9", false, {"Fiction", "Science", "History"}},
        {1001, "tr1pk0b", "Trip to Kyōto – Überblick", 30, "#fdcb6e", true, {"Flights", "Ryokan", "Temples", "Food"}},
        {1001, "th3s1s0", "Thesis outline", 96, "#a29bfe", false, {"Question", "Method", "Results", "Discussion"}},
        {1001, "h0m3r3n", "Home renovation", 240, "#55efc4", false, {"Kitchen", "Garden", "Costs"}},
        {1002, "b4ndt0u", "Band tour 2027", 4, "#e84393", true, {"Cities", "Venues", "Crew"}},
        {1002, "gr4nt01", "Grant proposal", 50, "#74b9ff", false, {"Aims", "Budget", "Impact"}},
    };
    return list;
}

// Works out the derived fields. For "k5hortc", 26 hours put updated_at 93600 seconds before the
// epoch, and three topics give a node_count of 1 + 4 * 3 = 13.
nlohmann::ordered_json toJson(const DocumentSeed& seed, std::int64_t epoch) {
    return {{"id", seed.id},
            {"title", seed.title},
            {"updated_at", epoch - seed.hoursAgo * 3600},
            {"color", seed.color},
            {"starred", seed.starred},
            {"node_count", 1 + 4 * static_cast<int>(seed.topics.size())},
            {"topics", seed.topics}};
}
}  // namespace

// Gives two digits for each byte, the high half first, so 16 bytes make 32 characters and the byte
// 0x3f becomes "3f". Throws when OpenSSL has no random bytes to give.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no randomness");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : raw) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The time is taken once here, so a document keeps the same dates in each answer for as long as
// the catalog lives.
Catalog::Catalog(std::string avatarBase)
    : _avatarBase(std::move(avatarBase)),
      _epoch(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count()),
      _accounts{{1001, {"Mira Jensen", "mira@example.test"}}, {1002, {"Tomás Oyelaran", "tomas@example.test"}}} {}

bool Catalog::hasAccount(std::int64_t userId) const { return _accounts.count(userId) > 0; }

// Does not check the user. Ask hasAccount first, since redeemState throws for an id without an
// account.
std::string Catalog::issueState(std::int64_t userId) {
    auto state = randomHex(16);
    std::lock_guard lock(_mutex);
    _states[state] = userId;
    return state;
}

// Looks up the state, removes it and stores the new token under one lock, so of two requests with
// the same state only one gets a token. The other gets nullopt, like an unknown state.
std::optional<nlohmann::ordered_json> Catalog::redeemState(const std::string& state) {
    std::int64_t userId = 0;
    std::string token;
    {
        std::lock_guard lock(_mutex);
        const auto it = _states.find(state);
        if (it == _states.end()) return std::nullopt;
        userId = it->second;
        _states.erase(it);
        // For user 1001 this is "lm1,1001," followed by 24 hexadecimal digits.
        token = "lm1," + std::to_string(userId) + "," + randomHex(12);
        _tokens[token] = userId;
    }
    const auto& account = _accounts.at(userId);
    return nlohmann::ordered_json{{"api_token", token},
                                  {"nickname", account.nickname},
                                  {"avatar", _avatarBase + std::to_string(userId) + ".svg"},
                                  {"country_code", "44"},
                                  {"telephone", ""},
                                  {"email", account.email},
                                  {"created_at", _epoch - 400 * 86400},
                                  {"last_login_time", _epoch},
                                  {"status", 1},
                                  {"user_id", userId}};
}

// No header means the guest, user 0; a known token gives its user; anything else gives nullopt.
// Callers must test the optional and not the number, because 0 is a valid answer. The prefix must
// match exactly, including its case and the one blank.
std::optional<std::int64_t> Catalog::userForAuthorization(const std::string& header) const {
    if (header.empty()) return 0;
    static const std::string kBearer = "Bearer ";
    if (header.rfind(kBearer, 0) != 0) return std::nullopt;
    std::lock_guard lock(_mutex);
    const auto it = _tokens.find(header.substr(kBearer.size()));
    if (it == _tokens.end()) return std::nullopt;
    return it->second;
}

// Throws std::out_of_range for an id without an account, and that includes the guest's 0.
nlohmann::ordered_json Catalog::userRecord(std::int64_t userId) const {
    const auto& account = _accounts.at(userId);
    return {{"user_id", userId},
            {"nickname", account.nickname},
            {"email", account.email},
            {"avatar", _avatarBase + std::to_string(userId) + ".svg"},
            {"plan", userId == 1001 ? "pro" : "free"},
            {"storage_used", 12 * 1024 * 1024},
            {"created_at", _epoch - 400 * 86400}};
}

// Only "starred" filters; any other scope lists all the user's documents and is handed back as
// given. User 1001 has five documents, two of them starred, so total is 5 or 2.
nlohmann::ordered_json Catalog::documents(std::int64_t userId, const std::string& scope) const {
    auto items = nlohmann::ordered_json::array();
    for (const auto& seed : seeds())
        if (seed.owner == userId && (scope != "starred" || seed.starred)) items.push_back(toJson(seed, _epoch));
    return {{"items", items}, {"total", items.size()}, {"scope", scope}};
}

// Another user's document gives nullopt just as an unknown id does, so the answer does not reveal
// that it exists.
std::optional<nlohmann::ordered_json> Catalog::document(std::int64_t userId, const std::string& id) const {
    for (const auto& seed : seeds())
        if (seed.owner == userId && id == seed.id) return toJson(seed, _epoch);
    return std::nullopt;
}

}  // namespace sim
