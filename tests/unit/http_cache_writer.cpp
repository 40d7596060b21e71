// Writes cache records into the store in the folder given as its argument
// until it is killed, printing the number of every committed write.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <cstdio>

#include "base/async.h"
#include "offline_cache/http_cache_helper.h"
#include "unit/http_cache_writer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 3) return 2;
    Async::waitFor(HttpCacheHelper::init(app.arguments().at(1)));
    for (qint64 n = app.arguments().at(2).toLongLong();; ++n) {
        Async::waitFor(HttpCacheHelper::put(writerRecord(n)));
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
