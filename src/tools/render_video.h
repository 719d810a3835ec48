// Turning a folder of rendered frames into one animated GIF or MP4 file.
#pragma once

#include <string>

namespace vexa::tools {

// Frames are the folder's frame-*.png files in name order, shown `fps` times a second.
bool FramesToGif(const std::string &folder, double fps, const std::string &out, std::string *error);
// Through the ffmpeg on the PATH; a clear message when there is none.
bool FramesToMp4(const std::string &folder, double fps, const std::string &out, std::string *error);

}  // namespace vexa::tools
