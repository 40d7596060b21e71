#pragma once
// Find in the page, as a browser offers it: Ctrl+F opens a small bar at the
// view's top right, the page's matches are highlighted as the user types and
// counted ("2 of 7"), Enter and Shift+Enter (F3, Shift+F3, Ctrl+G,
// Ctrl+Shift+G) go to the next and the previous one, Escape closes the bar and
// clears the highlight, and so does the next page load. The page comes first:
// only the keys the engine hands back unhandled open the bar.

#include <QFrame>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "engine/browser_settings.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
class QWebEngineView;

class FindBar : public QFrame {
    Q_OBJECT
public:
    FindBar(QWebEngineView* view, HostTexts translate);

    // A key the page did not handle; true when it was one of the bar's.
    bool handleKey(const QKeyEvent& event);
    // Shows the bar with the field focused and its text selected.
    void open();
    // Hides the bar and clears the highlight.
    void dismiss();
    void findNext() { _find(false); }
    void findPrevious() { _find(true); }

    QLineEdit* field() const { return _field; }
    // "n of m" once the page has answered; empty while nothing is sought.
    QString countText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _find(bool backward);
    void _showResult(const QWebEngineFindTextResult& result);
    void _clearResult();
    void _markField(const QVariant& found);
    void _place();

    QWebEngineView* _view;
    HostTexts _translate;
    QLineEdit* _field;
    QLabel* _count;
    QToolButton* _previous;
    QToolButton* _next;
    QToolButton* _close;
    QTimer _recount;
    int _recounts = 0;  // since the text last changed
};
