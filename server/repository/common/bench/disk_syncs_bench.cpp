// server/repository/common/bench/disk_syncs_bench.cpp — what the disk under
// a data home gives a served library's write pattern, with no server and no
// database in the way: N writers each storing 64 KiB into a file made ahead
// and syncing it (as a content store does: the file opened and emptied,
// written in one piece, fsync), beside one log writer appending a few KiB to
// a file laid out ahead and syncing it with fdatasync at a steady rate (as
// the database's log flush does under the loops). For 1, 16, 32 and 64
// writers: the stores a second against one writer's, a store's and a log
// flush's time (median, 90th and 99th percentile), the log flushes a second
// it kept, and what the device counted meanwhile (its cache flushes and
// the share of the time it had a request in flight).
//
//   disk_syncs_bench [--folder DIR] [--seconds S] [--writers 1,16,32,64]
//                    [--log-rate PER_S] [--log-bytes N] [--rounds N]
//                    [--sync fsync|fdatasync] [--working none|truncating|as-is]
//
// The folder (default: the temporary folder) should lie on the data home's
// file system; the program makes a folder of its own in it and removes it.
// Each writer makes its files 128 at a time and syncs their folder once a
// batch, as the content store's maker does. --log-rate 0 runs no log writer.
// --working gives each store an upload first, as a served add's is: 64 KiB
// written into a working file of the writer's own (kept: empty), which is
// emptied again once the store is synced; "truncating" opens it with O_TRUNC
// (ext4 then writes it out to disk as it closes, and its emptying waits for
// that write and the discard of its blocks), "as-is" without; the emptying's
// time is printed beside the rest.

#include "tests/support/benchload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kStoreBytes = 64 << 10;
constexpr int kBatch = 128;
constexpr off_t kLogFileBytes = 16 << 20;

struct Options {
    fs::path folder = fs::temp_directory_path();
    double seconds = 3;
    std::vector<int> writers{1, 16, 32, 64};
    double logRate = 1000;
    std::size_t logBytes = 12 << 10;
    int rounds = 1;
    bool fdatasyncStores = false;
    enum class Working { none, truncating, asIs } working = Working::none;
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr,
                 "disk_syncs_bench: %s\nusage: disk_syncs_bench [--folder DIR] [--seconds S] [--writers 1,16,32,64] "
                 "[--log-rate PER_S] [--log-bytes N] [--rounds N] [--sync fsync|fdatasync] "
                 "[--working none|truncating|as-is]\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            usage(("no value after " + a).c_str());
        const char* v = argv[++i];
        if (a == "--folder") {
            o.folder = v;
        } else if (a == "--seconds") {
            o.seconds = std::atof(v);
        } else if (a == "--log-rate") {
            o.logRate = std::atof(v);
        } else if (a == "--log-bytes") {
            o.logBytes = static_cast<std::size_t>(std::atoll(v));
        } else if (a == "--rounds") {
            o.rounds = std::atoi(v);
        } else if (a == "--sync") {
            if (std::strcmp(v, "fsync") != 0 && std::strcmp(v, "fdatasync") != 0)
                usage("--sync is fsync or fdatasync");
            o.fdatasyncStores = std::strcmp(v, "fdatasync") == 0;
        } else if (a == "--working") {
            if (std::strcmp(v, "none") == 0)
                o.working = Options::Working::none;
            else if (std::strcmp(v, "truncating") == 0)
                o.working = Options::Working::truncating;
            else if (std::strcmp(v, "as-is") == 0)
                o.working = Options::Working::asIs;
            else
                usage("--working is none, truncating or as-is");
        } else if (a == "--writers") {
            o.writers.clear();
            for (const char* p = v; *p;) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 0)
                    usage("--writers is a list of counts, such as 1,16,32,64");
                o.writers.push_back(static_cast<int>(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            usage(("unknown option " + a).c_str());
        }
    }
    if (o.seconds <= 0 || o.rounds < 1 || o.logRate < 0 || o.logBytes == 0 || o.logBytes > kLogFileBytes)
        usage("a value out of range");
    return o;
}

[[noreturn]] void failed(const std::string& what)
{
    std::fprintf(stderr, "disk_syncs_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void writeAll(int fd, const char* data, std::size_t n, off_t at, const fs::path& file)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(fd, data + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            failed("write " + file.string());
        done += static_cast<std::size_t>(w);
    }
}

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The value below which a share of the times lie (they get sorted).
double percentile(std::vector<double>& times, double share)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1));
    return times[at];
}

