// Our drawing layer against a reference implementation of the same API: the reference page
// (reference_page.h) is built with MinGW-w64 into a probe run headless under Wine, and drawn
// again through our layer; cells are compared pixel by pixel and metrics field by field, each
// within the allowance written down in reference_allowances.h. Skipped when Wine or MinGW-w64
// is missing (scripts/install-deps.sh --reference installs them).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/gdi/gdi_fixture.h"
#include "platform/png_writer.h"
#include "reference/reference_allowances.h"
#include "reference/reference_page.h"

namespace vexa::testing {
namespace {

namespace fs = std::filesystem;

// Runs one shared drawing routine, reference::Page, through two sinks and compares what comes out.
// The probe's sink writes cells and metrics as text, which ReadPage parses into a PageResult,
// while OurSink fills a second PageResult in memory from our own layer. ReferencePage rebuilds the
// probe and its page when they are stale, under a file lock. The fixture loads both results before
// each test body, so the tests do nothing but compare. Pixels are held as 0xRRGGBB with the top
// byte cleared on both sides, which makes plain integer comparison valid.
struct Cell {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
};
// One side's whole output. The maps give lookup by name, while order keeps the drawing sequence,
// which a sorted map would lose.
struct PageResult {
    std::map<std::string, Cell> cells;
    std::map<std::string, long> metrics;
    std::vector<std::string> order;
};

// Asks the shell and takes exit status 0 as found. The name goes into the command unquoted, so
// callers pass plain program names.
bool OnPath(const std::string &program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Wraps a string as one single-quoted shell word. A quote inside has to close the word, add an
// escaped quote and open it again, so a'b becomes 'a'\''b'.
std::string Quote(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Strictly newer: equal times or an unreadable time give false, so a doubtful file is made again
// rather than reused.
bool Newer(const fs::path &a, const fs::path &b) {
    std::error_code e1, e2;
    auto ta = fs::last_write_time(a, e1), tb = fs::last_write_time(b, e2);
    return !e1 && !e2 && ta > tb;
}

// The reference's page, made once for each change of the page or the probe and kept under
// the build folder with the Wine prefix it ran in.
bool ReferencePage(fs::path *out, std::string *error) {
    fs::path source = fs::path(VEXA_SOURCE_DIR) / "tests" / "reference";
    fs::path dir = fs::path(VEXA_BINARY_DIR) / "reference-wine";
    fs::create_directories(dir);
    fs::path exe = dir / "wine_probe.exe", page = dir / "page.txt";
    // Tests run side by side: one of them makes the page while the others wait for it.
    int lock = ::open((dir / "lock").c_str(), O_CREAT | O_RDWR, 0644);
    // The comma expression stores the message and then yields false, a form used for the failures
    // below too.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return *error = "cannot lock " + (dir / "lock").string(), false;
    struct Unlock {
        int fd;
        // Closing the descriptor drops the flock, so every return path below lets the next waiting
        // test in. The lock file itself stays.
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    fs::path inputs[] = {source / "wine_probe.cc", source / "reference_page.h"};
    // The probe is kept only if it exists and is newer than both of its inputs; touching either
    // one forces a build.
    bool fresh = fs::exists(exe);
    for (const fs::path &in : inputs) fresh = fresh && Newer(exe, in);
    if (!fresh) {
        std::string cmd = "x86_64-w64-mingw32-g++ -O1 -static -std=c++17 -I" + Quote(source.string()) + " -o " +
                          Quote(exe.string()) + " " + Quote(inputs[0].string()) + " -lgdi32 2>&1";
        if (std::system(cmd.c_str()) != 0) return *error = "the probe did not build: " + cmd, false;
    }
    // Comparing the page with the executable chains the two steps: a new build leaves the old page
    // older than the probe, so it is drawn again.
    if (!fs::exists(page) || !Newer(page, exe)) {
        // Wine maps drive Z: to the root of the file system, so /b/page.txt is passed as
        // Z:\b\page.txt.
        std::string windows_path = "Z:" + page.string();
        for (char &c : windows_path)
            if (c == '/') c = '\\';
        // The empty overrides disable mscoree and mshtml, so Wine does not offer to install Mono
        // or Gecko in a new prefix, and the empty display variables keep the run headless. Both
        // commands below need this same prefix, or wineserver -k would address another server.
        std::string env = "WINEPREFIX=" + Quote((dir / "prefix").string()) +
                          " WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY= ";
        // The old page goes first, so that a page found after the run can only come from that run.
        fs::remove(page);
        // A reference that hangs fails the test rather than holding it up.
        std::string cmd = env + "timeout 180 wine " + Quote(exe.string()) + " " + Quote(windows_path) + " >" +
                          Quote((dir / "wine.log").string()) + " 2>&1";
        int rc = std::system(cmd.c_str());
        // The prefix's server goes with the run, so nothing is left behind.
        std::system((env + "wineserver -k >/dev/null 2>&1").c_str());
        if (rc != 0 || !fs::exists(page)) return *error = "the probe did not run under Wine; see " + (dir / "wine.log").string(), false;
    }
    *out = page;
    return true;
}

// Reads three kinds of record: "M value key", "C width height name" followed by one line per pixel
// row, and a final "E". Without the "E" the page counts as cut off and is refused, even if every
// cell before it parsed.
bool ReadPage(const fs::path &file, PageResult *page, std::string *error) {
    std::ifstream in(file);
    std::string line;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == "E") ended = true;
        if (line.size() < 2) continue;
        std::istringstream fields(line.substr(2));
        if (line[0] == 'M') {
            long value = 0;
            fields >> value;
            std::string key;
            // The rest of the line is taken after the blanks, so keys and names may contain
            // spaces.
            std::getline(fields >> std::ws, key);
            page->metrics[key] = value;
        } else if (line[0] == 'C') {
            Cell cell;
            fields >> cell.w >> cell.h;
            std::string name;
            std::getline(fields >> std::ws, name);
            for (int y = 0; y < cell.h && std::getline(in, line); ++y) {
                // Each pixel is six hex digits, so a row of width 3 must be exactly 18 characters
                // long.
                if (line.size() != static_cast<std::size_t>(cell.w) * 6) return *error = "short row in " + name, false;
                for (int x = 0; x < cell.w; ++x)
                    cell.pixels.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(x * 6, 6), nullptr, 16)));
            }
            // The row loop also stops at the end of the file; this count catches a cell whose last
            // rows are absent.
            if (cell.pixels.size() != static_cast<std::size_t>(cell.w) * cell.h) return *error = "short cell " + name, false;
            page->order.push_back(name);
            page->cells[name] = std::move(cell);
        }
    }
    if (!ended) return *error = "the reference page is incomplete: " + file.string(), false;
    return true;
}

