// A finished file written again with its packets copied as they are (no decoding): every stream
// with its parameters, time base, dispositions and metadata, the file's metadata and chapters,
// into the same container or another, with muxer options that only take effect when a file is
// written.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vidorra {

// Copies AInput into AOutput with the muxer AMuxer (a name as av_guess_format takes it; empty:
// the one AOutput's name calls for, else the input's own) and its AMuxerOptions. Returns an empty text on success, otherwise
// what failed; a failed output is removed. AStopped, when given, is asked between packets: once it
// answers true the copy ends as failed with RemuxStoppedText. The media libraries must be loaded.
std::string RemuxStreams(const std::string& AInput, const std::string& AOutput, const std::string& AMuxer,
                         const std::map<std::string, std::string>& AMuxerOptions,
                         const std::function<bool()>& AStopped = {});

inline constexpr const char* RemuxStoppedText = "stopped";

}  // namespace vidorra
