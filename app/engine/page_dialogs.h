#pragma once
// The questions a page puts to the user: alert(), confirm(), prompt() and
// its beforeunload's "Leave page?". The engine waits for each answer; the
// home screen shows them in dialogs of the program's own (titled like its
// other dialogs, in its language, with no page address) and registers here
// at start-up. With nobody registered the engine's own boxes show.

#include <QObject>
#include <QString>
#include <QUrl>

#include "base/replaceable.h"

class QWidget;

struct PageDialog {
    enum class Kind { alert, confirm, prompt, leave };
    Kind kind = Kind::alert;
    QUrl origin;          // of the frame whose script asks
    QString message;      // the page's text; none for leave, whose words are the program's
    QString defaultText;  // a prompt's proposed answer
    QWidget* parent = nullptr;  // the view's window
};

// Ends an open dialog with the given answer, as if the user had given it:
// the program's end does not wait for a person.
class PageDialogCloser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void answerNow(bool accepted);
};

class PageDialogs {
public:
    struct Answer {
        bool accepted = false;  // OK, or Leave
        QString text;           // a prompt's answer
    };

    // Shows the dialog and returns the answer: a loop of its own, since the
    // engine waits. `closer` ends it early.
    virtual Answer run(const PageDialog& dialog, PageDialogCloser& closer) = 0;

    static PageDialogs* listener() { return Replaceable<PageDialogs>::replacement(); }
    // Puts a listener in place while it lives; the one before comes back after.
    using Registration = Replaceable<PageDialogs>::Scoped;

protected:
    PageDialogs() = default;
    virtual ~PageDialogs() = default;
};