// Keeps at most one cell open. Begin stores the previous cell before starting the next, and the
// destructor stores the last, so the PageResult is complete only once the sink is gone and must
// outlive it.
class OurSink : public reference::Sink {
public:
    explicit OurSink(PageResult *page) : page_(page) {}
    ~OurSink() override { Flush(); }
    HDC Begin(const std::string &name, int w, int h) override {
        Flush();
        HDC screen = GetDC(0);
        // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
        // compatible with that would lose the colours.
        bitmap_ = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(0, screen);
        dc_ = CreateCompatibleDC(0);
        SelectObject(dc_, bitmap_);
        // Black matches the zeroed pixels the probe starts from, so areas the page leaves
        // unpainted compare equal.
        RECT r{0, 0, w, h};
        FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        name_ = name, w_ = w, h_ = h;
        return dc_;
    }
    void Flush() override {
        // A nonzero dc_ marks an open cell, so a repeated Flush stores nothing twice.
        if (!dc_) return;
        Cell cell;
        cell.w = w_, cell.h = h_;
        BITMAPINFO info{};
        // The negative height asks for top-down rows, the order in which the probe writes them.
        info.bmiHeader = BITMAPINFOHEADER{40, w_, -h_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<std::uint32_t> bgra(static_cast<std::size_t>(w_) * h_);
        // GetDIBits requires that the bitmap is not selected into a DC, so the DC is deleted
        // before the pixels are read.
        DeleteDC(dc_);
        HDC screen = GetDC(0);
        GetDIBits(screen, bitmap_, 0, UINT(h_), bgra.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(0, screen);
        for (std::uint32_t p : bgra) cell.pixels.push_back(p & 0xFFFFFF);
        DeleteObject(bitmap_);
        dc_ = 0;
        page_->order.push_back(name_);
        page_->cells[name_] = std::move(cell);
    }
    void Metric(const std::string &key, long value) override { page_->metrics[key] = value; }
    // Names pass through unchanged here, whereas the probe turns "Arial" into "Liberation Sans".
    const char *Face(const char *name) override { return name; }

private:
    PageResult *page_;
    HDC dc_ = 0;
    HBITMAP bitmap_ = 0;
    std::string name_;
    int w_ = 0, h_ = 0;
};

// Pixels whose colours differ in any channel.
int DifferingPixels(const Cell &a, const Cell &b, std::vector<std::uint32_t> *diff) {
    int bad = 0;
    // Differing pixels become pure red over a copy of the first cell at quarter brightness. The
    // mask removes bits shifted in from the neighbouring channel: 0x804020 becomes 0x201008.
    diff->assign(a.pixels.size(), 0);
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] != b.pixels[i]) ++bad, (*diff)[i] = 0xFF0000;
        else (*diff)[i] = (a.pixels[i] >> 2) & 0x3F3F3F;
    }
    return bad;
}

