// The embedding layer end to end in one process: the program's messenger,
// method channel and registrar against a plugin built from the client classes.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <memory>

#include "embedding/client/method_channel.h"
#include "embedding/client/plugin_registrar.h"
#include "embedding/host/host_method_channel.h"
#include "embedding/host/host_registrar.h"
#include "base/async.h"

using namespace embedding;

namespace {
// The counter shows when the registrar deletes its plugin. The parked result is static so that a
// test can hold a call open after the handler has returned.
struct TestPlugin : Plugin {
    static inline int alive = 0;
    static inline std::unique_ptr<MethodResult> parked;
    TestPlugin() { ++alive; }
    ~TestPlugin() override { --alive; }
};

// The channel object ends with this function, yet calls made later still reach the handler, so the
// handler's life does not hang on the channel. The tests use it until the registrar goes.
void registerTestPlugin(LumoraPluginRegistrar* handle) {
    PluginRegistrar* registrar = PluginRegistrarManager::instance().registrarFor(handle);
    const MethodChannel channel(registrar->messenger(), "test", &StandardMethodCodec::instance());
    channel.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo") {
            result->success(call.arguments);
        } else if (call.method == "fail") {
            result->error("E1", "went wrong", int32_t{3});
        } else if (call.method == "twice") {
            result->success("first");
            result->success("second");
        } else if (call.method == "later") {
            // Moving the result out keeps it from being destroyed when the handler returns, which
            // would answer the call.
            TestPlugin::parked = std::move(result);
        } else if (call.method != "drop") {
            // For "drop" neither this nor another branch runs, so the result is destroyed
            // unanswered as the handler returns.
            result->notImplemented();
        }
    });
    registrar->addPlugin(std::make_unique<TestPlugin>());
}

// Sends bytes as they are, without the method codec, and blocks until the reply. The callback must
// run on a later turn of the loop: a quit() before exec() has no effect, and the wait would never
// end. Capturing locals by reference works because the function does not return before the
// callback has run.
std::vector<uint8_t> sendAndWait(HostMessenger& messenger, const std::string& channel, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> reply;
    QEventLoop loop;
    messenger.send(channel, std::move(bytes), [&](std::vector<uint8_t> r) {
        reply = std::move(r);
        loop.quit();
    });
    loop.exec();
    return reply;
}

class PluginChannelTest : public testing::Test {
protected:
    void SetUp() override { registerTestPlugin(registrar->handle()); }
    // The parked result is static and would outlive the fixture. It is dropped here while the
    // messenger still exists, since destroying an unanswered result sends an answer.
    void TearDown() override { TestPlugin::parked.reset(); }

    Value call(const std::string& method, Value arguments = Value()) {
        return Async::waitFor(channel.invokeMethod(method, std::move(arguments)));
    }

    // Declared first and so destroyed last: the registrar and the channel below are both built on
    // it.
    HostMessenger messenger;
    std::unique_ptr<HostRegistrar> registrar = std::make_unique<HostRegistrar>(messenger);
    // Calls find the handler by this name, which must equal the one in registerTestPlugin.
    HostMethodChannel channel{"test", messenger};
};

TEST_F(PluginChannelTest, SuccessCarriesTheValueWithItsTypes) {
    // Mixes an int32, a double without a short decimal form and UTF-8 text, which must all survive
    // encoding and decoding in both directions.
    const Value map(ValueMap{{"physicalWidth", int32_t{2560}}, {"width", 1706.6666666666667}, {"url", "https://\xc3\xa9.test"}});
    EXPECT_EQ(call("echo", map), map);
}

TEST_F(PluginChannelTest, ErrorReplyBecomesAPlatformException) {
    try {
        call("fail");
        FAIL() << "no exception";
    } catch (const PlatformException& e) {
        // Code, message and details all have to arrive; the details keep their int32.
        EXPECT_EQ(e.error(), (MethodError{"E1", "went wrong", int32_t{3}}));
    }
}

class NotImplementedTest : public PluginChannelTest, public testing::WithParamInterface<const char*> {};

// Method names match exactly, by case and by length: "Echo" and "ech" do not reach "echo".
TEST_P(NotImplementedTest, IsAMissingPluginException) {
    EXPECT_THROW(call(GetParam()), MissingPluginException);
}

// "drop" lets the result go unanswered; its destructor answers for it.
INSTANTIATE_TEST_SUITE_P(Methods, NotImplementedTest, testing::Values("unknown", "drop", "Echo", "ech"));

