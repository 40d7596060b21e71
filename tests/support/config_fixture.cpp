#include "base/async.h"
#include "program/startup.h"
#include "support/config_fixture.h"

#include <QCoro/QCoroTask>

void ConfigFixture::init() const { Async::waitFor(Startup::initConfig()); }
