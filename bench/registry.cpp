// bench_registry: what a registry read and a registry write cost, against
// the bare SQLite work underneath them measured in the same run.
//
// 1. Read: RegOpenKeyExA + RegQueryValueExA + RegCloseKey of one DWORD (the
//    services' "Version" poll), against one prepared SELECT in its own read
//    transaction on a plain connection to the same database.
// 2. Write: one RegSetValueExA of a DWORD, against one prepared UPDATE in its
//    own write transaction (BEGIN IMMEDIATE ... COMMIT).
// Each figure is per call, in microseconds: median, p10, p90 and mean over
// the iterations, in a temporary machine holding a few hundred other keys.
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

    printf("Read (aim: well under 100 us)\n");
    Print("RegOpenKeyExA + RegQueryValueExA + RegCloseKey", read);
    Print("bare SQLite: BEGIN, SELECT, COMMIT", bareRead);
    printf("  ratio of medians %.1f\n", read.median / bareRead.median);
    printf("Write (aim: well under 1000 us)\n");
    Print("RegSetValueExA", write);
    Print("bare SQLite: BEGIN IMMEDIATE, UPDATE, COMMIT", bareWrite);
    printf("  ratio of medians %.1f\n", write.median / bareWrite.median);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(100, atoi(argv[1])) : 5000;
    char rootTemplate[] = "/tmp/bench_registry.XXXXXX";
    if (!mkdtemp(rootTemplate)) return Fail("mkdtemp");
    const std::string root = rootTemplate;
    setenv("WINCOMPAT_ROOT", root.c_str(), 1);
    wincompat::ResetMachine();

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
    return result;
}
