#include "program/program.h"

#include <utility>

#include "desktop/window_helper.h"
#include "os/window_manager.h"
#include "program/shutdown.h"

Program::Program() = default;

Program::~Program() = default;

void Program::show(const InstanceRequest& atStart) {
    if (_rootView) return;
    _rootView = std::make_unique<IndexPage>();
    _rootView->show(atStart);
    if (const auto later = std::exchange(_untilShown, std::nullopt)) _rootView->handle(*later);
}

void Program::handle(const InstanceRequest& request) {
    if (_rootView) {
        _rootView->handle(request);
    } else if (request.kind == InstanceRequest::Kind::show) {
        if (WindowManager::instance().window()) WindowHelper::showWindow();
    } else {
        _untilShown = request;
    }
}

void Program::close(int exitCode) { Shutdown::closeAll(exitCode, std::move(_rootView)); }
