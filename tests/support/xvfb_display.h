#pragma once
// An X server of its own for a test: a virtual screen of known size and DPI
// on a free display number, stopped when the object goes.

#include <QString>
#include <sys/types.h>

class XvfbDisplay {
public:
    // Throws when Xvfb cannot start.
    XvfbDisplay(int width, int height, int dpi);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Such as ":3", for DISPLAY.
    QString name() const { return _name; }

private:
    pid_t _pid = -1;
    QString _name;
};
