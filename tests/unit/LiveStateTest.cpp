/*
 * Pins the saved session's text form from both sides. encodeLiveState gives a JSON text, or
 * nullopt where the state cannot be written, and decodeLiveState gives back an equal LiveState or
 * nullopt. Encoding is compared byte for byte and decoding by value, so the decoder may accept
 * layouts that the encoder does not write.
 */
#include "session/LiveState.h"

#include <gtest/gtest.h>

using namespace ondrala;

TEST(LiveStateFile, EncodesCompactlyInMemberOrderWithEscapedSlashes) {
    // The third member is left empty here, and an empty list of screens puts no "screens" member
    // in the text.
    const LiveState state{{{"DUMMY0", "/home/ana/Pictures/Mount Fuji.jpg"}}, true};
    EXPECT_EQ(
        encodeLiveState(state),
        R"({"wallpapers":{"DUMMY0":"\/home\/ana\/Pictures\/Mount Fuji.jpg"},"hidIcons":true})");
    EXPECT_EQ(encodeLiveState(LiveState{{}, false}), R"({"wallpapers":{},"hidIcons":false})");
    // The screens, those without a picture of their own too, after them.
    EXPECT_EQ(encodeLiveState(LiveState{{{"DUMMY0", "/a.png"}}, true, {"DUMMY0", "Virtual-1"}}),
              R"({"wallpapers":{"DUMMY0":"\/a.png"},"hidIcons":true,"screens":["DUMMY0","Virtual-1"]})");
}

TEST(LiveStateFile, RoundTripsPathsWithSpacesAndNonAsciiLettersUnchanged) {
    const LiveState state{{{"1", "/Users/zoë/Bilder/Fjäll \"kväll\".png"},
                           {"HDMI-1", "/tmp/雪/a\\b c.jpg"},
                           {"Built-in Retina Display", "/x"}},
                          false};
    const auto text = encodeLiveState(state);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("zoë"), std::string::npos) << "UTF-8 is written as is";
    EXPECT_EQ(decodeLiveState(*text), state);
}

TEST(LiveStateFile, APathThatIsNotUtf8CannotBeEncoded) {
    // The bytes FF and FE occur in no UTF-8 text. The result is nullopt rather than a path with
    // replaced characters, which would no longer name the user's file.
    EXPECT_EQ(encodeLiveState(LiveState{{{"DUMMY0", "/home/a/\xff\xfe.png"}}, true}), std::nullopt);
}

TEST(LiveStateFile, DecodesOnlyACompleteWellTypedRecord) {
    const LiveState sample{{{"DUMMY0", "/a/b.png"}}, true};
    // 1 or "true" does not pass for a boolean, and one null picture rejects the whole record.
    // sample has no screens, so the list ["DUMMY0",1] must come out empty, not cut down to DUMMY0.
    const std::vector<std::pair<std::string, std::optional<LiveState>>> cases = {
        {R"({"wallpapers":{"DUMMY0":"\/a\/b.png"},"hidIcons":true})", sample},
        {R"({"hidIcons":true,"wallpapers":{"DUMMY0":"/a/b.png"}})", sample},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":true,"version":3})", sample},
        {R"(  {"wallpapers":{},"hidIcons":false}  )", LiveState{{}, false}},
        {R"({"wallpapers":{},"hidIcons":false,"screens":["Virtual-0","Virtual-1"]})",
         LiveState{{}, false, {"Virtual-0", "Virtual-1"}}},
        // A record is no worse for a damaged list of screens: it is not read.
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":true,"screens":"DUMMY0"})", sample},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":true,"screens":["DUMMY0",1]})",
         sample},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"}})", std::nullopt},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":null})", std::nullopt},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":1})", std::nullopt},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":"true"})", std::nullopt},
        {R"({"hidIcons":true})", std::nullopt},
        {R"({"wallpapers":null,"hidIcons":true})", std::nullopt},
        {R"({"wallpapers":["/a/b.png"],"hidIcons":true})", std::nullopt},
        {R"({"wallpapers":{"DUMMY0":7},"hidIcons":true})", std::nullopt},
        {R"({"wallpapers":{"DUMMY0":"/a","DUMMY1":null},"hidIcons":true})", std::nullopt},
        {R"({"wallpapers":{"DUMMY0":"/a/b.png"},"hidIcons":true)", std::nullopt},
        {R"([{"wallpapers":{},"hidIcons":true}])", std::nullopt},
        {"", std::nullopt},
        {"null", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeLiveState(text), expected);
    }
}
