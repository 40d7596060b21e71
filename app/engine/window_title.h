#pragma once
// The main window's title follows its page's, as the taskbar and the window
// switcher show it: the page's own title, or the program's name while the
// page has none.

#include <QString>
#include <QUrl>

class WebEngineView;

// The title to show for a page whose title, as the engine reports it, is
// `title`: the engine gives a page without one its address.
QString windowTitleFor(const QString& title, const QUrl& pageUrl, const QString& programName);

// From now on the view's window carries the title of the view's page.
void followPageTitle(WebEngineView* view);
