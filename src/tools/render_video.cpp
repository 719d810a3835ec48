#include "tools/render_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/gif_writer.h"
#include "tools/image_codec.h"

namespace vexa::tools {
namespace {

std::vector<std::string> FrameFiles(const std::string &folder) {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a program without a shell, so no file name is ever read as a command.
int Run(const std::vector<std::string> &args) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t colon = folders.find(':', start);
        std::string dir = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

}  // namespace

bool FramesToGif(const std::string &folder, double fps, const std::string &out, std::string *error) {
    std::vector<std::string> files = FrameFiles(folder);
    if (files.empty()) {
        *error = "the run produced no frames";
        return false;
    }
    std::vector<Bytes> dibs(files.size());
    std::vector<GifFrame> frames;
    int width = 0, height = 0;
    int delay = std::max(10, static_cast<int>(std::lround(1000 / fps)));
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!LoadPictureFile(files[i], 0, &dibs[i], error)) return false;
        std::int32_t w, h;
        std::memcpy(&w, dibs[i].data() + 4, 4);
        std::memcpy(&h, dibs[i].data() + 8, 4);
        width = w, height = h;
        GifFrame frame;
        frame.dib = dibs[i].data();
        frame.size = dibs[i].size();
        frame.delay = delay;
        frames.push_back(frame);
    }
    return WriteGif(out, width, height, 0, frames, error);
}

bool FramesToMp4(const std::string &folder, double fps, const std::string &out, std::string *error) {
    if (!OnPath("ffmpeg")) {
        *error = "MP4 output needs ffmpeg, and there is none on the PATH (on Debian: apt-get install ffmpeg); "
                 "a folder, a .png or a .gif needs nothing more";
        return false;
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", fps);
    int code = Run({"ffmpeg", "-loglevel", "error", "-y", "-framerate", rate, "-pattern_type", "glob", "-i",
                    folder + "/frame-*.png", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf",
                    "pad=ceil(iw/2)*2:ceil(ih/2)*2", out});
    if (code != 0) {
        *error = "ffmpeg could not make " + out + " (exit status " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

}  // namespace vexa::tools
