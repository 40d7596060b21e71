#pragma once
// A scene puts some of the program's views on screen and saves what they look
// like. Scenes register themselves and run one after another, by name.

#include <QCoro/QCoroTask>
#include <QDir>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

class QWidget;

struct Scene {
    QString name;
    std::function<QCoro::Task<>(QDir out)> take;
};

std::vector<Scene>& scenes();

struct SceneRegistration {
    SceneRegistration(QString name, std::function<QCoro::Task<>(QDir out)> take);
};

namespace Shot {
// Lets the event loop run (animations, timers) for a while.
QCoro::Task<> settle(std::chrono::milliseconds time);
// Saves what the widget shows, or the whole screen, as <name>.png.
void saveWidget(QWidget* widget, const QDir& out, const QString& name);
void saveScreen(const QDir& out, const QString& name);
}  // namespace Shot
