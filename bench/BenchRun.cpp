// The benchmark harness: prepares the data, runs every workload of QUILLAN and of its reference
// (the sqlite3 shell, psql, the floor programs) as a process of its own, and prints the medians
// side by side with the targets.
//
//   bench_run FOLDER [--large] [--runs N]
//
// FOLDER holds the data files (it is not removed here). PostgreSQL workloads run when
// QUILLAN_PG_URL names a server whose database may be filled. The programs bench_quillan,
// bench_floor_sqlite and bench_floor_pq are found beside this one; sqlite3 and psql on the PATH.
//
// Each workload and its reference run a warm-up, then N rounds (3 by default; 9 for workloads of
// a few milliseconds) in which each runs once. Time is what a workload reports of itself (the
// work after the database is open) or, for the shell and psql, the whole process; peak memory is
// the kernel's account of each finished process (ru_maxrss). A workload whose warm-up already
// misses its target many times over keeps that one run, marked "(1 run)" in the table, so that
// today's slow cases do not make the benchmark slow.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kRunTimeoutSeconds = 180;
constexpr double kQuickSeconds = 0.5;  // a process this quick ...
constexpr int kQuickRounds = 9;        // ... runs this many rounds

// ---------------------------------------------------------------------------------------------
// Processes

struct Command {
    Command(std::vector<std::string> args, std::string in = {}, bool keep = true)
        : argv(std::move(args)), input(std::move(in)), keepOutput(keep) {}
    std::vector<std::string> argv;
    std::string input;  // file for standard input; empty: none
    bool keepOutput;    // false: standard output goes to /dev/null (it is not read)
};

struct RunResult {
    std::string error;  // empty when the process ended with exit code 0
    double wallSeconds = 0;
    double peakBytes = 0;
    std::map<std::string, double> values;  // "name value" lines it printed
};

class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const noexcept { return fd_; }
    void Reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

RunResult Spawn(const Command& command) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    Fd outRead(out[0]), outWrite(out[1]), errRead(err[0]), errWrite(err[1]);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int in = command.input.empty() ? ::open("/dev/null", O_RDONLY)
                                             : ::open(command.input.c_str(), O_RDONLY);
        const int sink = command.keepOutput ? outWrite.Get() : ::open("/dev/null", O_WRONLY);
        if (in < 0 || sink < 0) _exit(126);
        ::dup2(in, 0);
        ::dup2(sink, 1);
        ::dup2(errWrite.Get(), 2);
        std::vector<char*> argv;
        for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    outWrite.Reset();
    errWrite.Reset();
    std::string output, errors;
    bool timedOut = false;
    for (bool outOpen = true, errOpen = true; outOpen || errOpen;) {
        pollfd fds[2] = {{outOpen ? outRead.Get() : -1, POLLIN, 0},
                         {errOpen ? errRead.Get() : -1, POLLIN, 0}};
        const double left =
            kRunTimeoutSeconds - std::chrono::duration<double>(Clock::now() - start).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            timedOut = true;
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR) break;
        char buffer[65536];
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? output : errors).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (k == 0 ? outOpen : errOpen) = false;
            }
        }
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    std::istringstream lines(output);
    for (std::string name, line; std::getline(lines, line);) {
        std::istringstream words(line);
        double value = 0;
        if (words >> name >> value) result.values[name] = value;
    }
    if (timedOut) {
        result.error = "did not end within " + std::to_string(kRunTimeoutSeconds) + " s";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = LastLine(errors);
        result.error = (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "exit code " + std::to_string(WEXITSTATUS(status))) +
                       (why.empty() ? "" : ": " + why);
    }
    return result;
}

// Runs a preparation step; a failure ends the benchmark.
void Prepare(const Command& command, const char* what) {
    const RunResult r = Spawn(command);
    if (!r.error.empty()) throw std::runtime_error(std::string(what) + ": " + r.error);
}

// ---------------------------------------------------------------------------------------------
// Measurements

struct Measurement {
    std::string error;                     // why it could not be measured; empty when it was
    double seconds = 0;                    // median
    double peakBytes = 0;                  // median
    std::map<std::string, double> values;  // medians
    int runs = 0;                          // runs behind the medians
    bool Ok() const { return error.empty(); }
};

