#pragma once
// Printing a browser view's page as a browser does: window.print(), Ctrl+P
// the page left unhandled, or the host's own menu open a print dialog with a
// preview, over the page's window. Printed to a file, the page is the
// engine's own PDF (its text stays text); to a printer, the engine's pages.

#include <QDialog>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QPrinter;
class QWebEngineView;

class PagePrint : public QObject {
    Q_OBJECT
public:
    explicit PagePrint(QWebEngineView* view);

    // Opens the dialog soon, unless one is open already; returns at once.
    void openDialog();
    // Ctrl+P, a key the page did not handle: true when taken.
    bool handleKey(const QKeyEvent& event);
    // The open dialog (a print preview), none while there is none.
    QDialog* dialog() const { return _dialog; }

signals:
    // What the dialog printed, once it is written: the file for a PDF, empty for a printer.
    void printed(const QString& pdfFile, bool ok);

private:
    void _open();
    // Draws the page into `printer`, or writes the engine's PDF when it
    // prints to a file, and returns once that is done: the preview and the
    // printing want their pages before this returns.
    void _render(QPrinter* printer);

    QWebEngineView* _view;
    QPointer<QDialog> _dialog;
};
