#include "home/permission_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "os/window_manager.h"

namespace {
// The dialog's results: Escape and the close button give QDialog::Rejected, no answer.
constexpr int kAllowed = QDialog::Accepted;
constexpr int kBlocked = 2;
}  // namespace

PermissionDialog::~PermissionDialog() = default;

void PermissionDialog::init() {
    if (!_registration) _registration = std::make_unique<PermissionQuestions::Registration>(*this);
}

QWidget* PermissionDialog::build(const PermissionQuestion& question, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    // Titled like the main window: an untitled window is nameless in the task bar.
    dialog->setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto* message = new QLabel(question.message, dialog);
    message->setWordWrap(true);
    QFont font = message->font();
    font.setPixelSize(15);
    message->setFont(font);
    layout->addWidget(message);

    // Block, then Allow, on every style; Block is what Return gives.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* block = new QPushButton(question.blockLabel, dialog);
    auto* allow = new QPushButton(question.allowLabel, dialog);
    block->setDefault(true);
    buttons->addWidget(block);
    buttons->addWidget(allow);
    QObject::connect(block, &QPushButton::clicked, dialog, [dialog] { dialog->done(kBlocked); });
    QObject::connect(allow, &QPushButton::clicked, dialog, [dialog] { dialog->done(kAllowed); });
    layout->addLayout(buttons);
    dialog->setMinimumWidth(360);
    return dialog;
}

void PermissionDialog::askPermission(const PermissionQuestion& question, Answer answer) {
    auto* dialog = static_cast<QDialog*>(build(question, WindowManager::instance().window()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) {
        answer(result == kAllowed ? std::optional(true) : result == kBlocked ? std::optional(false) : std::nullopt);
    });
    // Window-modal over the main window, without a loop of its own.
    dialog->open();
}
