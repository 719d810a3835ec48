// The player's end of the guard's socket, against a fake guard on the other end.
#include "platform/guard_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace vexa::platform {
namespace {

using Kind = BackendInput::Kind;

// Joins two ends of a socket pair: the test writes as the guard on ends_[0], and the link under
// test gets ends_[1]. TearDown closes just the guard's end itself and leaves the other to the
// link.
class GuardLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
        ASSERT_TRUE(GuardLinkOpen(ends_[1]));
    }
    void TearDown() override {
        GuardLinkClose();
        if (ends_[0] >= 0) ::close(ends_[0]);
    }
    void Guard(const std::string &text) {
        ASSERT_EQ(::write(ends_[0], text.data(), text.size()), ssize_t(text.size()));
    }
    std::vector<BackendInput> Poll() {
        std::vector<BackendInput> out;
        GuardLinkPollInput(out);
        return out;
    }
    void CloseGuard() {
        ::close(ends_[0]);
        // Marks the end as closed, so TearDown does not close a descriptor number that may have
        // been given out again.
        ends_[0] = -1;
    }
    // Blocks until the player has written something, which lets a guard thread wait for the
    // question. End of stream or an error gives an empty string.
    std::string ReadFromPlayer() {
        char buffer[64];
        ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }
    int ends_[2] = {-1, -1};
};

TEST_F(GuardLinkTest, ForwardedInputBecomesBackendInput) {
    EXPECT_TRUE(GuardLinkActive());
    EXPECT_EQ(GuardLinkFd(), ends_[1]);
    EXPECT_TRUE(Poll().empty());
    Guard(
        "key down 65\nchar 97\nkey up 65\nmove 12 -3\nbutton down 1\nbutton up 2\n"
        "key down 18\nkey down 115\nkey up 18\nkey down 66\n");
    // One poll must return all ten lines of the burst, in the order they were written.
    auto in = Poll();
    ASSERT_EQ(in.size(), 10u);
    EXPECT_EQ(in[0].kind, Kind::KeyDown);
    EXPECT_EQ(in[0].vk, 65u);
    EXPECT_FALSE(in[0].alt);
    EXPECT_EQ(in[1].kind, Kind::Char);
    EXPECT_EQ(in[1].vk, 97u);
    EXPECT_EQ(in[2].kind, Kind::KeyUp);
    EXPECT_EQ(in[3].kind, Kind::MouseMove);
    EXPECT_EQ(in[3].x, 12);
    EXPECT_EQ(in[3].y, -3);
    EXPECT_EQ(in[4].kind, Kind::ButtonDown);
    EXPECT_EQ(in[4].button, 1);
    EXPECT_EQ(in[5].kind, Kind::ButtonUp);
    EXPECT_EQ(in[5].button, 2);
    // Alt held: the keys between its press and release carry it (they become system keys).
    EXPECT_TRUE(in[7].alt);
    EXPECT_EQ(in[7].vk, 115u);
    EXPECT_FALSE(in[9].alt);
}

TEST_F(GuardLinkTest, PartialAndMalformedLinesAreHandledSafely) {
    // Half a line gives no input, but it is kept and completed by the next write.
    Guard("key do");
    EXPECT_TRUE(Poll().empty());
    Guard("wn 13\n");
    // None of these may come through: values out of range, hexadecimal, too few or too many
    // numbers, unknown words, an answer nobody asked for, an empty line and a leading space.
    Guard(
        "key down 999\nkey down -1\nkey down 0x41\nmove 1\nmove 1 2 3\nbutton down 3\nchar 300\n"
        "verified yes\nhello\n\n key down 1\n");
    // The overlong line is dropped up to its newline, and the line behind it must still be read.
    // It all has to fit into the socket's buffer, as this thread polls only after the write
    // returns.
    Guard(std::string(100000, 'k') + "\nkey up 13\n");
    auto in = Poll();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].kind, Kind::KeyDown);
    EXPECT_EQ(in[0].vk, 13u);
    EXPECT_EQ(in[1].kind, Kind::KeyUp);
    EXPECT_EQ(in[1].vk, 13u);
}

// Input sent before the guard left is delivered first, then a single Close.
TEST_F(GuardLinkTest, GuardGoneGivesOneClose) {
    Guard("key down 32\n");
    CloseGuard();
    auto in = Poll();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].kind, Kind::KeyDown);
    EXPECT_EQ(in[1].kind, Kind::Close);
    EXPECT_TRUE(Poll().empty());
    EXPECT_EQ(GuardLinkFd(), -1);
    // Still the guard's to answer: with it gone the answer is no.
    EXPECT_TRUE(GuardLinkActive());
    EXPECT_FALSE(GuardLinkVerify());
}

TEST_F(GuardLinkTest, VerifyAsksAndWaitsForTheAnswer) {
    for (const char *answer : {"verified yes\n", "verified no\n", "verified maybe\nverified no\n"}) {
        SCOPED_TRACE(answer);
        Guard("key down 65\n");  // before the question: dropped
        std::string asked;
        // GuardLinkVerify blocks until it is answered, so the guard has to run on a thread of its
        // own.
        std::thread guard([&] {
            asked = ReadFromPlayer();
            Guard(std::string("key down 66\nmove 1 1\n") + answer);
        });
        bool yes = GuardLinkVerify();
        // The join comes before asked is read, since the other thread writes it.
        guard.join();
        EXPECT_EQ(asked, "verify\n");
        EXPECT_EQ(yes, std::string(answer) == "verified yes\n");
        // Input from before the question and from during the wait is gone, not held back for the
        // next poll.
        EXPECT_TRUE(Poll().empty());
    }
}

TEST_F(GuardLinkTest, VerifyIsNoWhenTheGuardGoesMeanwhile) {
    std::thread guard([&] {
        ReadFromPlayer();
        // An answer without its newline does not count, even though the stream ends right after
        // it.
        Guard("verified y");
        CloseGuard();
    });
    EXPECT_FALSE(GuardLinkVerify());
    guard.join();
    // The wait noticed the end of the stream, yet the Close must still reach the next poll.
    auto in = Poll();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].kind, Kind::Close);
}

TEST(GuardLinkClosed, NothingWithoutALink) {
    // The link's state is global, so this clears it whatever ran before.
    GuardLinkClose();
    EXPECT_FALSE(GuardLinkActive());
    EXPECT_EQ(GuardLinkFd(), -1);
    std::vector<BackendInput> out;
    GuardLinkPollInput(out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(GuardLinkVerify());
    EXPECT_FALSE(GuardLinkOpen(-1));
}

}  // namespace
}  // namespace vexa::platform
