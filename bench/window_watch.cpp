// Tells, line by line, what the X server does with every top-level window:
// made, mapped, unmapped, gone, its owner's pid, each opacity it is given and
// the first pixels drawn into it. startup_bench.py reads it to find when a
// window became visible to a user: mapped, opacity above 0, pixels drawn.
//
//   <ms since the epoch> <event> <window id in hex> [value]
//   events: create, map, unmap, destroy, pid <n>, opacity <0..1 | unset>, drawn
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <set>

namespace {
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

void say(const char* event, Window window, const char* value = nullptr) {
    std::printf("%.1f %s 0x%lx%s%s\n", nowMs(), event, window, value ? " " : "", value ? value : "");
    std::fflush(stdout);
}

// A CARDINAL property's one value, when the window has it.
bool cardinal(Display* display, Window window, Atom property, unsigned long& value) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success)
        return false;
    const bool found = data && count == 1 && format == 32;
    if (found) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return found;
}

struct Atoms {
    Atom pid, opacity;
};

void tellPid(Display* display, const Atoms& atoms, Window window) {
    unsigned long pid = 0;
    if (!cardinal(display, window, atoms.pid, pid)) return;
    char text[32];
    std::snprintf(text, sizeof text, "%lu", pid);
    say("pid", window, text);
}

void tellOpacity(Display* display, const Atoms& atoms, Window window) {
    unsigned long value = 0;
    char text[32] = "unset";  // no property: opaque
    if (cardinal(display, window, atoms.opacity, value)) std::snprintf(text, sizeof text, "%.4f", (value & 0xffffffffUL) / 4294967295.0);
    say("opacity", window, text);
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // a window may go while we look at it
}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_watch: no display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "window_watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Atoms atoms{XInternAtom(display, "_NET_WM_PID", False), XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False)};
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    std::set<Window> drawn;
    say("ready", root);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<XDamageNotifyEvent&>(event);
            if (drawn.insert(damage.drawable).second) say("drawn", damage.drawable);
            XDamageDestroy(display, damage.damage);  // the first pixels are all we want to know of
            continue;
        }
        switch (event.type) {
            case CreateNotify: {
                const Window window = event.xcreatewindow.window;
                if (event.xcreatewindow.parent != root || event.xcreatewindow.override_redirect) break;
                drawn.erase(window);  // ids come again with a later client
                say("create", window);
                XSelectInput(display, window, PropertyChangeMask);
                XDamageCreate(display, window, XDamageReportNonEmpty);
                // What was set before we listened.
                tellPid(display, atoms, window);
                tellOpacity(display, atoms, window);
                break;
            }
            case MapNotify:
                if (event.xmap.event == root && !event.xmap.override_redirect) say("map", event.xmap.window);
                break;
            case UnmapNotify:
                if (event.xunmap.event == root) say("unmap", event.xunmap.window);
                break;
            case DestroyNotify:
                if (event.xdestroywindow.event == root) say("destroy", event.xdestroywindow.window);
                break;
            case PropertyNotify:
                if (event.xproperty.atom == atoms.pid) tellPid(display, atoms, event.xproperty.window);
                else if (event.xproperty.atom == atoms.opacity) tellOpacity(display, atoms, event.xproperty.window);
                break;
            default:
                break;
        }
    }
}