TEST_F(PluginChannelTest, ChannelWithoutHandlerIsAMissingPluginException) {
    // Shares the messenger with the plugin, but no handler is registered under this name, so the
    // failure belongs to the channel and not to the method.
    const HostMethodChannel other("other", messenger);
    EXPECT_THROW(Async::waitFor(other.invokeMethod("echo")), MissingPluginException);
}

TEST_F(PluginChannelTest, OnlyTheFirstAnswerIsSent) {
    EXPECT_EQ(call("twice"), Value("first"));
    // The second answer must not be waiting to be taken by the next call.
    EXPECT_EQ(call("echo", int32_t{1}), Value(int32_t{1}));
}

TEST_F(PluginChannelTest, MalformedCallIsAnsweredWithAnError) {
    // Goes around invokeMethod, which encodes its calls itself. The reply has to be an error
    // envelope that can be decoded; an empty reply would look like a missing plugin instead.
    const auto reply = sendAndWait(messenger, "test", {0x07, 0x05, 0x61});
    const Envelope envelope = StandardMethodCodec::instance().decodeEnvelope(reply.data(), reply.size());
    ASSERT_TRUE(std::holds_alternative<MethodError>(envelope));
    EXPECT_EQ(std::get<MethodError>(envelope).code, "malformed_call");
}

TEST_F(PluginChannelTest, MessagesArriveOnALaterTurnOfTheLoop) {
    bool delivered = false;
    HostRegistrar raw(messenger);
    LumoraMessenger* handle = LumoraPluginRegistrarGetMessenger(raw.handle());
    // The callback is a plain function pointer and cannot capture, so the flag travels through the
    // user data pointer.
    LumoraMessengerSetCallback(
        handle, "raw", [](LumoraMessenger* m, const LumoraMessengerMessage* message, void* flag) {
            *static_cast<bool*>(flag) = true;
            // A null answer of length zero is still an answer: the sender's reply callback runs.
            LumoraMessengerSendResponse(m, message->response_handle, nullptr, 0);
        },
        &delivered);
    bool replied = false;
    messenger.send("raw", {0x00}, [&](std::vector<uint8_t>) { replied = true; });
    EXPECT_FALSE(delivered);
    // One turn delivers the message and queues the answer; the second turn below hands the answer
    // over.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(replied);  // the answer also waits for a later turn
    QCoreApplication::processEvents();
    EXPECT_TRUE(replied);
}

TEST_F(PluginChannelTest, ResponseHandleIsGoodForOneAnswer) {
    HostRegistrar raw(messenger);
    LumoraMessenger* handle = LumoraPluginRegistrarGetMessenger(raw.handle());
    // Static because the lambda without captures has to reach it. It keeps the handle after the
    // callback returns, leaving the message open.
    static const LumoraMessageResponseHandle* received = nullptr;
    LumoraMessengerSetCallback(
        handle, "raw", [](LumoraMessenger*, const LumoraMessengerMessage* message, void*) {
            received = message->response_handle;
        },
        nullptr);
    messenger.send("raw", {0x00});
    QCoreApplication::processEvents();
    ASSERT_NE(received, nullptr);
    const uint8_t answer[] = {0x00, 0x00};
    EXPECT_TRUE(LumoraMessengerSendResponse(handle, received, answer, sizeof answer));
    // The first answer used the handle up, so the same pointer is now refused.
    EXPECT_FALSE(LumoraMessengerSendResponse(handle, received, answer, sizeof answer));
    // This address was never handed out as a handle. It must be refused by comparing it with the
    // open ones, because reading through it would crash.
    EXPECT_FALSE(LumoraMessengerSendResponse(handle, reinterpret_cast<const LumoraMessageResponseHandle*>(0x4711),
                                             answer, sizeof answer));
}

TEST_F(PluginChannelTest, DestroyingTheRegistrarDeletesThePluginAndItsHandlers) {
    ASSERT_EQ(TestPlugin::alive, 1);
    // The call is started but not awaited, so that the registrar can be destroyed while it is
    // open.
    QCoro::Task<Value> pending = channel.invokeMethod("later");
    QCoreApplication::processEvents();  // delivered and parked, not answered
    ASSERT_TRUE(TestPlugin::parked);

    // Deletes the plugin, removes its handler and closes the open call; the lines below check each
    // of these in turn.
    registrar.reset();
    EXPECT_EQ(TestPlugin::alive, 0);
    // The open call is answered empty instead of hanging.
    EXPECT_THROW(Async::waitFor(std::move(pending)), MissingPluginException);
    EXPECT_THROW(call("echo"), MissingPluginException);
    // A late answer through the parked result finds no open message.
    TestPlugin::parked->success("late");
}
}  // namespace
