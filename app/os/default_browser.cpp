#include "os/default_browser.h"

#include <QDesktopServices>

bool DefaultBrowser::open(const QUrl& url) {
    if (const Opener* opener = Replaceable<Opener, DefaultBrowser>::replacement(); opener && *opener)
        return (*opener)(url);
    return QDesktopServices::openUrl(url);
}
