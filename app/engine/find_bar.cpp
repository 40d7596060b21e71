/*
 * Searches the text of the page a view shows and reports the outcome in a small bar laid over that
 * view. Typing, Enter, the buttons and the keys given to handleKey() end in the page's findText();
 * the answer comes back through findTextFinished to _showResult(), which writes the count and
 * tints the field. An answer without a match starts a timer that repeats the search from the top,
 * a limited number of times. A hidden bar means that nothing is sought, so answers and recounts
 * that arrive then are dropped.
 */
#include "engine/find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>

namespace {
constexpr int kWidth = 400;
constexpr int kMargin = 16;  // from the view's top right corner
// Right after a page has loaded the engine may count no match for a text it
// does find and highlight (its count waits for the page's first layout); a
// text without a match is counted again, a little later each time.
constexpr int kRecounts = 3;
// Doubled for each recount: 250, 500, then 1000 ms, after which the answer of no match stands.
constexpr std::chrono::milliseconds kFirstRecount{250};

QToolButton* button(QWidget* parent, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // A click leaves the focus in the field, so typing and Enter go on working after it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(28, 28);
    return button;
}
}  // namespace

// The buttons' texts come from the member _translate, since the parameter has been moved from by
// then; _translate must stay declared before the buttons, as members are initialised in that
// order.
FindBar::FindBar(QWebEngineView* view, HostTexts translate)
    : QFrame(view),
      _view(view),
      _translate(std::move(translate)),
      _field(new QLineEdit(this)),
      _count(new QLabel(this)),
      _previous(button(this, hostText(_translate, "Previous"))),
      _next(button(this, hostText(_translate, "Next"))),
      _close(button(this, hostText(_translate, "Close find bar"))) {
    setObjectName(QStringLiteral("findBar"));
    setStyleSheet(QStringLiteral(
        "#findBar { background: #ffffff; border: 1px solid #dadce0; border-radius: 8px; }"
        " QLineEdit { border: none; background: transparent; color: #202124; font-size: 14px; padding: 2px; }"
        " QLineEdit[found=\"none\"] { background: #fce8e6; border-radius: 4px; }"
        " QLabel { color: #5f6368; font-size: 13px; padding: 0 6px; }"
        " QToolButton { border: none; border-radius: 14px; color: #5f6368; font-size: 15px; }"
        " QToolButton:hover { background: #f1f3f4; }"));
    _field->setPlaceholderText(hostText(_translate, "Find in page"));
    _field->setAccessibleName(hostText(_translate, "Find in page"));
    _field->installEventFilter(this);
    _previous->setArrowType(Qt::UpArrow);
    _next->setArrowType(Qt::DownArrow);
    _close->setText(QStringLiteral("\u2715"));
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet(QStringLiteral("color: #dadce0;"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 6, 4);
    layout->setSpacing(2);
    layout->addWidget(_field, 1);
    layout->addWidget(_count);
    layout->addWidget(separator);
    layout->addWidget(_previous);
    layout->addWidget(_next);
    layout->addWidget(_close);
    setFixedSize(kWidth, 40);
    hide();

    // The view must have its page by now and keep it: the connections below are bound to this one,
    // while open(), dismiss() and _find() ask the view each time.
    QWebEnginePage* page = view->page();
    // A changed text gets its full number of recounts, and the old count goes at once because the
    // new answer comes later. An emptied field searches for nothing, which clears the highlight.
    connect(_field, &QLineEdit::textChanged, this, [this, page](const QString& text) {
        _clearResult();
        _recount.stop();
        _recounts = 0;
        page->findText(text);
    });
    _recount.setSingleShot(true);
    connect(&_recount, &QTimer::timeout, this, [this, page] {
        if (isHidden() || _field->text().isEmpty()) return;
        // A fresh search from the top: the same text again would go to the
        // next match, and a new search starts after the match left selected.
        page->findText(QString());
        // The search waits for the script's callback, so that the selection is gone before it
        // starts. By then the bar may be deleted, closed or emptied, hence the second check.
        page->runJavaScript(QStringLiteral("getSelection().removeAllRanges()"), QWebEngineScript::ApplicationWorld,
                            [bar = QPointer<FindBar>(this), page](const QVariant&) {
                                if (bar && !bar->isHidden() && !bar->_field->text().isEmpty())
                                    page->findText(bar->_field->text());
                            });
    });
    connect(page, &QWebEnginePage::findTextFinished, this, &FindBar::_showResult);
    // What was found belongs to the page that was shown.
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        if (!isHidden()) dismiss();
    });
    connect(_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(_close, &QToolButton::clicked, this, &FindBar::dismiss);
    view->installEventFilter(this);
}

