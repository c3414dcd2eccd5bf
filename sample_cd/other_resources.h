// Contents for the sample CD's non-movie files: music, still pictures, scripts and text.
// Their bytes only need to look plausible: the tools copy them out, they do not decode them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sample_cd {

// A music file: nested "FORM"/"CAT " chunks (big-endian sizes) around a short list of notes.
std::vector<std::uint8_t> MakeMusic(std::span<const std::uint8_t> notes);

// Opaque resource bytes from a fixed-seed generator behind a 4-byte tag.
std::vector<std::uint8_t> MakeOpaqueResource(std::string_view tag, std::size_t size,
                                             std::uint32_t seed);

std::vector<std::uint8_t> MakeText(std::string_view text);

}  // namespace sample_cd