// One writer: stores into files it made ahead in its own batches, timing each.
struct Writer {
    fs::path folder;
    int id = 0;
    bool fdatasyncStores = false;
    Options::Working working = Options::Working::none;
    std::vector<double> storeMs, emptyingMs;
    int made = 0, used = 0, batches = 0;

    void makeBatch()
    {
        for (int i = 0; i < kBatch; ++i) {
            const fs::path file = folder / ("w" + std::to_string(id) + "-" + std::to_string(made + i));
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                failed("create " + file.string());
            ::close(fd);
        }
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0)
            failed("sync " + folder.string());
        ::close(dir);
        made += kBatch;
        ++batches;
    }

    void run(const std::atomic<bool>& go, const std::atomic<bool>& stop)
    {
        const std::string bytes(kStoreBytes, static_cast<char>('a' + id % 26));
        const fs::path upload = folder / ("upload-" + std::to_string(id));
        while (!go.load())
            std::this_thread::yield();
        while (!stop.load()) {
            if (working != Options::Working::none) {
                const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (working == Options::Working::truncating ? O_TRUNC : 0);
                const int fd = ::open(upload.c_str(), flags, 0600);
                if (fd < 0)
                    failed("open " + upload.string());
                writeAll(fd, bytes.data(), bytes.size(), 0, upload);
                ::close(fd);
            }
            const auto started = Clock::now();
            if (used == made)
                makeBatch();
            const fs::path file = folder / ("w" + std::to_string(id) + "-" + std::to_string(used++));
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                failed("open " + file.string());
            writeAll(fd, bytes.data(), bytes.size(), 0, file);
            if ((fdatasyncStores ? ::fdatasync(fd) : ::fsync(fd)) != 0)
                failed("sync " + file.string());
            ::close(fd);
            storeMs.push_back(msSince(started));
            if (working != Options::Working::none) {
                // As a kept file is emptied: through a descriptor, closed
                // after (which ends what the emptying marked on ext4).
                const auto emptying = Clock::now();
                const int fd = ::open(upload.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0 || ::ftruncate(fd, 0) != 0)
                    failed("empty " + upload.string());
                ::close(fd);
                emptyingMs.push_back(msSince(emptying));
            }
        }
    }
};

// The log: a file laid out and synced ahead, appended to in place at a
// steady rate (behind it, at once), each append synced with fdatasync.
struct LogWriter {
    fs::path file;
    double rate = 0;
    std::size_t bytes = 0;
    std::vector<double> flushMs;

    void layOut()
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            failed("create " + file.string());
        const std::string zeros(1 << 20, '\0');
        for (off_t at = 0; at < kLogFileBytes; at += static_cast<off_t>(zeros.size()))
            writeAll(fd, zeros.data(), zeros.size(), at, file);
        if (::fsync(fd) != 0)
            failed("sync " + file.string());
        ::close(fd);
    }

    void run(const std::atomic<bool>& go, const std::atomic<bool>& stop)
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            failed("open " + file.string());
        const std::string record(bytes, 'l');
        while (!go.load())
            std::this_thread::yield();
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
        auto next = Clock::now();
        off_t at = 0;
        while (!stop.load()) {
            std::this_thread::sleep_until(next);
            next += period;
            const auto started = Clock::now();
            if (at + static_cast<off_t>(bytes) > kLogFileBytes)
                at = 0;
            writeAll(fd, record.data(), bytes, at, file);
            at += static_cast<off_t>(bytes);
            if (::fdatasync(fd) != 0)
                failed("sync " + file.string());
            flushMs.push_back(msSince(started));
            // Behind the rate: the next flush goes at once, not in a burst.
            next = std::max(next, Clock::now());
        }
        ::close(fd);
    }
};

struct Case {
    int writers = 0;
    double seconds = 0;
    std::size_t stores = 0;
    std::vector<double> storeMs, logMs, emptyingMs;
    qantest::DiskCounts disk;
};

