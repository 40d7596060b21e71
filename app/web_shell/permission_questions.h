#pragma once
// The question a service page's first request for a device puts to the user.
// The home screen shows it in a dialog of the program's own and registers
// here at start-up; with nobody registered, such requests are refused.

#include <QString>
#include <functional>
#include <optional>

#include "base/replaceable.h"

struct PermissionQuestion {
    QString message;  // "Lumora wants to use your microphone"
    QString allowLabel;
    QString blockLabel;
};

class PermissionQuestions {
public:
    // True for Allow, false for Block, none when the dialog was closed
    // without an answer.
    using Answer = std::function<void(std::optional<bool> allowed)>;

    // Shows the question and returns at once: no dialog loop of its own.
    // `answer` is called once, later.
    virtual void askPermission(const PermissionQuestion& question, Answer answer) = 0;

    static PermissionQuestions* listener() { return Replaceable<PermissionQuestions>::replacement(); }
    // Puts a listener in place while it lives; the one before comes back after.
    using Registration = Replaceable<PermissionQuestions>::Scoped;

protected:
    PermissionQuestions() = default;
    virtual ~PermissionQuestions() = default;
};
