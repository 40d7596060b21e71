#pragma once
// The frame of an end-to-end journey: the simulator, the real program on the
// test's display with a fresh data home, and what its page reported showing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/lumora_process.h"
#include "support/service_sim.h"
#include "support/x_desktop.h"

class Journey : public testing::Test {
protected:
    void SetUp() override;

    // The note the simulator's page sends when a list ("recent" or "starred")
    // has been drawn: {"ids": [...]} or {"error": "..."}, with "user".
    nlohmann::json waitForShown(const std::string& list, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Starts the program and waits for both lists of the home page.
    void startAndWaitForHome();
    XDesktop::Window mainWindow();
    // Ctrl+R in the page, after forgetting the requests seen so far.
    void reloadPage();

    std::unique_ptr<ServiceSim> sim;
    std::unique_ptr<LumoraProcess> program;
};

// The parsed note, when the record is a page's note about a shown list.
std::optional<nlohmann::json> shownNote(const ServiceSim::Record& record, const std::string& list);
