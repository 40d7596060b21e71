/*
 * Prepares the compiled-in web files for a response: renderPage fills in a page's placeholders and
 * contentTypeFor picks the MIME type. renderPage never calls htmlEscape, so plain text has to be
 * escaped before it is passed as a value. Nothing is kept between calls.
 */
#include "web_app.h"

#include <stdexcept>

namespace sim {

std::string contentTypeFor(const std::string& fileName) {
    static const std::map<std::string, std::string> types{{".html", "text/html; charset=utf-8"},
                                                          {".css", "text/css; charset=utf-8"},
                                                          {".js", "text/javascript; charset=utf-8"},
                                                          {".svg", "image/svg+xml"}};
    // Only the text from the last dot on counts, case included: "app.min.js" is looked up as
    // ".js", while "A.HTML" or a name without a dot gets the octet-stream fallback.
    const auto dot = fileName.rfind('.');
    const auto it = dot == std::string::npos ? types.end() : types.find(fileName.substr(dot));
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string renderPage(const std::string& fileName, const std::map<std::string, std::string>& values) {
    const auto it = webFiles().find(fileName);
    if (it == webFiles().end()) throw std::logic_error("no web file " + fileName);
    std::string out;
    const std::string& page = it->second;
    std::size_t pos = 0;
    while (true) {
        const auto open = page.find("{{", pos);
        // An opening without a closing pair ends the loop, and the rest is copied unchanged.
        const auto close = open == std::string::npos ? open : page.find("}}", open + 2);
        if (close == std::string::npos) break;
        out.append(page, pos, open - pos);
        const auto value = values.find(page.substr(open + 2, close - open - 2));
        // In "a{{K}}b", open is 1 and close is 4, so the key is "K" and the scan resumes at 6. An
        // unknown key stays with its braces; inserted values are not scanned again.
        out += value == values.end() ? page.substr(open, close + 2 - open) : value->second;
        pos = close + 2;
    }
    out.append(page, pos);
    return out;
}

}  // namespace sim
