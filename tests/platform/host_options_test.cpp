// The command line of vexa-saver as hosts and users write it.
#include <gtest/gtest.h>

#include "platform/host_options.h"

namespace vexa::platform {
namespace {

// One command line with the window variable a host may set and the outcome expected from them; a
// null `xscreensaver_window` is the case without that variable.
struct Case {
    std::vector<std::string> args;
    const char *xscreensaver_window;
    HostPlacement placement;
    unsigned long window_id;
    // The words the parser leaves over, in their order and joined by single spaces, so "-p", "77"
    // becomes "-p 77".
    std::string rest;
};

// Options the parser takes, such as "-install" or "--scale integer", must vanish from the rest
// along with their values, while words meant for the saver's own switches pass through untouched.
// Window ids count the same in hex and decimal: 0x1a00007 and 27262983 are one id, as are 0x400001
// and 4194305.
TEST(HostOptions, PlacementsAndWhatIsLeftForTheSwitches) {
    const Case cases[] = {
        {{"s"}, nullptr, HostPlacement::Standalone, 0, "s"},
        {{"/c:1234"}, nullptr, HostPlacement::Standalone, 0, "/c:1234"},
        {{"-p", "77"}, nullptr, HostPlacement::Standalone, 0, "-p 77"},
        {{"-root"}, nullptr, HostPlacement::Root, 0, ""},
        {{"--root", "-fps"}, "0x1a00007", HostPlacement::Root, 0x1a00007, ""},
        {{"-root"}, "27262983", HostPlacement::Root, 27262983, ""},
        {{"-window-id", "0x400001"}, nullptr, HostPlacement::WindowId, 0x400001, ""},
        {{"--window-id=4194305", "-no-fps"}, nullptr, HostPlacement::WindowId, 4194305, ""},
        {{"-window", "-geometry", "640x480+10+10"}, nullptr, HostPlacement::OwnWindow, 0, ""},
        {{"-install", "-visual", "default", "-root"}, nullptr, HostPlacement::Root, 0, ""},
        {{"--scale", "integer", "--span", "s"}, nullptr, HostPlacement::Standalone, 0, "s"},
    };
    for (const Case &c : cases) {
        HostOptions o;
        std::string error;
        std::string joined;
        for (const auto &a : c.args) joined += a + " ";
        // A refused line ends the whole test here, because the fields compared below mean
        // something only after a successful parse.
        ASSERT_TRUE(ParseHostOptions(c.args, c.xscreensaver_window, &o, &error)) << joined << error;
        EXPECT_EQ(o.placement, c.placement) << joined;
        EXPECT_EQ(o.window_id, c.window_id) << joined;
        EXPECT_EQ(o.command_line, c.rest) << joined;
    }
}

// Mixes both ways of giving a value, as the next word and after "=", and ends with a plain "s"
// that is no option.
TEST(HostOptions, ValuesAreKept) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"-window", "-geometry", "320x200", "--scale=native", "--screen", "800x600",
                                  "--guard-fd", "5", "-display", ":3", "s"},
                                 nullptr, &o, &error));
    EXPECT_EQ(o.window_width, 320);
    EXPECT_EQ(o.window_height, 200);
    EXPECT_TRUE(o.scale_given);
    EXPECT_EQ(o.scale, ScaleMode::Native);
    EXPECT_EQ(o.screen, "800x600");
    EXPECT_EQ(o.guard_fd, 5);
    EXPECT_EQ(o.display, ":3");
}

// The ids cover the edges of the range: 0 is refused, 0x1ffffffff needs 33 bits, and 017 is
// refused for its leading zero instead of being read as 17 or as octal 15.
TEST(HostOptions, MalformedValuesAreRefusedWithTheOption) {
    const struct {
        std::vector<std::string> args;
        const char *xscreensaver_window;
        const char *mentions;
    } cases[] = {
        {{"-window-id"}, nullptr, "-window-id needs a value"},
        {{"-window-id", "zero"}, nullptr, "window id"},
        {{"-window-id", "0"}, nullptr, "window id"},
        {{"-window-id", "0x1ffffffff"}, nullptr, "window id"},
        {{"-window-id", "017"}, nullptr, "window id"},
        {{"--scale", "huge"}, nullptr, "--scale"},
        {{"--screen", "0x0"}, nullptr, "--screen"},
        {{"--guard-fd", "-1"}, nullptr, "--guard-fd"},
        {{"-geometry", "wide"}, nullptr, "-geometry"},
        {{"-root"}, "not-a-window", "XSCREENSAVER_WINDOW"},
    };
    for (const auto &c : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(ParseHostOptions(c.args, c.xscreensaver_window, &o, &error)) << c.args[0];
        // The message has to name the option or variable at fault, so a refusal for some other
        // reason fails the test too.
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vexa::platform
