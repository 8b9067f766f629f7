// bench_verify_windows: VerifyFileSignature through the system's trust
// services (under Wine here) on a signed program, against a baseline taken
// in the same run: reading the file and hashing it with SHA-256 (the
// system's own hash provider), the least that any check of it must do.
//
//   bench_verify_windows.exe FILE [RUNS]
//
// FILE defaults to the path in TG_BENCH_SAMPLE. Prints the median and the
// best of each, in milliseconds, and their ratio.
// The platform's header first: it includes winsock2.h before windows.h.
#include "platform/authenticity.h"

#include <bcrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median, best;
};

Figures Measure(int runs, const std::function<bool()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        if (!work()) {
            fprintf(stderr, "bench_verify_windows: a run failed\n");
            exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

bool ReadAndHash(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    static BYTE buffer[1 << 16];
    DWORD got = 0;
    while (done && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        done = BCryptHashData(hash, buffer, got, 0) >= 0;
    }
    BYTE digest[32];
    done = done && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    CloseHandle(file);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    const char* sample = argc > 1 ? argv[1] : getenv("TG_BENCH_SAMPLE");
    const int runs = argc > 2 ? atoi(argv[2]) : 30;
    if (!sample || runs < 1) {
        fprintf(stderr, "usage: bench_verify_windows.exe FILE [RUNS]\n");
        return 2;
    }
    const std::string path = sample;
    const Figures verify =
        Measure(runs, [&] { return VerifyFileSignature(path.c_str()) == kFileAuthentic; });
    const Figures hash = Measure(runs, [&] { return ReadAndHash(path); });
    printf("%s, %d runs each\n", path.c_str(), runs);
    printf("  VerifyFileSignature     median %8.2f ms  best %8.2f ms\n", verify.median,
           verify.best);
    printf("  read + SHA-256          median %8.2f ms  best %8.2f ms\n", hash.median, hash.best);
    printf("  ratio (median)          %8.1fx\n", verify.median / hash.median);
    return 0;
}
