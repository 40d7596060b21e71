// Runs every registered scene on the current display and writes the PNG files
// into the folder given as the argument.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "base/async.h"
#include "base/clock.h"
#include "core/provisioning.h"
#include "os/application.h"
#include "scene.h"

std::vector<Scene>& scenes() {
    // Built on the first call, so registrations that run before main() find a ready list whatever
    // order the source files are initialized in.
    static std::vector<Scene> list;
    return list;
}

SceneRegistration::SceneRegistration(QString name, std::function<QCoro::Task<>(QDir)> take) {
    // The object keeps nothing itself; constructing it is what adds the scene.
    scenes().push_back({std::move(name), std::move(take)});
}

namespace Shot {
QCoro::Task<> settle(std::chrono::milliseconds time) { co_await Clock::instance().sleep(time, nullptr); }

void saveWidget(QWidget* widget, const QDir& out, const QString& name) {
    widget->grab().save(out.filePath(name + QStringLiteral(".png")));
}

void saveScreen(const QDir& out, const QString& name) {
    // Window id 0 means the whole screen, so other windows and the desktop are in the picture too.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        out.filePath(name + QStringLiteral(".png")));
}
}  // namespace Shot

namespace {
// The folder is taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> runAll(QDir out) {
    // Registration order across source files is not defined, so sorting gives each run the same
    // order: "home" comes before "window".
    std::sort(scenes().begin(), scenes().end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    int failures = 0;
    for (const Scene& scene : scenes()) {
        try {
            co_await scene.take(out);
            QTextStream(stdout) << "scene " << scene.name << ": done" << Qt::endl;
        } catch (...) {
            // A failed scene is only counted, so the later ones still run; one failure is enough
            // for exit code 1.
            ++failures;
            QTextStream(stderr) << "scene " << scene.name << ": "
                                << Async::describe(std::current_exception()) << Qt::endl;
        }
    }
    QCoreApplication::exit(failures ? 1 : 0);
}
}  // namespace

int main(int argc, char** argv) {
    // The program's folders go to a throw-away home, never the user's.
    QTemporaryDir home;
    // Must be set before a data path is asked for, because Qt reads this variable when it works
    // out the folder.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral(LUMORA_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_APP_VERSION));
    LumoraApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: lumora_screenshots OUTPUT_FOLDER" << Qt::endl;
        return 2;
    }
    Provisioning::load(Provisioning::defaultPath());
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 2;

    // Runs once exec() is processing events; an exit() call made before that would have no effect
    // and the program would not end.
    QTimer::singleShot(0, [out] { Async::spawn(runAll(out)); });
    return app.exec();
}
