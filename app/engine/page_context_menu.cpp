#include "engine/page_context_menu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>

namespace {
using Flag = QWebEngineContextMenuRequest::EditFlag;

// One of the engine's actions: its English name in Qt (the source text of
// Qt's translations), the program's own name for it, and what enables it.
struct Entry {
    QWebEnginePage::WebAction action;
    const char* qtText;
    const char* ownText;
    Flag enabledBy;
};

constexpr Entry kUndo{QWebEnginePage::Undo, "Undo", "Undo", Flag::CanUndo};
constexpr Entry kRedo{QWebEnginePage::Redo, "Redo", "Redo", Flag::CanRedo};
constexpr Entry kCut{QWebEnginePage::Cut, "Cut", "Cut", Flag::CanCut};
constexpr Entry kCopy{QWebEnginePage::Copy, "Copy", "Copy", Flag::CanCopy};
constexpr Entry kPaste{QWebEnginePage::Paste, "Paste", "Paste", Flag::CanPaste};
constexpr Entry kPastePlain{QWebEnginePage::PasteAndMatchStyle, "Paste and match style", "Paste as plain text",
                            Flag::CanPaste};
constexpr Entry kSelectAll{QWebEnginePage::SelectAll, "Select all", "Select all", Flag::CanSelectAll};
constexpr Entry kCopyLink{QWebEnginePage::CopyLinkToClipboard, "Copy link address", "Copy link address", {}};
constexpr Entry kCopyImage{QWebEnginePage::CopyImageToClipboard, "Copy image", "Copy image", {}};

// Qt's translation of the engine's menu (qtwebengine_*.qm) where it has
// one for the program's language, else the program's own text.
QString label(const Entry& entry, const HostTexts& translate) {
    const QString qt = QCoreApplication::translate("RenderViewContextMenuQt", entry.qtText);
    if (qt != QLatin1String(entry.qtText)) return qt;
    const QString own = QString::fromUtf8(entry.ownText);
    return translate ? translate(own) : own;
}

void addEntry(QMenu* menu, QWebEnginePage* page, const Entry& entry, const HostTexts& translate,
              const QWebEngineContextMenuRequest& request) {
    QAction* action = menu->addAction(label(entry, translate), page, [page, which = entry.action] {
        page->triggerAction(which);
    });
    if (entry.enabledBy != Flag{}) action->setEnabled(request.editFlags().testFlag(entry.enabledBy));
}

void addGroup(QMenu* menu) {
    if (!menu->isEmpty()) menu->addSeparator();
}
}  // namespace

QMenu* PageContextMenu::create(QWebEnginePage* page, const QWebEngineContextMenuRequest& request,
                               const HostTexts& translate, const OpenInBrowser& openInBrowser, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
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
            const QString own = QStringLiteral("Open link in browser");
            menu->addAction(translate ? translate(own) : own, menu, [openInBrowser, link] {
                if (openInBrowser) openInBrowser(link);
            });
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
    // The page's own entries come last, as in a browser: Print goes here.

    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}
