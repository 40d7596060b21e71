#pragma once
// The user's default browser, where addresses that are not the service's go.
// Tests put an opener of their own in place
// (Replaceable<DefaultBrowser::Opener, DefaultBrowser>) to see what would open.

#include <QUrl>
#include <functional>

#include "base/replaceable.h"

class DefaultBrowser {
public:
    // True when the desktop took the address.
    using Opener = std::function<bool(const QUrl& url)>;

    // Hands the address to the desktop (QDesktopServices: xdg-open on Linux).
    static bool open(const QUrl& url);
};
