/*
 * Serves one desktop setting over D-Bus from an object living in its own thread. The constructor
 * moves the object there and has start() run in that thread, and the destructor does the same with
 * stop(). Both calls block, so the name is taken when construction ends and released when
 * destruction ends.
 */
#include "support/settings_portal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <stdexcept>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
}

class SettingsPortalObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    SettingsPortalObject(const QString& address, uint colorScheme) : _address(address), _colorScheme(colorScheme) {}

    bool start() {
        // Connecting here and not in the constructor makes it happen in the serving thread. The
        // result is false when the bus, the name or the path cannot be had.
        QDBusConnection bus = QDBusConnection::connectToBus(_address, QStringLiteral("settings-portal"));
        return bus.isConnected() && bus.registerService(kService) &&
               bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                  QDBusConnection::ExportAllSlots);
    }
    void stop() {
        QDBusConnection bus(QStringLiteral("settings-portal"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("settings-portal"));
    }

public slots:
    QDBusVariant ReadOne(const QString& space, const QString& key) {
        if (space != u"org.freedesktop.appearance" || key != u"color-scheme") {
            // Once the error reply is sent, Qt drops the slot's return value. Read() runs within
            // the same D-Bus call, so its caller gets this error too.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(_colorScheme));
    }
    QDBusVariant Read(const QString& space, const QString& key) {
        // The older method wraps the value twice, a variant inside a variant.
        return QDBusVariant(QVariant::fromValue(ReadOne(space, key)));
    }

private:
    QString _address;
    uint _colorScheme;
};

SettingsPortal::SettingsPortal(const QString& address, uint colorScheme)
    : _object(new SettingsPortalObject(address, colorScheme)) {
    _object->moveToThread(&_thread);
    _thread.start();
    bool started = false;
    QMetaObject::invokeMethod(_object, [&] { started = _object->start(); }, Qt::BlockingQueuedConnection);
    if (!started) throw std::runtime_error("the stand-in settings portal could not take its name on the bus");
}

SettingsPortal::~SettingsPortal() {
    // The object is deleted in the thread it belongs to. This must come before quit(), as the
    // blocking call needs a running event loop there.
    QMetaObject::invokeMethod(_object, [this] {
        _object->stop();
        delete _object;
    }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
}

#include "settings_portal.moc"
