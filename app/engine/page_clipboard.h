#pragma once
// Whether a page's scripts may use the clipboard as a browser lets a page
// the user allowed: write and read at any time, with no question, and paste
// through document.execCommand. Only pages the host trusts get it; any other
// page has what a browser gives a page nobody allowed: it writes for a short
// while after the user's click or key, and reads nothing. The engine's
// switches are the page's, not a frame's: a frame inside a trusted page
// shares its page's.
//
// The engine fires copy, cut and paste at the body when nothing is selected,
// where a browser fires them at the element that has the focus; a script in
// a world of the host's own, out of the page's reach, sends them on to that
// element.

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

class QWebEnginePage;

class PageClipboard : public QObject {
public:
    using Trusted = std::function<bool(const QUrl& url)>;

    PageClipboard(QWebEnginePage* page, Trusted trusted);

    // Before a main-frame navigation the page lets go on: a page that is
    // not trusted never starts with the trusted page's access.
    void beforeNavigation(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _follow(const QUrl& url);
    void _set(bool trusted);
    void _apply(bool access, bool paste);

    QWebEnginePage* _page;
    Trusted _trusted;
    bool _isTrusted = false;
    // After the user's input an untrusted page may write, as long as a
    // browser counts the input as the page's user activation.
    QTimer _activation;
};