double SecondsOf(const RunResult& r) {
    auto it = r.values.find("seconds");
    return it != r.values.end() ? it->second : r.wallSeconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Settings {
    int runs = 3;
    bool large = false;
    bool filesOnly = false;  // --files: only the workloads of many files at once
};

// After the warm-up, tells whether a workload misses its target by so much that more runs would
// only make the benchmark slow; it sees the workload's warm-up and that of the first workload
// measured beside it (the reference).
using Hopeless = std::function<bool(const RunResult& warmUp, const RunResult& referenceWarmUp)>;

Hopeless SlowerThan(double seconds) {
    return [seconds](const RunResult& r, const RunResult&) { return SecondsOf(r) > seconds; };
}

// One workload to measure: what runs, what is done before each run (untimed).
struct Job {
    Job(std::string name, Command run, std::function<void()> prepare = {}, Hopeless giveUp = {})
        : label(std::move(name)),
          command(std::move(run)),
          before(std::move(prepare)),
          hopeless(std::move(giveUp)) {}
    std::string label;
    Command command;
    std::function<void()> before;
    Hopeless hopeless;
};

class Bench {
public:
    Bench(Settings settings, fs::path folder, fs::path programs)
        : settings_(settings), folder_(std::move(folder)), programs_(std::move(programs)) {}

    std::string Program(const char* name) const { return (programs_ / name).string(); }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    const Settings& Options() const { return settings_; }

    // Workloads measured side by side: a warm-up of each, then rounds in which each runs once, so
    // that a change in the machine's load falls on all of them alike; the medians of the rounds.
    // A workload that its Hopeless judges after the warm-up keeps the warm-up as its one run.
    std::vector<Measurement> SideBySide(const std::vector<Job>& jobs) {
        std::vector<Measurement> out(jobs.size());
        std::vector<std::vector<RunResult>> runs(jobs.size());
        std::vector<bool> going(jobs.size(), true);
        RunResult reference;  // the first workload's warm-up; its time stays 0 when it failed
        // Workloads of a few milliseconds are at the mercy of the machine's other work: they get
        // more rounds, which cost little.
        int rounds = settings_.runs;
        double slowestWarmUp = 0;
        for (int round = 0; round <= rounds; ++round) {
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                if (!going[j]) continue;
                if (round == 0)
                    std::fprintf(stderr, "bench: [%4.0f s] %s\n",
                                 std::chrono::duration<double>(Clock::now() - start_).count(),
                                 jobs[j].label.c_str());
                if (jobs[j].before) jobs[j].before();
                RunResult r = Spawn(jobs[j].command);
                if (!r.error.empty()) {
                    out[j].error = r.error;
                    going[j] = false;
                    std::fprintf(stderr, "bench:   %s failed: %s\n", jobs[j].label.c_str(),
                                 r.error.c_str());
                } else if (round > 0) {
                    runs[j].push_back(std::move(r));
                } else {
                    slowestWarmUp = std::max(slowestWarmUp, r.wallSeconds);
                    if (j == 0) reference = r;
                    if (jobs[j].hopeless && jobs[j].hopeless(r, reference)) {
                        runs[j].push_back(std::move(r));
                        going[j] = false;
                    }
                }
            }
            if (round == 0 && slowestWarmUp < kQuickSeconds)
                rounds = std::max(rounds, kQuickRounds);
        }
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            if (!out[j].error.empty()) continue;
            Summarize(runs[j], out[j]);
            std::fprintf(stderr, "bench:   %s: %.4f s, %.0f MiB%s\n", jobs[j].label.c_str(),
                         out[j].seconds, out[j].peakBytes / kMiB,
                         out[j].runs == 1 ? " (one run)" : "");
        }
        return out;
    }

    Measurement Measure(const Job& job) { return SideBySide({job}).front(); }

private:
    static void Summarize(const std::vector<RunResult>& runs, Measurement& m) {
        std::vector<double> seconds, peaks;
        for (const RunResult& r : runs) {
            seconds.push_back(SecondsOf(r));
            peaks.push_back(r.peakBytes);
        }
        m.runs = static_cast<int>(runs.size());
        m.seconds = Median(seconds);
        m.peakBytes = Median(peaks);
        for (const auto& [name, value] : runs.front().values) {
            std::vector<double> all;
            for (const RunResult& r : runs)
                all.push_back(r.values.count(name) ? r.values.at(name) : value);
            m.values[name] = Median(all);
        }
    }

    Settings settings_;
    fs::path folder_, programs_;
    Clock::time_point start_ = Clock::now();
};

// ---------------------------------------------------------------------------------------------
// The table

std::string Seconds(double s) {
    char text[32];
    if (s < 1)
        std::snprintf(text, sizeof text, "%.1f ms", s * 1000);
    else
        std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// A measured time, marked when it rests on one run.
std::string Seconds(const Measurement& m) {
    return Seconds(m.seconds) + (m.runs == 1 ? " (1 run)" : "");
}

std::string MiB(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", bytes / kMiB);
    return text;
}

std::string Fixed(double v, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

struct Row {
    std::string id;  // short name for the summary line
    std::string workload;
    std::string ours, reference, ratio, memory, target;
    bool met = false;
};

class Table {
public:
    void Add(Row row) { rows_.push_back(std::move(row)); }

    // A row whose measurements are all there; otherwise a missed row saying why.
    void Add(const std::string& id, const std::string& workload, const std::string& target,
             const std::vector<const Measurement*>& needed, const std::function<Row()>& make) {
        for (const Measurement* m : needed) {
            if (!m->Ok()) {
                Add(Row{id, workload, "not run", "", "", "", target + " (" + m->error + ")",
                        false});
                return;
            }
        }
        Row row = make();
        row.id = id;
        row.workload = workload;
        row.target = target;
        Add(std::move(row));
    }

    void Print() const {
        const std::vector<std::string> head{"workload",          "ours",   "reference", "ratio",
                                            "peak MiB ours/ref", "target", ""};
        std::vector<std::vector<std::string>> cells{head};
        for (const Row& r : rows_)
            cells.push_back({r.workload, r.ours, r.reference, r.ratio, r.memory, r.target,
                             r.met ? "met" : "MISSED"});
        std::vector<std::size_t> width(head.size(), 0);
        for (const auto& line : cells)
            for (std::size_t c = 0; c < line.size(); ++c)
                width[c] = std::max(width[c], Columns(line[c]));
        for (std::size_t l = 0; l < cells.size(); ++l) {
            std::string text;
            for (std::size_t c = 0; c < cells[l].size(); ++c) {
                text += cells[l][c];
                if (c + 1 < cells[l].size())
                    text += std::string(width[c] - Columns(cells[l][c]) + 2, ' ');
            }
            std::printf("%s\n", text.c_str());
            if (l == 0) {
                std::size_t total = 0;
                for (std::size_t w : width) total += w + 2;
                std::printf("%s\n", std::string(total - 2, '-').c_str());
            }
        }
        std::vector<std::string> missed;
        for (const Row& r : rows_)
            if (!r.met) missed.push_back(r.id);
        if (missed.empty()) {
            std::printf("bench: all %zu targets met\n", rows_.size());
        } else {
            std::string names;
            for (const std::string& n : missed) names += (names.empty() ? "" : ", ") + n;
            std::printf("bench: %zu of %zu targets missed: %s\n", missed.size(), rows_.size(),
                        names.c_str());
        }
    }

private:
    // Characters on screen of UTF-8 text (each code point one column; the table is ASCII but
    // for arrows and signs).
    static std::size_t Columns(const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }

    std::vector<Row> rows_;
};

// Ratios and memory as the table shows them.
std::string Ratio(const Measurement& ours, const Measurement& ref) {
    return ref.seconds > 0 ? Fixed(ours.seconds / ref.seconds, "%.2f×") : "–";
}
std::string Peaks(const Measurement& ours, const Measurement& ref) {
    return MiB(ours.peakBytes) + " / " + MiB(ref.peakBytes);
}

// ---------------------------------------------------------------------------------------------
// Data

// A file of `mib` MiB of varied bytes.
void WriteInputFile(const std::string& path, long mib) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> chunk((1 << 20) / sizeof(std::uint64_t));
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (long i = 0; i < mib; ++i) {
        for (auto& w : chunk) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size() * sizeof(std::uint64_t)));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The wide table of many rows: text, a number, a date, a small BLOB (some null), a memo and the
// audit columns, as the program's users keep them.
const char* const kSqliteWideTable =
    "CREATE TABLE %s (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL, AMOUNT "
    "NUMERIC(12,2),"
    " CREATED DATE, PHOTO BLOB, NOTE CLOB, LUUS VARCHAR(64), LUDT VARCHAR(20));";
const char* const kSqliteWideRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %ld)"
    " INSERT INTO %s SELECT i, 'name ' || i, i * 1.25, '2024-01-01 00:00:00',"
    " CASE WHEN i % 10 = 0 THEN NULL ELSE zeroblob(32 + i % 64) END, 'note of row ' || i,"
    " 'bench', '20240101000000000' FROM n;";
