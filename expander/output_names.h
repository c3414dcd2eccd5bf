// The names of a movie's outputs. Every output lands beside the movie and is named from its
// BaseName, the movie's full path without its extension: the frames BaseName#0000.jpg,
// BaseName#0001.jpg, ... (at least four digits, more from frame 10000 on) and the sound
// BaseName.wav.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morlap {

// Image files written for a movie; also the number of the next frame file.
using FrameCounter = std::uint32_t;
// The full path of the movie without its extension; outputs are named from it.
using BaseName = std::string;

// The absolute form of the movie's path without its extension: up to the last "." that has no
// separator after it, or all of it when there is no such ".". Throws platform::IoFailure when
// the current directory cannot be found for a relative path.
BaseName MakeBaseName(std::string_view path);

// The decimal form of `number` with "0" put in front while it is shorter than `width`.
std::string ZeroPad(std::uint64_t number, std::size_t width);

// BaseName + "#" + at least four digits of the frame number + ".jpg".
std::string FrameFileName(const BaseName& base_name, FrameCounter number);

// BaseName + ".wav".
std::string SoundFileName(const BaseName& base_name);

}  // namespace morlap
