/*
 * Turns raw bytes into LZ4 or ZSTD frames and back. On the way back, a cap is worked out from the
 * input size and the stated size, and the codec then streams into a buffer that starts at a modest
 * guess and doubles as output really arrives. Both decoders run the same loop: make room, decode,
 * stop when the codec reports the frame complete. A frame that outgrows the cap, is damaged or
 * ends early becomes an error, so a partial result is not returned.
 */
#include "arrow/compression.hpp"

#include <lz4frame.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace velmor::arrow {

namespace {

// A buffer that grows by doubling up to a hard cap.
class Growing {
public:
  // The clamp keeps a stated size of 0 from giving zero capacity, which doubling could not
  // enlarge. It needs a cap of at least 1.
  explicit Growing(int64_t cap, int64_t hint) : cap_(cap) { reserve(std::clamp<int64_t>(hint, 1, cap)); }
  uint8_t* tail() { return buf_.data.get() + used_; }
  int64_t room() const { return capacity_ - used_; }
  void advance(size_t n) { used_ += static_cast<int64_t>(n); }
  int64_t used() const { return used_; }
  // At the cap this does nothing, so callers look at room() again afterwards to learn that the
  // buffer is full for good.
  void grow() {
    if (capacity_ < cap_) reserve(std::min(cap_, capacity_ * 2));
  }
  // The size becomes the bytes written, not the capacity; the spare memory behind them stays
  // allocated.
  OwnedBytes take() {
    buf_.size = used_;
    return std::move(buf_);
  }

private:
  void reserve(int64_t n) {
    auto fresh = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(n));
    // The copy has to come before the old block is replaced, since the assignment below frees it.
    if (used_ > 0) std::memcpy(fresh.get(), buf_.data.get(), static_cast<size_t>(used_));
    buf_.data = std::move(fresh);
    capacity_ = n;
  }
  OwnedBytes buf_;
  int64_t cap_;
  int64_t capacity_ = 0;
  int64_t used_ = 0;
};

// The stated size, unless it is far beyond what the input could plausibly hold.
int64_t first_guess(std::span<const uint8_t> in, int64_t expected) {
  // A 1 MiB input that states 10 GiB starts with 64 MiB; a 10 MiB input with the same claim starts
  // with 160 MiB.
  return std::min(expected, std::max<int64_t>(static_cast<int64_t>(in.size()) * 16, int64_t{64} << 20));
}

Result<OwnedBytes> lz4_decompress(std::span<const uint8_t> in, int64_t expected, int64_t cap) {
  LZ4F_dctx* ctx = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION))) return Error("cannot start LZ4 decoding");
  std::unique_ptr<LZ4F_dctx, decltype(&LZ4F_freeDecompressionContext)> guard(ctx, LZ4F_freeDecompressionContext);
  Growing out(cap, first_guess(in, expected));
  size_t pos = 0;
  uint8_t scratch = 0;  // once full, any further output means the frame is longer than stated
  bool done = false;
  while (!done) {
    if (out.room() == 0) out.grow();
    bool full = out.room() == 0;
    // dst and src carry sizes both ways: room and remaining input going in, bytes written and
    // consumed coming out.
    size_t dst = full ? 1 : static_cast<size_t>(out.room());
    size_t src = in.size() - pos;
    size_t hint = LZ4F_decompress(ctx, full ? &scratch : out.tail(), &dst, in.data() + pos, &src, nullptr);
    if (LZ4F_isError(hint)) return Error::format("LZ4 data is damaged: {}", LZ4F_getErrorName(hint));
    pos += src;
    if (full && dst > 0) return Error::format("LZ4 buffer expands beyond {} bytes", cap);
    out.advance(dst);
    done = hint == 0;
    // Consumed input alone is no reason to stop, because the decoder may still hold output that
    // needs more room.
    if (!done && pos == in.size() && dst == 0) break;  // input ran out mid-frame
  }
  if (!done) return Error("LZ4 data is cut short");
  return out.take();
}

Result<OwnedBytes> zstd_decompress(std::span<const uint8_t> in, int64_t expected, int64_t cap) {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!ctx) return Error("cannot start ZSTD decoding");
  Growing out(cap, first_guess(in, expected));
  ZSTD_inBuffer src{in.data(), in.size(), 0};
  uint8_t scratch = 0;
  bool done = false;
  while (!done) {
    if (out.room() == 0) out.grow();
    bool full = out.room() == 0;
    // With the buffer at its cap, one scratch byte lets the decoder finish a frame that fits
    // exactly, while a longer one shows itself by filling that byte.
    ZSTD_outBuffer dst{full ? &scratch : out.tail(), full ? 1 : static_cast<size_t>(out.room()), 0};
    size_t r = ZSTD_decompressStream(ctx.get(), &dst, &src);
    if (ZSTD_isError(r)) return Error::format("ZSTD data is damaged: {}", ZSTD_getErrorName(r));
    if (full && dst.pos > 0) return Error::format("ZSTD buffer expands beyond {} bytes", cap);
    out.advance(dst.pos);
    // Zero means the frame is both decoded and flushed; other non-error values ask for another
    // round.
    done = r == 0;
    if (!done && src.pos == src.size && dst.pos == 0) break;
  }
  if (!done) return Error("ZSTD data is cut short");
  return out.take();
}

}  // namespace

Result<std::vector<uint8_t>> compress(Compression codec, std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  if (codec == Compression::Lz4Frame) {
    LZ4F_preferences_t prefs{};
    prefs.frameInfo.contentSize = input.size();
    // The bound is worked out with the same preferences as the compression, then the vector is cut
    // to the bytes really written.
    out.resize(LZ4F_compressFrameBound(input.size(), &prefs));
    size_t n = LZ4F_compressFrame(out.data(), out.size(), input.data(), input.size(), &prefs);
    if (LZ4F_isError(n)) return Error::format("LZ4 compression failed: {}", LZ4F_getErrorName(n));
    out.resize(n);
  } else if (codec == Compression::Zstd) {
    out.resize(ZSTD_compressBound(input.size()));
    size_t n = ZSTD_compress(out.data(), out.size(), input.data(), input.size(), ZSTD_CLEVEL_DEFAULT);
    if (ZSTD_isError(n)) return Error::format("ZSTD compression failed: {}", ZSTD_getErrorName(n));
    out.resize(n);
  } else {
    out.assign(input.begin(), input.end());
  }
  return out;
}

Result<OwnedBytes> decompress(Compression codec, std::span<const uint8_t> input, int64_t expected) {
  // Some writers store the compressed length where the uncompressed one belongs, so the stated length is
  // only a first guess; the buffer's size is checked against what its column needs afterwards.
  const int64_t cap = std::max<int64_t>(expected, static_cast<int64_t>(input.size()) * 1024 + (int64_t{1} << 20));
  // For a 1000-byte input stating 500 bytes, the cap is 1000 * 1024 + 1048576 = 2072576 bytes.
  if (codec == Compression::Lz4Frame) return lz4_decompress(input, expected, cap);
  return zstd_decompress(input, expected, cap);
}

}  // namespace velmor::arrow
