#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/streams.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"
#include "platform/resources.h"
#include "platform/save_file.h"

namespace cli {

namespace fs = std::filesystem;

// More workers than this would only wait for the disk and each other.
constexpr int kMostJobs = 4096;

void AddBatchOptions(CLI::App& command, BatchOptions& options, const std::string& quietHelp) {
  command.add_option("FILES", options.files, "INPUT OUTPUT, or the inputs with -o");
  command
      .add_option("-o,--out-dir", options.outDir,
                  "convert every FILE into this folder (made when missing), each output "
                  "named after its input")
      ->type_name("DIR");
  command.add_flag("-n,--no-clobber", options.noClobber,
                   "leave existing outputs alone (each counts as failed)");
  command.add_flag("-q,--quiet", options.quiet, quietHelp);
  command
      .add_option("-j,--jobs", options.jobs,
                  "with -o: convert up to N inputs at once (default: one per CPU this "
                  "program may use)")
      ->check(WholeNumberFrom(1, kMostJobs))
      ->type_name("N");
}

CLI::Validator WholeNumberFrom(int lowest, int highest) {
  return CLI::Validator(
      [lowest, highest](std::string& text) {
        int n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        return error == std::errc() && end == text.data() + text.size() && n >= lowest &&
                       n <= highest
                   ? std::string()
                   : "'" + text + "' is not a whole number from " + std::to_string(lowest) +
                         " to " + std::to_string(highest);
      },
      "");
}

namespace {

struct Planned {
  Conversion files;
  std::string refusal;  // why it cannot run, found before any runs
};

std::vector<Planned> Plan(const BatchOptions& options, const std::string& command,
                          const std::function<std::string(const std::string&)>& outputName) {
  std::vector<Planned> plan;
  if (options.outDir.empty()) {
    if (options.files.size() != 2)
      throw UsageError(command + " takes INPUT and OUTPUT, or inputs with -o DIR");
    plan.push_back({{options.files[0], options.files[1]}, ""});
    return plan;
  }
  if (options.files.empty()) throw UsageError(command + " -o DIR needs at least one INPUT");
  if (options.outDir == kStandardStream) throw UsageError("-o takes a folder, not -");
  for (const std::string& input : options.files)
    if (input == kStandardStream)
      throw UsageError("standard input (-) gives no name for an output: use " + command +
                       " - OUTPUT");
  std::error_code error;
  fs::create_directories(options.outDir, error);
  if (error || !fs::is_directory(options.outDir))
    throw Failure(options.outDir + ": cannot make the folder" +
                  (error ? " (" + error.message() + ")" : ""));
  // Two inputs of one name (a/x.png, b/x.png) would write one output.
  std::map<std::string, std::string> firstInputOf;
  for (const std::string& input : options.files) {
    const std::string output = (fs::path(options.outDir) / outputName(input)).string();
    const auto [first, isNew] = firstInputOf.emplace(output, input);
    plan.push_back(
        {{input, output}, isNew ? "" : output + " is the output of " + first->second + " already"});
  }
  return plan;
}

// Refusals that keep an existing output safe.
void CheckOutput(const Conversion& c, bool noClobber) {
  if (c.output == kStandardStream) return;
  std::error_code ignored;
  if (noClobber && fs::exists(fs::symlink_status(c.output, ignored)))
    throw Failure(c.output + " exists; left as it is (--no-clobber)");
  CheckOutputIsNotInput(c.input, c.output);
  platform::CheckSaveName(c.output);  // a name the file system refuses, before the work
}

// True when the conversion succeeded; a failure has been reported.
bool RunOne(const Planned& c, const BatchOptions& options, const std::string& prefix,
            const Convert& convert, ConsoleHost& host) {
  try {
    ForgetComplaints();
    if (!c.refusal.empty()) throw Failure(c.refusal);
    CheckOutput(c.files, options.noClobber);
    convert(c.files, host);
    return true;
  } catch (const UsageError&) {
    throw;
  } catch (const Failure& e) {
    Report(prefix + e.what());
    return false;
  } catch (...) {
    if (platform::IsAbort()) return false;  // already said
    Report(prefix + FailureText(prefix.empty() ? "" : c.files.input));
    return false;
  }
}

// "[#######.............] 7/20" on stderr, redrawn while a long job runs, from the
// moment it has run for half a second.
class ProgressBar {
 public:
  // text gives the part done (0 to 1) and what follows the bar.
  ProgressBar(std::function<std::pair<double, std::string>()> text, bool show)
      : text_(std::move(text)) {
    if (show) thread_ = std::thread([this] { Run(); });
  }
  ~ProgressBar() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    SetStatusLine("");
  }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  void Run() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    for (auto wait = 500ms; !wake_.wait_for(lock, wait, [this] { return stop_; }); wait = 100ms) {
      constexpr int kWidth = 30;
      const auto [done, after] = text_();
      const int filled = std::clamp(static_cast<int>(done * kWidth), 0, kWidth);
      SetStatusLine("[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " + after);
    }
  }

  std::function<std::pair<double, std::string>()> text_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The plan's conversions in groups whose inputs are one file (hard or symbolic links, or
// one name given twice), in the order given. A group runs on one worker, one conversion
// after the other: the lock the reader holds would refuse a second reader beside it.
std::vector<std::vector<std::size_t>> ByInputFile(const std::vector<Planned>& plan) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::pair<dev_t, ino_t>, std::size_t> groupOf;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const platform::TFileIdentity input = platform::FileIdentityOf(plan[i].files.input);
    if (!input.exists) {  // its failure is its own
      groups.push_back({i});
      continue;
    }
    const auto [at, isNew] = groupOf.emplace(std::pair{input.device, input.inode}, groups.size());
    if (isNew)
      groups.push_back({i});
    else
      groups[at->second].push_back(i);
  }
  return groups;
}

