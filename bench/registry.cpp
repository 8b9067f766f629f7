// bench_registry: what a registry read and a registry write cost, against
// the bare SQLite work underneath them measured in the same run.
//
// 1. Read: RegOpenKeyExA + RegQueryValueExA + RegCloseKey of one DWORD (the
//    services' "Version" poll), against one prepared SELECT in its own read
//    transaction on a plain connection to the same database.
// 2. Write: one RegSetValueExA of a DWORD, against one prepared UPDATE in its
//    own write transaction (BEGIN IMMEDIATE ... COMMIT).
// 3. A write and the close of its key: the change published to the view
//    that other users read, against the same bare write.
// 4. `wincompat reg add` (a process that opens the machine, writes one value
//    and publishes it) on a machine holding 100,000 other values, against
//    the same on a fresh machine: a write costs the same whatever the size.
// Each figure is per call, in microseconds: median, p10, p90 and mean over
// the iterations, in a temporary machine holding a few hundred other keys;
// each ratio is printed beside its aim.
//
//   bench_registry [iterations]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "spawn.h"
#include "wincompat/machine.h"
#include "wincompat/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kKeyPath[] = "SOFTWARE\\Brightfold\\TessSvcA";

struct Figures {
    double median, p10, p90, mean;
};

Figures Summarise(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double fraction) {
        return micros[static_cast<size_t>(fraction * (micros.size() - 1))];
    };
    const double sum = std::accumulate(micros.begin(), micros.end(), 0.0);
    return {at(0.5), at(0.1), at(0.9), sum / micros.size()};
}

// Times `call` `iterations` times after a warm-up; false from `call` stops
// the run.
bool Measure(int iterations, const std::function<bool(int)>& call, std::vector<double>* micros) {
    for (int i = 0; i < iterations / 10; ++i) {
        if (!call(i)) return false;
    }
    micros->clear();
    micros->reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        if (!call(i)) return false;
        micros->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return true;
}

void Print(const char* what, const Figures& figures) {
    printf("  %-44s median %7.2f  p10 %7.2f  p90 %7.2f  mean %7.2f us\n", what, figures.median,
           figures.p10, figures.p90, figures.mean);
}

// An aim of 0: the ratio is printed for scale only.
void PrintRatio(double measured, double baseline, double aim) {
    const double ratio = measured / baseline;
    if (aim <= 0) {
        printf("  ratio of medians %.2f (for scale)\n", ratio);
        return;
    }
    printf("  ratio of medians %.2f (aim <= %.1f) %s\n", ratio, aim, ratio <= aim ? "OK" : "OVER");
}

bool SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

// A machine that looks lived in: the measured key among a few hundred others.
bool FillMachine() {
    for (int product = 0; product < 40; ++product) {
        for (int part = 0; part < 8; ++part) {
            const std::string path =
                "SOFTWARE\\Vendor" + std::to_string(product) + "\\Part" + std::to_string(part);
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr) != ERROR_SUCCESS) {
                return false;
            }
            for (int value = 0; value < 6; ++value) {
                SetDword(key, ("Value" + std::to_string(value)).c_str(), value);
            }
            RegCloseKey(key);
        }
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool set = SetDword(key, "Version", 1028) && SetDword(key, "Port", 0);
    RegCloseKey(key);
    return set;
}

bool ReadThroughRegistry(int) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE, &key)) return false;
    DWORD version = 0;
    DWORD size = sizeof version;
    const LSTATUS status = RegQueryValueExA(key, "Version", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&version), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && version == 1028;
}

