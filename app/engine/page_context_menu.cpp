#include "engine/page_context_menu.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>

namespace {
using Flag = QWebEngineContextMenuRequest::EditFlag;

// One of the engine's actions: its English name in Qt (the source text of
// Qt's translations), the program's own name for it, what enables it and
// the key the menu shows beside it.
struct Entry {
    QWebEnginePage::WebAction action;
    const char* qtText;
    const char* ownText;
    Flag enabledBy;
    const char* keys;  // none: no key
};

constexpr Entry kUndo{QWebEnginePage::Undo, "Undo", "Undo", Flag::CanUndo, "Ctrl+Z"};
constexpr Entry kRedo{QWebEnginePage::Redo, "Redo", "Redo", Flag::CanRedo, "Ctrl+Shift+Z"};
constexpr Entry kCut{QWebEnginePage::Cut, "Cut", "Cut", Flag::CanCut, "Ctrl+X"};
constexpr Entry kCopy{QWebEnginePage::Copy, "Copy", "Copy", Flag::CanCopy, "Ctrl+C"};
constexpr Entry kPaste{QWebEnginePage::Paste, "Paste", "Paste", Flag::CanPaste, "Ctrl+V"};
constexpr Entry kPastePlain{QWebEnginePage::PasteAndMatchStyle, "Paste and match style", "Paste as plain text",
                            Flag::CanPaste, "Ctrl+Shift+V"};
constexpr Entry kSelectAll{QWebEnginePage::SelectAll, "Select all", "Select all", Flag::CanSelectAll,
                           "Ctrl+A"};
constexpr Entry kCopyLink{QWebEnginePage::CopyLinkToClipboard, "Copy link address", "Copy link address", {},
                          nullptr};
constexpr Entry kCopyImage{QWebEnginePage::CopyImageToClipboard, "Copy image", "Copy image", {},
                           nullptr};

// Qt's translation of the engine's menu (qtwebengine_*.qm) where it has
// one for the program's language, else the program's own text.
QString label(const Entry& entry, const HostTexts& translate) {
    const QString qt = QCoreApplication::translate("RenderViewContextMenuQt", entry.qtText);
    return qt != QLatin1String(entry.qtText) ? qt : hostText(translate, entry.ownText);
}

void addEntry(QMenu* menu, QWebEnginePage* page, const Entry& entry, const HostTexts& translate,
              const QWebEngineContextMenuRequest& request) {
    QAction* action = menu->addAction(label(entry, translate), page, [page, which = entry.action] {
        page->triggerAction(which);
    });
    if (entry.enabledBy != Flag{}) action->setEnabled(request.editFlags().testFlag(entry.enabledBy));
    // Shown as a reminder; the keys themselves go to the page.
    if (entry.keys) {
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.keys)));
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }
}

void addGroup(QMenu* menu) {
    if (!menu->isEmpty()) menu->addSeparator();
}
}  // namespace

QMenu* PageContextMenu::create(QWebEnginePage* page, const QWebEngineContextMenuRequest& request,
                               const HostTexts& translate, const OpenInBrowser& openInBrowser, const Print& print,
                               QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A browser's proportions, in the find bar's colours.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #ffffff; border: 1px solid #dadce0; padding: 6px 0; }"
        " QMenu::item { padding: 5px 28px 5px 20px; color: #202124; }"
        " QMenu::item:disabled { color: #9aa0a6; }"
        " QMenu::item:selected { background: #e8eaed; }"
        " QMenu::separator { height: 1px; background: #dadce0; margin: 6px 0; }"));
    const auto add = [&](const Entry& entry) { addEntry(menu, page, entry, translate, request); };

    if (!request.misspelledWord().isEmpty()) {
        for (const QString& suggestion : request.spellCheckerSuggestions().mid(0, 5))
            menu->addAction(suggestion, page, [page, suggestion] { page->replaceMisspelledWord(suggestion); });
    }
    if (request.isContentEditable()) {
        addGroup(menu);
        add(kUndo);
        add(kRedo);
        menu->addSeparator();
        for (const Entry& entry : {kCut, kCopy, kPaste, kPastePlain, kSelectAll}) add(entry);
    } else {
        const QUrl link = request.linkUrl();
        if (link.isValid() && !link.isEmpty()) {
            addGroup(menu);
            menu->addAction(hostText(translate, "Open link in browser"), menu, [openInBrowser, link] {
                if (openInBrowser) openInBrowser(link);
            });
            menu->addSeparator();
            add(kCopyLink);
        }
        if (request.mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) {
            addGroup(menu);
            add(kCopyImage);
        }
        if (!request.selectedText().isEmpty()) {
            addGroup(menu);
            add(kCopy);
        }
    }
    // The page as a whole comes last, as in a browser.
    // Not on a link or an image, as in Chromium.
    const bool onLinkOrImage = (request.linkUrl().isValid() && !request.linkUrl().isEmpty()) ||
                               request.mediaType() == QWebEngineContextMenuRequest::MediaTypeImage;
    if (!request.isContentEditable() && !onLinkOrImage && print) {
        addGroup(menu);
        menu->addAction(hostText(translate, "Print..."), menu, print)->setShortcut(QKeySequence::Print);
    }

    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}
