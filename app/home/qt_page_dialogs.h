#pragma once
// The page's alert, confirm, prompt and "Leave page?" in dialogs of the
// program's own: titled like its other dialogs, in its language, without the
// page's address; a page of another site is named by its host. Registered
// for every view at start-up.

#include <memory>

#include "engine/page_dialogs.h"

class QtPageDialogs : public PageDialogs {
public:
    ~QtPageDialogs() override;

    // Takes the questions of every page from now on.
    void init();

    Answer run(const PageDialog& dialog, PageDialogCloser& closer) override;

private:
    std::unique_ptr<PageDialogs::Registration> _registration;
};