// The bare SQLite work: the same row found by the same index, on a plain
// connection with the statements prepared once.
class BareSqlite {
  public:
    explicit BareSqlite(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        Prepare("BEGIN", &begin_);
        Prepare("BEGIN IMMEDIATE", &beginWrite_);
        Prepare("COMMIT", &commit_);
        Prepare("SELECT data FROM reg_values WHERE key = ?1 AND fold = 'version'", &select_);
        Prepare("UPDATE reg_values SET data = ?2 WHERE key = ?1 AND fold = 'port'", &update_);
        sqlite3_stmt* find = nullptr;
        Prepare("SELECT key FROM reg_values WHERE fold = 'port'", &find);
        if (find && sqlite3_step(find) == SQLITE_ROW) keyId_ = sqlite3_column_int64(find, 0);
        sqlite3_finalize(find);
    }
    ~BareSqlite() {
        for (sqlite3_stmt* stmt : {begin_, beginWrite_, commit_, select_, update_}) {
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db_);
    }

    bool ok() const { return keyId_ != 0 && select_ && update_; }

    bool read() {
        if (!Run(begin_)) return false;
        sqlite3_bind_int64(select_, 1, keyId_);
        const bool found = sqlite3_step(select_) == SQLITE_ROW &&
                           sqlite3_column_bytes(select_, 0) == sizeof(DWORD);
        sqlite3_reset(select_);
        return Run(commit_) && found;
    }

    bool write(int i) {
        if (!Run(beginWrite_)) return false;
        const DWORD value = static_cast<DWORD>(i);
        sqlite3_bind_int64(update_, 1, keyId_);
        sqlite3_bind_blob(update_, 2, &value, sizeof value, SQLITE_TRANSIENT);
        const bool updated = sqlite3_step(update_) == SQLITE_DONE;
        sqlite3_reset(update_);
        return Run(commit_) && updated;
    }

  private:
    void Prepare(const char* sql, sqlite3_stmt** stmt) {
        if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) *stmt = nullptr;
    }
    static bool Run(sqlite3_stmt* stmt) {
        const bool done = stmt && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
        return done;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt *begin_ = nullptr, *beginWrite_ = nullptr, *commit_ = nullptr;
    sqlite3_stmt *select_ = nullptr, *update_ = nullptr;
    long long keyId_ = 0;
};

bool WriteAndClose(int i) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_SET_VALUE, &key)) return false;
    const bool set = SetDword(key, "Port", i);
    return RegCloseKey(key) == ERROR_SUCCESS && set;
}

// A machine of `values` values of 100 bytes each under 1,000 keys.
bool FillLargeMachine(int values) {
    const std::string data(99, 'v');
    HKEY key = nullptr;
    for (int i = 0; i < values; ++i) {
        if (i % 100 == 0) {
            RegCloseKey(key);
            const std::string path = "SOFTWARE\\Large\\Key" + std::to_string(i / 100);
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr) != ERROR_SUCCESS) {
                return false;
            }
        }
        if (RegSetValueExA(key, ("Value" + std::to_string(i)).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS) {
            return false;
        }
    }
    return RegCloseKey(key) == ERROR_SUCCESS;
}

