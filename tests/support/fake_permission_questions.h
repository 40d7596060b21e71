#pragma once
// The permission dialog as a test answers it: each question stays open until
// the test answers it, oldest first.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "web_shell/permission_questions.h"
#include "support/event_loop.h"

class FakePermissionQuestions : public PermissionQuestions {
public:
    void askPermission(const PermissionQuestion& question, Answer answer) override {
        asked.push_back(question);
        open.push_back(std::move(answer));
    }
    // Answers the oldest open question and runs what the answer set off.
    void answer(std::optional<bool> allowed) {
        ASSERT_FALSE(open.empty()) << "no question is open";
        Answer next = std::move(open.front());
        open.pop_front();
        next(allowed);
        drainEvents();
    }
    // Closes whatever is still open, unanswered.
    void closeAll() {
        while (!open.empty()) answer(std::nullopt);
    }

    std::vector<PermissionQuestion> asked;
    std::deque<Answer> open;
};
