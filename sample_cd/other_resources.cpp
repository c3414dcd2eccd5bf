// Non-movie sample files. The music chunks follow the usual interchange-file layout: a 4-char
// id, a big-endian 32-bit size, then the body padded to an even length.
#include "sample_cd/other_resources.h"

#include "testkit/byte_order.h"

namespace sample_cd {

using testkit::AppendBytes;
using testkit::AppendText;
using testkit::AppendU16;
using testkit::AppendU32Be;
using testkit::AppendU8;
namespace {

constexpr unsigned kNoteVelocity = 0x64;
constexpr unsigned kNoteTicks = 30;

std::vector<std::uint8_t> Chunk(std::string_view id, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> chunk;
  chunk.reserve(id.size() + 4 + body.size() + 1);
  AppendText(chunk, id);
  AppendU32Be(chunk, static_cast<std::uint32_t>(body.size()));
  AppendBytes(chunk, body);
  if (body.size() % 2 != 0) AppendU8(chunk, 0);
  return chunk;
}

std::vector<std::uint8_t> Group(std::string_view id, std::string_view type,
                                std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> contents;
  contents.reserve(type.size() + body.size());
  AppendText(contents, type);
  AppendBytes(contents, body);
  return Chunk(id, contents);
}

// Each note: note-on with its duration, then a delay until the next one; an end marker last.
std::vector<std::uint8_t> NoteEvents(std::span<const std::uint8_t> notes) {
  std::vector<std::uint8_t> events;
  for (std::uint8_t note : notes) {
    AppendU8(events, 0x90);
    AppendU8(events, note);
    AppendU8(events, kNoteVelocity);
    AppendU8(events, kNoteTicks);
    AppendU8(events, kNoteTicks);
  }
  AppendBytes(events, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
  return events;
}

}  // namespace

std::vector<std::uint8_t> MakeMusic(std::span<const std::uint8_t> notes) {
  std::vector<std::uint8_t> info;
  AppendU16(info, 1);  // one sequence
  std::vector<std::uint8_t> directory = Chunk("INFO", info);
  std::vector<std::uint8_t> music = Group("FORM", "XDIR", directory);
  const std::vector<std::uint8_t> sequence =
      Group("FORM", "XMID", Chunk("EVNT", NoteEvents(notes)));
  AppendBytes(music, Group("CAT ", "XMID", sequence));
  return music;
}

std::vector<std::uint8_t> MakeOpaqueResource(std::string_view tag, std::size_t size,
                                             std::uint32_t seed) {
  std::vector<std::uint8_t> bytes;
  AppendText(bytes, tag);
  std::uint32_t state = seed;
  while (bytes.size() < size) {
    state = state * 1664525u + 1013904223u;
    AppendU8(bytes, state >> 24);
  }
  return bytes;
}

std::vector<std::uint8_t> MakeText(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  AppendText(bytes, text);
  return bytes;
}

}  // namespace sample_cd
