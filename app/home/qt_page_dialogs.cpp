#include "home/qt_page_dialogs.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <optional>

#include "core/web_addresses.h"
#include "i18n/i18n.h"
#include "os/window_manager.h"

namespace {
QWidget* ownerOf(const PageDialog& dialog) {
    return dialog.parent ? dialog.parent : WindowManager::instance().window();
}

// The service speaks as the program; any other site is named, so that it
// cannot pass its words off as the program's.
QString speaker(const QUrl& origin) {
    if (origin.host().isEmpty() || WebAddresses::isServiceWebPage(origin)) return QString();
    return I18N::tr(QStringLiteral("%1 says")).arg(origin.host());
}

PageDialogs::Answer runPrompt(const PageDialog& dialog, PageDialogCloser& closer) {
    QInputDialog input(ownerOf(dialog));
    input.setWindowTitle(QCoreApplication::applicationName());
    const QString from = speaker(dialog.origin);
    input.setLabelText(from.isEmpty() ? dialog.message : from + QStringLiteral("\n\n") + dialog.message);
    // The page's words never become markup.
    for (QLabel* label : input.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    input.setTextValue(dialog.defaultText);
    input.setOkButtonText(I18N::tr(QStringLiteral("OK")));
    input.setCancelButtonText(I18N::tr(QStringLiteral("Cancel")));
    QObject::connect(&closer, &PageDialogCloser::answerNow, &input,
                     [&input](bool accepted) { input.done(accepted ? QDialog::Accepted : QDialog::Rejected); });
    const bool accepted = input.exec() == QDialog::Accepted;
    return {accepted, accepted ? input.textValue() : QString()};
}
}  // namespace

QtPageDialogs::~QtPageDialogs() = default;

void QtPageDialogs::init() {
    if (!_registration) _registration = std::make_unique<PageDialogs::Registration>(*this);
}

PageDialogs::Answer QtPageDialogs::run(const PageDialog& dialog, PageDialogCloser& closer) {
    if (dialog.kind == PageDialog::Kind::prompt) return runPrompt(dialog, closer);
    QMessageBox box(ownerOf(dialog));
    box.setWindowTitle(QCoreApplication::applicationName());
    // Plain text: the page's words never become markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* accept = nullptr;
    QPushButton* reject = nullptr;
    if (dialog.kind == PageDialog::Kind::leave) {
        box.setIcon(QMessageBox::Question);
        box.setText(I18N::tr(QStringLiteral("Leave page?")));
        box.setInformativeText(I18N::tr(QStringLiteral("Changes you made may not be saved.")));
        accept = box.addButton(I18N::tr(QStringLiteral("Leave")), QMessageBox::AcceptRole);
        reject = box.addButton(I18N::tr(QStringLiteral("Stay")), QMessageBox::RejectRole);
    } else {
        // In the plain text alone: the informative text would read markup.
        const QString from = speaker(dialog.origin);
        box.setText(from.isEmpty() ? dialog.message : from + QStringLiteral("\n\n") + dialog.message);
        accept = box.addButton(I18N::tr(QStringLiteral("OK")), QMessageBox::AcceptRole);
        if (dialog.kind == PageDialog::Kind::confirm)
            reject = box.addButton(I18N::tr(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    }
    box.setDefaultButton(accept);
    box.setEscapeButton(reject ? reject : accept);
    std::optional<bool> forced;
    QObject::connect(&closer, &PageDialogCloser::answerNow, &box, [&box, &forced](bool accepted) {
        forced = accepted;
        box.done(0);
    });
    box.exec();
    if (forced) return {*forced};
    return {box.clickedButton() == accept};
}
