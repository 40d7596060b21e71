#pragma once
// The Qt application object. An exception that escapes an event handler is
// the UI framework's error: it goes to the installed hook instead of ending
// the program.

#include <QApplication>
#include <exception>
#include <functional>

class LumoraApplication : public QApplication {
public:
    using ErrorHook = std::function<void(std::exception_ptr)>;

    LumoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    static void setUiErrorHook(ErrorHook hook);
};
