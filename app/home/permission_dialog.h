#pragma once
// The program's own question whether a service page may use a device, over
// the main window: Block (the default) or Allow. Registered for every view at
// start-up; it never runs a dialog loop of its own.

#include <memory>

#include "web_shell/permission_questions.h"

class QWidget;

class PermissionDialog : public PermissionQuestions {
public:
    ~PermissionDialog() override;

    // Takes the questions of every view from now on.
    void init();

    void askPermission(const PermissionQuestion& question, Answer answer) override;

    // The dialog's widget tree, also used for screenshots: its result is
    // QDialog::Accepted for Allow, 2 for Block, QDialog::Rejected for neither.
    static QWidget* build(const PermissionQuestion& question, QWidget* parent);

private:
    std::unique_ptr<PermissionQuestions::Registration> _registration;
};
