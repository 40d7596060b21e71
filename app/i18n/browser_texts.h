#pragma once
// The texts of what the program adds to its browser views (the find bar and
// the page's menu) in every locale; the engine's own menu entries only where
// Qt ships no translation of them (qtwebengine_*.qm).

#include "i18n/i18n.h"

I18N::Table withBrowserTexts(I18N::Table table);
