// The worker of a StartDownload: the application's download job running the URL download and the chosen reader.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/downloads.hpp"
#include "support/local_http_server.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;

// Polls every 10 ms for at most 1000 rounds, about ten seconds of sleeping. The check does not end
// the function, so join is called in either case and hands over the worker's result.
Result<readers::NamedFrames> wait_for(DownloadJob& job) {
  for (int i = 0; i < 1000 && !job.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(job.finished());
  return job.join();
}

TEST(DownloadWork, FetchesCountsAndReadsOnTheWorker) {
  char pattern[] = "/tmp/velmor-download-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  std::ofstream(root / "rows.jsonl") << "{\"a\": 1}\n{\"a\": 2}\n{\"a\": 3}\n";
  testing_support::LocalHttpServer server(root);
  // Uses EXPECT because ASSERT returns without a value, which a function that returns the job
  // cannot do.
  auto start = [&](const std::string& path) {
    readers::Url url{"http", "127.0.0.1", server.url(path)};
    auto work = download_work(
        payload::Download{url, std::make_shared<const readers::ReaderConfig>(readers::JsonLineToDataFrame{})});
    auto job = DownloadJob::start(url.text, std::move(work));
    EXPECT_TRUE(job.ok());
    return std::move(*job);
  };
  auto job = start("/files/rows.jsonl");
  auto frames = wait_for(job);
  ASSERT_TRUE(frames.ok()) << frames.error().message();
  EXPECT_EQ(frames->front().second.height(), 3u);
  // The file has three lines of 9 bytes, newline included, so both counters should end at 27. They
  // are read after the join, when the worker has finished.
  auto size = fs::file_size(root / "rows.jsonl");
  EXPECT_EQ(job.progress().total_bytes.load(), size);
  EXPECT_EQ(job.progress().downloaded_bytes.load(), size);

  auto missing = start("/files/none.jsonl");
  // The job itself starts without an error. The missing file shows only in the joined result.
  auto failed = wait_for(missing);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message().find("404"), std::string::npos) << failed.error().message();
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmor
