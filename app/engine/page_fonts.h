#pragma once
// The fonts a page gets when it names none, or names a generic family, as a
// desktop browser sets them: the browser's family names, which the desktop's
// fontconfig resolves (a metric-compatible face, else the browser's own
// fallback). The engine on its own takes Qt's default faces instead.

class QWebEngineSettings;

namespace PageFonts {
void useBrowserDefaults(QWebEngineSettings* settings);
}