std::string BinDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// Median wall time of `runs` runs of `wincompat reg add` in `root`, in ms.
double ToolWriteMs(const std::string& root, int runs) {
    std::vector<double> ms;
    const std::vector<std::string> env = EnvironmentWith({"WINCOMPAT_ROOT=" + root});
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const int code =
            SpawnAndWait({BinDir() + "/wincompat", "reg", "add", "HKLM\\SOFTWARE\\Bench", "/v", "V",
                          "/d", std::to_string(i), "/f"},
                         env, "/dev/null", "/dev/null");
        if (code != 0) return -1;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::string NewRoot() {
    char rootTemplate[] = "/tmp/bench_registry.XXXXXX";
    return mkdtemp(rootTemplate) ? rootTemplate : "";
}

void UseMachine(const std::string& root) {
    setenv("WINCOMPAT_ROOT", root.c_str(), 1);
    wincompat::ResetMachine();
}

// The tool's write on a large machine against a fresh one.
int CompareMachineSizes(int values, int runs) {
    const std::string fresh = NewRoot(), large = NewRoot();
    if (fresh.empty() || large.empty()) return 1;
    UseMachine(fresh);
    const bool freshMade = FillMachine();
    UseMachine(large);
    const bool largeMade = FillMachine() && FillLargeMachine(values);
    wincompat::ResetMachine();
    int result = 0;
    if (!freshMade || !largeMade) {
        result = 1;
        fprintf(stderr, "bench_registry: filling the machines failed\n");
    } else {
        const double onFresh = ToolWriteMs(fresh, runs), onLarge = ToolWriteMs(large, runs);
        const auto size = std::filesystem::file_size(large + "/Windows/System32/config/machine.db");
        printf("wincompat reg add, median of %d runs\n", runs);
        printf("  on a machine of %d values (%.1f MB)          %8.2f ms\n", values, size / 1e6,
               onLarge);
        printf("  on a fresh machine                             %8.2f ms\n", onFresh);
        if (onFresh <= 0 || onLarge <= 0)
            result = 1;
        else
            PrintRatio(onLarge, onFresh, 1.2);
    }
    std::filesystem::remove_all(fresh);
    std::filesystem::remove_all(large);
    return result;
}

int Fail(const char* what) {
    fprintf(stderr, "bench_registry: %s failed\n", what);
    return 1;
}

int RunBenchmarks(int iterations, HKEY key) {
    BareSqlite bare(wincompat::SystemDirectory() + "/config/machine.db");
    if (!bare.ok()) return Fail("opening the bare connection");
    std::vector<double> micros;
    if (!Measure(iterations, ReadThroughRegistry, &micros)) return Fail("reading");
    const Figures read = Summarise(micros);
    if (!Measure(
            iterations, [&](int) { return bare.read(); }, &micros)) {
        return Fail("bare reading");
    }
    const Figures bareRead = Summarise(micros);
    if (!Measure(
            iterations, [&](int i) { return SetDword(key, "Port", i); }, &micros)) {
        return Fail("writing");
    }
    const Figures write = Summarise(micros);
    if (!Measure(
            iterations, [&](int i) { return bare.write(i); }, &micros)) {
        return Fail("bare writing");
    }
    const Figures bareWrite = Summarise(micros);

    if (!Measure(
            iterations, [&](int i) { return WriteAndClose(i); }, &micros)) {
        return Fail("writing and closing");
    }
    const Figures writeClose = Summarise(micros);

    printf("Read\n");
    Print("RegOpenKeyExA + RegQueryValueExA + RegCloseKey", read);
    Print("bare SQLite: BEGIN, SELECT, COMMIT", bareRead);
    PrintRatio(read.median, bareRead.median, 2);
    printf("Write\n");
    Print("RegSetValueExA", write);
    Print("bare SQLite: BEGIN IMMEDIATE, UPDATE, COMMIT", bareWrite);
    PrintRatio(write.median, bareWrite.median, 2);
    printf("Write, published (the key opened, written and closed)\n");
    Print("RegOpenKeyExA + RegSetValueExA + RegCloseKey", writeClose);
    Print("bare SQLite: BEGIN IMMEDIATE, UPDATE, COMMIT", bareWrite);
    PrintRatio(writeClose.median, bareWrite.median, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(100, atoi(argv[1])) : 5000;
    const std::string root = NewRoot();
    if (root.empty()) return Fail("mkdtemp");
    UseMachine(root);

    int result = 0;
    HKEY key = nullptr;
    if (!FillMachine()) {
        result = Fail("filling the machine");
    } else if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_SET_VALUE, &key)) {
        result = Fail("opening the key for writing");
    } else {
        printf("bench_registry: %d iterations each, machine %s\n", iterations, root.c_str());
        result = RunBenchmarks(iterations, key);
        RegCloseKey(key);
    }
    wincompat::ResetMachine();
    std::filesystem::remove_all(root);
    if (result == 0) result = CompareMachineSizes(100000, 21);
    return result;
}
