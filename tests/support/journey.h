#pragma once
// The frame of an end-to-end journey: the simulator, the real program on the
// test's display with a fresh data home, and what its page reported showing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/lumora_process.h"
#include "support/service_sim.h"
#include "support/x_desktop.h"

class Journey : public testing::Test {
protected:
    void SetUp() override;

    // The note the simulator's page sends when a list ("recent" or "starred")
    // has been drawn: {"ids": [...]} or {"error": "..."}, with "user".
    nlohmann::json waitForShown(const std::string& list, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Starts the program and waits for both lists of the home page.
    void startAndWaitForHome();
    // The program's window of its own (not a dialog of it), titled by its page
    // ("Lumora · Recent" on the home page, "Lumora" while it has no title), once it shows.
    XDesktop::Window mainWindow();
    // A title pattern that the main window's matches on the home page; the program's dialogs are "Lumora".
    static QString mainWindowTitle() { return QStringLiteral("^Lumora( .+)?$"); }
    QString ini() const;
    // Ctrl+R in the page, after forgetting the requests seen so far.
    void reloadPage();
    // The "stack_trace" of the start-up record at the log service (its stack
    // is named by a child process that gives way to the program); nothing
    // when no record came.
    std::optional<QString> startRecordStackTrace();

    struct StoredAnswer {
        std::string userId;
        std::string url;
        std::string body;
    };
    // The program's stored API answers whose address is LIKE the pattern,
    // once there are at least `count` of them (the store writes a moment
    // after the page got the answer); whatever is there when the time is up.
    std::vector<StoredAnswer> storedAnswers(const std::string& urlLike, std::size_t count = 0);
    // The simulator's GET of a page of the home page's host.
    ServiceSim::Record pageRequest(const std::string& path, const std::string& query);
    // A dialog of the program titled `title` (one the main window owns, as
    // the main window may bear the same title), checked to be on top where a
    // user sees it, then closed with `key` (keys apart by spaces: "Tab space").
    void closeDialog(const QString& title, const QString& key);

    std::unique_ptr<ServiceSim> sim;
    std::unique_ptr<LumoraProcess> program;
};

// The parsed note, when the record is a page's note about a shown list.
std::optional<nlohmann::json> shownNote(const ServiceSim::Record& record, const std::string& list);
