/*
 * Answers HTTPS requests for a family of simulated hosts, with one handler that picks the
 * behaviour by host name. Each request is logged first, then its host gives a group, the group's
 * mode may delay, fail or drop it, and otherwise the group's method writes the answer, which is
 * added to the log record. The host table is filled by the constructor and only read afterwards,
 * while modes, track info, focus field and sign-in account change through the control server and
 * are guarded by one mutex. Sign-in crosses groups: the provider page leads to an approval that
 * issues a state and redirects to a web host, and the API exchanges that state for an account.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "sim_crypto.h"
#include "web_app.h"

namespace sim {
namespace {
using Json = nlohmann::ordered_json;

// Wall clock time, not a steady clock, because installationReport() compares it with the time a
// client wrote into its header.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Without a colon find() gives npos and the whole name is kept; "web.test:8443" becomes
// "web.test".
std::string withoutPort(const std::string& host) { return host.substr(0, host.find(':')); }

std::string hostOfUrl(const std::string& url) {
    static const std::regex pattern(R"(^https://([^/?#:]+)(:\d+)?(?:[/?#]|$))");
    std::smatch match;
    // Spaces, control characters and DEL anywhere in the text also give the empty result.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 127; })) return {};
    return std::regex_search(url, match, pattern) ? lower(match[1].str()) : std::string();
}

bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow, and 4 marks a byte that can't
        // lead. 0xE2 shifted right by 4 is 14, so two more are expected; 0x80 fits no pattern and
        // gets 4.
        const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        // The second test catches a sequence cut off by the end: with a size of 2, a lead byte at
        // 0 that needs 2 more gives 2 >= 2 and fails.
        if (extra == 4 || (extra > 0 && i + extra >= text.size())) return false;
        // Continuation bytes have the top bits 10, which is 2 after the shift by 6.
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

// Text for the record: bodies that are not UTF-8 (an exported image) are kept
// whole in "body_base64" only.
Json bodyMembers(const std::string& body) {
    // The JSON library throws when it writes out a string that is not UTF-8, so such a body is
    // left empty here and only its Base64 form is stored.
    Json out{{"body", validUtf8(body) ? body : std::string()}};
    out["body_base64"] = base64Encode(body);
    return out;
}

// Closes the TCP connection a request came on, so the client gets no answer at
// all: the socket is found by its two port numbers among the process's files.
void dropConnection(const httplib::Request& req) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Skips the standard streams, and also the "." and ".." entries, which atoi turns into 0.
        if (fd <= 2) continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t size = sizeof(local);
        // Files that are not sockets fail getsockname() and are passed over, as are sockets that
        // are not IPv4.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) continue;
        // The size is both input and output of these calls, so it is set again before the second
        // one.
        size = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
            // Shut down but not closed: the server library still owns the descriptor and closes it
            // itself. Closing it here would free the number for another connection while the
            // library still uses it.
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

// The status in the envelope is separate from the HTTP status: a used sign-in state is answered
// with HTTP 200 and 40101 in the body.
Json envelope(const Json& data, int status = 200, const std::string& message = "ok") {
    return {{"status", status}, {"message", message}, {"data", data}};
}

// JSON placed inside a <script> element: no "<" may end it early.
std::string scriptJson(const Json& value) {
    std::string out;
    for (char c : value.dump()) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

void sendFile(httplib::Response& res, const std::string& name) {
    // at() throws for an unknown name, so callers check webFiles() first or pass a fixed name.
    res.set_content(webFiles().at(name), contentTypeFor(name));
}

// The keys must cover those of "signInHosts" in the provisioning, because web() and signIn() look
// them up with at(), which throws for a missing one.
const std::map<std::string, std::pair<std::string, std::string>>& providers() {
    // provider key -> display name, sign-in endpoint path
    static const std::map<std::string, std::pair<std::string, std::string>> table{
        {"dingtalk", {"DingTalk", "/connect/qrconnect"}}, {"qq", {"QQ", "/oauth2.0/authorize"}},
        {"apple", {"Apple", "/auth/authorize"}},          {"facebook", {"Facebook", "/dialog/oauth"}},
        {"google", {"Google", "/o/oauth2/auth"}}};
    return table;
}
}  // namespace

// The constructor gives each of these groups a mode, and POST /mode accepts only these names and
// "all". A new group also needs a branch in handle(), or it gets the plain page of the last else.
const std::vector<std::string>& Simulator::groups() {
    static const std::vector<std::string> list{"web", "api", "download", "log", "signin", "cdn", "community", "outside"};
    return list;
}

// A missing provisioning member makes at() throw, so construction fails as a whole and no
// half-filled host table is ever served. The avatar base uses the first service domain, which is
// put in the "cdn" group below, so addresses under it reach cdn().
Simulator::Simulator(const Json& provisioning)
    : _provisioning(provisioning),
      _catalog("https://" + provisioning.at("serviceDomains").at(0).get<std::string>() + "/avatars/"),
      _trackInfo{{"appvisitor", "sim-visitor-7f3a"}, {"appgaid", "sim-gaid-2c91"}, {"apptype", "saas"}} {
    // The second value is the region key, from which apiHostFor() later derives the API host for
    // pages of this web host.
    for (const auto& [key, host] : provisioning.at("webHosts").items())
        _hosts[lower(withoutPort(host.get<std::string>()))] = {"web", key};
    const std::string api = provisioning.at("apiDomain");
    // The prefixed names must match what apiHostFor() can build. An API domain of "api.test" gives
    // "api.test", "gw.api.test", "aw.api.test", "devgw.api.test" and "devaw.api.test".
    for (const char* prefix : {"", "gw.", "aw.", "devgw.", "devaw."}) _hosts[prefix + api] = {"api", ""};
    _hosts[lower(withoutPort(provisioning.at("downloadHost")))] = {"download", ""};
    const auto& sls = provisioning.at("sls");
    _hosts[sls.at("project").get<std::string>() + "." + sls.at("endpoint").get<std::string>()] = {"log", ""};
    // Here the second value is the provider key, which signIn() uses to find the display name and
    // endpoint.
    for (const auto& [key, host] : provisioning.at("signInHosts").items()) _hosts[lower(host)] = {"signin", key};
    for (const auto& host : provisioning.at("serviceDomains")) _hosts[lower(host)] = {"cdn", ""};
    const std::string community = provisioning.at("discordDomain");
    _hosts[community] = _hosts["www." + community] = {"community", ""};
    _hosts["outside.test"] = _hosts["www.outside.test"] = {"outside", ""};
    for (const auto& group : groups()) _modes[group] = Mode{};
}

std::vector<std::string> Simulator::hosts() const {
    std::vector<std::string> names;
    for (const auto& [name, host] : _hosts) names.push_back(name);
    return names;
}

// Asked during the TLS handshake, before there is a request, so the name comes from the client's
// handshake and not from a Host header. An unknown name gives false, which leaves the normal
// certificate in place.
bool Simulator::presentsUntrustedCertificate(const std::string& hostName) const {
    const auto host = _hosts.find(lower(withoutPort(hostName)));
    if (host == _hosts.end()) return false;
    std::lock_guard lock(_mutex);
    const auto mode = _modes.find(host->second.group);
    return mode != _modes.end() && mode->second.state == "untrusted";
}

void Simulator::serve(httplib::Server& https) {
    // The server routes by method and path only, so one catch-all handler is registered and the
    // choice by host is made in handle(). It captures this, so the simulator must outlive the
    // server.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    https.Get(".*", handler);
    https.Post(".*", handler);
    https.Put(".*", handler);
    https.Delete(".*", handler);
    https.Options(".*", handler);
    https.Patch(".*", handler);
}

void Simulator::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string hostName = lower(withoutPort(req.get_header_value("Host")));
    // The query is kept as it was sent, next to the parsed parameters; when a name is repeated,
    // "params" holds just the last value while "query" still shows them all.
    const auto query = req.target.find('?');
    Json headers = Json::object();
    for (const auto& [name, value] : req.headers) {
        const auto key = lower(name);
        // Repeated headers are joined as "a, b" under one lower-case name. The right side is
        // evaluated before the left one creates the member, so contains() sees only headers
        // handled earlier.
        headers[key] = headers.contains(key) ? headers[key].get<std::string>() + ", " + value : value;
    }
    Json params = Json::object();
    for (const auto& [name, value] : req.params) params[name] = value;
    Json record{{"time_ms", nowMs()},
                {"method", req.method},
                {"host", hostName},
                {"path", req.path},
                {"query", query == std::string::npos ? "" : req.target.substr(query + 1)},
                {"params", params},
                {"headers", headers},
                {"peer", req.remote_addr}};
    record.update(bodyMembers(req.body));
    // Logged before anything is answered, so a request that is delayed or dropped can be seen at
    // once. The number ties later annotations to this record.
    const auto seq = _log.add(std::move(record));

    const auto host = _hosts.find(hostName);
    if (host == _hosts.end()) {
        res.status = 421;
        res.set_content("This simulator does not serve " + hostName + "\n", "text/plain");
        _log.annotate(seq, {{"status", res.status}});
        return;
    }
    Mode mode;
    {
        // The mode is copied under the lock and used after it is released. A slow answer would
        // otherwise hold the mutex while it sleeps and block the control calls that change the
        // mode.
        std::lock_guard lock(_mutex);
        mode = _modes[host->second.group];
    }
    const Call call{req, res, seq, host->second};
    // Comes before the mode is applied so that a simulated failure carries these headers too;
    // without them the browser would hide the status and body from the page.
    allowWebOrigin(call);
    if (applyMode(mode, call)) return;

    const auto& group = host->second.group;
    if (group == "web") web(call);
    else if (group == "api") api(call);
    else if (group == "download") download(call);
    else if (group == "log") logService(call);
    else if (group == "signin") signIn(call);
    else if (group == "cdn") cdn(call);
    else if (group == "community") infoPage(call, "Lumora community", "Join the Lumora community to share maps and ideas.");
    else infoPage(call, hostName, "A page outside the Lumora service.");

    // The library uses -1 for a status nobody has set and sends 200 in that case, so the record
    // shows what the client gets.
    Json answer{{"status", res.status == -1 ? 200 : res.status}};
    // Binary answers and those above 256 KiB (262144 bytes) are recorded by status only.
    if (validUtf8(res.body) && res.body.size() <= 256 * 1024) answer["response"] = res.body;
    _log.annotate(seq, answer);
}

// True when the mode answered (or refused to answer) the request.
bool Simulator::applyMode(const Mode& mode, const Call& call) {
    if (mode.state == "offline") {
        // Annotated before the drop, so a client that notices the lost connection can already find
        // the note in the log.
        _log.annotate(call.seq, {{"mode", "offline"}});
        dropConnection(call.req);
        call.res.status = 503;  // never reaches the client: the connection is gone
        return true;
    }
    if (mode.state == "slow") {
        _log.annotate(call.seq, {{"mode", "slow"}, {"delay_ms", mode.delayMs}});
        // Holds up only the worker thread of this request. Returning false then lets the group's
        // normal answer follow, late but complete; changing the mode meanwhile does not shorten
        // the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(mode.delayMs));
        return false;
    }
    // Both "online" and "untrusted" pass through here; the latter has its effect in the handshake,
    // by way of presentsUntrustedCertificate().
    if (mode.state != "failing") return false;
    if (mode.failure == "not-json") {
        // Status and content type both claim success, so a client finds the failure only when it
        // parses the body.
        call.res.status = 200;
        call.res.set_content("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>",
                             "application/json; charset=utf-8");
    } else {
        sendJson(call.res, 500, envelope(nullptr, 500, "Internal Server Error"));
    }
    // Keeps a cached failure from being shown after the group is back online.
    call.res.set_header("Cache-Control", "no-store");
    _log.annotate(call.seq, {{"mode", "failing"}, {"failure", mode.failure}, {"status", call.res.status}});
    return true;
}

bool Simulator::isWebOrigin(const std::string& url) const {
    // Serves both the Origin check and the check of sign-in redirects. The scheme must be https,
    // and the port plays no part.
    const auto it = _hosts.find(hostOfUrl(url));
    return it != _hosts.end() && it->second.group == "web";
}

void Simulator::allowWebOrigin(const Call& call) {
    const auto origin = call.req.get_header_value("Origin");
    if (origin.empty() || !isWebOrigin(origin)) return;
    call.res.set_header("Access-Control-Allow-Origin", origin);
    // The allowed origin is echoed from the request, so caches must keep answers for different
    // origins apart.
    call.res.set_header("Vary", "Origin");
    call.res.set_header("Access-Control-Allow-Headers", "authorization, content-type");
    call.res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    call.res.set_header("Access-Control-Max-Age", "600");
}

std::string Simulator::apiHostFor(const std::string& webRegion) const {
    // rfind() with position 0 tests for a prefix. "mainlandDev" gives "devaw." before the API
    // domain, "mainland" gives "aw.", and a key with neither mark gives "gw.".
    const bool mainland = webRegion.rfind("mainland", 0) == 0;
    const bool dev = webRegion.find("Dev") != std::string::npos;
    return std::string(dev ? "dev" : "") + (mainland ? "aw." : "gw.") + _provisioning.at("apiDomain").get<std::string>();
}

void Simulator::web(const Call& call) {
    const auto& path = call.req.path;
    static const std::regex doc(R"(^/app/docs/([A-Za-z0-9]+)$)");
    // A two-letter language part is optional, as is the final slash: "/download" and
    // "/en/download/" both match.
    static const std::regex downloadPage(R"(^/(?:[a-zA-Z]{2}/)?download/?$)");
    // Pages that try one browser feature each, as the web app would use it.
    static const std::regex tryPage(R"(^/app/try/([a-z-]+)$)");
    std::smatch match;
    // Must stand before the method check below, which turns down whatever is not a GET.
    if (call.req.method == "POST" && (path == "/app/exports" || path == "/app/events" || path == "/app/save")) {
        // The page's notes of what it exported and when it loaded, and its
        // saves as it is left; the record keeps them.
        call.res.status = 204;
        return;
    }
    if (call.req.method != "GET") {
        call.res.status = 405;
        return;
    }
    if (path == "/" || path == "/app" || path == "/app/") {
        const auto query = call.req.target.find('?');
        // The query is carried along: "/app?state=ab&action=login" leads to
        // "/app/recents?state=ab&action=login", so a sign-in state survives the redirect.
        call.res.set_redirect("/app/recents" + (query == std::string::npos ? "" : call.req.target.substr(query)));
        return;
    }
    Json signIn = Json::object();
    for (const auto& [key, host] : _provisioning.at("signInHosts").items())
        signIn[key] = "https://" + host.get<std::string>() + providers().at(key).second;
    const Json config{{"api", "https://" + apiHostFor(call.host.detail)},
                      {"region", call.host.detail},
                      {"signIn", signIn},
                      {"community", "https://" + _provisioning.at("discordDomain").get<std::string>() + "/invite/lumora"},
                      {"focus", [this] {
                           // The lambda limits the lock to copying this one value; the page is
                           // rendered without it.
                           std::lock_guard lock(_mutex);
                           return _focusField;
                       }()}};
    const std::map<std::string, std::string> values{{"CONFIG", scriptJson(config)}};
    if (path == "/app/recents") {
        call.res.set_content(renderPage("app.html", values), "text/html; charset=utf-8");
    } else if (std::regex_match(path, match, doc)) {
        call.res.set_content(renderPage("doc.html", values), "text/html; charset=utf-8");
    } else if (std::regex_match(path, match, tryPage) && webFiles().count("try-" + match[1].str() + ".html")) {
        // "/app/try/clipboard" would need a file named "try-clipboard.html". The pattern allows
        // only small letters and hyphens, so the name can't contain a path, and a name without a
        // file falls through to the 404 page.
        call.res.set_content(renderPage("try-" + match[1].str() + ".html", values), "text/html; charset=utf-8");
    } else if (path == "/app/login/callback") {
        infoPage(call, "Signed in", "You are signed in to Lumora. You can close this window.");
    } else if (std::regex_match(path, downloadPage)) {
        infoPage(call, "Lumora for desktop", "Your mind maps in their own window, with offline access and exports to disk.");
    } else if (path == "/runtime") {
        infoPage(call, "Web runtime", "Lumora for desktop needs the system's web runtime. Install it, then start Lumora again.");
    } else if (path.rfind("/assets/", 0) == 0 && webFiles().count(path.substr(8)) && path.find(".html") == std::string::npos) {
        // 8 is the length of "/assets/". Names with ".html" are excluded above because those files
        // are templates whose placeholders renderPage() has to fill.
        sendFile(call.res, path.substr(8));
        call.res.set_header("Cache-Control", "no-cache");
    } else if (path == "/favicon.ico") {
        sendFile(call.res, "logo.svg");
    } else {
        infoPage(call, "Page not found", "There is nothing at " + path + ".");
        call.res.status = 404;
    }
}

void Simulator::infoPage(const Call& call, const std::string& title, const std::string& text) {
    // Both texts are escaped because callers pass in parts of the request, such as the path or
    // host name.
    call.res.set_content(renderPage("info.html", {{"TITLE", htmlEscape(title)}, {"TEXT", htmlEscape(text)}}),
                         "text/html; charset=utf-8");
}

void Simulator::api(const Call& call) {
    auto& res = call.res;
    const auto& path = call.req.path;
    res.set_header("Cache-Control", "no-store");
    // Answered before the token check, because browsers send a preflight without the Authorization
    // header.
    if (call.req.method == "OPTIONS") {
        res.status = 204;
        return;
    }
    static const std::regex userPath(R"(^/app/lumora/v3/user/(\d+)$)");
    static const std::regex docPath(R"(^/app/lumora/v3/documents/([A-Za-z0-9]+)$)");
    std::smatch match;
    if (call.req.method == "POST" && path == "/base/passport/v2/login/state") {
        Json body;
        try {
            body = Json::parse(call.req.body);
        } catch (const Json::exception&) {
            return sendJson(res, 400, envelope(nullptr, 400, "body is not JSON"));
        }
        if (!body.is_object() || !body.contains("state") || !body["state"].is_string())
            return sendJson(res, 400, envelope(nullptr, 400, "state is missing"));
        // A state works once, so a second exchange takes the failure branch; the HTTP status is
        // 200 either way and only the envelope tells them apart.
        const auto user = _catalog.redeemState(body["state"].get<std::string>());
        return sendJson(res, 200, user ? envelope(*user) : envelope(nullptr, 40101, "login state is unknown or used"));
    }
    // Handled ahead of the token check, as a report proves itself by its own signature.
    if (call.req.method == "POST" && path == "/base/support/v2/client/collections") return installationReport(call);
    if (call.req.method != "GET") return sendJson(res, 404, envelope(nullptr, 404, "no such API"));

    // There are three outcomes: no value for an unknown token, which ends in 401, 0 for a request
    // without a header, and otherwise a user id. User 0 goes on and may still ask for documents.
    const auto user = _catalog.userForAuthorization(call.req.get_header_value("Authorization"));
    if (!user) return sendJson(res, 401, envelope(nullptr, 401, "the API token is not valid"));
    if (std::regex_match(path, match, userPath)) {
        const auto id = std::stoll(match[1].str());
        // A user record is given only to that same user, so both an anonymous request and another
        // user's id get 401.
        if (*user == 0 || *user != id) return sendJson(res, 401, envelope(nullptr, 401, "not signed in as this user"));
        return sendJson(res, 200, envelope(_catalog.userRecord(id)));
    }
    if (path == "/app/lumora/v3/documents") {
        const auto scope = call.req.has_param("scope") ? call.req.get_param_value("scope") : "recent";
        return sendJson(res, 200, envelope(_catalog.documents(*user, scope)));
    }
    if (std::regex_match(path, match, docPath)) {
        const auto doc = _catalog.document(*user, match[1].str());
        return doc ? sendJson(res, 200, envelope(*doc)) : sendJson(res, 404, envelope(nullptr, 404, "no such mind map"));
    }
    sendJson(res, 404, envelope(nullptr, 404, "no such API"));
}

// Checks the signature and deciphers the report with the product's key; the
// answer is enciphered with the same key. The record keeps the outcome.
void Simulator::installationReport(const Call& call) {
    // Each refusal goes through here, so the log record holds the same reason as the answer.
    auto fail = [&](int status, const std::string& why) {
        _log.annotate(call.seq, {{"verified", false}, {"error", why}});
        sendJson(call.res, status, envelope(nullptr, status, why));
    };
    std::string appId;
    std::string key;
    std::string plain;
    try {
        const auto header = parseSignatureHeader(call.req.get_header_value("X-Encrypt"));
        // The app id in the header selects the product, and with it the key used for the
        // signature, the body and the answer.
        for (const auto& [product, item] : _provisioning.at("crypto").items()) {
            if (item.at("appId") == header.appId) key = item.at("secretKey").get<std::string>();
        }
        if (key.empty()) return fail(401, "unknown app id " + header.appId);
        appId = header.appId;
        // Both times are in seconds. A difference of 600 in either direction still passes and 601
        // fails; text that is not a number throws and ends as a 400 below.
        const auto skew = std::llabs(std::stoll(header.seconds) - nowMs() / 1000);
        if (skew > 600) return fail(401, "X-Encrypt time is " + std::to_string(skew) + " s away from now");
        // The digest covers the body as it was received, still in Base64, so it is checked before
        // anything is deciphered.
        if (signatureDigest(call.req.path, "POST", call.req.body, header.seconds, appId, key) != header.digest)
            return fail(401, "X-Encrypt digest does not match");
        plain = decryptFromBase64(call.req.body, key);
    } catch (const std::exception& e) {
        // Reached by a malformed signature header, bad Base64 or bad padding, all of which throw.
        return fail(400, e.what());
    }
    Json report;
    try {
        report = Json::parse(plain);
    } catch (const Json::exception&) {
        return fail(400, "the deciphered body is not JSON");
    }
    if (!report.is_object()) return fail(400, "the deciphered body is not a JSON object");
    _log.annotate(call.seq, {{"verified", true}, {"app_id", appId}, {"plain", plain}});
    // The id is the request's log number, so a client's answer can be matched with its record.
    const Json answer = envelope({{"id", call.seq}, {"received_at", nowMs() / 1000}});
    call.res.set_content(encryptToBase64(answer.dump(), key), "text/plain; charset=utf-8");
}

void Simulator::download(const Call& call) {
    if (call.req.method != "GET" || call.req.path != "/api/client/info")
        return sendJson(call.res, 404, envelope(nullptr, 404, "no such API"));
    if (call.req.get_param_value("h") != _provisioning.at("clientKey").get<std::string>())
        return sendJson(call.res, 403, envelope(nullptr, 403, "unknown client"));
    std::string trackInfo;
    {
        // The text is built under the lock and sent after it. A value that is not a string travels
        // as the Base64 of its JSON.
        std::lock_guard lock(_mutex);
        // A text set by a test travels as it is (to try values that are not Base64).
        trackInfo = _trackInfo.is_string() ? _trackInfo.get<std::string>() : base64Encode(_trackInfo.dump());
    }
    sendJson(call.res, 200, envelope({{"track_info", trackInfo}}));
}

void Simulator::logService(const Call& call) {
    // This service has its own error format, errorCode and errorMessage, in place of the envelope.
    if (call.req.method != "POST" || call.req.path != "/logstores/lumora-log/track")
        return sendJson(call.res, 404, {{"errorCode", "LogStoreNotExist"}, {"errorMessage", "no such log store"}});
    if (call.req.get_param_value("APIVersion") != "0.6.0")
        return sendJson(call.res, 400, {{"errorCode", "InvalidParameter"}, {"errorMessage", "APIVersion must be 0.6.0"}});
    Json body;
    try {
        body = Json::parse(call.req.body);
    } catch (const Json::exception&) {
        return sendJson(call.res, 400, {{"errorCode", "PostBodyInvalid"}, {"errorMessage", "body is not JSON"}});
    }
    if (!body.is_object() || !body.contains("__logs__") || !body["__logs__"].is_array())
        return sendJson(call.res, 400, {{"errorCode", "PostBodyInvalid"}, {"errorMessage", "__logs__ is missing"}});
    // Success has no body. The entries inside "__logs__" are not checked; tests read them from the
    // request record.
    call.res.status = 200;
}

void Simulator::signIn(const Call& call) {
    // The names refer into the static provider table, so they stay valid for the whole call.
    const auto& [name, endpoint] = providers().at(call.host.detail);
    const auto redirect = call.req.get_param_value("redirect_uri");
    // The provider's page and the approval step share this method, so the redirect check below
    // applies to both.
    if (call.req.path != endpoint && call.req.path != "/sim/approve") {
        call.res.status = 404;
        return infoPage(call, name, "There is nothing at " + call.req.path + ".");
    }
    // Only the service's own web hosts may receive a sign-in state.
    if (!isWebOrigin(redirect)) {
        call.res.status = 400;
        return infoPage(call, name + " sign-in", "This application's redirect address is not allowed.");
    }
    if (call.req.path == "/sim/approve") {
        std::int64_t account = 0;
        try {
            // A missing or malformed number leaves the account at 0, and the check that follows
            // decides on it.
            account = std::stoll(call.req.get_param_value("account"));
        } catch (const std::exception&) {
        }
        if (!_catalog.hasAccount(account)) {
            call.res.status = 400;
            return infoPage(call, name + " sign-in", "Choose one of the accounts.");
        }
        const auto state = _catalog.issueState(account);
        call.res.set_redirect(redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "state=" + state +
                              "&action=login");
        // Recorded so that a test can follow the state from the approval to its exchange at the
        // API.
        _log.annotate(call.seq, {{"state", state}, {"account", account}});
        return;
    }
    std::int64_t chosen = 0;
    {
        std::lock_guard lock(_mutex);
        chosen = _signInAccount;
    }
    const Json config{{"provider", name},
                      {"approve", "/sim/approve?redirect_uri=" + httplib::detail::encode_query_param(redirect)},
                      {"accounts", {_catalog.userRecord(1001), _catalog.userRecord(1002)}},
                      {"chosen", chosen}};
    // The two values need different escaping: the name goes into HTML text, the configuration into
    // a script element.
    call.res.set_content(renderPage("signin.html", {{"PROVIDER", htmlEscape(name)}, {"CONFIG", scriptJson(config)}}),
                         "text/html; charset=utf-8");
}

void Simulator::cdn(const Call& call) {
    static const std::regex avatar(R"(^/avatars/(\d+)\.svg$)");
    std::smatch match;
    // The account is checked before userRecord() is called, so unknown ids get a plain 404.
    if (call.req.method != "GET" || !std::regex_match(call.req.path, match, avatar) ||
        !_catalog.hasAccount(std::stoll(match[1].str()))) {
        call.res.status = 404;
        return;
    }
    const auto user = _catalog.userRecord(std::stoll(match[1].str()));
    const std::string initial = user["nickname"].get<std::string>().substr(0, 1);
    const std::string color = user["user_id"] == 1001 ? "#6c5ce7" : "#e84393";
    call.res.set_content("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 64'><circle cx='32' cy='32' r='32' fill='" +
                             color + "'/><text x='32' y='42' font-family='DejaVu Sans,sans-serif' font-size='28' "
                             "text-anchor='middle' fill='#fff'>" + initial + "</text></svg>",
                         "image/svg+xml");
    call.res.set_header("Access-Control-Allow-Origin", "*");
}

// These handlers don't pass through handle(), so control calls are neither logged nor affected by
// a mode and keep working when all groups are offline.
void Simulator::control(httplib::Server& control) {
    control.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, {{"ok", true}, {"hosts", hosts()}});
    });
    control.Get("/requests", [this](const httplib::Request& req, httplib::Response& res) {
        // Numbering starts at 1, so the default of 0 returns the whole log.
        std::int64_t since = 0;
        try {
            if (req.has_param("since")) since = std::stoll(req.get_param_value("since"));
        } catch (const std::exception&) {
            return sendJson(res, 400, {{"error", "since must be a number"}});
        }
        // Headers and queries may hold bytes that are not UTF-8; the replace handler swaps them
        // for a substitute character, where the default would throw.
        res.set_content(_log.since(since).dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    });
    control.Delete("/requests", [this](const httplib::Request&, httplib::Response& res) {
        _log.clear();
        sendJson(res, 200, {{"cleared", true}});
    });
    // Takes no lock itself: callers must hold the mutex, which is not recursive. The handlers
    // capture it by copy because this local is gone once control() returns.
    auto modes = [this] {
        Json out = Json::object();
        for (const auto& [group, mode] : _modes)
            out[group] = {{"state", mode.state}, {"delay_ms", mode.delayMs}, {"failure", mode.failure}};
        return out;
    };
    control.Get("/mode", [this, modes](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(_mutex);
        sendJson(res, 200, modes());
    });
    // POST /mode?group=api&state=offline|slow|failing|untrusted|online[&delay_ms=N][&failure=http500|not-json]
    control.Post("/mode", [this, modes](const httplib::Request& req, httplib::Response& res) {
        const auto group = req.has_param("group") ? req.get_param_value("group") : "api";
        const auto state = req.get_param_value("state");
        const auto failure = req.has_param("failure") ? req.get_param_value("failure") : "http500";
        static const std::vector<std::string> states{"online", "offline", "slow", "failing", "untrusted"};
        if (std::find(states.begin(), states.end(), state) == states.end())
            return sendJson(res, 400, {{"error", "state must be online, offline, slow, failing or untrusted"}});
        if (failure != "http500" && failure != "not-json")
            return sendJson(res, 400, {{"error", "failure must be http500 or not-json"}});
        if (group != "all" && std::find(groups().begin(), groups().end(), group) == groups().end())
            return sendJson(res, 400, {{"error", "unknown group " + group}});
        // The delay applies when the request names none. An earlier value is not kept: "slow" with
        // delay_ms=200 followed by a plain "slow" waits 10000 ms.
        int delay = 10000;
        try {
            if (req.has_param("delay_ms")) delay = std::stoi(req.get_param_value("delay_ms"));
        } catch (const std::exception&) {
            return sendJson(res, 400, {{"error", "delay_ms must be a number"}});
        }
        std::lock_guard lock(_mutex);
        // All parameters have been checked by now, so a refused request changes no group.
        for (auto& [name, mode] : _modes)
            if (group == "all" || group == name) mode = Mode{state, delay, failure};
        sendJson(res, 200, modes());
    });
    // POST /focus?field=search: the home page puts the focus there once loaded
    // (its caret blinks); without a field, nowhere.
    control.Post("/focus", [this](const httplib::Request& req, httplib::Response& res) {
        const auto field = req.has_param("field") ? req.get_param_value("field") : "";
        // An empty text passes this test, which is how the focus is cleared.
        if (!std::all_of(field.begin(), field.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
            return sendJson(res, 400, {{"error", "field must be an element id"}});
        std::lock_guard lock(_mutex);
        _focusField = field;
        sendJson(res, 200, {{"field", field}});
    });
    // The account the providers' pages choose by themselves.
    control.Post("/sign-in-account", [this](const httplib::Request& req, httplib::Response& res) {
        std::int64_t account = 0;
        try {
            account = std::stoll(req.get_param_value("user"));
        } catch (const std::exception&) {
        }
        if (!_catalog.hasAccount(account)) return sendJson(res, 400, {{"error", "unknown user"}});
        std::lock_guard lock(_mutex);
        // Takes effect for provider pages rendered from now on; a page already open keeps the
        // account it was given.
        _signInAccount = account;
        sendJson(res, 200, {{"user", account}});
    });
    control.Get("/track-info", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(_mutex);
        sendJson(res, 200, {{"track_info", _trackInfo}, {"base64", base64Encode(_trackInfo.dump())}});
    });
    control.Put("/track-info", [this](const httplib::Request& req, httplib::Response& res) {
        Json value;
        try {
            value = Json::parse(req.body);
        } catch (const Json::exception&) {
            return sendJson(res, 400, {{"error", "body is not JSON"}});
        }
        std::lock_guard lock(_mutex);
        // Any JSON value is accepted, and its type matters: download() sends a string unchanged
        // but encodes everything else.
        _trackInfo = value;
        sendJson(res, 200, {{"track_info", _trackInfo}});
    });
}

}  // namespace sim
