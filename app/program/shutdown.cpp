#include "program/shutdown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include "offline_cache/http_cache_helper.h"
#include "web_shell/webview_helper.h"
#include "desktop/window_helper.h"
#include "home/view.h"
#include "os/process_exit.h"
#include "os/window_manager.h"

namespace Shutdown {
namespace {
void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

void closeAll(int exitCode, std::unique_ptr<IndexPage> rootView) {
    ProcessExit::armDeadline(exitCode);
    QWidget* mainWindow = WindowManager::instance().window();
    // Where the user left the window, for the next start.
    WindowHelper::keepPlacement();
    // Gone for the user at once; the rest happens out of sight.
    if (mainWindow) mainWindow->hide();
    // Pop-ups, hidden ones too, get the close a user would give them: their
    // controllers go with them.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == mainWindow) continue;
        QCloseEvent close;
        QCoreApplication::sendEvent(window, &close);
    }
    deleteDeferred();
    // The main view reports to the home page controller: the view goes first.
    delete mainWindow;
    rootView.reset();
    deleteDeferred();

    // The profile may only go once no page uses it.
    WebViewHelper::closeEnvironment();
    HttpCacheHelper::close();
}

}  // namespace Shutdown