// Where a cell's ink lies: its first column and the rows that hold any.
struct Ink {
    // Stays -1 for a cell without ink, so two blank cells are zero columns apart.
    int first_column = -1;
    std::vector<bool> rows;
};
Ink InkOf(const Cell &c) {
    Ink ink;
    ink.rows.assign(c.h, false);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.pixels[std::size_t(y) * c.w + x] != 0) {
                ink.rows[y] = true;
                if (ink.first_column < 0 || x < ink.first_column) ink.first_column = x;
            }
    return ink;
}

std::string FileName(std::string name) {
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    return name;
}

class ReferenceTest : public GdiTest {
protected:
    void SetUp() override {
        if (!OnPath("wine") || !OnPath("x86_64-w64-mingw32-g++") || !fs::exists("/usr/share/wine/fonts/sserife.fon"))
            GTEST_SKIP() << "Wine, its fonts or MinGW-w64 are not installed (scripts/install-deps.sh --reference "
                            "installs them); the reference comparison is skipped";
        GdiTest::SetUp();
        fs::path file;
        std::string error;
        ASSERT_TRUE(ReferencePage(&file, &error)) << error;
        ASSERT_TRUE(ReadPage(file, &reference_, &error)) << error;
        // The sink is local to SetUp, so its destructor has stored the last cell before the test
        // body starts.
        OurSink sink(&ours_);
        reference::Page(sink);
    }
    PageResult reference_, ours_;
};

TEST_F(ReferenceTest, EveryCellWithinItsAllowance) {
    // Equal order also proves equal names, so the map lookups below find existing cells instead of
    // inserting empty ones.
    ASSERT_EQ(ours_.order, reference_.order);
    fs::remove_all(ArtifactPath("reference"));  // only this run's differences stay to be seen
    for (const std::string &name : reference_.order) {
        const Cell &want = reference_.cells[name], &got = ours_.cells[name];
        // DifferingPixels walks both arrays with one index, so the sizes have to agree first.
        ASSERT_EQ(got.pixels.size(), want.pixels.size()) << name;
        if (want.w * want.h <= 1) continue;  // a metrics surface
        std::vector<std::uint32_t> diff;
        int bad = DifferingPixels(got, want, &diff);
        std::string see = "; see " + ArtifactPath("reference/" + FileName(name)) + "-{ours,reference,diff}.png";
        // Text is judged by where its ink lies: the same rows exactly, and a first column within
        // the slack. The differing pixel count does not fail such a cell.
        if (reference::TextCell(name)) {
            Ink a = InkOf(got), b = InkOf(want);
            EXPECT_TRUE(a.rows == b.rows) << name << ": the text's ink rows differ" << see;
            EXPECT_LE(std::abs(a.first_column - b.first_column), reference::kTextColumnSlack)
                << name << ": the text starts at column " << a.first_column << ", the reference's at "
                << b.first_column << see;
        } else {
            int allowed = reference::AllowedPixels(name, want.pixels, want.w, want.h);
            EXPECT_LE(bad, allowed) << name << ": " << bad << " pixels differ (allowed " << allowed << ")" << see;
        }
        // Images are written for any difference, even one within its allowance.
        if (bad > 0) {
            std::string base = ArtifactPath("reference/" + FileName(name)), e;
            fs::create_directories(fs::path(base).parent_path());
            platform::WritePng(base + "-ours.png", got.pixels.data(), got.w, got.h, &e);
            platform::WritePng(base + "-reference.png", want.pixels.data(), want.w, want.h, &e);
            platform::WritePng(base + "-diff.png", diff.data(), want.w, want.h, &e);
        }
    }
}

TEST_F(ReferenceTest, EveryMetricWithinItsAllowance) {
    ASSERT_FALSE(reference_.metrics.empty());
    int compared = 0;
    for (const auto &[key, want] : reference_.metrics) {
        auto it = ours_.metrics.find(key);
        ASSERT_NE(it, ours_.metrics.end()) << key;
        long allowed = reference::AllowedMetric(key, want);
        EXPECT_LE(std::labs(it->second - want), allowed) << key << ": ours " << it->second << ", reference " << want;
        ++compared;
    }
    // The loop finds each reference metric among ours; equal counts then show that we have no
    // extra ones.
    EXPECT_EQ(compared, static_cast<int>(ours_.metrics.size()));
}

}  // namespace
}  // namespace vexa::testing
