// A saver file loaded the way the runtime loads it (the same loader on the headless
// platform), with the copies of every block and the file offsets the tools show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "saverfile/block_store.h"

namespace vexa::tools {

using Bytes = std::vector<std::uint8_t>;

struct LoadedObject {
    APPLETOBJECT record;
    Bytes data;
};

struct LoadedBlock {
    std::shared_ptr<BLOCK> block;  // the stored block (handles are gone once loading ends)
    long offset = -1;              // of the block in the file
    std::uint32_t size = 0;        // its length in the file
    Bytes data;                    // the content as the loader left it in memory
    std::vector<LoadedObject> pictures, sounds;
};

struct LoadedSaver {
    bool ok = false;
    std::string reason;  // when not ok
    long offset = 0;
    bool hasheader = false;
    SCRHEADER head{};
    long headeroffset = -1;
    Bytes preview;
    std::vector<LoadedBlock> blocks;  // content blocks, in file order
};

// Loads `path`; false only when the platform cannot start (with *error).
bool LoadSaver(const std::string &path, LoadedSaver *saver, std::string *error);

// The settings record of a block, as stored.
const void *RecordOf(const BLOCK &block);

// Width, height and depth of a packed DIB; false when it is too short.
bool DibSize(const Bytes &dib, int *width, int *height, int *bits);

}  // namespace vexa::tools