const char* const kPgWideTable =
    "CREATE TABLE %s (id integer NOT NULL PRIMARY KEY, name varchar(40) NOT NULL, amount "
    "numeric(12,2),"
    " created timestamp, photo bytea, note text, \"LUUS\" varchar(64), \"LUDT\" varchar(20));"
    " INSERT INTO %s SELECT i, 'name ' || i, i * 1.25, timestamp '2024-01-01',"
    " CASE WHEN i % 10 = 0 THEN NULL ELSE decode(repeat('00', 32 + i % 64), 'hex') END,"
    " 'note of row ' || i, 'bench', '20240101000000000' FROM generate_series(1, %ld) i;";

std::string Format(const char* pattern, const std::string& name, long rows = 0) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += name, ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
            out += std::to_string(rows), p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

constexpr long kManyRows = 1000000;
constexpr long kFewRows = 1000;
constexpr long kAppendRows = 100000;
constexpr int kScrollRows = 10000;
const char* const kAfterBlob[] = {"NOTE=after the BLOB", "LUUS=bench", "LUDT=20240101000000000"};

// ---------------------------------------------------------------------------------------------

// A predicate for the window's painting: far more round trips than the target allows.
Hopeless ManyRoundTrips() {
    return [](const RunResult& r, const RunResult&) {
        const auto trips = r.values.find("trips"), cells = r.values.find("cells");
        return trips != r.values.end() && cells != r.values.end() &&
               trips->second * 50 > cells->second;
    };
}

// A statement run by psql on the database `pg`, stopping at the first error.
Command Psql(const std::string& pg, const std::string& sql) {
    return Command{{"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", pg, "-c", sql}, "", false};
}

// The rows of a save and a load of many files: the work, its floor, QUILLAN's open of the table
// (its idle), against `limit` times the floor and 64 MiB above idle.
void AddManyFiles(Table& table, const char* key, const char* what, const char* goal, double limit,
                  const std::vector<Measurement>& m, const char* floor) {
    table.Add(key, what, goal, {&m[0], &m[1], &m[2]}, [&] {
        const double above = m[0].peakBytes - m[2].peakBytes;
        return Row{"", "", Seconds(m[0]), std::string(floor) + " " + Seconds(m[1]), Ratio(m[0], m[1]),
                   Peaks(m[0], m[2]) + " idle", "", m[0].seconds <= limit * m[1].seconds && above <= 64 * kMiB};
    });
}

