// The Windows answers, each a direct call of a Windows service.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "zr_common/plugin/system_facts.h"

namespace zr_common::system_facts {
namespace {

bool versionAtLeast(DWORD major, DWORD minor) {
    static_assert(sizeof(OSVERSIONINFOEXW) == 284);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = 0;
    DWORDLONG mask = 0;
    // Each call adds one condition to the mask it is given, so the result has to be fed into the
    // next call.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

std::wstring toUtf16(const std::string& text) {
    // The conversion call fails on a length of zero, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures, in UTF-16 units; the second fills the string. With an explicit
    // length no terminator is counted.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace

std::string platformVersion() {
    std::string version = "Windows ";
    // Newest first, because a newer system also passes the older tests. Below 6.1 the text stays
    // "Windows " with no number.
    if (versionAtLeast(10, 0)) version += "10+";
    else if (versionAtLeast(6, 2)) version += "8";
    else if (versionAtLeast(6, 1)) version += "7";
    return version;
}

std::string systemRegion() {
    wchar_t buffer[100] = {};
    bool found = false;
    const GEOID geo = GetUserGeoID(GEOCLASS_NATION);
    if (geo != GEOID_NOT_AVAILABLE) found = GetGeoInfoW(geo, GEO_ISO2, buffer, 100, 0) > 0;
    if (!found) {
        // The user's default locale is the second source; "" is the last answer.
        std::fill(buffer, buffer + 85, L'\0');
        if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, buffer, 85) == 0) return "";
    }
    // Length -1 includes the terminator: "AT" measures 3 bytes, and the string built from the
    // bytes stops before the zero.
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0) return "";
    std::vector<char> bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, bytes.data(), size, nullptr, nullptr);
    return std::string(bytes.data());
}

// Windows reports these values according to the process's DPI awareness: a process that is not
// aware sees 96 dpi and a scaled size.
Screen primaryScreen() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return {width, height, dpi};
}

void openUrl(const std::string& url) {
    const std::wstring address = toUtf16(url);
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace zr_common::system_facts
