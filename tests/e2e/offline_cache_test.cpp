// The page's API answers are kept: with the API gone, slow, failing or
// answering garbage, the lists the user saw last are drawn again from the
// cache, and nothing already stored is lost.
#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"

namespace {
using Json = nlohmann::json;

bool isDocumentsCall(const ServiceSim::Record& r) { return r["path"] == "/app/lumora/v3/documents"; }

class OfflineCache : public Journey {
protected:
    // Every stored answer of the documents API, url -> body.
    std::map<std::string, std::string> storedDocuments(std::size_t count = 0) {
        std::map<std::string, std::string> out;
        for (const auto& answer : storedAnswers("%/documents?%", count)) out[answer.url] = answer.body;
        return out;
    }
};

TEST_F(OfflineCache, ListsSurviveEveryApiFault) {
    program->start();
    const auto recent = waitForShown("recent");
    const auto starred = waitForShown("starred");
    ASSERT_TRUE(recent.contains("ids")) << recent;
    ASSERT_TRUE(starred.contains("ids")) << starred;
    ASSERT_FALSE(recent["ids"].empty());
    // recent came by fetch, starred by XMLHttpRequest
    const auto stored = storedDocuments(2);
    ASSERT_EQ(stored.size(), 2u);

    // Where the page's answer comes from: the store, or the service's answer
    // handed over as it came (the page then shows its error).
    struct Fault {
        const char* name;
        const char* state;
        const char* extra;
        const char* mode;  // how the simulator marks the calls it spoiled; null when none arrive
        bool recentFromStore;   // fetch: a network failure, time-out or an error page that is not JSON
        bool starredFromStore;  // XMLHttpRequest: a network failure or time-out only
    };
    const Fault faults[] = {
        {"offline", "offline", "", "offline", true, true},
        {"HTTP 500", "failing", "&failure=http500", "failing", false, false},
        // A success is the page's to read, as in a browser; what it got is
        // never stored over the good answer.
        {"not JSON", "failing", "&failure=not-json", "failing", false, false},
        // beyond the 8 s the program allows an API call
        {"slow", "slow", "&delay_ms=10000", "slow", true, true},
        // the handshake fails, so the simulator sees nothing
        {"certificate from an unknown CA", "untrusted", "", nullptr, true, true},
    };
    auto check = [](const Json& shown, const Json& before, bool fromStore) {
        if (fromStore) {
            EXPECT_EQ(shown.value("ids", Json()), before["ids"]) << shown;
        } else {
            EXPECT_TRUE(shown.contains("error") && !shown.contains("ids")) << shown;
        }
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        sim->setMode("api", fault.state, fault.extra);
        // Connections the browser keeps open would skip the handshake; the
        // simulator ends idle ones after 3 s.
        if (fault.mode == nullptr) runEventLoopFor(std::chrono::milliseconds(3500));
        reloadPage();
        check(waitForShown("recent"), recent, fault.recentFromStore);
        check(waitForShown("starred"), starred, fault.starredFromStore);
        const auto spoiled = sim->waitForRequest(
            [&](const auto& r) { return isDocumentsCall(r) && r.value("mode", "") == (fault.mode ? fault.mode : ""); },
            std::chrono::seconds(fault.mode ? 15 : 0));
        EXPECT_EQ(spoiled.is_null(), fault.mode == nullptr) << "the page did ask the API, or passed an unknown CA";
        EXPECT_TRUE(program->running());
    }
    sim->setMode("api", "online");
    EXPECT_EQ(storedDocuments(), stored) << "a fault replaced a stored answer";
}

TEST_F(OfflineCache, NothingStoredMeansThePageSeesTheFailure) {
    sim->setMode("api", "offline");
    program->start();
    const auto recent = waitForShown("recent");
    EXPECT_TRUE(recent.contains("error")) << recent;
    EXPECT_FALSE(recent.contains("ids")) << recent;
    EXPECT_TRUE(program->running());
}

}  // namespace
