/*
 * Maps Avro codec names to an enum and decompresses single blocks. decompress() picks one function
 * per codec. The deflate, zstandard, bzip2 and xz functions wrap their library's streaming call in
 * a step that grow_into repeats while it enlarges the output; snappy data states its own length
 * and is decoded in one call. Decoder state is made and released within a call, so blocks are
 * independent of each other. After an error the output string may hold partial data and is not to
 * be used.
 */
#include "readers/avro_codec.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <snappy-c.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <limits>

namespace velmor::readers::avro {

namespace {

// The least room a step is offered, so that a decoder is not called for a few bytes at a time.
constexpr std::size_t STEP = 1 << 16;

Error damaged(const char* codec) {
  return Error::format("the Avro file is damaged: a {} block does not decompress", codec);
}

// Runs `step(out_at, room)` until it reports the end, growing `out` as needed; `step` returns the bytes it wrote,
// or a negative count for an error, and sets `done`.
template <typename Step>
bool grow_into(std::string& out, Step step) {
  out.clear();
  std::size_t used = 0;
  for (bool done = false; !done;) {
    // Room grows by doubling: 65536 bytes at first, then 131072 once less than STEP is left, then
    // 262144. Resizing may move the text, so the write position is computed afresh from data() in
    // each round.
    if (out.size() - used < STEP) out.resize(std::max(out.size() * 2, used + STEP));
    long long wrote = step(out.data() + used, out.size() - used, done);
    if (wrote < 0) return false;
    used += static_cast<std::size_t>(wrote);
  }
  // Cuts off the room that was added but not written.
  out.resize(used);
  return true;
}

Status inflate_raw(std::string_view in, std::string& out) {
  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or checksum; 15 allows the
  // largest window, 32 KiB.
  if (inflateInit2(&z, -15) != Z_OK) return Error("cannot start a deflate decoder");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  // avail_in is narrower than size_t, so the cast above may have cut the length. Testing the size
  // first keeps the decoder from running on a shortened input.
  bool ok = in.size() <= std::numeric_limits<uInt>::max() &&
            grow_into(out, [&](char* at, std::size_t room, bool& done) -> long long {
              z.next_out = reinterpret_cast<Bytef*>(at);
              z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, std::numeric_limits<uInt>::max()));
              uInt before = z.avail_out;
              int rc = inflate(&z, Z_NO_FLUSH);
              done = rc == Z_STREAM_END;
              if (rc != Z_OK && rc != Z_STREAM_END) return -1;
              // With the output full, the decoder may still hold data although the input is used
              // up, so that case gets another round.
              if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) return -1;  // the input ended inside the stream
              return static_cast<long long>(before - z.avail_out);
            });
  // Runs after success and failure alike, which is why the outcome is kept in `ok` instead of
  // returned from the loop.
  inflateEnd(&z);
  return ok ? ok_status() : damaged("deflate");
}

// A snappy block is the raw snappy data and the big-endian CRC-32 of what it decompresses to.
Status unsnappy(std::string_view in, std::string& out) {
  // Without this test, size() - 4 would wrap for a shorter block.
  if (in.size() < 4) return damaged("snappy");
  std::string_view data = in.substr(0, in.size() - 4);
  std::size_t length = 0;
  // The length is only the data's own claim, so it is bounded before it sizes the buffer: 100
  // bytes of data may claim at most 100 * 32 + 64 = 3264.
  if (snappy_uncompressed_length(data.data(), data.size(), &length) != SNAPPY_OK) return damaged("snappy");
  // Snappy cannot expand data more than about 22 times; a larger claim is damage, not data.
  if (length > data.size() * 32 + 64) return damaged("snappy");
  out.resize(length);
  if (snappy_uncompress(data.data(), data.size(), out.data(), &length) != SNAPPY_OK) return damaged("snappy");
  out.resize(length);
  // The step through unsigned char prevents sign extension where char is signed; a byte 0xF0 would
  // otherwise fill the upper bits with ones.
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[in.size() - 4 + i])); };
  std::uint32_t expected = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  auto crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (crc != expected) return damaged("snappy");
  return ok_status();
}