// Many files at once on SQLite: 10,000 BLOBs of 100 KB saved to a folder against the floor that
// reads them with sqlite3_blob_read and writes each file the same safe way; 10,000 files of
// 100 KB loaded as new rows and applied against the sqlite3 shell inserting them with fsdir() in
// one transaction. On PostgreSQL (`pg`, when given) the same against a floor that streams the
// rows through a binary cursor and one that loads the files with COPY (FORMAT binary). Memory is
// compared with QUILLAN's open of the same table (its idle).
template <class Ours>
void ManyFiles(Bench& bench, Table& table, Ours&& ours, const std::string& floorSqlite, const std::string& floorPq,
               const std::string& pg) {
    constexpr long kFiles = 10000;
    const std::string db = bench.File("many-files.db"), empty = bench.File("no-files.db"),
                      fresh = bench.File("new-files.db"), out = bench.File("files-out"),
                      in = bench.File("files-in");
    const std::string files = "CREATE TABLE FILES (ID INTEGER PRIMARY KEY, FILE_NAME VARCHAR(100), BODY BLOB);";
    Prepare(Command{{"sqlite3", db,
                     files + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(kFiles) +
                         ") INSERT INTO FILES SELECT i, 'f' || i || '.bin', randomblob(102400) FROM n;"}},
            "10,000 BLOBs of 100 KB");
    Prepare(Command{{"sqlite3", empty, files}}, "the empty table for loaded files");
    fs::create_directories(in);
    {
        std::vector<char> bytes(100 << 10);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (long i = 1; i <= kFiles; ++i) {
            for (char& c : bytes) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x);
            std::ofstream f(in + "/f" + std::to_string(i) + ".bin", std::ios::binary);
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    // Each run starts with nothing of the runs before it waiting to be written: gigabytes of
    // their files still in the page cache would put the kernel's background writeback, which
    // starts at a share of memory dirty, on whichever run happens to cross it.
    auto emptyOut = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
    };
    auto freshCopy = [&] {
        fs::copy_file(empty, fresh, fs::copy_options::overwrite_existing);
        ::sync();
    };

    // The server writes out the buffers the workloads before left dirty now, not while these run.
    if (!pg.empty()) Prepare(Psql(pg, "CHECKPOINT"), "the server's checkpoint");

    const std::vector<Measurement> save = bench.SideBySide(
        {Job("SQLite save 10,000 BLOBs to a folder",
             ours({"bulk-save", db, "FILES", out, "BODY", "{FILE_NAME}"}), emptyOut),
         Job("floor sqlite3_blob_read, same safe writes",
             Command{{floorSqlite, "outmany", db, "FILES", "BODY", out}}, emptyOut),
         Job("QUILLAN open (idle)", ours({"open", db, "FILES"}))});
    AddManyFiles(table, "files-out", "SQLite: 10,000 BLOBs of 100 KB → folder", "≤ 1.3× floor, ≤ +64 MiB", 1.3,
                 save, "floor");

    const std::vector<Measurement> load = bench.SideBySide(
        {Job("SQLite load 10,000 files as new rows",
             ours({"bulk-load", fresh, "FILES", in, "BODY"}), freshCopy),
         Job("sqlite3 INSERT … fsdir() in one transaction",
             Command{{"sqlite3", fresh,
                      "BEGIN; INSERT INTO FILES (FILE_NAME, BODY) SELECT name, data FROM fsdir('" +
                          in + "') WHERE data IS NOT NULL AND name <> '" + in + "'; COMMIT;"}},
             freshCopy),
         Job("QUILLAN open (idle)", ours({"open", fresh, "FILES"}), freshCopy)});
    AddManyFiles(table, "files-in", "SQLite: 10,000 files of 100 KB → new rows", "≤ 1.5× shell, ≤ +64 MiB", 1.5,
                 load, "sqlite3");

    if (bench.Options().large) {
        // One value as large as SQLite stores by default: its length limit (SQLITE_MAX_LENGTH) is
        // 10^9 bytes, under 1 GiB, so 900 MiB.
        const std::string large = bench.File("one-large-file.db"), input = bench.File("in-900.bin");
        WriteInputFile(input, 900);
        Prepare(Command{{"sqlite3", large, files}}, "the table of the large file");
        Prepare(Command{{floorSqlite, "in", large, "FILES", "BODY", input,
                         "INSERT INTO FILES (FILE_NAME, BODY) VALUES ('large.bin', zeroblob(?1))"}},
                "the row of 900 MiB");
        const std::vector<Measurement> saveLarge = bench.SideBySide(
            {Job("SQLite save a BLOB of 900 MiB to a folder",
                 ours({"bulk-save", large, "FILES", out, "BODY", "{FILE_NAME}"}), emptyOut),
             Job("floor sqlite3_blob_read, same safe write", Command{{floorSqlite, "outmany", large, "FILES", "BODY", out}},
                 emptyOut),
             Job("QUILLAN open (idle)", ours({"open", large, "FILES"}))});
        AddManyFiles(table, "files-out-900", "SQLite: one BLOB of 900 MiB → folder", "≤ 1.3× floor, ≤ +64 MiB", 1.3,
                     saveLarge, "floor");
    }

    if (pg.empty()) return;
    try {
        std::fprintf(stderr, "bench: preparing the PostgreSQL tables of many files\n");
        const std::string files = " (id serial PRIMARY KEY, file_name varchar(100), body bytea);";
        Prepare(Psql(pg, "DROP TABLE IF EXISTS files_out, files_new; CREATE TABLE files_out" + files +
                             "CREATE TABLE files_new" + files),
                "the bytea tables of many files");
        Prepare(Command{{floorPq, "inmany", pg, "files_out", in}}, "10,000 bytea rows of 100 KB");
        Prepare(Psql(pg, "VACUUM ANALYZE files_out"), "vacuum");
    } catch (const std::exception& e) {
        table.Add(Row{"pg-files", "PostgreSQL: many files", "not run", "", "", "", e.what(), false});
        return;
    }
    auto emptyNew = [&] {
        Prepare(Psql(pg, "TRUNCATE files_new"), "emptying files_new");
        ::sync();
    };
    const std::vector<Measurement> pgSave = bench.SideBySide(
        {Job("PostgreSQL save 10,000 BLOBs to a folder",
             ours({"bulk-save", pg, "files_out", out, "body", "{file_name}"}), emptyOut),
         Job("floor binary cursor, same safe writes", Command{{floorPq, "outmany", pg, "files_out", out}},
             emptyOut),
         Job("QUILLAN open files_out (idle)", ours({"open", pg, "files_out"}))});
    AddManyFiles(table, "pg-files-out", "PostgreSQL: 10,000 BLOBs of 100 KB → folder", "≤ 1.5× floor, ≤ +64 MiB",
                 1.5, pgSave, "floor");
    const std::vector<Measurement> pgLoad = bench.SideBySide(
        {Job("PostgreSQL load 10,000 files as new rows", ours({"bulk-load", pg, "files_new", in, "body"}),
             emptyNew),
         Job("floor COPY (FORMAT binary) in one transaction", Command{{floorPq, "inmany", pg, "files_new", in}},
             emptyNew),
         Job("QUILLAN open files_new (idle)", ours({"open", pg, "files_new"}), emptyNew)});
    AddManyFiles(table, "pg-files-in", "PostgreSQL: 10,000 files of 100 KB → new rows", "≤ 1.5× COPY, ≤ +64 MiB",
                 1.5, pgLoad, "COPY");
}

