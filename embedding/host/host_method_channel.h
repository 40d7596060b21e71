#pragma once
// The program's side of a named method channel: sends calls and turns the
// replies into values or failures.

#include <QCoro/QCoroTask>
#include <stdexcept>
#include <string>

#include "embedding/common/standard_codec.h"
#include "embedding/host/host_messenger.h"

namespace embedding {

// The plugin answered with an error.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(MethodError error);
    const MethodError& error() const { return _error; }

private:
    MethodError _error;
};

// Nobody implements the method on the channel (an empty reply).
class MissingPluginException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HostMethodChannel {
public:
    explicit HostMethodChannel(std::string name, HostMessenger& messenger = HostMessenger::instance())
        : _name(std::move(name)), _messenger(messenger) {}

    const std::string& name() const { return _name; }

    // The success value; throws PlatformException, MissingPluginException or
    // CodecError. Never completes when the plugin never answers.
    QCoro::Task<Value> invokeMethod(std::string method, Value arguments = Value()) const;
    // Sends the call and drops whatever reply comes back.
    void sendMethodCall(const std::string& method, const Value& arguments = Value()) const;

private:
    std::string _name;
    HostMessenger& _messenger;
};

}  // namespace embedding
