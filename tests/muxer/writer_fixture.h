// A file the muxer's writer makes of made-up frames, for the tests of its writes behind the
// caller on either host.
#pragma once

#include "platform/file.h"

namespace mkv_test {

// Forty frames of three pieces each put through the writer into `out`, the pieces crossing the
// write buffers' edges, a cluster every few frames; the buffers written behind where asked and
// the host can (the in-memory host: each landing only when waited for), else at once.
void WritePiecesAcrossTheBuffersEdges(platform::File& out, bool write_behind);

}  // namespace mkv_test
