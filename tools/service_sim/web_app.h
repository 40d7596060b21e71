#pragma once
// The simulated web application's files (compiled in) and their templating.

#include <map>
#include <string>

namespace sim {

// File name to content, generated from tools/service_sim/web.
const std::map<std::string, std::string>& webFiles();

std::string contentTypeFor(const std::string& fileName);
std::string htmlEscape(const std::string& text);
// The named file with every "{{KEY}}" replaced by its value (values are inserted as given).
std::string renderPage(const std::string& fileName, const std::map<std::string, std::string>& values);

}  // namespace sim
