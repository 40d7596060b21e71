#pragma once
// A default browser that records the addresses it is handed, in place of
// the desktop's for the life of the object.

#include <QUrl>
#include <vector>

#include "os/default_browser.h"

class FakeDefaultBrowser {
public:
    std::vector<QUrl> opened;

private:
    Replaceable<DefaultBrowser::Opener, DefaultBrowser>::ScopedValue _opener{[this](const QUrl& url) {
        opened.push_back(url);
        return true;
    }};
};
