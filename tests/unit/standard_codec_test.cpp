// The standard codec against byte vectors worked out by hand from the format:
// type bytes, little-endian content, float64 content at a multiple of 8 from
// the start of the message, sizes in 1, 3 or 5 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "embedding/common/standard_codec.h"

using namespace embedding;

namespace {
std::vector<uint8_t> hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> bytes;
    unsigned value;
    while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

Value decode(const std::vector<uint8_t>& bytes) { return StandardMessageCodec::decode(bytes.data(), bytes.size()); }

struct Vector {
    const char* name;
    Value value;
    std::string bytes;
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.name; }

class ValueVectorTest : public testing::TestWithParam<Vector> {};

TEST_P(ValueVectorTest, EncodesToTheBytesAndBack) {
    const Vector& v = GetParam();
    EXPECT_EQ(StandardMessageCodec::encode(v.value), hex(v.bytes));
    EXPECT_EQ(decode(hex(v.bytes)), v.value);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, ValueVectorTest,
    testing::Values(
        Vector{"null", Value(), "00"},
        Vector{"true", Value(true), "01"},
        Vector{"false", Value(false), "02"},
        Vector{"int32", Value(int32_t{1}), "03 01 00 00 00"},
        Vector{"int32_negative", Value(int32_t{-2}), "03 fe ff ff ff"},
        Vector{"int64", Value(int64_t{0x0102030405060708}), "04 08 07 06 05 04 03 02 01"},
        // 1.5 is 0x3FF8000000000000; seven zero bytes take it to offset 8.
        Vector{"float64", Value(1.5), "06 00 00 00 00 00 00 00  00 00 00 00 00 00 f8 3f"},
        Vector{"string", Value("hi"), "07 02 68 69"},
        Vector{"string_utf8", Value("\xc3\xbc"), "07 02 c3 bc"},
        Vector{"string_empty", Value(""), "07 00"},
        Vector{"uint8_array", Value(std::vector<uint8_t>{1, 2, 255}), "08 03 01 02 ff"},
        Vector{"int32_array", Value(std::vector<int32_t>{1, -2}), "09 02 00 00  01 00 00 00  fe ff ff ff"},
        Vector{"int64_array", Value(std::vector<int64_t>{3}), "0a 01 00 00 00 00 00 00  03 00 00 00 00 00 00 00"},
        Vector{"float64_array", Value(std::vector<double>{-2.0}),
               "0b 01 00 00 00 00 00 00  00 00 00 00 00 00 00 c0"},
        // 1.5f is 0x3FC00000, -2.0f 0xC0000000; the items start at offset 4.
        Vector{"float32_array", Value(std::vector<float>{1.5f, -2.0f}), "0e 02 00 00  00 00 c0 3f  00 00 00 c0"},
        Vector{"float32_array_empty", Value(std::vector<float>{}), "0e 00 00 00"},
        // Type at 5, size at 6, one padding byte takes the item to offset 8.
        Vector{"float32_after_text", Value(ValueList{"a", std::vector<float>{1.0f}}),
               "0c 02 07 01 61 0e 01 00  00 00 80 3f"},
        Vector{"float32_aligned_already", Value(ValueList{std::vector<float>{1.0f}}), "0c 01 0e 01 00 00 80 3f"},
        Vector{"list", Value(ValueList{int32_t{1}, "a"}), "0c 02 03 01 00 00 00 07 01 61"},
        Vector{"map", Value(ValueMap{{"k", true}}), "0d 01 07 01 6b 01"},
        // The float sits at offset 3 of the list: five padding bytes.
        Vector{"float_in_list", Value(ValueList{1.5}), "0c 01 06 00 00 00 00 00  00 00 00 00 00 00 f8 3f"},
        // "width" ends at offset 8, the type byte is at 9: six padding bytes; 0.5 is 0x3FE0...
        Vector{"float_after_key", Value(ValueMap{{"width", 0.5}}),
               "0d 01 07 05 77 69 64 74 68 06 00 00 00 00 00 00  00 00 00 00 00 00 e0 3f"},
        Vector{"float_after_float", Value(ValueList{1.5, 2.0}),
               "0c 02 06 00 00 00 00 00  00 00 00 00 00 00 f8 3f  06 00 00 00 00 00 00 00  "
               "00 00 00 00 00 00 00 40"}));

TEST(StandardMethodCodec, MethodCallIsTheNameThenTheArgumentAlignedToTheMessage) {
    const auto& codec = StandardMethodCodec::instance();
    // "f" takes offsets 0-2, the float's type byte 3, padding 4-7; 2.0 is 0x4000...
    const auto bytes = hex("07 01 66 06 00 00 00 00  00 00 00 00 00 00 00 40");
    EXPECT_EQ(codec.encodeMethodCall({"f", 2.0}), bytes);
    const MethodCall call = codec.decodeMethodCall(bytes.data(), bytes.size());
    EXPECT_EQ(call.method, "f");
    EXPECT_EQ(call.arguments, Value(2.0));

    const auto noArgument = hex("07 03 61 62 63 00");
    EXPECT_EQ(codec.encodeMethodCall({"abc", Value()}), noArgument);
    EXPECT_TRUE(codec.decodeMethodCall(noArgument.data(), noArgument.size()).arguments.isNull());
}

TEST(StandardMethodCodec, SuccessEnvelopeCountsItsLeadingByteForAlignment) {
    const auto& codec = StandardMethodCodec::instance();
    const auto bytes = hex("00 06 00 00 00 00 00 00  00 00 00 00 00 00 f0 3f");
    EXPECT_EQ(codec.encodeSuccessEnvelope(1.0), bytes);
    EXPECT_EQ(codec.decodeEnvelope(bytes.data(), bytes.size()), Envelope(Value(1.0)));
    EXPECT_EQ(codec.encodeSuccessEnvelope(Value()), hex("00 00"));
}

TEST(StandardMethodCodec, ErrorEnvelopeIsCodeMessageAndDetails) {
    const auto& codec = StandardMethodCodec::instance();
    const MethodError full{"bad", "oops", int32_t{7}};
    const auto fullBytes = hex("01 07 03 62 61 64 07 04 6f 6f 70 73 03 07 00 00 00");
    EXPECT_EQ(codec.encodeErrorEnvelope(full), fullBytes);
    EXPECT_EQ(codec.decodeEnvelope(fullBytes.data(), fullBytes.size()), Envelope(full));

    const MethodError bare{"e", std::nullopt, Value()};
    const auto bareBytes = hex("01 07 01 65 00 00");
    EXPECT_EQ(codec.encodeErrorEnvelope(bare), bareBytes);
    EXPECT_EQ(codec.decodeEnvelope(bareBytes.data(), bareBytes.size()), Envelope(bare));
}

struct SizeForm {
    size_t length;
    std::string header;  // type byte and size
};

class SizeFormTest : public testing::TestWithParam<SizeForm> {};

TEST_P(SizeFormTest, StringLengthTakesOneThreeOrFiveBytes) {
    const SizeForm& form = GetParam();
    const std::string text(form.length, 'x');
    const auto bytes = StandardMessageCodec::encode(Value(text));
    const auto header = hex(form.header);
    ASSERT_EQ(bytes.size(), header.size() + form.length);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_EQ(decode(bytes), Value(text));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SizeFormTest,
                         testing::Values(SizeForm{253, "07 fd"}, SizeForm{254, "07 fe fe 00"},
                                         SizeForm{65535, "07 fe ff ff"}, SizeForm{65536, "07 ff 00 00 01 00"}));

TEST(StandardMessageCodec, ListSizeUsesTheSameForms) {
    const Value list(ValueList(300, Value(true)));
    const auto bytes = StandardMessageCodec::encode(list);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), hex("0c fe 2c 01"));
    EXPECT_EQ(decode(bytes), list);
}

