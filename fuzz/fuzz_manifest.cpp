// Fuzz target of the manifest of `vexa build`: any bytes as a manifest, read and, when it reads,
// assembled into a saver file from a folder of small pictures, sounds, a program and a GIF.
// Whatever the text, reading and assembling must end in a saver file or a message naming a
// line, never a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/manifest.h"
#include "tools/manifest_assemble.h"

namespace {

void Put(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void Le(std::vector<std::uint8_t> &out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// The folder the manifests name their files in: small.bmp (3 x 2, 24 bits), beep.wav, tune.mid,
// prog.txt and dot.gif (1 x 1).
std::string MakeFolder() {
    std::string dir = "/tmp/vexa-fuzz-manifest-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    Le(bmp, 54 + 24, 4), Le(bmp, 0, 4), Le(bmp, 54, 4);
    Le(bmp, 40, 4), Le(bmp, 3, 4), Le(bmp, 2, 4), Le(bmp, 1, 2), Le(bmp, 24, 2);
    for (int i = 0; i < 6; ++i) Le(bmp, 0, 4);
    for (int i = 0; i < 24; ++i) bmp.push_back((std::uint8_t)(i * 37));
    Put(dir + "/small.bmp", bmp);
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
    Le(wav, 36 + 8, 4);
    for (char c : std::string("WAVEfmt ")) wav.push_back(c);
    Le(wav, 16, 4), Le(wav, 1, 2), Le(wav, 1, 2), Le(wav, 8000, 4), Le(wav, 8000, 4), Le(wav, 1, 2), Le(wav, 8, 2);
    for (char c : std::string("data")) wav.push_back(c);
    Le(wav, 8, 4);
    for (int i = 0; i < 8; ++i) wav.push_back((std::uint8_t)(i * 30));
    Put(dir + "/beep.wav", wav);
    Put(dir + "/tune.mid",
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    Put(dir + "/prog.txt", {'p', 'r', 'i', 'n', 't', ' ', '"', 'h', '"', '\n', 'e', 'n', 'd', '\n'});
    Put(dir + "/dot.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0, 0, 255, 255,
                           255, ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'});
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    static const std::string dir = MakeFolder();
    const std::string path = dir + "/saver.toml";
    Put(path, std::vector<std::uint8_t>(data, data + size));
    vexa::tools::Manifest manifest;
    std::string error;
    if (!vexa::tools::ReadManifest(path, &manifest, &error)) {
        if (error.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    std::vector<unsigned char> out;
    error.clear();
    if (!vexa::tools::AssembleSaverFile(manifest, {'M', 'Z'}, &out, &error) && error.empty()) __builtin_trap();
    return 0;
}
