#include "global/async.h"
#include "support/config_fixture.h"

#include <QCoro/QCoroTask>

void ConfigFixture::init() const { Async::waitFor(Config::init()); }
