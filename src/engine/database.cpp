// The one process-wide database, per-thread connections and the deferred drops of released tables.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "duckdb/execution/expression_executor.hpp"
#include "duckdb/storage/buffer_manager.hpp"
#include "engine/duck.hpp"
#include "engine/engine_errors.hpp"
#include "engine/memory_budget.hpp"
#include "util/private_folder.hpp"

namespace velmor::engine::detail {

namespace {

std::thread::id& main_thread_id() {
  static std::thread::id id;
  return id;
}

duckdb::DuckDB* open_database() {
  main_thread_id() = std::this_thread::get_id();
  duckdb::DBConfig config;
  // Nothing may reach the network or write outside our cache folder (the default spill folder is ./.tmp).
  config.SetOptionByName("autoinstall_known_extensions", duckdb::Value::BOOLEAN(false));
  config.SetOptionByName("autoload_known_extensions", duckdb::Value::BOOLEAN(false));
  config.SetOptionByName("temp_directory", duckdb::Value(spill_directory_option()));
  config.SetOptionByName("extension_directory", duckdb::Value((cache_folder() / "extensions").string()));
  config.SetOptionByName("preserve_insertion_order", duckdb::Value::BOOLEAN(true));
  // Memory that a large load frees goes back to the system at once instead of staying with the allocator,
  // where it would add to the peak of whatever follows.
  config.SetOptionByName("allocator_background_threads", duckdb::Value::BOOLEAN(true));
  install_replacement_scan(config);
  // Leaked on purpose: frames held by static objects may still drop their tables during exit.
  auto* db = new duckdb::DuckDB(nullptr, &config);
  install_source_file_system(*db->instance);
  install_spill_file_system(*db->instance);
  duckdb::Connection setup(*db);
  auto result = setup.Query(fmt::format("CREATE SCHEMA {}", FRAME_SCHEMA));
  if (result->HasError()) std::abort();  // a fresh in-memory database always accepts this
  // Our functions live in the database's catalogue, so every connection of every thread sees them.
  install_functions(setup);
  return db;
}

std::mutex& pending_mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& pending_drops() {
  static std::vector<std::string> names;
  return names;
}

// Main thread only. A connection of its own, leaked like the database: frames held by static objects drop their
// tables during exit, after the thread's own connection is gone.
void drop_now(const std::string& qualified) {
  static auto* con = new duckdb::Connection(database());
  try {
    con->Query("DROP TABLE IF EXISTS " + qualified);
  } catch (...) {
    // A table that cannot be dropped only costs memory.
  }
}

}  // namespace

duckdb::DuckDB& database() {
  static duckdb::DuckDB* db = open_database();
  return *db;
}

duckdb::Connection& connection() {
  thread_local std::unique_ptr<duckdb::Connection> con = std::make_unique<duckdb::Connection>(database());
  return *con;
}

bool on_main_thread() {
  database();
  return std::this_thread::get_id() == main_thread_id();
}

TableHandle::~TableHandle() {
  if (on_main_thread()) {
    drop_now(qualified());
    return;
  }
  std::lock_guard lock(pending_mutex());
  pending_drops().push_back(qualified());
}

std::string TableHandle::qualified() const { return std::string(FRAME_SCHEMA) + "." + quote_identifier(name); }

std::uint64_t constant_number(duckdb::ClientContext& context, duckdb::Expression& argument, const char* refusal) {
  if (!argument.IsFoldable()) throw duckdb::InvalidInputException(refusal);
  return duckdb::ExpressionExecutor::EvaluateScalar(context, argument).GetValue<std::uint64_t>();
}

std::string new_table_name() {
  static std::atomic<std::uint64_t> counter{0};
  return "f" + std::to_string(++counter);
}

std::string stored_name(std::size_t i) { return "c" + std::to_string(i); }

namespace {
// The text between two `mark`s, each mark inside doubled: SQL's quoting of identifiers and strings.
std::string enclose(const std::string& text, char mark) {
  std::string out(1, mark);
  for (char c : text) {
    if (c == mark) out += mark;
    out += c;
  }
  return out + mark;
}
}  // namespace

std::string quote_identifier(const std::string& name) { return enclose(name, '"'); }
std::string quote_literal(const std::string& text) { return enclose(text, '\''); }

Error error_of(duckdb::ErrorData& error) { return Error(in_our_words(error.RawMessage())); }

Error error_of(const std::exception& e) {
  duckdb::ErrorData data(e);
  return error_of(data);
}

Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run(const std::string& sql) {
  try {
    auto result = connection().Query(sql);
    if (result->HasError()) return error_of(result->GetErrorObject());
    return result;
  } catch (const std::exception& e) {
    return error_of(e);
  }
}

Status run_while(const std::string& sql, const std::atomic<bool>* keep_going) {
  if (!keep_going) {
    auto done = run(sql);
    if (!done.ok()) return std::move(done).error();
    return ok_status();
  }
  auto& con = connection();
  try {
    auto pending = con.PendingQuery(sql);
    if (pending->HasError()) return error_of(pending->GetErrorObject());
    // This thread works on the statement too, and between its tasks looks at the flag.
    for (auto state = duckdb::PendingExecutionResult::RESULT_NOT_READY;
         !duckdb::PendingQueryResult::IsExecutionFinished(state);) {
      if (!keep_going->load(std::memory_order_relaxed)) {
        con.Interrupt();
        pending->Close();
        return Error("stopped");
      }
      state = pending->ExecuteTask();
      if (state == duckdb::PendingExecutionResult::NO_TASKS_AVAILABLE ||
          state == duckdb::PendingExecutionResult::BLOCKED)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto result = pending->Execute();
    if (result->HasError()) return error_of(result->GetErrorObject());
    return ok_status();
  } catch (const std::exception& e) {
    return error_of(e);
  }
}

namespace {
// The failures that a memory budget can cause: memory it could not free, or a temporary file it could not write.
bool budget_failure(duckdb::ExceptionType type) {
  return type == duckdb::ExceptionType::OUT_OF_MEMORY || type == duckdb::ExceptionType::IO;
}
}  // namespace

Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run_within_budget(const std::string& sql,
                                                                              std::size_t bytes) {
  {
    MemoryBudget budget(bytes);
    try {
      auto result = connection().Query(sql);
      if (!result->HasError()) return result;
      if (!budget_failure(result->GetErrorType())) return error_of(result->GetErrorObject());
    } catch (const std::exception& e) {
      duckdb::ErrorData data(e);
      if (!budget_failure(data.Type())) return error_of(data);
    }
  }
  return run(sql);
}

}  // namespace velmor::engine::detail

namespace velmor::engine {

void release_dropped_tables() {
  if (!detail::on_main_thread()) return;
  std::vector<std::string> names;
  {
    std::lock_guard lock(detail::pending_mutex());
    names.swap(detail::pending_drops());
  }
  for (const auto& n : names) detail::drop_now(n);
}

std::size_t pending_table_drops() {
  std::lock_guard lock(detail::pending_mutex());
  return detail::pending_drops().size();
}

namespace {

struct Budgets {
  std::mutex mutex;
  std::size_t active = 0;
  std::size_t bytes = 0;   // of all active budgets
  std::size_t base = 0;    // the limit before the first of them
  std::size_t start = 0;   // buffer memory in use then
  bool can_spill = false;  // whether the engine could write its temporary folder then
  bool lowered = false;
};

Budgets& budgets() {
  static Budgets b;
  return b;
}

void set_memory_limit(std::size_t bytes) {
  static_cast<void>(detail::run("SET memory_limit = '" + std::to_string(bytes / 1024) + "KiB'"));
}

// Without a spill folder it can write, a lower limit would fail work that it could otherwise do in memory.
bool spill_folder_ready() {
  const auto& path = detail::database().instance->config.options.temporary_directory;
  return detail::prepare_spill_folder() && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Sets the limit for the live budgets, or gives the old one back when none is left.
void apply(Budgets& b) {
  bool lower = b.active > 0 && b.can_spill && b.start + b.bytes < b.base;
  if (lower)
    set_memory_limit(b.start + b.bytes);
  else if (b.lowered)
    set_memory_limit(b.base);
  b.lowered = lower;
}

}  // namespace

MemoryBudget::MemoryBudget(std::size_t bytes) : bytes_(bytes) {
  auto& b = budgets();
  std::lock_guard lock(b.mutex);
  auto& buffers = duckdb::BufferManager::GetBufferManager(*detail::database().instance);
  if (b.active++ == 0) {
    b.base = buffers.GetMaxMemory();
    b.start = buffers.GetUsedMemory();
    b.can_spill = spill_folder_ready();
  }
  b.bytes += bytes_;
  apply(b);
}

MemoryBudget::~MemoryBudget() {
  auto& b = budgets();
  std::lock_guard lock(b.mutex);
  b.bytes -= bytes_;
  --b.active;
  apply(b);
}

}  // namespace velmor::engine