bool FindBar::handleKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return false;
    // Qt marks keys of the numeric pad with a modifier of its own, which must not spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const Qt::KeyboardModifiers others = modifiers & ~Qt::ShiftModifier;
    if (event.key() == Qt::Key_F && modifiers == Qt::ControlModifier) {
        open();
        return true;
    }
    // Shift only picks the direction: Ctrl+Shift+G leaves Ctrl in `others` and searches backward.
    // Ctrl+Shift+F is not taken, since Ctrl+F is compared with all modifiers.
    const bool again = (event.key() == Qt::Key_F3 && others == Qt::NoModifier) ||
                       (event.key() == Qt::Key_G && others == Qt::ControlModifier);
    if (!again) return false;
    _find(shift);
    return true;
}

void FindBar::open() {
    // The text sought last is sought again, as in a browser.
    if (isHidden() && !_field->text().isEmpty()) {
        _recounts = 0;
        _view->page()->findText(_field->text());
    }
    _place();
    show();
    raise();
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
}

void FindBar::dismiss() {
    // Read before hide(), which takes the focus from the field. Focus that was elsewhere stays
    // there.
    const bool hadFocus = _field->hasFocus();
    hide();
    _recount.stop();
    _clearResult();
    _view->page()->findText(QString());
    if (hadFocus) _view->setFocus(Qt::OtherFocusReason);
}

// With the bar closed this only opens it, in either direction, and open() itself repeats the last
// text.
void FindBar::_find(bool backward) {
    if (isHidden()) {
        open();
        return;
    }
    if (_field->text().isEmpty()) return;
    // A recount still pending would throw away the selection and jump back to the first match.
    _recount.stop();
    _view->page()->findText(_field->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::_showResult(const QWebEngineFindTextResult& result) {
    if (isHidden() || _field->text().isEmpty()) return;
    _count->setText(hostText(_translate, "%1 of %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
    _markField(result.numberOfMatches() > 0 ? "some" : "none");
    // Qt also answers an unfinished search with no match when the next one starts.
    if (result.numberOfMatches() > 0) _recount.stop();
    else if (_recounts < kRecounts) _recount.start(kFirstRecount * (1 << _recounts++));
}

void FindBar::_clearResult() {
    _count->clear();
    _markField(QVariant());
}

// A text without a match tints the field, as in a browser.
void FindBar::_markField(const QVariant& found) {
    // An invalid value removes the property, and with it the tint. The style sheet's
    // [found="none"] rule is evaluated when the widget is polished, so the change shows only after
    // the two calls below.
    _field->setProperty("found", found);
    _field->style()->unpolish(_field);
    _field->style()->polish(_field);
}

QString FindBar::countText() const { return _count->text(); }

// In a view 1000 wide the bar starts at 1000 - 400 - 16 = 584; in one narrower than 416 it stays
// at 0, so that its field remains in sight.
void FindBar::_place() { move(std::max(0, _view->width() - width() - kMargin), kMargin / 2); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // Not consumed: the view still has to handle its own resize.
    if (watched == _view && event->type() == QEvent::Resize) _place();
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            _find(key.modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        if (key.key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
        if (handleKey(key)) return true;
    }
    return QFrame::eventFilter(watched, event);
}
