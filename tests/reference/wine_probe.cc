// The reference probe: draws the reference page with the platform's own API and writes every
// cell and metric to the file named by its argument. Built with MinGW-w64, run under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

#include "reference_page.h"

namespace {

class FileSink : public reference::Sink {
public:
    explicit FileSink(FILE *out) : out_(out) {}

    HDC Begin(const std::string &name, int w, int h) override {
        Flush();
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        bits_ = static_cast<unsigned *>(bits);
        name_ = name, w_ = w, h_ = h;
        for (int i = 0; i < w * h; ++i) bits_[i] = 0;
        return dc_;
    }
    void Flush() override {
        if (!bitmap_) return;
        GdiFlush();
        std::fprintf(out_, "C %d %d %s\n", w_, h_, name_.c_str());
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) std::fprintf(out_, "%06x", bits_[y * w_ + x] & 0xFFFFFF);
            std::fputc('\n', out_);
        }
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        bitmap_ = nullptr;
    }
    void Metric(const std::string &key, long value) override { std::fprintf(out_, "M %ld %s\n", value, key.c_str()); }
    const char *Face(const char *name) override {
        // The reference has the same font files under their own family names.
        std::string n = name;
        if (n == "Arial") return "Liberation Sans";
        if (n == "Times New Roman") return "Liberation Serif";
        if (n == "Courier New") return "Liberation Mono";
        return name;
    }

private:
    FILE *out_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    unsigned *bits_ = nullptr;
    std::string name_;
    int w_ = 0, h_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wine_probe OUTPUT\n");
        return 2;
    }
    // The dialog face from the bitmap font files the reference ships.
    AddFontResourceExA("Z:\\usr\\share\\wine\\fonts\\sserife.fon", FR_PRIVATE, nullptr);
    FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "wine_probe: cannot write %s\n", argv[1]);
        return 1;
    }
    {
        FileSink sink(out);
        reference::Page(sink);
    }
    std::fputs("E\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
