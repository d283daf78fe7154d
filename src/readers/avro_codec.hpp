#pragma once
// The block codecs of Avro object container files.

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor::readers::avro {

enum class Codec { Null, Deflate, Snappy, Zstandard, Bzip2, Xz };

// The codec named by a file's "avro.codec" (absent means null); an unknown name is an error.
Result<Codec> codec_named(std::string_view name);

// Decompresses one block into `out` (replacing its content). Damaged data is an error, never a crash.
Status decompress(Codec codec, std::string_view block, std::string& out);

}  // namespace velmor::readers::avro
