// A run that cannot come back to its message loop (inside a long load, a library call) still
// ends on SIGTERM: the watchdog ends the process after its grace, with status 0 and the
// temporary files the platform made removed; files deleted before are not touched again.
#include "platform/termination.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(Termination, TheWatchdogEndsABusyRunAndRemovesItsTemporaryFiles) {
    const fs::path dir = fs::temp_directory_path() / ("vexa-termination-unit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path made = dir / "VEX1.TMP", deleted = dir / "VEX2.TMP", other = dir / "keep.txt";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        vexa::platform::HandleTermination();
        for (const fs::path &f : {made, deleted, other}) std::ofstream(f) << "x";
        vexa::platform::RememberTemporaryFile(made.string());
        vexa::platform::RememberTemporaryFile(deleted.string());
        fs::remove(deleted);
        vexa::platform::ForgetTemporaryFile(deleted.string());
        std::ofstream(deleted) << "a file of the same name made later by someone else";
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
        // Busy, never looking at the request: as inside a long load.
        std::atomic<unsigned long> spin{0};
        for (;;) spin.fetch_add(1, std::memory_order_relaxed);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    auto start = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() - start < std::chrono::seconds(20)) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(ended) << "the busy run did not end";
    std::printf(
        "[ figure ] a busy run ended %lld ms after SIGTERM\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(fs::exists(made)) << "the run's temporary file was left";
    EXPECT_TRUE(fs::exists(deleted)) << "a file the run had deleted already was removed again";
    EXPECT_TRUE(fs::exists(other));
    fs::remove_all(dir);
}

}  // namespace
