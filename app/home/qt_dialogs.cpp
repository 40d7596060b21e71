#include "home/qt_dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/i18n.h"
#include "os/window_manager.h"

namespace {
QWidget* owner() { return WindowManager::instance().window(); }

// A label that reports presses: the copyright line counts taps.
class TapLabel : public QLabel {
public:
    TapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), _onTap(std::move(onTap)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _onTap) _onTap();
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> _onTap;
};

// A QProgressDialog that goes with the main window if that closes first.
class QtExportProgress : public ExportProgress {
public:
    QtExportProgress(const QString& fileName, std::function<void()> onCancel) : _fileName(fileName) {
        auto* dialog = new QProgressDialog(owner());
        _dialog = dialog;
        dialog->setWindowTitle(QCoreApplication::applicationName());
        dialog->setWindowModality(Qt::NonModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumWidth(360);
        dialog->setCancelButtonText(I18N::tr(QStringLiteral("Cancel")));
        // Per mille: byte counts overflow the dialog's int range.
        dialog->setRange(0, 1000);
        QObject::connect(dialog, &QProgressDialog::canceled, dialog, std::move(onCancel));
        setBytes(0, -1);
        dialog->show();
        // Exports that run side by side each keep a visible window.
        dialog->move(dialog->pos() + QPoint(24, 24) * _open);
        ++_open;
    }
    ~QtExportProgress() override {
        --_open;
        // Later: this may run inside the dialog's own Cancel signal.
        if (_dialog) {
            _dialog->hide();
            _dialog->deleteLater();
        }
    }

    void setBytes(qint64 written, qint64 total) override {
        if (!_dialog) return;
        const QLocale locale;
        const QString done = locale.formattedDataSize(written, 1, QLocale::DataSizeTraditionalFormat);
        QString amount;
        if (total > 0) {
            const QString all = locale.formattedDataSize(total, 1, QLocale::DataSizeTraditionalFormat);
            amount = I18N::tr(QStringLiteral("%1 of %2 written")).arg(done, all);
            _dialog->setValue(int(std::min<qint64>(1000, written * 1000 / total)));
        } else {
            amount = I18N::tr(QStringLiteral("%1 written")).arg(done);
        }
        _dialog->setLabelText(I18N::tr(QStringLiteral("Saving %1")).arg(_fileName) + u'\n' + amount);
    }

private:
    static inline int _open = 0;
    QString _fileName;
    QPointer<QProgressDialog> _dialog;
};

// Sizes in logical pixels, as the layout gives them, not in points.
QLabel* textLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

std::optional<QString> QtHomeDialogs::askSavePath(const QString& folder, const QString& proposedName) {
    const QString start = QDir(folder).filePath(proposedName);
    // Qt's dialog asks before it replaces an existing file.
    const QString path = QFileDialog::getSaveFileName(owner(), QString(), start, QStringLiteral("* (*)"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QWidget* QtHomeDialogs::buildAbout(const AboutContent& content, std::function<void()> onCopyrightTap,
                                   QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(content.name);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(10);
    layout->setContentsMargins(32, 24, 32, 16);

    auto* logo = new QLabel(dialog);
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/images/logo.png"))
                        .scaled(64 * logo->devicePixelRatio(), 64 * logo->devicePixelRatio(),
                                Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setFixedSize(64, 64);
    logo->setScaledContents(true);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(content.name, 18, true, dialog));
    layout->addWidget(textLabel(content.versionLine, 14, false, dialog));
    auto* copyright = new TapLabel(content.copyright, std::move(onCopyrightTap), dialog);
    QFont small = copyright->font();
    small.setPixelSize(10);
    copyright->setFont(small);
    copyright->setAlignment(Qt::AlignCenter);
    layout->addWidget(copyright);

    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(content.okLabel, QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return dialog;
}

void QtHomeDialogs::showAbout(const AboutContent& content, std::function<void()> onCopyrightTap) {
    auto* dialog = static_cast<QDialog*>(buildAbout(content, std::move(onCopyrightTap), owner()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->open();
}

QWidget* QtHomeDialogs::buildClearCache(const ClearCacheContent& content, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(content.title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* title = textLabel(content.title, 18, true, dialog);
    title->setAlignment(Qt::AlignLeft);
    layout->addWidget(title);
    auto* message = new QLabel(content.message, dialog);
    message->setWordWrap(true);
    layout->addWidget(message);

    // Cancel, then Clear, on every style: a button box would order them by
    // the style's roles and put Clear first under some.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(content.cancelLabel, dialog);
    auto* clear = new QPushButton(content.clearLabel, dialog);
    clear->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    cancel->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(clear, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(buttons);
    return dialog;
}

bool QtHomeDialogs::confirmClearCache(const ClearCacheContent& content) {
    QDialog* dialog = static_cast<QDialog*>(buildClearCache(content, owner()));
    const bool clear = dialog->exec() == QDialog::Accepted;
    dialog->deleteLater();
    return clear;
}

std::unique_ptr<ExportProgress> QtHomeDialogs::showProgress(const QString& fileName,
                                                           std::function<void()> onCancel) {
    return std::make_unique<QtExportProgress>(fileName, std::move(onCancel));
}

void QtHomeDialogs::showError(const QString& message, const QString& detail) {
    // Titled like the main window: an untitled window is nameless in the task bar.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), message, QMessageBox::Ok, owner());
    box.setInformativeText(detail);
    box.exec();
}

void QtHomeDialogs::showMessage(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(), message,
                                QMessageBox::Ok, owner());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
