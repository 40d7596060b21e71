#pragma once
// The page bridge's host handlers that features add at start-up. Every view's
// controller answers each of them, for the service's own pages only.

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

class BridgeHandlers {
public:
    // The call's arguments as the page sent them; the answer goes back to the page.
    using Handler = std::function<nlohmann::ordered_json(const nlohmann::ordered_json& arguments)>;
    struct Entry {
        QString name;
        Handler handler;
    };

    // A second handler of the same name takes the first one's place.
    static void add(const QString& name, Handler handler);
    static void remove(const QString& name);
    static const std::vector<Entry>& all() { return _entries(); }

private:
    static std::vector<Entry>& _entries();
};
