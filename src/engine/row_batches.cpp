// Row batches: one order-preserving stream over the frame's table, fetched by one stage, formatted by many and
// consumed by one, through oneTBB's pipeline (it bounds the batches in flight and keeps their order).

#include "engine/row_batches.hpp"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "engine/duck.hpp"

namespace velmor::engine {

namespace {

struct Token {
  std::unique_ptr<duckdb::DataChunk> chunk;  // none for a frame without columns
  FormattedBatch batch;
};

// The first failure of any stage; later stages skip their work once one is set.
class FirstError {
public:
  void set(Error e) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(e);
    failed_ = true;
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  Status status() {
    std::lock_guard lock(mutex_);
    if (error_) return *error_;
    return ok_status();
  }

private:
  std::mutex mutex_;
  std::optional<Error> error_;
  std::atomic<bool> failed_{false};
};

// Yields the frame's rows as chunks, in row order.
class ChunkSource {
public:
  explicit ChunkSource(const Frame& frame) : frame_(frame) {}

  Status open() {
    if (frame_.width() == 0) return ok_status();
    auto whole = detail::whole_table(frame_);
    if (!whole.ok()) return std::move(whole).error();
    const auto& d = **whole;
    std::string list;
    for (std::size_t i = 0; i < frame_.width(); ++i) list += (i ? ", " : "") + detail::quote_identifier(d.stored[i]);
    try {
      connection_ = std::make_unique<duckdb::Connection>(detail::database());
      result_ = connection_->SendQuery("SELECT " + list + " FROM " + d.table->qualified());
      if (result_->HasError()) return detail::error_of(result_->GetErrorObject());
    } catch (const std::exception& e) {
      return detail::error_of(e);
    }
    return ok_status();
  }

  // The next batch, or false at the end.
  Result<bool> next(Token& token) {
    std::size_t left = frame_.height() - at_;
    if (left == 0) return false;
    if (frame_.width() == 0) {
      token.batch.rows = std::min(left, row_batch_capacity());
    } else {
      try {
        token.chunk = result_->Fetch();
      } catch (const std::exception& e) {
        return detail::error_of(e);
      }
      if (!token.chunk || token.chunk->size() == 0) {
        if (result_->HasError()) return detail::error_of(result_->GetErrorObject());
        return Error::format("the table ended after {} of its {} rows", at_, frame_.height());
      }
      token.batch.rows = std::min<std::size_t>(token.chunk->size(), left);
    }
    token.batch.offset = at_;
    at_ += token.batch.rows;
    return true;
  }

  void close() {
    // An abandoned stream would keep its transaction open.
    if (result_ && result_->type == duckdb::QueryResultType::STREAM_RESULT)
      result_->Cast<duckdb::StreamQueryResult>().Close();
  }

private:
  const Frame& frame_;
  std::unique_ptr<duckdb::Connection> connection_;
  duckdb::unique_ptr<duckdb::QueryResult> result_;
  std::size_t at_ = 0;
};

Status format_token(const Frame& frame, Token& token, const BatchFormatter& format) {
  std::vector<ColumnChunk> columns;
  columns.reserve(frame.width());
  if (token.chunk) {
    token.chunk->Flatten();
    for (std::size_t c = 0; c < frame.width(); ++c)
      columns.emplace_back(&token.chunk->data[c], token.batch.offset, token.batch.rows, &frame.schema()[c].dtype);
  }
  RowBatch batch(token.batch.offset, token.batch.rows, std::move(columns));
  return format(batch, token.batch.text);
}

// Runs one stage's work; a failure or an exception becomes the pass's error.
template <typename Work>
void guarded(FirstError& failure, Work&& work) {
  try {
    auto done = work();
    if (!done.ok()) failure.set(std::move(done).error());
  } catch (const std::exception& e) {
    failure.set(detail::error_of(e));
  }
}

}  // namespace

std::size_t row_batch_capacity() { return STANDARD_VECTOR_SIZE; }

Status format_row_batches(const Frame& frame, const BatchFormatter& format, const BatchConsumer& consume) {
  ChunkSource source(frame);
  VELMOR_TRY(source.open());
  FirstError failure;
  auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  try {
    tbb::parallel_pipeline(
        2 * threads + 1,
        tbb::make_filter<void, Token*>(tbb::filter_mode::serial_in_order, [&](tbb::flow_control& fc) -> Token* {
          if (failure.failed()) return fc.stop(), nullptr;
          auto token = std::make_unique<Token>();
          auto more = source.next(*token);
          if (!more.ok()) failure.set(std::move(more).error());
          if (!more.ok() || !*more) return fc.stop(), nullptr;
          return token.release();
        }) & tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, [&](Token* token) {
          if (!failure.failed()) guarded(failure, [&] { return format_token(frame, *token, format); });
          return token;
        }) & tbb::make_filter<Token*, void>(tbb::filter_mode::serial_in_order, [&](Token* raw) {
          std::unique_ptr<Token> token(raw);
          if (!failure.failed()) guarded(failure, [&] { return consume(token->batch); });
        }));
  } catch (const std::exception& e) {
    failure.set(Error(e.what()));
  }
  source.close();
  return failure.status();
}

}  // namespace velmor::engine
