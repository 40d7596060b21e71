#include "engine/page_print.h"

#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
// Sharp enough on paper; the engine draws each page at this resolution for a
// printer and for the preview.
constexpr int kPrinterDpi = 300;

// The page's title as a file name, as a browser proposes it for a PDF.
QString pdfFileName(const QString& title) {
    QString name;
    for (const QChar c : title.trimmed())
        name += c.isPrint() && !QStringLiteral("/\\:*?\"<>|").contains(c) ? c : u'_';
    if (name.isEmpty() || name.startsWith(u'.')) name.prepend(QStringLiteral("page"));
    return name.left(120) + QStringLiteral(".pdf");
}
}  // namespace

PagePrint::PagePrint(QWebEngineView* view) : QObject(view), _view(view) {
    // The page's window.print().
    connect(view, &QWebEngineView::printRequested, this, &PagePrint::openDialog);
}

bool PagePrint::handleKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || !event.matches(QKeySequence::Print)) return false;
    openDialog();
    return true;
}

void PagePrint::openDialog() {
    // Never inside the engine's own call (a key it hands back, the page's
    // print()): the preview waits for the engine, which waits for that call.
    QMetaObject::invokeMethod(this, &PagePrint::_open, Qt::QueuedConnection);
}

void PagePrint::_open() {
    if (_dialog) {
        _dialog->activateWindow();
        return;
    }
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setResolution(kPrinterDpi);
    printer->setDocName(_view->page()->title());
    // With no printer on the system the dialog saves a PDF: it proposes the page's title.
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!QDir(folder).exists()) folder = QDir::homePath();
        printer->setOutputFileName(QDir(folder).filePath(pdfFileName(_view->page()->title())));
    }
    auto* dialog = new QPrintPreviewDialog(printer, _view->window());
    _dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Gone after the dialog and the parts of it that use it.
    connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, &PagePrint::_render);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->resize(_view->window()->size() * 9 / 10);
    dialog->show();
}

void PagePrint::_render(QPrinter* printer) {
    // The preview records what is drawn; printing to a file writes the file.
    const QPaintEngine* engine = printer->paintEngine();
    const bool preview = engine && engine->type() == QPaintEngine::Picture;
    const bool toPdf = !preview && printer->outputFormat() == QPrinter::PdfFormat &&
                       !printer->outputFileName().isEmpty();
    QPointer<QWebEngineView> view = _view;
    QEventLoop wait;
    connect(_view, &QObject::destroyed, &wait, &QEventLoop::quit);
    bool ok = false;
    if (toPdf) {
        const QString file = printer->outputFileName();
        connect(_view->page(), &QWebEnginePage::pdfPrintingFinished, &wait,
                [&](const QString& path, bool success) {
                    if (path != file) return;
                    ok = success;
                    wait.quit();
                });
        _view->page()->printToPdf(file, printer->pageLayout(), printer->pageRanges());
        wait.exec();
        if (view) emit printed(file, ok);
        return;
    }
    connect(_view, &QWebEngineView::printFinished, &wait, [&](bool success) {
        ok = success;
        wait.quit();
    });
    _view->print(printer);
    wait.exec();
    if (view && !preview) emit printed(QString(), ok);
}
