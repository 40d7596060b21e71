#pragma once
// The start-up sequence: configuration first, then the components together,
// then the error hooks.

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <exception>

namespace Startup {

// Tags of the remote error records, one per hook.
inline constexpr const char* kUiErrorTag = "ui.onError";
inline constexpr const char* kMainContextErrorTag = "main.errorListener";
// A UI error identical to one reported less than this long ago is not reported again.
inline constexpr std::chrono::milliseconds kRepeatedErrorWindow{60000};

// Config.init, with the native helper plugin's answers it needs.
QCoro::Task<> initConfig();
QCoro::Task<> initComponents();
QCoro::Task<> initErrorHandle();

// What the three hooks do with one error.
void onUiError(std::exception_ptr error);
void onUncaughtAsyncError(std::exception_ptr error);
void onMainContextError(const QString& errorText, const QString& stackText);

QString startedMessage(qint64 elapsedMs);

}  // namespace Startup