// Outputs a worker keeps open before it makes them durable together: enough to spare
// most syncs, few enough for what a failure of the machine loses. Fewer where the
// open-file limit is low.
constexpr std::size_t kSavesAtOnce = 64;

// The descriptors of a batch: each output a worker keeps open holds two (its unnamed
// file and the locked target it replaces); while a worker converts it holds its input,
// the output being written (two), a folder being synced and what a reader opens for a
// moment (Qt's plugins); the rest of the process takes a few more than it has open at
// the start.
constexpr std::size_t kDescriptorsPerSave = 2;
constexpr std::size_t kDescriptorsAtWork = 6;
constexpr std::size_t kDescriptorsSpare = 16;

struct Pool {
  std::size_t workers;
  std::size_t savesAtOnce;  // per worker
};

// The workers for jobs (0: one per usable CPU) over groups of inputs, and the outputs each
// keeps open, within the open-file limit whatever the number of CPUs and inputs: fewer
// workers than asked for when the limit leaves too few descriptors for them.
Pool PoolFor(int jobs, std::size_t groups) {
  const std::size_t limit = platform::OpenFileLimit();
  const std::size_t taken = platform::OpenDescriptors() + kDescriptorsSpare;
  const std::size_t free = limit > taken ? limit - taken : 0;
  const std::size_t asked = jobs > 0 ? static_cast<std::size_t>(jobs) : platform::UsableCpus();
  Pool pool{};
  pool.workers = std::max<std::size_t>(
      1, std::min({asked, groups, free / (kDescriptorsAtWork + kDescriptorsPerSave)}));
  const std::size_t atWork = pool.workers * kDescriptorsAtWork;
  pool.savesAtOnce = std::clamp<std::size_t>(
      (free > atWork ? free - atWork : 0) / (pool.workers * kDescriptorsPerSave), 1, kSavesAtOnce);
  return pool;
}

bool ShowsProgress(const BatchOptions& options) {
  return !options.quiet && ::isatty(StderrDescriptor());
}

}  // namespace

int RunConversions(const BatchOptions& options, const char* command,
                   const std::function<std::string(const std::string&)>& outputName,
                   const Convert& convert) {
  const std::vector<Planned> plan = Plan(options, command, outputName);
  if (options.outDir.empty()) {
    const Conversion& c = plan.front().files;
    if (c.output == kStandardStream) CheckStandardOutputTakesBinary();
    Planned single = plan.front();
    if (c.input == kStandardStream) {
      single.files.input = StandardInputFile(options.inputs);
      ShowInLinesAs(single.files.input, "standard input");
    }
    ConsoleHost host(options.quiet);
    const ProgressBar progress(
        [&host] {
          const double done = host.Done();
          return std::pair{done, std::to_string(static_cast<int>(done * 100)) + "%"};
        },
        ShowsProgress(options));
    return RunOne(single, options, "", convert, host) ? kOk : kFailed;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> failed{0};
  {
    const ProgressBar progress(
        [&] {
          return std::pair{static_cast<double>(done) / static_cast<double>(plan.size()),
                           std::to_string(done) + "/" + std::to_string(plan.size())};
        },
        ShowsProgress(options));
    const std::vector<std::vector<std::size_t>> groups = ByInputFile(plan);
    // One picture per worker keeps memory bounded whatever the batch's size.
    const Pool pool = PoolFor(options.jobs, groups.size());
    const auto work = [&] {
      // Each worker's outputs are made durable a few at a time, together (TSaveGroup):
      // the summary line comes only once every output it counts is on disk.
      platform::TSaveGroup saves;
      std::map<std::string, std::string> inputOf;  // by output, for the saves' failures
      const auto place = [&] {
        for (const auto& [output, error] : saves.Finish()) {
          const std::string prefix = inputOf[output] + ": ";
          try {
            std::rethrow_exception(error);
          } catch (...) {
            Report(prefix + FailureText(inputOf[output]));
          }
          ++failed;
        }
        inputOf.clear();
      };
      for (std::size_t g; (g = next++) < groups.size();) {
        for (const std::size_t i : groups[g]) {
          const Planned& c = plan[i];
          const std::string prefix = c.files.input + ": ";
          bool ok = false;
          try {
            ConsoleHost host(options.quiet, prefix);
            ok = RunOne(c, options, prefix, convert, host);
          } catch (const UsageError& e) {
            Report(prefix + e.what());  // not raised in batches; kept from ending the program
          }
          if (!ok) ++failed;
          inputOf[c.files.output] = c.files.input;
          ++done;
          if (saves.Size() >= pool.savesAtOnce) place();
        }
      }
      place();
    };
    std::vector<std::thread> threads;
    SeveralAtOnce(pool.workers > 1);
    for (std::size_t i = 1; i < pool.workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    SeveralAtOnce(false);
  }

  if (!options.quiet)
    Report(std::to_string(plan.size() - failed) + " converted, " + std::to_string(failed) +
           " failed");
  return failed > 0 ? kFailed : kOk;
}

}  // namespace cli
