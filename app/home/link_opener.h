#pragma once
// Links from the desktop in the main window: where the main view starts when
// the program was started with a link, and links that arrive while it runs.
// A link is checked by DesktopLink and then loaded like any other address,
// through the navigation rules; a refused link changes nothing but a short
// message.

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "home/dialogs.h"

class HomePageController;

class LinkOpener : public QObject {
public:
    // Dialogs default to the Qt ones; tests hand in fakes.
    explicit LinkOpener(HomePageController& controller, std::shared_ptr<HomeDialogs> dialogs = nullptr,
                        QObject* parent = nullptr);

    // The link the program was started with, before the main view exists.
    void openAtStart(const QString& link);
    // The main view's first address: the start link, or the home page.
    QString startAddress() const;
    // A link while running: the window comes forward and the main view loads it.
    void open(const QString& link);

private:
    std::optional<QUrl> _resolve(const QString& link);
    // The short message, over the main window once it is there.
    void _refused();

    HomePageController& _controller;
    std::shared_ptr<HomeDialogs> _dialogs;
    std::optional<QString> _startAddress;
};
