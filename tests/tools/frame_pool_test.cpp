// The render's encoder pool: frames encoded on several threads come out in the order they
// were taken, each with the frame before it, and the first error stops the render.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tools/frame_pool.h"

namespace {

using vexa::tools::Frame;
using vexa::tools::FramePool;

// The encoder writes a single byte taken from the previous frame, and the delivery callback
// records it with the frame's time. Both lists are read only after Finish has returned, when no
// more deliveries are due.
TEST(FramePool, DeliversInOrderWithThePreviousFrame) {
    std::vector<std::uint64_t> delivered;
    std::vector<std::uint32_t> previous_seen;
    FramePool pool(
        4,
        [](const Frame &frame, const Frame *previous, std::vector<std::uint8_t> *out, std::string *) {
            // Later frames finish first now and then.
            std::this_thread::sleep_for(std::chrono::microseconds((frame.at_ms * 7919) % 500));
            // Frame values run from 0 to 199, so they fit in a byte and 0xFF can stand for "no
            // previous frame" without matching a real one.
            out->push_back(previous ? static_cast<std::uint8_t>(previous->pixels[0]) : 0xFF);
            return true;
        },
        [&](const Frame &frame, std::vector<std::uint8_t> &bytes, std::string *) {
            delivered.push_back(frame.at_ms);
            previous_seen.push_back(bytes[0]);
            return true;
        });
    std::uint32_t pixels[4];
    for (std::uint32_t i = 0; i < 200; i++) {
        // The same buffer is overwritten for every frame, so the values checked below come out
        // right only if the pool keeps its own pixels for each frame it takes.
        std::fill(std::begin(pixels), std::end(pixels), i);
        ASSERT_TRUE(pool.Submit(i * 10, pixels, 2, 2));
    }
    std::string error;
    ASSERT_TRUE(pool.Finish(&error)) << error;
    // The size must be right before the loop indexes both lists up to 199.
    ASSERT_EQ(delivered.size(), 200u);
    for (std::uint32_t i = 0; i < 200; i++) {
        EXPECT_EQ(delivered[i], i * 10);
        // Frame 0 has nothing before it and reports 0xFF; frame 5 must report 4, the fill value of
        // the frame before.
        EXPECT_EQ(previous_seen[i], i == 0 ? 0xFFu : i - 1) << "frame " << i;
    }
}

// Runs the pool twice, with the frame at time 5 failing once in the encoder and once in the
// delivery, and expects the same outcome: Submit starts to refuse, and Finish returns false with
// the callback's own message.
TEST(FramePool, TheFirstErrorStopsTheRender) {
    struct Case {
        const char *name;
        bool encode_fails;
    };
    for (const Case &c : {Case{"encode", true}, Case{"deliver", false}}) {
        // Counts successful deliveries only. When delivery of frame 5 fails, frames 0 to 4 have
        // gone through in order, so the count is exactly 5.
        int delivered = 0;
        FramePool pool(
            3,
            [&](const Frame &frame, const Frame *, std::vector<std::uint8_t> *, std::string *error) {
                if (c.encode_fails && frame.at_ms == 5) {
                    *error = "frame 5 cannot be encoded";
                    return false;
                }
                return true;
            },
            [&](const Frame &frame, std::vector<std::uint8_t> &, std::string *error) {
                if (!c.encode_fails && frame.at_ms == 5) {
                    *error = "frame 5 cannot be written";
                    return false;
                }
                ++delivered;
                return true;
            });
        std::uint32_t pixel = 0;
        bool refused = false;
        // Encoding runs beside this loop, so some frames after the failing one may still be taken
        // before the error shows. The limit of 1000 ends the loop if no refusal ever comes.
        for (int i = 0; i < 1000 && !refused; i++) refused = !pool.Submit(static_cast<std::uint64_t>(i), &pixel, 1, 1);
        std::string error;
        // Finish must report the failure even though a Submit has already been refused, and it is
        // where the message is handed over.
        EXPECT_FALSE(pool.Finish(&error)) << c.name;
        EXPECT_EQ(error, std::string("frame 5 cannot be ") + (c.encode_fails ? "encoded" : "written"));
        EXPECT_TRUE(refused) << c.name << ": frames were still taken after the error";
        // Frames before the failed one may be dropped too (the output is given up), never later ones.
        if (c.encode_fails)
            EXPECT_LE(delivered, 5) << c.name << ": frames after the failed one were delivered";
        else
            EXPECT_EQ(delivered, 5) << c.name;
    }
}

}  // namespace