Status unzstd(std::string_view in, std::string& out) {
  ZSTD_DStream* z = ZSTD_createDStream();
  if (!z) return Error("cannot start a zstandard decoder");
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  bool ended = false;
  bool ok = grow_into(out, [&](char* at, std::size_t room, bool& done) -> long long {
    ZSTD_outBuffer output{at, room, 0};
    std::size_t rc = ZSTD_decompressStream(z, &output, &input);
    if (ZSTD_isError(rc)) return -1;
    // Zero means that a frame was completely decoded and flushed. Used-up input alone does not
    // prove that: an empty block, or one cut inside its first frame, leaves `ended` false and is
    // reported as damaged.
    if (rc == 0) ended = true;
    // Every frame of the block is read; the output is full only when room ran out.
    done = input.pos == input.size && output.pos < room;
    return static_cast<long long>(output.pos);
  });
  ZSTD_freeDStream(z);
  return ok && ended ? ok_status() : damaged("zstandard");
}

Status unbzip2(std::string_view in, std::string& out) {
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return Error("cannot start a bzip2 decoder");
  z.next_in = const_cast<char*>(in.data());
  z.avail_in = static_cast<unsigned>(in.size());
  bool ok = in.size() <= std::numeric_limits<unsigned>::max() &&
            grow_into(out, [&](char* at, std::size_t room, bool& done) -> long long {
              z.next_out = at;
              z.avail_out = static_cast<unsigned>(std::min<std::size_t>(room, std::numeric_limits<unsigned>::max()));
              unsigned before = z.avail_out;
              int rc = BZ2_bzDecompress(&z);
              done = rc == BZ_STREAM_END;
              if (rc != BZ_OK && rc != BZ_STREAM_END) return -1;
              // bzip2 returns BZ_OK even when it can make no progress, so without this test a
              // truncated block would loop forever.
              if (rc == BZ_OK && z.avail_in == 0 && z.avail_out != 0) return -1;
              return static_cast<long long>(before - z.avail_out);
            });
  BZ2_bzDecompressEnd(&z);
  return ok ? ok_status() : damaged("bzip2");
}

Status unxz(std::string_view in, std::string& out) {
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&z, UINT64_MAX, 0) != LZMA_OK) return Error("cannot start an xz decoder");
  z.next_in = reinterpret_cast<const uint8_t*>(in.data());
  z.avail_in = in.size();
  bool ok = grow_into(out, [&](char* at, std::size_t room, bool& done) -> long long {
    z.next_out = reinterpret_cast<uint8_t*>(at);
    z.avail_out = room;
    // LZMA_FINISH says that no more input will come, so a truncated stream ends in a buffer error
    // from the library and needs no test of its own as in the bzip2 step.
    lzma_ret rc = lzma_code(&z, LZMA_FINISH);
    done = rc == LZMA_STREAM_END;
    if (rc != LZMA_OK && rc != LZMA_STREAM_END) return -1;
    return static_cast<long long>(room - z.avail_out);
  });
  lzma_end(&z);
  return ok ? ok_status() : damaged("xz");
}

}  // namespace

Result<Codec> codec_named(std::string_view name) {
  if (name.empty() || name == "null") return Codec::Null;
  if (name == "deflate") return Codec::Deflate;
  if (name == "snappy") return Codec::Snappy;
  if (name == "zstandard") return Codec::Zstandard;
  if (name == "bzip2") return Codec::Bzip2;
  if (name == "xz") return Codec::Xz;
  return Error::format("the Avro codec \"{}\" is not supported", name);
}

Status decompress(Codec codec, std::string_view block, std::string& out) {
  switch (codec) {
    case Codec::Null: out.assign(block); return ok_status();
    case Codec::Deflate: return inflate_raw(block, out);
    case Codec::Snappy: return unsnappy(block, out);
    case Codec::Zstandard: return unzstd(block, out);
    case Codec::Bzip2: return unbzip2(block, out);
    case Codec::Xz: return unxz(block, out);
  }
  // Reached only by a value outside the enumerators. With no default case above, compilers can
  // warn when a new codec is not handled.
  return Error("unknown Avro codec");
}

}  // namespace velmor::readers::avro
