// The engine's spill folder and the file system that makes its files owner-only.

#include "engine/spill_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "engine/duck.hpp"
#include "util/private_folder.hpp"

namespace velmor::engine {
namespace detail {
namespace {

// Decided when the engine opens: where this process spills, or why it spills nowhere. Nothing is created then
// (a viewer that never spills writes nothing to the disk); the folder is made when the engine first needs it.
class SpillPlace {
public:
  SpillPlace() {
    auto parent = cache_folder() / "tmp";
    Status checked = check_private_folder(cache_folder());
    if (checked.ok()) checked = check_private_folder(parent);
    if (!checked.ok()) {
      problem_ = Error("Data that does not fit in memory cannot be spilled to disk: " + checked.error().message());
      return;
    }
    remove_ended_process_folders(parent);
    path_ = new_process_folder_path(parent);
  }

  const std::filesystem::path& path() const { return path_; }
  const std::optional<Error>& problem() const { return problem_; }

  Status prepare() {
    if (path_.empty()) return *problem_;
    std::lock_guard lock(mutex_);
    if (made_) return ok_status();
    auto folder = ProcessFolder::create(path_);
    if (!folder.ok()) return std::move(folder).error();
    made_.emplace(std::move(*folder));
    return ok_status();
  }

  bool made() {
    std::lock_guard lock(mutex_);
    return made_.has_value();
  }

private:
  std::filesystem::path path_;  // empty when the engine spills nowhere
  std::optional<Error> problem_;
  std::mutex mutex_;
  std::optional<ProcessFolder> made_;
};

SpillPlace& spill_place() {
  static SpillPlace place;
  return place;
}

// The engine's own files under the spill folder, each made owner-only as it is opened for writing; the folder is
// owner-only already, so no one else sees a file in between. Everything else is the local file system's.
class SpillFileSystem : public duckdb::FileSystem {
public:
  explicit SpillFileSystem(std::string folder)
      : folder_(std::move(folder)), local_(duckdb::FileSystem::CreateLocal()) {}

  duckdb::unique_ptr<duckdb::FileHandle> OpenFile(const std::string& path, duckdb::FileOpenFlags flags,
                                                  duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    if (flags.OpenForWriting()) prepare();
    auto handle = local_->OpenFile(path, flags, opener);
    if (handle && flags.OpenForWriting() && ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
      throw duckdb::IOException("cannot make %s private: %s", path, std::strerror(errno));
    return handle;
  }
  bool DirectoryExists(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    return local_->DirectoryExists(path, opener);
  }
  // The folder is ours to make, owner-only; DuckDB asks for it before it first spills.
  void CreateDirectory(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    if (path != folder_) return local_->CreateDirectory(path, opener);
    prepare();
  }
  void RemoveDirectory(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    local_->RemoveDirectory(path, opener);
  }
  bool ListFiles(const std::string& path, const std::function<void(const std::string&, bool)>& callback,
                 duckdb::FileOpener* opener) override {
    return local_->ListFiles(path, callback, opener);
  }
  void MoveFile(const std::string& from, const std::string& to,
                duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    local_->MoveFile(from, to, opener);
  }
  bool FileExists(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    return local_->FileExists(path, opener);
  }
  bool IsPipe(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    return local_->IsPipe(path, opener);
  }
  void RemoveFile(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    local_->RemoveFile(path, opener);
  }
  bool TryRemoveFile(const std::string& path, duckdb::optional_ptr<duckdb::FileOpener> opener) override {
    return local_->TryRemoveFile(path, opener);
  }
  duckdb::vector<duckdb::OpenFileInfo> Glob(const std::string& path, duckdb::FileOpener* opener) override {
    return local_->Glob(path, opener);
  }
  bool CanHandleFile(const std::string& path) override {
    return path == folder_ ||
           (path.size() > folder_.size() && path.starts_with(folder_) && path[folder_.size()] == '/');
  }
  std::string GetName() const override { return "VelmorSpillFileSystem"; }

private:
  static void prepare() {
    if (Status made = spill_place().prepare(); !made.ok()) throw duckdb::IOException(made.error().message());
  }

  std::string folder_;
  duckdb::unique_ptr<duckdb::FileSystem> local_;
};

}  // namespace

std::string spill_directory_option() { return spill_place().path().string(); }

bool prepare_spill_folder() { return spill_place().prepare().ok(); }

void install_spill_file_system(duckdb::DatabaseInstance& db) {
  if (auto path = spill_directory_option(); !path.empty())
    db.GetFileSystem().RegisterSubSystem(duckdb::make_uniq<SpillFileSystem>(std::move(path)));
}

}  // namespace detail

std::optional<std::filesystem::path> spill_folder() {
  detail::database();
  if (!detail::spill_place().made()) return std::nullopt;
  return detail::spill_place().path();
}

std::optional<Error> spill_folder_problem() {
  detail::database();
  return detail::spill_place().problem();
}

}  // namespace velmor::engine
