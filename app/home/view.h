#pragma once
// The root view and the home screen: the web view, the launch overlay over it
// while the page loads, the development banner, and the notice shown in place
// of the web view when no browser engine is installed.

#include <QObject>
#include <QWidget>
#include <memory>

#include "desktop/system_tray_helper.h"
#include "desktop/single_instance.h"

#include <QLabel>

class HomePageController;
class LinkOpener;

// The development environment's one-line banner in the page's top left
// corner; it follows the page's width.
class DevelopmentBanner : public QLabel {
    Q_OBJECT

public:
    explicit DevelopmentBanner(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fit();
    QString _text;
};

class HomePage : public QWidget {
public:
    // The main view starts at `address`; empty: at the home page.
    explicit HomePage(HomePageController& controller, QWidget* parent = nullptr, const QString& address = QString());

    // The notice without an engine (also used for screenshots).
    static QWidget* buildMissingRuntimeNotice(QWidget* parent = nullptr);
    // "DEV => Version: ..., Mainland: ..., HomeUrl: ..."
    static QString developmentBannerText();

private:
    void _showOverlay(bool loading);
    void _showUnreachable(bool shown);

    HomePageController& _controller;
    QWidget* _web = nullptr;
    QWidget* _overlay = nullptr;
    QWidget* _unreachable = nullptr;
};

// The root view: one per process, owned by the running program (Program).
class IndexPage : public QObject {
public:
    IndexPage();
    ~IndexPage() override;

    // Builds the application into the main window, then does what the
    // program was started for (a link instead of the home page, About, Clear cache).
    void show(const InstanceRequest& atStart = {});
    // What a later start asks for: the tray's actions, a link, the window.
    void handle(const InstanceRequest& request);

private:
    std::unique_ptr<HomePageController> _controller;
    std::unique_ptr<LinkOpener> _links;
};
