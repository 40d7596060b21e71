#include "support/journey.h"

#include <stdexcept>

#include "support/event_loop.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

std::optional<nlohmann::json> shownNote(const ServiceSim::Record& record, const std::string& list) {
    if (record["method"] != "POST" || record["path"] != "/app/events") return std::nullopt;
    const auto note = nlohmann::json::parse(record["body"].get<std::string>(), nullptr, false);
    if (!note.is_object() || note.value("event", "") != "shown" || note.value("list", "") != list) return std::nullopt;
    return note;
}

void Journey::SetUp() {
    if (std::getenv("LUMORA_SIM_CERT") == nullptr) GTEST_SKIP() << "needs scripts/sim-env";
    sim = std::make_unique<ServiceSim>();
    program = std::make_unique<LumoraProcess>(TestEnv::freshDataHome());
}

std::vector<Journey::StoredAnswer> Journey::storedAnswers(const std::string& urlLike, std::size_t count) {
    const std::string where = " FROM HttpCacheModel WHERE url LIKE '" + urlLike + "' ORDER BY userId, url";
    std::vector<StoredAnswer> answers;
    waitUntil([&] {
        SqliteFile db(program->file(QStringLiteral("cache/default.sqlite")));
        const auto users = db.column(("SELECT userId" + where).c_str());
        const auto urls = db.column(("SELECT url" + where).c_str());
        const auto bodies = db.column(("SELECT body" + where).c_str());
        answers.clear();
        for (int i = 0; i < users.size(); ++i)
            answers.push_back({users[i].toStdString(), urls[i].toStdString(), bodies[i].toStdString()});
        return answers.size() >= count;
    }, std::chrono::seconds(20));  // a busy machine writes the page's answers late
    return answers;
}

nlohmann::json Journey::waitForShown(const std::string& list, std::chrono::milliseconds timeout) {
    const auto record = sim->waitForRequest([&](const auto& r) { return shownNote(r, list).has_value(); }, timeout);
    if (record.is_null()) throw std::runtime_error("the page never showed its " + list + " list");
    return *shownNote(record, list);
}

void Journey::startAndWaitForHome() {
    program->start();
    waitForShown("recent");
    waitForShown("starred");
}

std::optional<QString> Journey::startRecordStackTrace() {
    const auto started = sim->waitForRequest(
        [](const ServiceSim::Record& r) {
            return r["path"] == "/logstores/lumora-log/track" &&
                   r["body"].get<std::string>().find("app started") != std::string::npos;
        },
        std::chrono::seconds(60));
    if (started.is_null()) return std::nullopt;
    const auto record = nlohmann::json::parse(started["body"].get<std::string>())["__logs__"][0];
    return QString::fromStdString(record["stack_trace"].get<std::string>());
}

QString Journey::ini() const {
    return QString::fromUtf8(TestEnv::readFile(program->file(QStringLiteral("config.ini"))));
}

XDesktop::Window Journey::mainWindow() {
    // The one window of its own among those titled alike: About and the
    // program's messages bear the same title, and the X server may list
    // them in either order.
    std::optional<XDesktop::Window> window;
    waitUntil([&] {
        window.reset();
        // Its title is the page's: the role names it.
        for (const auto found : XDesktop::windowsNamed(QStringLiteral(".*"), program->pid()))
            if (XDesktop::transientFor(found) == 0 && XDesktop::role(found) == u"main") window = found;
        return window.has_value();
    }, std::chrono::seconds(15), std::chrono::milliseconds(100));
    if (!window) throw std::runtime_error("the main window is not on the display");
    return *window;
}

void Journey::reloadPage() {
    const auto window = mainWindow();
    sim->clearRequests();
    // A click on an empty spot beside the greeting first, as a user would:
    // after a pop-up has come and gone the page may not have the keyboard.
    XDesktop::click(XDesktop::geometry(window).topLeft() + QPoint(1000, 120));
    XDesktop::key(window, {QStringLiteral("ctrl+r")});
}

ServiceSim::Record Journey::pageRequest(const std::string& path, const std::string& query) {
    return sim->waitForRequest([&](const ServiceSim::Record& r) {
        return r["method"] == "GET" && r["host"] == "app.lumora.test" && r["path"] == path && r["query"] == query;
    }, std::chrono::seconds(30));
}

void Journey::closeDialog(const QString& title, const QString& key) {
    using namespace std::chrono_literals;
    std::optional<XDesktop::Window> dialog;
    // A dialog is the main window's own (WM_TRANSIENT_FOR); the launch
    // window bears the same title and is no smaller than some dialogs.
    waitUntil([&] {
        for (const auto window : XDesktop::windowsNamed(title, program->pid()))
            if (XDesktop::transientFor(window) != 0) dialog = window;
        return dialog.has_value();
    }, 15s, 100ms);
    ASSERT_TRUE(dialog.has_value()) << "no dialog " << title.toStdString();
    XDesktop::Window onTop = 0;
    EXPECT_TRUE(waitUntil([&] { return (onTop = XDesktop::windowAt(XDesktop::geometry(*dialog).center())) == *dialog; }, 15s, 100ms))
        << title.toStdString() << " at " << XDesktop::geometry(*dialog).center().x() << ","
        << XDesktop::geometry(*dialog).center().y() << " is covered by \"" << XDesktop::title(onTop).toStdString()
        << "\" (" << XDesktop::windowClass(onTop).toStdString() << ")";
    XDesktop::key(*dialog, key.split(u' '));
    EXPECT_TRUE(XDesktop::waitUntilClosed(*dialog, program->pid()));
}
