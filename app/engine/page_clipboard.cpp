#include "engine/page_clipboard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>
#include <utility>

namespace {
using namespace std::chrono_literals;
// How long a browser's transient user activation lasts.
constexpr auto kActivationLifespan = 5s;

// Runs before the page's own listeners (capture on window, in a world of
// its own) and, when the engine aimed an event at the body while an element
// has the focus, fires it at that element with the same clipboard data,
// then tells the engine what the page decided.
const char* const kRetargetScript = R"((function () {
  ['copy', 'cut', 'paste'].forEach(function (type) {
    window.addEventListener(type, function (event) {
      var focused = document.activeElement;
      var aimed = event.target === document.body || event.target === document.documentElement;
      if (!event.isTrusted || !aimed || !focused || focused === event.target || focused === document.body) return;
      event.stopImmediatePropagation();
      var forwarded = new ClipboardEvent(type, { bubbles: true, cancelable: true, composed: true,
                                                 clipboardData: event.clipboardData });
      if (!focused.dispatchEvent(forwarded)) event.preventDefault();
    }, true);
  });
})();)";
}  // namespace

PageClipboard::PageClipboard(QWebEnginePage* page, Trusted trusted)
    : QObject(page), _page(page), _trusted(std::move(trusted)) {
    QWebEngineScript retarget;
    retarget.setName(QStringLiteral("lumora-clipboard-events"));
    // A world of its own, apart from the host functions.
    retarget.setWorldId(QWebEngineScript::UserWorld);
    retarget.setInjectionPoint(QWebEngineScript::DocumentCreation);
    retarget.setRunsOnSubFrames(true);
    retarget.setSourceCode(QString::fromUtf8(kRetargetScript));
    page->scripts().insert(retarget);

    _activation.setSingleShot(true);
    _activation.setInterval(kActivationLifespan);
    connect(&_activation, &QTimer::timeout, this, [this] {
        if (!_isTrusted) _apply(false, false);
    });
    _set(false);
    // Granted only once the trusted page is the one shown.
    connect(page, &QWebEnginePage::urlChanged, this, &PageClipboard::_follow);
    connect(page, &QWebEnginePage::loadFinished, this, [this] { _follow(_page->url()); });
}

void PageClipboard::beforeNavigation(const QUrl& url) {
    if (!_trusted || !_trusted(url)) _set(false);
}

void PageClipboard::_follow(const QUrl& url) { _set(_trusted && !url.isEmpty() && _trusted(url)); }

void PageClipboard::_set(bool trusted) {
    if (trusted != _isTrusted || !trusted) _activation.stop();
    _isTrusted = trusted;
    _apply(trusted, trusted);
    // The user's input counts only for a page that has no access of its own.
    if (trusted) QCoreApplication::instance()->removeEventFilter(this);
    else QCoreApplication::instance()->installEventFilter(this);
}

void PageClipboard::_apply(bool access, bool paste) {
    QWebEngineSettings* settings = _page->settings();
    // Access: navigator.clipboard writes, execCommand('copy'/'cut') from any
    // script. Paste: reads and execCommand('paste').
    if (settings->testAttribute(QWebEngineSettings::JavascriptCanAccessClipboard) != access)
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, access);
    if (settings->testAttribute(QWebEngineSettings::JavascriptCanPaste) != paste)
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, paste);
}

bool PageClipboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::MouseButtonPress || type == QEvent::TouchBegin ||
                       (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape);
    if (input && watched->isWidgetType()) {
        QWebEngineView* view = QWebEngineView::forPage(_page);
        if (view && (view == watched || view->isAncestorOf(static_cast<QWidget*>(watched)))) {
            _apply(true, false);
            _activation.start();
        }
    }
    return QObject::eventFilter(watched, event);
}
