#pragma once
// A named channel of method calls on a plugin's messenger.

#include <functional>
#include <memory>
#include <string>

#include "embedding/client/messenger.h"
#include "embedding/client/method_result.h"
#include "embedding/common/standard_codec.h"

namespace embedding {

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(Messenger* messenger, std::string name, const StandardMethodCodec* codec)
        : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

    // Stays installed on the messenger after the channel object is gone.
    void setMethodCallHandler(Handler handler) const;

private:
    Messenger* _messenger;
    std::string _name;
    const StandardMethodCodec* _codec;
};

}  // namespace embedding