void RunAll(Bench& bench, Table& table) {
    const std::string quillan = bench.Program("bench_quillan");
    const std::string floorSqlite = bench.Program("bench_floor_sqlite");
    const std::string floorPq = bench.Program("bench_floor_pq");
    auto bulk = [&](std::vector<std::string> args) {
        args.insert(args.begin(), quillan);
        return Command{std::move(args)};
    };
    const char* url = std::getenv("QUILLAN_PG_URL");
    const std::string pg = url != nullptr ? url : "";
    if (bench.Options().filesOnly) {
        ManyFiles(bench, table, bulk, floorSqlite, floorPq, pg);
        return;
    }
    auto sqlite = [](const std::string& db, const std::string& sql) {
        return Command{{"sqlite3", db, sql}};
    };
    auto ours = [&](std::vector<std::string> args) {
        args.insert(args.begin(), quillan);
        return Command{std::move(args)};
    };

    // SQLite data: the wide table with many and with few rows, and the tables the BLOB and
    // append workloads write to (copied fresh for each run).
    std::fprintf(stderr, "bench: preparing the data\n");
    const std::string many = bench.File("many.db"), empty = bench.File("empty.db"),
                      fresh = bench.File("fresh.db");
    Prepare(
        sqlite(many, Format(kSqliteWideTable, "BIG") + Format(kSqliteWideRows, "BIG", kManyRows) +
                         Format(kSqliteWideTable, "SMALL") +
                         Format(kSqliteWideRows, "SMALL", kFewRows)),
        "the tables of many rows");
    Prepare(sqlite(empty,
                   Format(kSqliteWideTable, "NEWROWS") +
                       "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, TITLE VARCHAR(40), BODY BLOB);"
                       "CREATE TABLE MIDDOCS (ID INTEGER PRIMARY KEY, TITLE VARCHAR(40), BODY BLOB,"
                       " NOTE VARCHAR(40), LUUS VARCHAR(64), LUDT VARCHAR(20));"),
            "the empty tables");
    auto freshCopy = [&] { fs::copy_file(empty, fresh, fs::copy_options::overwrite_existing); };

    // Open and the first 50 rows, against the same for 1,000 rows.
    auto openRows = [&](const char* driver, const std::string& key, const std::string& db,
                        const std::string& big, const std::string& small, double limit,
                        const std::optional<Job>& other) {
        std::vector<Job> jobs{
            Job(std::string(driver) + " open, 1,000 rows", ours({"open", db, small})),
            Job(std::string(driver) + " open, 1M rows", ours({"open", db, big}))};
        if (other) jobs.push_back(*other);
        const std::vector<Measurement> m = bench.SideBySide(jobs);
        const Measurement &few = m[0], &open = m[1];
        table.Add(key + "-open", std::string(driver) + ": open + first 50 rows, 1M-row table",
                  Fixed(limit * 1000, "≤ %.0f ms, ≤ 1.5× 1,000 rows"), {&open, &few}, [&] {
                      std::string reference = Seconds(few) + " (1,000 rows)";
                      if (other && m[2].Ok())
                          reference += "; " + other->label + " " + Seconds(m[2]);
                      return Row{"",
                                 "",
                                 Seconds(open),
                                 reference,
                                 Ratio(open, few),
                                 Peaks(open, few),
                                 "",
                                 open.seconds <= limit && open.seconds <= 1.5 * few.seconds};
                  });
        return open;
    };
    // The first Edit, Append and Delete after the open (whose peak is the memory before them).
    auto firstOps = [&](const char* driver, const std::string& key, const std::string& db,
                        const std::string& big, const Measurement& open) {
        for (const std::string op : {"Edit", "Append", "Delete"}) {
            std::string lower = op;
            lower[0] = static_cast<char>(std::tolower(lower[0]));
            // 50 times the target's 20 ms misses it beyond doubt after one run.
            const Measurement m =
                bench.Measure(Job(std::string(driver) + " first " + op + ", 1M rows",
                                  ours({lower, db, big}), {}, SlowerThan(1.0)));
            table.Add(
                key + "-first-" + lower, std::string(driver) + ": first " + op + ", 1M-row table",
                "≤ 20 ms, ≤ +16 MiB", {&m, &open}, [&] {
                    const double more = m.peakBytes - open.peakBytes;
                    return Row{"",         "",
                               Seconds(m), "open " + Seconds(open),
                               "",         Peaks(m, open) + " (+" + MiB(std::max(0.0, more)) + ")",
                               "",         m.seconds <= 0.020 && more <= 16 * kMiB};
                });
        }
    };
    // QUILLAN against a reference, measured side by side: met within `allowed` times the
    // reference's time and the peak memory that `peakBound` allows for the reference's peak.
    // Peak memory hardly varies from run to run; time does, on a busy machine: a warm-up is
    // hopeless beyond half again the allowed time or a quarter more than the allowed memory.
    using PeakBound = std::function<double(double referencePeak)>;
    auto against = [&](const std::string& key, const std::string& workload,
                       const std::string& target, const Job& reference, Job job, double allowed,
                       const char* referenceName, const PeakBound& peakBound,
                       const std::function<std::string(const Measurement&)>& memoryNote = {}) {
        job.hopeless = [allowed, peakBound](const RunResult& r, const RunResult& ref) {
            const double t = SecondsOf(ref);
            return (t > 0 && SecondsOf(r) > 1.5 * allowed * t) ||
                   r.peakBytes > 1.25 * peakBound(ref.peakBytes);
        };
        const std::vector<Measurement> m = bench.SideBySide({reference, job});
        const Measurement &ref = m[0], &our = m[1];
        table.Add(key, workload, target, {&our, &ref}, [&] {
            return Row{
                "",
                "",
                Seconds(our),
                std::string(referenceName) + " " + Seconds(ref),
                Ratio(our, ref),
                Peaks(our, ref) + (memoryNote ? memoryNote(our) : ""),
                "",
                our.seconds <= allowed * ref.seconds && our.peakBytes <= peakBound(ref.peakBytes)};
        });
        return m;
    };
    const PeakBound anyPeak = [](double) { return std::numeric_limits<double>::infinity(); };

    // Sorting, filtering and finding on the 1M-row table, each against the database's own query
    // for the same first screen (the found row), through its shell; memory as for the open.
    // `query(select)` makes the shell's command for a statement.
    auto shaping = [&](const char* driver, const std::string& key, const std::string& db,
                       const std::string& big, const Measurement& open, const std::string& columns,
                       const std::function<Command(const std::string&)>& query, const char* id,
                       const char* name, const char* amount) {
        const PeakBound asOpen = [&open](double) { return open.peakBytes + 16 * kMiB; };
        const std::string from = " FROM " + big;
        struct Case {
            std::string key, workload, target;
            std::string select;
            std::vector<std::string> ours;
            double allowed;
        };
        const std::vector<Case> cases = {
            {"sort-indexed", "sort by the key (indexed), first 50 rows", "≤ 1.2× shell, ≤ open +16 MiB",
             "SELECT " + columns + from + " ORDER BY " + id + " DESC LIMIT 50", {"sorted", db, big, id, "desc"}, 1.2},
            {"sort-unindexed", "sort by a name (no index), first 50 rows", "≤ 1.2× shell, ≤ open +16 MiB",
             "SELECT " + columns + from + " ORDER BY " + name + " LIMIT 50", {"sorted", db, big, name, "asc"}, 1.2},
            {"filter", "filter to the last 1 % of rows, first 50", "≤ 1.2× shell, ≤ open +16 MiB",
             "SELECT " + columns + from + " WHERE " + amount + " >= 1237500 LIMIT 50",
             {"filtered", db, big, amount, ">=1237500"}, 1.2},
            {"find", "find the last matching row from the top", "≤ 1.5× shell, ≤ open +16 MiB",
             "SELECT " + std::string(id) + from + " WHERE " + name + " LIKE '%name 999999%' LIMIT 1",
             {"find", db, big, name, "name 999999"}, 1.5},
        };
        for (const Case& c : cases)
            against(key + "-" + c.key, std::string(driver) + ": " + c.workload + ", 1M-row table", c.target,
                    Job(std::string(driver) + " shell: " + c.key, query(c.select)),
                    Job(std::string(driver) + " " + c.key, ours(c.ours)), c.allowed, "shell", asOpen);
    };
    const PeakBound bounded = [](double) { return 64 * kMiB; };

    const Measurement open1M =
        openRows("SQLite", "sqlite", many, "BIG", "SMALL", 0.020, std::nullopt);
    firstOps("SQLite", "sqlite", many, "BIG", open1M);

    // The memory each row held takes is the rise over the open's peak.
    auto perRow = [&](const Measurement& our) {
        return (our.peakBytes - open1M.peakBytes) / kManyRows;
    };
    against(
        "sqlite-read-all", "SQLite: read all rows, 1M-row table (BLOBs as sizes)",
        "≤ 1.3× shell, ≤ 150 B/row",
        Job("sqlite3 shell, read all rows", {{"sqlite3", many,
                                              "SELECT rowid, ID, NAME, AMOUNT, CREATED, "
                                              "length(PHOTO), length(NOTE), LUUS, LUDT FROM BIG"},
                                             "",
                                             false}),
        Job("SQLite read all rows", ours({"readall", many, "BIG"})), 1.3, "shell",
        [&](double) { return open1M.Ok() ? open1M.peakBytes + 150.0 * kManyRows : 0.0; },
        [&](const Measurement& our) { return Fixed(perRow(our), " (%.0f B/row)"); });

    // Append 100,000 rows and apply, against the shell's inserts in one transaction.
    {
        const std::string script = bench.File("inserts.sql");
        {
            std::ofstream out(script);
            out << "BEGIN;\n";
            for (long i = 1; i <= kAppendRows; ++i)
                out << "INSERT INTO NEWROWS (NAME, AMOUNT, CREATED, NOTE, LUUS, LUDT) VALUES "
                       "('name "
                    << i << "', " << i << ".25, '2024-01-01 00:00:00', 'note of row " << i
                    << "', 'bench', '20240101000000000');\n";
            out << "COMMIT;\n";
        }
        against(
            "sqlite-append-100k", "SQLite: append 100,000 rows and apply",
            "≤ 1.5× shell (one transaction)",
            Job("sqlite3 shell, 100,000 inserts", {{"sqlite3", fresh}, script, false}, freshCopy),
            Job("SQLite append 100,000 rows",
                ours({"append-apply", fresh, "NEWROWS", std::to_string(kAppendRows), "NAME=name #",
                      "AMOUNT=#.25", "CREATED=2024/01/01", "NOTE=note of row #", "LUUS=bench",
                      "LUDT=20240101000000000"}),
                freshCopy),
            1.5, "shell", anyPeak);
    }

    // Files into and out of BLOB cells, the BLOB last and in the middle.
    std::vector<long> sizes{256};
    if (bench.Options().large) sizes.push_back(900);
    for (long mib : sizes) {
        const std::string input = bench.File("in-" + std::to_string(mib) + ".bin");
        const std::string output = bench.File("out.bin");
        const std::string blobs = bench.File("blobs-" + std::to_string(mib) + ".db");
        WriteInputFile(input, mib);
        fs::copy_file(empty, blobs, fs::copy_options::overwrite_existing);
        const std::string insertLast =
            "INSERT INTO DOCS (TITLE, BODY) VALUES ('bench', zeroblob(?1))";
        const std::string insertMid =
            "INSERT INTO MIDDOCS (TITLE, BODY, NOTE, LUUS, LUDT) VALUES ('bench', zeroblob(?1), "
            "'after the BLOB', "
            "'bench', '20240101000000000')";
        Prepare({{floorSqlite, "in", blobs, "DOCS", "BODY", input, insertLast}}, "the BLOB row");
        Prepare({{floorSqlite, "in", blobs, "MIDDOCS", "BODY", input, insertMid}},
                "the BLOB row in the middle");
        const std::string size = std::to_string(mib) + " MiB";
        for (const bool mid : {false, true}) {
            const std::string t = mid ? "MIDDOCS" : "DOCS";
            const std::string where = mid ? "BLOB in the middle" : "BLOB last";
            const std::string key = "sqlite-" + std::to_string(mib) + (mid ? "-mid" : "-last");
            // With values after it, SQLite itself holds the BLOB twice: the floor's peak is the
            // bound there, where it exceeds the 64 MiB that a BLOB last must stay within.
            const std::string target = mid ? "≤ 1.3× floor, peak ≤ max(64 MiB, 1.1× floor's)"
                                           : "≤ 1.3× floor, peak ≤ 64 MiB";
            const PeakBound peakBound = [mid](double floorPeak) {
                return std::max(64 * kMiB, mid ? 1.1 * floorPeak : 0.0);
            };
            std::vector<std::string> in{"blob-in", fresh, t, input, "BODY", "TITLE=bench"};
            if (mid) in.insert(in.end(), std::begin(kAfterBlob), std::end(kAfterBlob));
            against(
                key + "-in", "SQLite: file → BLOB, " + size + ", " + where, target,
                Job("floor file → BLOB, " + size + ", " + where,
                    {{floorSqlite, "in", fresh, t, "BODY", input, mid ? insertMid : insertLast}},
                    freshCopy),
                Job("SQLite file → BLOB, " + size + ", " + where, ours(in), freshCopy), 1.3,
                "floor", peakBound);
            against(key + "-out", "SQLite: BLOB → file, " + size + ", " + where, target,
                    Job("floor BLOB → file, " + size + ", " + where,
                        {{floorSqlite, "out", blobs, t, "BODY", output}}),
                    Job("SQLite BLOB → file, " + size + ", " + where,
                        ours({"blob-out", blobs, t, output, "BODY"})),
                    1.3, "floor", peakBound);
        }
        if (mib == 256) {
            // Another column of the row that holds the BLOB, against a plain UPDATE; only memory
            // counts.
            against("sqlite-edit-beside-blob",
                    "SQLite: edit another column of a row holding a 256 MiB BLOB",
                    "peak ≤ 1.1× plain UPDATE's",
                    Job("sqlite3 shell, plain UPDATE",
                        {{"sqlite3", blobs,
                          "UPDATE MIDDOCS SET TITLE = 'plain ' || random() WHERE ID = 1"},
                         "",
                         false}),
                    Job("SQLite edit beside a 256 MiB BLOB",
                        ours({"edit-field", blobs, "MIDDOCS", "TITLE", "edited by #"})),
                    std::numeric_limits<double>::infinity(), "UPDATE",
                    [](double updatePeak) { return 1.1 * updatePeak; });
        }
        fs::remove(blobs);
        fs::remove(output);
    }

    // The main window, offscreen, on the table of many rows.
    auto windowRows = [&](const char* driver, const std::string& key, const std::string& db,
                          const std::string& big, const std::string& small) {
        const std::vector<Measurement> m = bench.SideBySide(
            {Job(std::string(driver) + " window, choose 1,000 rows",
                 ours({"window-open", db, small})),
             Job(std::string(driver) + " window, choose 1M rows", ours({"window-open", db, big}))});
        const Measurement &few = m[0], &open = m[1];
        table.Add("window-" + key + "-choose",
                  std::string("Window (") + driver + "): choose the 1M-row table until rows show",
                  "≤ 100 ms", {&open, &few}, [&] {
                      return Row{"",
                                 "",
                                 Seconds(open),
                                 Seconds(few) + " (1,000 rows)",
                                 Ratio(open, few),
                                 Peaks(open, few),
                                 "",
                                 open.seconds <= 0.100};
                  });
        const Measurement scroll = bench.Measure(Job(
            std::string(driver) + " window, paint and scroll",
            ours({"window-scroll", db, big, std::to_string(kScrollRows)}), {}, ManyRoundTrips()));
        table.Add(
            "window-" + key + "-paint",
            std::string("Window (") + driver + "): paint a screen, page down 10,000 rows",
            "< 1 round trip / 100 painted cells", {&scroll}, [&] {
                const double trips = scroll.values.count("trips") ? scroll.values.at("trips") : 0;
                const double cells = scroll.values.count("cells") ? scroll.values.at("cells") : 0;
                return Row{"",
                           "",
                           Fixed(trips, "%.0f round trips") + Fixed(cells, " / %.0f cells") +
                               (scroll.runs == 1 ? " (1 run)" : ""),
                           "",
                           Fixed(cells > 0 ? trips / cells : 0, "%.3f/cell"),
                           MiB(scroll.peakBytes) + Fixed(scroll.seconds, " (%.2f s)"),
                           "",
                           cells > 0 && trips * 100 < cells};
            });
    };
    windowRows("SQLite", "sqlite", many, "BIG", "SMALL");
    shaping("SQLite", "sqlite", many, "BIG", open1M,
            "rowid, ID, NAME, AMOUNT, CREATED, length(PHOTO), length(NOTE), LUUS, LUDT",
            [&](const std::string& sql) { return sqlite(many, sql); }, "ID", "NAME", "AMOUNT");

    // PostgreSQL, on a private server.
    if (pg.empty()) {
        std::fprintf(stderr,
                     "bench: QUILLAN_PG_URL is not set; the PostgreSQL workloads are left out\n");
        ManyFiles(bench, table, ours, floorSqlite, floorPq, pg);
        return;
    }
    auto psql = [&](const std::string& sql) { return Psql(pg, sql); };
    const std::string input = bench.File("in-256.bin"), output = bench.File("out.bin");
    try {
        std::fprintf(stderr, "bench: preparing the PostgreSQL data\n");
        Prepare(psql("DROP TABLE IF EXISTS big, small, docs, docs_out"), "dropping the tables");
        Prepare(psql(Format(kPgWideTable, "big", kManyRows)), "the table of many rows");
        Prepare(psql(Format(kPgWideTable, "small", kFewRows)), "the table of few rows");
        // As a table that has been in use: visibility known, statistics gathered.
        Prepare(psql("VACUUM ANALYZE big"), "vacuum");
        Prepare(
            psql("CREATE TABLE docs (id serial PRIMARY KEY, title varchar(40), body bytea);"
                 "CREATE TABLE docs_out (id serial PRIMARY KEY, title varchar(40), body bytea);"),
            "the bytea tables");
        Prepare({{floorPq, "in", pg, "docs_out", input}}, "the bytea row");
    } catch (const std::exception& e) {
        table.Add(Row{"pg", "PostgreSQL workloads", "not run", "", "", "", e.what(), false});
        return;
    }

    const Measurement pgOpen = openRows(
        "PostgreSQL", "pg", pg, "big", "small", 0.100,
        Job("psql fetch 50", psql("BEGIN; DECLARE c NO SCROLL CURSOR FOR SELECT ctid, * FROM big;"
                                  " FETCH 50 FROM c; COMMIT;")));
    firstOps("PostgreSQL", "pg", pg, "big", pgOpen);

    auto truncate = [&] { Prepare(psql("TRUNCATE docs"), "emptying docs"); };
    against("pg-256-in", "PostgreSQL: file → bytea, 256 MiB", "≤ 1.3× floor, peak ≤ 64 MiB",
            Job("floor file → bytea (COPY binary)", {{floorPq, "in", pg, "docs", input}}, truncate),
            Job("PostgreSQL file → bytea",
                ours({"blob-in", pg, "docs", input, "body", "title=bench"}), truncate),
            1.3, "floor", bounded);
    against("pg-256-out", "PostgreSQL: bytea → file, 256 MiB", "≤ 1.3× floor, peak ≤ 64 MiB",
            Job("floor bytea → file (substring)", {{floorPq, "out", pg, "docs_out", output}}),
            Job("PostgreSQL bytea → file", ours({"blob-out", pg, "docs_out", output, "body"})), 1.3,
            "floor", bounded);
    windowRows("PostgreSQL", "pg", pg, "big", "small");
    shaping("PostgreSQL", "pg", pg, "big", pgOpen,
            "ctid, id, name, amount, created, octet_length(photo), octet_length(note), \"LUUS\", \"LUDT\", tableoid",
            psql, "id", "name", "amount");

    ManyFiles(bench, table, ours, floorSqlite, floorPq, pg);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::optional<fs::path> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--large") {
            settings.large = true;
        } else if (a == "--files") {
            settings.filesOnly = true;
        } else if (a == "--runs" && i + 1 < argc) {
            settings.runs = std::max(1, std::atoi(argv[++i]));
        } else if (!folder && a.rfind("--", 0) != 0) {
            folder = a;
        } else {
            std::fprintf(stderr, "usage: bench_run FOLDER [--large] [--files] [--runs N]\n");
            return 2;
        }
    }
    if (!folder) {
        std::fprintf(stderr, "usage: bench_run FOLDER [--large] [--files] [--runs N]\n");
        return 2;
    }
    try {
        // BLOB contents that QUILLAN spills to temporary files go to the benchmark's folder too.
        setenv("TMPDIR", folder->c_str(), 1);
        // Every PostgreSQL session reads a table from its first block on, as QUILLAN's reading
        // session does: a scan that joins the server's last scan of the table where it stopped
        // would measure where that one stopped (psql's LIMIT queries one after another find their
        // rows at once), not the query.
        const char* options = std::getenv("PGOPTIONS");
        setenv("PGOPTIONS", ((options ? std::string(options) + " " : "") + "-c synchronize_seqscans=off").c_str(), 1);
        const auto start = Clock::now();
        Bench bench(settings, *folder, fs::read_symlink("/proc/self/exe").parent_path());
        Table table;
        RunAll(bench, table);
        table.Print();
        std::fprintf(stderr, "bench: %.0f s in all\n",
                     std::chrono::duration<double>(Clock::now() - start).count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
