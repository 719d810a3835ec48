// Hostile input to the tools, run as users run them (a child process): files that are not
// regular files where a file is expected, links planted where the tools write, and saver
// files made to cost memory and time (a huge animation window, huge text pages). Each case
// checks the exit status, the message, and where it matters the child's peak memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/leak_check.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;   // standard output and error
    long peak_mb = 0;  // the child's peak resident memory
};

// Runs the tool with `args` and the environment `env` (NAME=VALUE) added; a run still going
// after two minutes is killed (status -1), so that a hang fails the case instead of the suite.
// Without the address sanitizer, whose shadow memory needs a huge address space, the child
// also runs under an address-space limit of `limit_mb`.
ToolRun Tool(const std::vector<std::string> &args, const std::vector<std::string> &env = {}, long limit_mb = 0) {
    fs::path log = fs::temp_directory_path() / ("vexa-hostile-" + std::to_string(::getpid()) + ".log");
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1), ::dup2(fd, 2);
        ::close(::open("/dev/null", O_RDONLY)), ::close(0);
        for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
#ifndef VEXA_HAVE_LSAN
        if (limit_mb > 0) {
            rlimit limit{(rlim_t)limit_mb << 20, (rlim_t)limit_mb << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
#endif
        ::alarm(120);  // SIGALRM ends a child that hangs
        std::vector<char *> argv{const_cast<char *>(VEXA_TOOL_PATH)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VEXA_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    ToolRun r;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_mb = usage.ru_maxrss / 1024;
    std::ifstream in(log);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(log);
    return r;
}

void Put(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 4 x 4 24-bit BMP.
std::string Bmp() {
    auto le = [](std::string &s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += (char)((v >> (8 * i)) & 0xFF);
    };
    std::string s = "BM";
    le(s, 54 + 48, 4), le(s, 0, 4), le(s, 54, 4), le(s, 40, 4), le(s, 4, 4), le(s, 4, 4), le(s, 1, 2), le(s, 24, 2);
    for (int i = 0; i < 6; ++i) le(s, 0, 4);
    for (int i = 0; i < 48; ++i) s += (char)(i * 5);
    return s;
}

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vexa-hostile-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Put(dir_ / "pic.bmp", Bmp());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds the items (manifest text) into a saver file; its path.
    std::string Build(const std::string &name, const std::string &items) {
        Put(dir_ / (name + ".toml"), "[saver]\ntitle = \"Hostile\"\nscreen = [320, 240]\n" + items);
        std::string out = (dir_ / (name + ".scr")).string();
        ToolRun r = Tool({"build", (dir_ / (name + ".toml")).string(), "-o", out, "--content-only"});
        EXPECT_EQ(r.status, 0) << r.out;
        return out;
    }
    fs::path dir_;
};

// A manifest naming something that is not a regular file: an error naming it, at once.
TEST_F(HostileInput, ManifestFilesThatAreNotRegularFilesAreRefused) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string file, says;
    } cases[] = {{".", "is a folder"}, {"/dev/zero", "is a device"}, {"fifo", "is a FIFO"}};
    for (const Case &c : cases) {
        Put(dir_ / "m.toml", "[saver]\ntitle = \"t\"\n[[item]]\ntype = \"text\"\nfile = \"" + c.file + "\"\n");
        ToolRun r = Tool({"build", (dir_ / "m.toml").string(), "-o", (dir_ / "out.scr").string(), "--content-only"});
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.out;
        EXPECT_NE(r.out.find("m.toml:3: error: cannot read '" + c.file + "': "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir_ / "out.scr"));
    }
    // The manifest itself, and a picture, by the same rule.
    ToolRun r = Tool({"build", "/dev/zero", "-o", (dir_ / "out.scr").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("/dev/zero: is a device, not a file"), std::string::npos) << r.out;
    Put(dir_ / "m.toml", "[saver]\ntitle = \"t\"\n[[item]]\ntype = \"picture\"\nfile = \"fifo\"\n");
    r = Tool({"build", (dir_ / "m.toml").string(), "-o", (dir_ / "out.scr").string(), "--content-only"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("is a FIFO"), std::string::npos) << r.out;
}

// Pictures made to break the importers: refused with the reason before a decoder builds tables
// from them or memory is asked for.
TEST_F(HostileInput, PicturesThatWouldBreakTheDecodersAreRefused) {
    // A JPEG whose Huffman table declares 16 x 255 codes (at most 256 fit), after fill bytes.
    std::string jpeg = "\xFF\xFF\xFF\xD8\xFF\xC4";
    jpeg += std::string("\x00\x13\x00", 3) + std::string(16, '\xFF');
    // A GIF of one 20000 x 1 image.
    std::string gif = "GIF89a";
    gif += std::string("\x20\x4E\x01\x00\x80\x00\x00", 7) + std::string(6, '\0');
    gif += std::string(",\0\0\0\0\x20\x4E\x01\x00\x00\x02\x02\x44\x01\x00;", 17);
    struct Case {
        std::string name, bytes, type, says;
    } cases[] = {{"bad.jpg", jpeg, "picture", "malformed JPEG: a Huffman table declares 4080 codes (at most 256)"},
                 {"wide.gif", gif, "animation", "a GIF image larger than 16384 pixels a side"}};
    for (const Case &c : cases) {
        Put(dir_ / c.name, c.bytes);
        Put(dir_ / "m.toml", "[saver]\ntitle = \"t\"\n[[item]]\ntype = \"" + c.type + "\"\nfile = \"" + c.name + "\"\n");
        ToolRun r = Tool({"build", (dir_ / "m.toml").string(), "-o", (dir_ / "out.scr").string(), "--content-only"});
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    }
}

// `build` writes beside the output and renames over it only when it is a regular file.
TEST_F(HostileInput, BuildReplacesOnlyARegularFile) {
    Put(dir_ / "m.toml", "[saver]\ntitle = \"t\"\n");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    Put(dir_ / "target", "keep");
    fs::create_symlink(dir_ / "target", dir_ / "link");
    for (const char *name : {"fifo", "folder", "link"}) {
        ToolRun r = Tool({"build", (dir_ / "m.toml").string(), "-o", (dir_ / name).string(), "--content-only"});
        EXPECT_EQ(r.status, 1) << name << ": " << r.out;
        EXPECT_NE(r.out.find("will not replace"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + ".part"))) << "nothing is written beside it";
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(Slurp(dir_ / "target"), "keep");
    // A planted link where the work file goes is not written through either.
    fs::create_symlink(dir_ / "target", dir_ / "new.scr.part");
    ToolRun r = Tool({"build", (dir_ / "m.toml").string(), "-o", (dir_ / "new.scr").string(), "--content-only"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Slurp(dir_ / "target"), "keep");
    // A regular file is replaced.
    Put(dir_ / "old.scr", "old");
    r = Tool({"build", (dir_ / "m.toml").string(), "-o", (dir_ / "old.scr").string(), "--content-only"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(Slurp(dir_ / "old.scr"), "old");
}

// `extract` into a folder where its output names are planted links: it writes through none.
TEST_F(HostileInput, ExtractNeverWritesThroughALinkItDidNotMake) {
    std::string saver =
        Build("s", "[[item]]\ntype = \"picture\"\nfile = \"pic.bmp\"\n[[item]]\ntype = \"text\"\ntext = \"t\"\n");
    fs::create_directory(dir_ / "out");
    Put(dir_ / "victim", "keep");
    fs::create_symlink(dir_ / "victim", dir_ / "out" / "manifest.toml");
    fs::create_symlink(dir_ / "victim", dir_ / "out" / "picture-01.png");
    ToolRun r = Tool({"extract", saver, (dir_ / "out").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("is a symbolic link"), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(dir_ / "victim"), "keep");
}

// The settings file is read only when it is a regular file of the user; otherwise the run goes
// on without settings, and says so.
TEST_F(HostileInput, ASettingsFileThatIsNotARegularFileIsNotRead) {
    std::string saver = Build("s", "[[item]]\ntype = \"text\"\ntext = \"t\"\n");
    fs::create_directories(dir_ / "zero" / "vexa");
    fs::create_symlink("/dev/zero", dir_ / "zero" / "vexa" / "settings.reg");
    fs::create_directories(dir_ / "fifo" / "vexa");
    ASSERT_EQ(::mkfifo((dir_ / "fifo" / "vexa" / "settings.reg").c_str(), 0600), 0);
    for (const char *home : {"zero", "fifo"}) {
        ToolRun r = Tool({"render", saver, "--seconds", "1", "--out", (dir_ / "last.png").string()},
                         {"XDG_CONFIG_HOME=" + (dir_ / home).string()});
        EXPECT_EQ(r.status, 0) << home << ": " << r.out;
        EXPECT_NE(r.out.find("is not a regular file of yours; its settings are not read"), std::string::npos) << r.out;
    }
}

// Saver files made to cost memory and time: bounded by the screen and by the page limit.
TEST_F(HostileInput, HugeWindowsAndPagesAreBoundedInMemory) {
    const std::string big(12u << 20, 'W');  // one 12 MB line
    std::string lines;
    for (int i = 0; i < 1000000; ++i) lines += "a\n";  // a million short lines
    Put(dir_ / "big.txt", big);
    Put(dir_ / "lines.txt", lines);
    struct Case {
        std::string name, items;
        long peak_mb;
    } cases[] = {
        {"window",
         "[[item]]\ntype = \"animation\"\nwidth = 16384\nheight = 16384\nframes = [ { file = \"pic.bmp\", "
         "delay = 10 }, { file = \"pic.bmp\", x = 16000, y = 16000, delay = 10, restore = true } ]\n",
         400},
        {"page-0", "[[item]]\ntype = \"text\"\nfile = \"big.txt\"\nlayout = 0\n", 500},
        {"page-3", "[[item]]\ntype = \"text\"\nfile = \"big.txt\"\nlayout = 3\nspeed = 80\n", 500},
        {"lines-5", "[[item]]\ntype = \"text\"\nfile = \"lines.txt\"\nlayout = 5\nbox_width = 300\n", 400},
    };
    for (const Case &c : cases) {
        std::string saver = Build(c.name, c.items);
        ToolRun r =
            Tool({"render", saver, "--seconds", "5", "--out", (dir_ / (c.name + ".png")).string()}, {}, c.peak_mb);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out;
        EXPECT_TRUE(fs::exists(dir_ / (c.name + ".png"))) << c.name;
        EXPECT_LT(r.peak_mb, c.peak_mb) << c.name << ": the show's memory is bounded by the screen and the page limit";
    }
    // `info` says that a page is cut for the show.
    ToolRun r = Tool({"info", (dir_ / "page-0.scr").string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("note: the text is 12582912 bytes long; the show draws its first 65535"), std::string::npos)
        << r.out;
    r = Tool({"info", (dir_ / "page-0.scr").string(), "--json"});
    EXPECT_NE(r.out.find("\"shown\": 65535"), std::string::npos);
}

// Boxes, offsets and margins at the ends of the 32-bit range draw (or draw nothing) without
// undefined behaviour: a sanitizer build of the tool stops at the first.
TEST_F(HostileInput, BoxesAtTheEndsOfTheRangeDrawWithoutUndefinedBehaviour) {
    Put(dir_ / "shapes.vs",
        "fillellipse(-2147483648,-2147483648,2147483647,2147483647)\n"
        "frameellipse(-2147483648,0,2147483647,10)\n"
        "arc(-2147483648,-2147483648,2147483647,2147483647,0,90)\n"
        "fillpie(-2147483648,-2147483648,2147483647,2147483647,0,90)\n"
        "framepie(0,0,2147483647,2147483647,0,90)\n"
        "fillroundrect(-2147483648,-2147483648,2147483647,2147483647,2147483647,2147483647)\n"
        "setpencolor(255,1000)\n"
        "framerect(-2147483648,-2147483648,2147483647,2147483647)\n"
        "line(-2147483648,-2147483648,2147483647,2147483647)\n"
        "end()\n");
    ToolRun r = Tool({"script", "run", (dir_ / "shapes.vs").string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("steps: 10"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    std::string saver = Build("far",
                              "[[item]]\ntype = \"text\"\ntext = \"far\"\nlayout = 4\nbox_width = 2147483647\n"
                              "box_height = 2147483647\nmargin = 1073741824\ndisplay = 1\nrestore = true\n"
                              "[[item]]\ntype = \"picture\"\nfile = \"pic.bmp\"\nx = 2147483647\ny = -2147483648\n"
                              "display = 1\n[[item]]\ntype = \"animation\"\nanchor = \"bottom-right\"\n"
                              "x = 2147483647\ny = 2147483647\nframes = [ { file = \"pic.bmp\", x = 2147483647, "
                              "y = -2147483648, delay = 1, restore = true }, { file = \"pic.bmp\", delay = 1 } ]\n");
    r = Tool({"render", saver, "--seconds", "4", "--out", (dir_ / "far.png").string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
}

}  // namespace