TEST(StandardMessageCodec, MixedValueSurvivesARoundTrip) {
    const Value value(ValueMap{
        {"physicalWidth", int32_t{2560}},
        {"width", 2560 / 1.5},
        {int32_t{5}, ValueList{Value(), false, int64_t{-1}, std::vector<double>{0.25, 1e300}}},
        {"bytes", std::vector<uint8_t>{}},
    });
    EXPECT_EQ(decode(StandardMessageCodec::encode(value)), value);
}

enum class Decoder { value, call, envelope };

struct Malformed {
    const char* name;
    Decoder decoder;
    std::string bytes;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

// `depth` lists (or maps) inside each other, each declaring as many items as
// bytes are left, in a message of `size` bytes; the innermost item is unknown.
// A decoder that sets room aside for what is declared takes seconds to refuse it.
std::string listsClaimingTheRest(int depth, size_t size, uint8_t type = 0x0c) {
    std::string text;
    char byte[4];
    size_t left = size;
    for (int i = 0; i < depth; ++i) {
        left -= 6;
        const size_t n = type == 0x0c ? left : left / 2;
        std::snprintf(byte, sizeof byte, "%02x ", type);
        text += byte;
        text += "ff ";
        for (int b = 0; b < 4; ++b) {
            std::snprintf(byte, sizeof byte, "%02x ", unsigned((n >> (8 * b)) & 0xff));
            text += byte;
        }
    }
    for (size_t i = 0; i < left; ++i) text += "05 ";
    return text;
}

class MalformedTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, IsADecodeError) {
    const Malformed& m = GetParam();
    // A copy of exactly the given length, so a read past it is caught by the sanitizers.
    const auto bytes = hex(m.bytes);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const auto& codec = StandardMethodCodec::instance();
    switch (m.decoder) {
        case Decoder::value: EXPECT_THROW(StandardMessageCodec::decode(exact.get(), bytes.size()), CodecError); break;
        case Decoder::call: EXPECT_THROW(codec.decodeMethodCall(exact.get(), bytes.size()), CodecError); break;
        case Decoder::envelope: EXPECT_THROW(codec.decodeEnvelope(exact.get(), bytes.size()), CodecError); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, MalformedTest,
    testing::Values(
        Malformed{"empty", Decoder::value, ""},
        Malformed{"unknown_type_5", Decoder::value, "05"},
        Malformed{"unknown_type_15", Decoder::value, "0f"},
        Malformed{"float32_array_without_padding", Decoder::value, "0e 01 00"},
        Malformed{"float32_array_past_end", Decoder::value, "0e 02 00 00 00 00 80 3f"},
        Malformed{"unknown_type_ff", Decoder::value, "ff"},
        Malformed{"truncated_int32", Decoder::value, "03 01 00"},
        Malformed{"truncated_int64", Decoder::value, "04 01 00 00 00 00 00 00"},
        Malformed{"float_without_padding", Decoder::value, "06 00 00"},
        Malformed{"truncated_float", Decoder::value, "06 00 00 00 00 00 00 00 00 00 f0"},
        Malformed{"string_past_end", Decoder::value, "07 05 61"},
        Malformed{"short_size_truncated", Decoder::value, "07 fe 01"},
        Malformed{"long_size_past_end", Decoder::value, "07 ff ff ff ff ff 61"},
        Malformed{"bytes_past_end", Decoder::value, "08 04 01 02"},
        Malformed{"int32_array_past_end", Decoder::value, "09 02 00 00 01 00 00 00"},
        Malformed{"int64_array_huge", Decoder::value, "0a ff ff ff ff ff 00 00"},
        Malformed{"float_array_past_end", Decoder::value, "0b 01 00 00 00 00 00 00 00 00"},
        Malformed{"list_past_end", Decoder::value, "0c 05 00"},
        Malformed{"list_huge", Decoder::value, "0c ff ff ff ff ff"},
        Malformed{"map_past_end", Decoder::value, "0d 03 00 00"},
        Malformed{"map_key_without_value", Decoder::value, "0d 01 00"},
        Malformed{"trailing_bytes", Decoder::value, "00 00"},
        Malformed{"call_name_not_text", Decoder::call, "03 01 00 00 00 00"},
        Malformed{"call_without_argument", Decoder::call, "07 01 66"},
        Malformed{"call_trailing_bytes", Decoder::call, "07 01 66 00 00"},
        Malformed{"envelope_empty", Decoder::envelope, ""},
        Malformed{"envelope_unknown_kind", Decoder::envelope, "02 00"},
        Malformed{"envelope_success_without_value", Decoder::envelope, "00"},
        Malformed{"envelope_code_not_text", Decoder::envelope, "01 00 00 00"},
        Malformed{"envelope_message_not_text", Decoder::envelope, "01 07 01 65 03 01 00 00 00 00"},
        Malformed{"envelope_without_details", Decoder::envelope, "01 07 01 65 00"},
        Malformed{"envelope_trailing_bytes", Decoder::envelope, "00 00 00"},
        Malformed{"nested_lists_claiming_the_rest", Decoder::value, listsClaimingTheRest(256, 1 << 20)},
        Malformed{"nested_maps_claiming_the_rest", Decoder::value, listsClaimingTheRest(256, 1 << 20, 0x0d)}));

TEST(StandardMessageCodec, DeepNestingIsRefusedNotOverflowed) {
    auto nested = [](int depth) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x0c, 0x01});
        bytes.push_back(0x00);
        return bytes;
    };
    const auto shallow = nested(100);
    EXPECT_NO_THROW(decode(shallow));
    const auto deep = nested(100000);
    EXPECT_THROW(decode(deep), CodecError);
}
}  // namespace
