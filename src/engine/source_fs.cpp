// DuckDB file systems over our ByteSources and ByteSinks, so DuckDB's readers parse standard input in place and
// read files that we opened ourselves, and its writers write into files we opened (no globbing, no path
// rewriting, no temporary files of DuckDB's own, our own open errors).

#include "engine/source_fs.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/duck.hpp"

namespace velmor::engine {

// Lets DuckDB read bytes from a ByteSource and write bytes into a ByteSink through two small file
// systems. A read passes through three layers: read_stored fetches bytes from memory or a
// descriptor, read_ending adds the few tail bytes behind them, and read_at lays the replaced bytes
// over the result. A registration enters its source or sink in a mutex-guarded map under a
// numbered path, and OpenFile finds it again by that number, so a path opens only while its
// registration lives. Source handles hold a copy of the source, while sink handles refer to the
// caller's sink.
long ByteSource::read_at(void* out, std::size_t length, std::size_t offset) const {
  long n = read_ending(out, length, offset);
  // Replacements carry offsets from the start of the source, so each is shifted into the buffer: a
  // read of 10 bytes at offset 100 puts a replacement for 105 into out[5] and skips one for 110.
  if (n > 0 && replaced_)
    for (auto [at, byte] : *replaced_)
      if (at >= offset && at < offset + static_cast<std::size_t>(n)) static_cast<char*>(out)[at - offset] = byte;
  return n;
}

// The new list takes the place of an earlier one and is not merged with it. It is immutable and
// shared, so copying the resulting source does not copy the list. The size stays the same, since
// read_at only overwrites bytes it has already delivered.
ByteSource ByteSource::with_replaced(std::vector<std::pair<std::size_t, char>> bytes) const {
  ByteSource out = *this;
  out.replaced_ = std::make_shared<const std::vector<std::pair<std::size_t, char>>>(std::move(bytes));
  return out;
}

long ByteSource::read_ending(void* out, std::size_t length, std::size_t offset) const {
  if (tail_size_ == 0) return read_stored(out, length, offset);
  std::size_t stored = stored_size();
  // The request is clipped at stored_size(), so bytes a file holds beyond that point cannot appear
  // where the tail belongs.
  long n = read_stored(out, offset < stored ? std::min(length, stored - offset) : 0, offset);
  if (n < 0) return n;
  auto got = static_cast<std::size_t>(n);
  // With 10 stored bytes and a one-byte tail, a read of 8 bytes at offset 6 gets 4 stored bytes,
  // then tail_[0] at position 10, and returns 5. If the stored part came up short, at is still
  // below stored and no tail is added, which would otherwise close up the gap unnoticed.
  for (std::size_t at = offset + got; got < length && at >= stored && at < size(); ++at)
    static_cast<char*>(out)[got++] = tail_[at - stored];
  return static_cast<long>(got);
}

// Adds only the part of line_end that the stored bytes lack. An empty source, or one whose last
// bytes cannot be read, comes back unchanged.
ByteSource ByteSource::ending_in(std::string_view line_end) const {
  ByteSource out = *this;
  char last[2] = {};
  std::size_t have = std::min({stored_size(), line_end.size(), sizeof last});
  if (have == 0 || read_stored(last, have, stored_size() - have) != static_cast<long>(have)) return out;
  // The longest end of the bytes that begins line_end: "\r" of "\r\n" needs only the "\n".
  std::size_t kept = have;
  while (kept > 0 && std::string_view(last + have - kept, kept) != line_end.substr(0, kept)) --kept;
  // For "\r\n", stored bytes ending in "\r\n" give kept = 2 and add nothing, while bytes ending in
  // "ab" give kept = 0 and add both characters.
  for (std::size_t i = kept; i < line_end.size() && out.tail_size_ < sizeof out.tail_; ++i)
    out.tail_[out.tail_size_++] = line_end[i];
  return out;
}

// Cuts the source after the last newline within its first limit bytes, so the result holds whole
// lines and is no longer than limit. When those bytes contain no newline, or a block cannot be
// read in full, the source is returned uncut, so a caller cannot rely on the limit being met.
ByteSource ByteSource::leading_lines(std::size_t limit) const {
  if (size() <= limit) return *this;
  constexpr std::size_t BLOCK = 1 << 16;
  char block[BLOCK];
  for (std::size_t end = limit; end > 0;) {
    // Blocks are searched from the back, so the first newline met is the last one: a limit of
    // 100000 reads bytes 34464 to 99999 first, then 0 to 34463.
    std::size_t start = end > BLOCK ? end - BLOCK : 0;
    long n = read_at(block, end - start, start);
    if (n != static_cast<long>(end - start)) return *this;
    for (std::size_t i = end - start; i-- > 0;) {
      if (block[i] != '\n') continue;
      std::size_t length = start + i + 1;
      ByteSource out = is_file() ? ByteSource({}, fd_, length) : ByteSource(bytes_.substr(0, length), -1, 0);
      // The cut keeps the start of the source, so the replacement offsets remain valid; those past
      // the new end match no byte that is read.
      out.replaced_ = replaced_;
      return out;
    }
    end = start;
  }
  return *this;
}

// Returns fewer bytes than asked only at the end of the data, and -1 when a file read fails, with
// errno left for the caller's message.
long ByteSource::read_stored(void* out, std::size_t length, std::size_t offset) const {
  if (length == 0) return 0;
  if (!is_file()) {
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min(length, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return static_cast<long>(n);
  }
  std::size_t done = 0;
  while (done < length) {
    // pread may deliver less than asked, hence the loop. It takes an explicit offset and leaves
    // the descriptor's own position alone, so copies of a source can read through one descriptor
    // without disturbing each other.
    ssize_t n = ::pread(fd_, static_cast<char*>(out) + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

namespace detail {

namespace {

constexpr const char* PREFIX = "velmor-source://";

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

// Access needs registry_mutex() held, since registrations come and go while DuckDB may be opening
// files on other threads.
std::map<std::uint64_t, ByteSource>& registry() {
  static std::map<std::uint64_t, ByteSource> sources;
  return sources;
}

// Owning a copy of the source means reads need neither the lock nor the registry entry. Close does
// not close the source's descriptor, and position serves only the sequential Read.
struct SourceHandle : duckdb::FileHandle {
  SourceHandle(duckdb::FileSystem& fs, const std::string& file, duckdb::FileOpenFlags open_flags, ByteSource src)
      : FileHandle(fs, file, open_flags), source(src) {}
  void Close() override {}
  ByteSource source;
  duckdb::idx_t position = 0;
};

class SourceFileSystem : public duckdb::FileSystem {
public:
  duckdb::unique_ptr<duckdb::FileHandle> OpenFile(const std::string& path, duckdb::FileOpenFlags flags,
                                                  duckdb::optional_ptr<duckdb::FileOpener>) override {
    if (flags.OpenForWriting()) throw duckdb::IOException("%s is read-only", path);
    auto source = lookup(path);
    return duckdb::make_uniq<SourceHandle>(*this, path, flags, source);
  }
  // Positional reads are all or nothing: a short result throws, and the handle's position does not
  // move.
  void Read(duckdb::FileHandle& handle, void* buffer, int64_t nr_bytes, duckdb::idx_t location) override {
    auto& h = handle.Cast<SourceHandle>();
    long n = h.source.read_at(buffer, static_cast<std::size_t>(nr_bytes), location);
    if (n < 0) throw duckdb::IOException("read failed: %s", std::strerror(errno));
    if (n < nr_bytes) throw duckdb::IOException("could not read all bytes: the input ended early");
  }
  // Sequential reads may come back short, with 0 at the end of the input; position advances by
  // what was actually delivered.
  int64_t Read(duckdb::FileHandle& handle, void* buffer, int64_t nr_bytes) override {
    auto& h = handle.Cast<SourceHandle>();
    long n = h.source.read_at(buffer, static_cast<std::size_t>(nr_bytes), h.position);
    if (n < 0) throw duckdb::IOException("read failed: %s", std::strerror(errno));
    h.position += static_cast<duckdb::idx_t>(n);
    return n;
  }
  int64_t GetFileSize(duckdb::FileHandle& handle) override {
    return static_cast<int64_t>(handle.Cast<SourceHandle>().source.size());
  }
  // Every registration has a path of its own, so no cache keyed by path and time can mix two sources up.
  duckdb::timestamp_t GetLastModifiedTime(duckdb::FileHandle&) override { return duckdb::timestamp_t(0); }
  duckdb::FileType GetFileType(duckdb::FileHandle&) override { return duckdb::FileType::FILE_TYPE_REGULAR; }
  void Seek(duckdb::FileHandle& handle, duckdb::idx_t location) override {
    handle.Cast<SourceHandle>().position = location;
  }
  void Reset(duckdb::FileHandle& handle) override { handle.Cast<SourceHandle>().position = 0; }
  duckdb::idx_t SeekPosition(duckdb::FileHandle& handle) override { return handle.Cast<SourceHandle>().position; }
  bool CanSeek() override { return true; }
  bool OnDiskFile(duckdb::FileHandle&) override { return true; }
  bool FileExists(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener>) override {
    std::lock_guard lock(registry_mutex());
    return registry().count(id_of(path)) != 0;
  }
  bool IsPipe(const std::string&, duckdb::optional_ptr<duckdb::FileOpener>) override { return false; }
  // The path is its own single match, with no wildcard expansion and no check that it is
  // registered; an unknown path fails in OpenFile.
  duckdb::vector<duckdb::OpenFileInfo> Glob(const std::string& path, duckdb::FileOpener*) override {
    duckdb::vector<duckdb::OpenFileInfo> out;
    out.emplace_back(path);
    return out;
  }
  bool CanHandleFile(const std::string& path) override { return path.rfind(PREFIX, 0) == 0; }
  std::string GetName() const override { return "VelmorSourceFileSystem"; }

private:
  // The path must begin with PREFIX, as CanHandleFile tests. Text without digits gives 0, which is
  // never registered because ids start at 1.
  static std::uint64_t id_of(const std::string& path) {
    return std::strtoull(path.c_str() + std::strlen(PREFIX), nullptr, 10);
  }
  // Returns a copy made under the lock, because a reference into the map could dangle once the
  // registration ends.
  static ByteSource lookup(const std::string& path) {
    std::lock_guard lock(registry_mutex());
    auto it = registry().find(id_of(path));
    if (it == registry().end()) throw duckdb::IOException("no such source: %s", path);
    return it->second;
  }
};

constexpr const char* SINK_PREFIX = "velmor-sink://";

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

// The sink is borrowed, not owned. opened is never reset, so closing a handle does not make its
// path writable again.
struct SinkEntry {
  ByteSink* sink;
  bool opened = false;
};

std::map<std::uint64_t, SinkEntry>& sinks() {
  static std::map<std::uint64_t, SinkEntry> registered;
  return registered;
}

struct SinkHandle : duckdb::FileHandle {
  SinkHandle(duckdb::FileSystem& fs, const std::string& file, duckdb::FileOpenFlags open_flags, ByteSink& s)
      : FileHandle(fs, file, open_flags), sink(s) {}
  void Close() override {}
  ByteSink& sink;
  duckdb::idx_t position = 0;
};

// Write-only and sequential: the output is a stream, never read back or seeked.
class SinkFileSystem : public duckdb::FileSystem {
public:
  duckdb::unique_ptr<duckdb::FileHandle> OpenFile(const std::string& path, duckdb::FileOpenFlags flags,
                                                  duckdb::optional_ptr<duckdb::FileOpener>) override {
    if (!flags.OpenForWriting() || flags.OpenForReading()) throw duckdb::IOException("%s is write-only", path);
    // One lock covers both the test and the setting of opened, so of two simultaneous opens only
    // one can succeed.
    std::lock_guard lock(sink_mutex());
    auto it = sinks().find(id_of(path));
    if (it == sinks().end()) throw duckdb::IOException("no such output: %s", path);
    if (it->second.opened) throw duckdb::IOException("%s is written already", path);
    it->second.opened = true;
    return duckdb::make_uniq<SinkHandle>(*this, path, flags, *it->second.sink);
  }
  int64_t Write(duckdb::FileHandle& handle, void* buffer, int64_t nr_bytes) override {
    auto& h = handle.Cast<SinkHandle>();
    auto done = h.sink.write(std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(nr_bytes)));
    if (!done.ok()) throw duckdb::IOException(done.error().message());
    // Reached only when the sink accepted the write, so position counts the bytes of successful
    // writes and also serves as the file size.
    h.position += static_cast<duckdb::idx_t>(nr_bytes);
    return nr_bytes;
  }
  // A location is accepted only if it continues the stream: after 100 bytes, only location 100
  // passes.
  void Write(duckdb::FileHandle& handle, void* buffer, int64_t nr_bytes, duckdb::idx_t location) override {
    if (location != handle.Cast<SinkHandle>().position) throw duckdb::IOException("the output cannot seek");
    Write(handle, buffer, nr_bytes);
  }
  int64_t GetFileSize(duckdb::FileHandle& handle) override {
    return static_cast<int64_t>(handle.Cast<SinkHandle>().position);
  }
  duckdb::idx_t SeekPosition(duckdb::FileHandle& handle) override { return handle.Cast<SinkHandle>().position; }
  void FileSync(duckdb::FileHandle&) override {}  // the owner of the sink decides about syncing
  bool CanSeek() override { return false; }
  bool OnDiskFile(duckdb::FileHandle&) override { return false; }
  bool FileExists(const std::string&, duckdb::optional_ptr<duckdb::FileOpener>) override { return false; }
  bool IsPipe(const std::string&, duckdb::optional_ptr<duckdb::FileOpener>) override { return false; }
  duckdb::vector<duckdb::OpenFileInfo> Glob(const std::string& path, duckdb::FileOpener*) override {
    duckdb::vector<duckdb::OpenFileInfo> out;
    out.emplace_back(path);
    return out;
  }
  bool CanHandleFile(const std::string& path) override { return path.rfind(SINK_PREFIX, 0) == 0; }
  std::string GetName() const override { return "VelmorSinkFileSystem"; }

private:
  static std::uint64_t id_of(const std::string& path) {
    return std::strtoull(path.c_str() + std::strlen(SINK_PREFIX), nullptr, 10);
  }
};

}  // namespace

// The database takes ownership of both file systems. Their prefixes differ, so no path is claimed
// by both.
void install_source_file_system(duckdb::DatabaseInstance& db) {
  db.GetFileSystem().RegisterSubSystem(duckdb::make_uniq<SourceFileSystem>());
  db.GetFileSystem().RegisterSubSystem(duckdb::make_uniq<SinkFileSystem>());
}

SourceRegistration::SourceRegistration(const ByteSource& source) {
  static std::atomic<std::uint64_t> counter{0};
  id_ = ++counter;
  path_ = PREFIX + std::to_string(id_);
  std::lock_guard lock(registry_mutex());
  registry().emplace(id_, source);
}

// Only later opens are prevented; a handle already open goes on reading from its own copy.
SourceRegistration::~SourceRegistration() {
  std::lock_guard lock(registry_mutex());
  registry().erase(id_);
}

// Only the sink's address is stored, so the caller must keep the sink alive. Sink ids are counted
// apart from source ids; equal numbers do not clash, as the maps and prefixes are separate.
SinkRegistration::SinkRegistration(ByteSink& sink) {
  static std::atomic<std::uint64_t> counter{0};
  id_ = ++counter;
  path_ = SINK_PREFIX + std::to_string(id_);
  std::lock_guard lock(sink_mutex());
  sinks().emplace(id_, SinkEntry{&sink});
}

// An open handle still refers to the sink directly after this, so the sink has to outlive the
// handle as well as the registration.
SinkRegistration::~SinkRegistration() {
  std::lock_guard lock(sink_mutex());
  sinks().erase(id_);
}

}  // namespace detail
}  // namespace velmor::engine
