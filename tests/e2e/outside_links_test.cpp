// An outside address in the main view, as a user meets one: the link in a
// map note opens in the default browser (a stand-in xdg-open on PATH), once,
// and the map stays where it was.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/fake_file_manager.h"
#include "support/journey.h"

namespace {
using OutsideLinks = Journey;

TEST_F(OutsideLinks, AMapNotesLinkOpensInTheBrowserOnceAndTheMapStays) {
    FakeFileManager xdgOpen;  // the desktop's opener, which QDesktopServices calls
    program->start({QStringLiteral("lumora://app/docs/w3lc0me")});
    const auto map = sim->waitForRequest(
        [](const auto& r) { return r["path"] == "/app/lumora/v3/documents/w3lc0me" && r.contains("status"); },
        std::chrono::seconds(30));
    ASSERT_FALSE(map.is_null()) << "the map never loaded";
    const auto since = sim->requests().size();

    XDesktop::key(mainWindow(), {QStringLiteral("ctrl+k")});
    EXPECT_EQ(xdgOpen.waitForCalls(1), QByteArray("1|https://www.outside.test/article\n"));
    waitUntil([] { return false; }, std::chrono::seconds(2));  // time for a second hand-over, should one come
    xdgOpen.settle();
    EXPECT_EQ(xdgOpen.log(), QByteArray("1|https://www.outside.test/article\n"));

    // Nothing left the map: no request to the outside site, no new page load.
    const auto after = sim->requests();
    for (std::size_t i = since; i < after.size(); ++i) {
        EXPECT_NE(after[i]["host"], "www.outside.test") << after[i];
        EXPECT_NE(after[i]["path"], "/app/docs/w3lc0me") << after[i];
    }
}
}  // namespace