Case runCase(const Options& o, const fs::path& root, int writers, const std::string& diskStat)
{
    const fs::path folder = root / ("case-" + std::to_string(writers));
    fs::create_directories(folder);
    std::vector<Writer> ws(static_cast<std::size_t>(writers));
    for (int i = 0; i < writers; ++i) {
        ws[static_cast<std::size_t>(i)].folder = folder;
        ws[static_cast<std::size_t>(i)].id = i;
        ws[static_cast<std::size_t>(i)].fdatasyncStores = o.fdatasyncStores;
        ws[static_cast<std::size_t>(i)].working = o.working;
        ws[static_cast<std::size_t>(i)].makeBatch();
    }
    LogWriter log;
    log.file = folder / "log";
    log.rate = o.logRate;
    log.bytes = o.logBytes;
    if (o.logRate > 0)
        log.layOut();
    std::atomic<bool> go{false}, stop{false};
    std::vector<std::thread> threads;
    for (Writer& w : ws)
        threads.emplace_back([&] { w.run(go, stop); });
    if (o.logRate > 0)
        threads.emplace_back([&] { log.run(go, stop); });
    const qantest::DiskCounts before = qantest::diskCounts(diskStat);
    const auto started = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    Case c;
    c.writers = writers;
    c.seconds = msSince(started) / 1000.0;
    c.disk = qantest::diskCounts(diskStat) - before;
    for (Writer& w : ws) {
        c.stores += w.storeMs.size();
        c.storeMs.insert(c.storeMs.end(), w.storeMs.begin(), w.storeMs.end());
        c.emptyingMs.insert(c.emptyingMs.end(), w.emptyingMs.begin(), w.emptyingMs.end());
    }
    c.logMs = std::move(log.flushMs);
    // The files go outside the timed part, and the discards their blocks
    // set off are let finish before the next case.
    std::error_code ec;
    fs::remove_all(folder, ec);
    ::sync();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return c;
}

void print(Case& c, double oneWriterStores)
{
    const double perSecond = static_cast<double>(c.stores) / c.seconds;
    const double logPerSecond = static_cast<double>(c.logMs.size()) / c.seconds;
    const double syncCalls = static_cast<double>(c.stores + c.logMs.size());
    char against[16] = "-";
    if (c.writers > 0 && oneWriterStores > 0)
        std::snprintf(against, sizeof against, "%.2fx", perSecond / oneWriterStores);
    std::printf("%7d %10.0f %7s %6.2f %6.2f %6.2f %9.0f %6.2f %6.2f %9.0f %9.2f %6.0f %6.2f %6.2f\n", c.writers,
                perSecond, against, percentile(c.storeMs, 0.5), percentile(c.storeMs, 0.9),
                percentile(c.storeMs, 0.99), logPerSecond, percentile(c.logMs, 0.5), percentile(c.logMs, 0.99),
                c.disk.flushes / c.seconds, syncCalls > 0 ? c.disk.flushes / syncCalls : 0.0,
                100.0 * c.disk.busyMs / (1000.0 * c.seconds), percentile(c.emptyingMs, 0.5),
                percentile(c.emptyingMs, 0.99));
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    std::string pattern = (o.folder / "disksyncs.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        failed("make a folder in " + o.folder.string());
    const fs::path root = pattern;
    const std::string diskStat = qantest::diskStatFile(root);
    std::printf("files in %s (device counts: %s); 64 KiB a store, %s; the log %zu bytes an append, fdatasync, "
                "%.0f a second asked; %.1f s a case; an upload before each store: %s\n",
                root.c_str(), diskStat.empty() ? "none" : diskStat.c_str(), o.fdatasyncStores ? "fdatasync" : "fsync",
                o.logBytes, o.logRate, o.seconds,
                o.working == Options::Working::none         ? "none"
                : o.working == Options::Working::truncating ? "opened with O_TRUNC"
                                                            : "written into as it is");
    for (int round = 1; round <= o.rounds; ++round) {
        std::printf("round %d, %s\n", round, qantest::loadAverageText().c_str());
        std::printf("writers   stores/s  x_one  p50ms  p90ms  p99ms    log/s  l50ms  l99ms  dev_fl/s  fl/sync  busy%%  "
                    "e50ms  e99ms\n");
        double oneWriter = 0;
        for (const int writers : o.writers) {
            Case c = runCase(o, root, writers, diskStat);
            if (writers == 1)
                oneWriter = static_cast<double>(c.stores) / c.seconds;
            print(c, oneWriter);
            std::fflush(stdout);
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
