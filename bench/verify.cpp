// bench_verify: how long VerifyFileSignature takes on a signed program of
// about 200 KB, against a baseline measured in the same run: reading the
// file and hashing it with SHA-256, the least that any check of it must do.
// Also the check of the same bytes already in memory, and the first call
// (which builds the trusted-root store).
//
//   bench_verify [FILE [RUNS]]
//
// FILE defaults to build/bin/TessSvcB.exe, the signed service program that
// TessSvcA checks before it starts it. Prints the median and spread of each,
// in milliseconds.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/authenticity.h"
#include "platform/linux/built_in_trust.h"
#include "platform/signature_check.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median, best, p90, worst;
};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Figures Measure(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(MillisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times[times.size() * 9 / 10], times.back()};
}

void Print(const char* what, const Figures& figures, double baseline) {
    std::printf("%-44s median %7.3f ms  (best %.3f, p90 %.3f, worst %.3f)  x%.1f baseline\n", what,
                figures.median, figures.best, figures.p90, figures.worst,
                figures.median / baseline);
}

bool ReadAndHash(const char* path) {
    std::vector<unsigned char> bytes;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    return tgsig::ReadWholeFile(path, &bytes) &&
           EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : TG_BENCH_VERIFY_SAMPLE;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 500;
    std::vector<unsigned char> bytes;
    if (runs < 1 || !tgsig::ReadWholeFile(path.c_str(), &bytes)) {
        std::fprintf(stderr, "usage: bench_verify [FILE [RUNS]]: cannot read %s\n", path.c_str());
        return 2;
    }

    const Clock::time_point firstStart = Clock::now();
    const LONG firstResult = VerifyFileSignature(path.c_str());
    const double firstCall = MillisecondsSince(firstStart);
    if (firstResult != 1) {
        std::fprintf(stderr, "bench_verify: %s does not pass VerifyFileSignature\n", path.c_str());
        return 1;
    }

    const tgsig::SignatureTrust& trust = BuiltInSignatureTrust();
    bool allPassed = true;
    const Figures baseline = Measure(runs, [&] { allPassed &= ReadAndHash(path.c_str()); });
    const Figures inMemory = Measure(runs, [&] {
        allPassed &= tgsig::VerifySignedBytes(bytes.data(), bytes.size(), trust) == 1;
    });
    const Figures fromFile =
        Measure(runs, [&] { allPassed &= VerifyFileSignature(path.c_str()) == 1; });
    if (!allPassed) {
        std::fprintf(stderr, "bench_verify: a run failed\n");
        return 1;
    }

    std::printf("%s: %zu bytes, %d runs each\n", path.c_str(), bytes.size(), runs);
    Print("baseline: read the file and SHA-256 it", baseline, baseline.median);
    Print("signature check of the bytes in memory", inMemory, baseline.median);
    Print("VerifyFileSignature", fromFile, baseline.median);
    std::printf("%-44s %7.3f ms (builds the trusted-root store)\n",
                "VerifyFileSignature, first call", firstCall);
    const double ratio = fromFile.median / baseline.median;
    std::printf("VerifyFileSignature against the baseline: %.2f (aim <= 2.0) %s\n", ratio,
                ratio <= 2.0 ? "OK" : "OVER");
    return 0;
}
