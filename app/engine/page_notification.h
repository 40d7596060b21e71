#pragma once
// A page's notification (`new Notification(...)`) as the host sees it, away
// from the engine's types: what it says, and the events the page hears of it.
// Every profile hands its pages' notifications to the one presenter set here;
// with none set they reach nobody.

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebEngineNotification;
class QWebEngineProfile;

class PageNotification : public QObject {
    Q_OBJECT

public:
    using Presenter = std::function<void(std::unique_ptr<PageNotification> notification)>;

    explicit PageNotification(std::unique_ptr<QWebEngineNotification> notification);
    ~PageNotification() override;

    QString title() const;
    QString body() const;
    QImage icon() const;  // null when the page gave none
    QUrl origin() const;
    // Takes the place of `earlier` on the desktop: the same page's same tag.
    bool replaces(const PageNotification& earlier) const;

    // What the page hears: its show, click and close events.
    void shown() const;
    void clicked() const;
    void closedOnDesktop() const;

    static void setPresenter(Presenter presenter);
    // Called by every profile the program makes.
    static void presentFrom(QWebEngineProfile& profile);

signals:
    // The page called close(), or the engine let the notification go.
    void closedByPage();

private:
    std::unique_ptr<QWebEngineNotification> _notification;
};
