#pragma once
// What the home screen shows in place of the engine's error page while the
// first page cannot reach the service: the program's logo, a line saying so
// in the program's language, and a Retry button. The home screen makes it
// while the controller's isUnreachable holds.

#include <QWidget>

class HomePageController;

class UnreachableNotice : public QWidget {
public:
    UnreachableNotice(HomePageController& controller, QWidget* parent = nullptr);

    // Its heading, in the program's language.
    static QString heading();
};
