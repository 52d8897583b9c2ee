/*
 * Checks the open-request codec against its own output, and the reply decoders against short
 * buffers and buffers with no NUL.
 */
#include "mapx/codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(OpenRequestCodec, RoundTripsAndReadsTheFieldsInTheirOrder) {
    mapx::OpenRequest sent;
    sent.name = "viewer";
    sent.mode = 1;
    sent.window = 0x1234;
    sent.processId = 4321;
    sent.rawMotion = 1;
    const std::vector<std::uint8_t> bytes = mapx::encode_open(sent);
    // name length with its NUL, name, unread word, option flag, 8-byte block, mode, window,
    // process, trailing word.
    EXPECT_EQ(bytes.size(), 4u + 7 + 4 + 4 + 8 + 4 + 4 + 4 + 4);
    const auto got = mapx::decode_open(bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "viewer");
    EXPECT_EQ(got->window, 0x1234u);
    EXPECT_EQ(got->processId, 4321u);
    EXPECT_EQ(got->rawMotion, std::optional<std::uint8_t>(1));

    // With rawMotion unset, the flag word is 0 and no block is written, so none is decoded.
    sent.rawMotion.reset();
    EXPECT_FALSE(mapx::decode_open(mapx::encode_open(sent))->rawMotion);
}

TEST(OpenRequestCodec, AnyMissingFieldIsAnUnderflow) {
    mapx::OpenRequest sent;
    sent.name = "x";
    const std::vector<std::uint8_t> bytes = mapx::encode_open(sent);
    // Every proper prefix, cut 0 and cuts inside a field included, must fail.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(mapx::decode_open(std::span(bytes.data(), cut))) << cut;
    std::vector<std::uint8_t> huge = bytes;
    // A length of 0x7fffffff with only a few bytes behind it must fail rather than wrap the cursor
    // arithmetic.
    const std::int32_t length = 0x7fffffff;
    std::memcpy(huge.data(), &length, 4);
    EXPECT_FALSE(mapx::decode_open(huge));
}

TEST(ReplyCodec, ShortRepliesAreRefusedAndTextsEndInside) {
    // An all-'A' buffer has no NUL, so each text length of 127 shows the decoder put the
    // terminator in the array's last byte.
    std::vector<std::uint8_t> reply(mapx::kDriverInfoReplySize, 'A');
    EXPECT_FALSE(mapx::decode_open_reply(std::span(reply.data(), 19)));
    EXPECT_FALSE(mapx::decode_device_info_reply(std::span(reply.data(), 147)));
    EXPECT_FALSE(mapx::decode_driver_info_reply(std::span(reply.data(), 271)));
    const auto device = mapx::decode_device_info_reply(reply);
    ASSERT_TRUE(device);
    EXPECT_EQ(std::strlen(device->firmware), 127u);
    const auto version = mapx::decode_driver_info_reply(reply);
    ASSERT_TRUE(version);
    EXPECT_EQ(std::strlen(version->name), 127u);
    EXPECT_EQ(std::strlen(version->date), 127u);
}

}  // namespace
