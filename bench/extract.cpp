// bench_extract: how ExtractPayload compares with zlib's own one-shot inflate.
//
// 1. The whole pack: every entry written out by ExtractPayload, against
//    uncompress() of the same stream into a buffer of rawSize bytes and one
//    write of that buffer to the same file; rounds alternate between the two
//    and the best round of each is reported, with the ratio.
// 2. The same over entries of the sizes that the release carries (sample
//    data made here), where inflating rather than the file count dominates.
// 3. A large entry (hundreds of MB of raw data, made here and deflated a
//    chunk at a time, never held whole): the peak resident set before and
//    after ExtractPayload shows that the inflated file is never held in
//    memory; the one-shot inflate that follows needs the whole file at once.
//
//   bench_extract [rounds] [large entry size in MiB, 0 for none]
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/log.h>

#include "payload/tgpack.h"
#include "platform/payload.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const float kVersion = std::bit_cast<float>(0x3DCCCCCDu);  // 0.1

struct NamedEntry {
    std::string name;
    PayloadEntry entry;
};

std::vector<NamedEntry> ThePack() {
    std::vector<NamedEntry> pack;
#define TG_NAMED_ENTRY(symbol, name) pack.push_back({name, tgpack::symbol});
    TGPACK_ENTRIES(TG_NAMED_ENTRY)
#undef TG_NAMED_ENTRY
    return pack;
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool ExtractWithPayloadReader(const PayloadEntry& entry, const std::string& path) {
    return ExtractPayload(entry.data, path.c_str(), entry.compressedFlag, entry.version,
                          entry.storedSize, entry.rawSize) == kPayloadWritten;
}

// The baseline: the whole file inflated at once, then written in one call.
bool ExtractWithUncompress(const PayloadEntry& entry, const std::string& path) {
    std::vector<unsigned char> raw;
    const unsigned char* bytes = entry.data;
    if (entry.compressedFlag != 0) {
        raw.resize(entry.rawSize);
        uLongf length = raw.size();
        if (uncompress(raw.data(), &length, entry.data, entry.storedSize) != Z_OK ||
            length != entry.rawSize)
            return false;
        bytes = raw.data();
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes, 1, entry.rawSize, file) == entry.rawSize;
    return std::fclose(file) == 0 && written;
}

using Extractor = bool (*)(const PayloadEntry&, const std::string&);

// Seconds for one round: every entry written once.
double PackRound(const std::vector<NamedEntry>& pack, Extractor extract, const std::string& dir) {
    Clock::time_point start = Clock::now();
    for (const NamedEntry& named : pack) {
        if (!extract(named.entry, dir + "/" + named.name)) {
            std::fprintf(stderr, "bench_extract: extracting %s failed\n", named.name.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BenchPack(const char* title, const std::vector<NamedEntry>& pack, int rounds,
               const std::string& dir) {
    unsigned long rawTotal = 0, storedTotal = 0;
    for (const NamedEntry& named : pack) {
        rawTotal += named.entry.rawSize;
        storedTotal += named.entry.storedSize;
    }
    double bestReader = 1e9, bestBaseline = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bestReader = std::min(bestReader, PackRound(pack, ExtractWithPayloadReader, dir));
        bestBaseline = std::min(bestBaseline, PackRound(pack, ExtractWithUncompress, dir));
    }
    std::printf("%s: %zu entries, %lu bytes raw, %lu stored; best of %d rounds each\n", title,
                pack.size(), rawTotal, storedTotal, rounds);
    std::printf("  ExtractPayload (streamed, temporary + rename)  %9.1f us\n", bestReader * 1e6);
    std::printf("  uncompress + one fwrite (in place)              %9.1f us\n", bestBaseline * 1e6);
    std::printf("  ratio                                           %9.2f\n",
                bestReader / bestBaseline);
}

// Text-like data that compresses about as well as a program or a page:
// words from a small vocabulary in a pseudo-random order.
class SampleSource {
  public:
    explicit SampleSource(unsigned long long seed) : state_(seed) {}
    void Fill(std::vector<unsigned char>& chunk) {
        static const char* const kWords[] = {
            "service ", "driver ",  "firewall ", "entry ",    "payload ", "stream ",
            "0x1f3a ",  "window ",  "registry ", "page ",     "library ", "query ",
            "version ", "install ", "test ",     "datagram ", "\n",       "\t"};
        size_t used = 0;
        while (used < chunk.size()) {
            state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
            const char* word = kWords[(state_ >> 33) % std::size(kWords)];
            for (; *word && used < chunk.size(); ++word) chunk[used++] = *word;
        }
    }

  private:
    unsigned long long state_;
};

// Deflates `rawSize` bytes of sample data, a chunk at a time, so that only
// the stream is ever in memory.
std::vector<unsigned char> MakeSampleStream(unsigned long rawSize, int level,
                                            unsigned long long seed) {
    z_stream stream{};
    deflateInit(&stream, level);
    std::vector<unsigned char> out;
    out.reserve(deflateBound(&stream, rawSize));  // untouched pages stay out of the RSS
    std::vector<unsigned char> chunk(1 << 20);
    std::vector<unsigned char> piece(1 << 20);
    SampleSource source(seed);
    unsigned long left = rawSize;
    int flush = Z_NO_FLUSH;
    do {
        chunk.resize(std::min<unsigned long>(left, 1 << 20));
        source.Fill(chunk);
        left -= chunk.size();
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = chunk.data();
        stream.avail_in = chunk.size();
        do {
            stream.next_out = piece.data();
            stream.avail_out = piece.size();
            deflate(&stream, flush);
            out.insert(out.end(), piece.data(), piece.data() + piece.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Entries of the sizes that the release carries (the two service programs,
// the driver, the libraries, the data file and the pages), made of sample data
// at the default level: there, inflating outweighs the cost of each file.
constexpr DWORD kReleaseSizes[] = {76888, 189248, 138056,  950409, 425984,
                                   57344, 120,    1433886, 473772, 50638};

std::vector<NamedEntry> ReleaseSizedPack(std::vector<std::vector<unsigned char>>& streams) {
    std::vector<NamedEntry> pack;
    streams.reserve(std::size(kReleaseSizes));
    for (DWORD rawSize : kReleaseSizes) {
        streams.push_back(MakeSampleStream(rawSize, Z_DEFAULT_COMPRESSION, rawSize));
        const std::vector<unsigned char>& stream = streams.back();
        PayloadEntry entry{kVersion, rawSize, static_cast<DWORD>(stream.size()), 1, stream.data()};
        pack.push_back({"entry" + std::to_string(pack.size()), entry});
    }
    return pack;
}

void BenchLargeEntry(unsigned long rawMiB, const std::string& dir) {
    unsigned long rawSize = rawMiB << 20;
    // The fastest level, to keep the set-up short; inflating reads any level.
    std::vector<unsigned char> stream = MakeSampleStream(rawSize, Z_BEST_SPEED, 42);
    PayloadEntry entry{kVersion, static_cast<DWORD>(rawSize), static_cast<DWORD>(stream.size()), 1,
                       stream.data()};
    std::string path = dir + "/large.bin";
    std::printf("\nA large entry: %lu bytes raw, %u stored\n", rawSize, entry.storedSize);

    long before = PeakRssKiB();
    fs::remove(path);
    Clock::time_point start = Clock::now();
    bool streamed = ExtractWithPayloadReader(entry, path);
    double readerSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    long afterReader = PeakRssKiB();

    fs::remove(path);  // both start without a file to replace
    start = Clock::now();
    bool oneShot = ExtractWithUncompress(entry, path);
    double baselineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    long afterBaseline = PeakRssKiB();
    if (!streamed || !oneShot) {
        std::fprintf(stderr, "bench_extract: extracting the large entry failed\n");
        std::exit(1);
    }

    std::printf("  peak RSS before extracting                      %9ld KiB\n", before);
    std::printf("  peak RSS after ExtractPayload                   %9ld KiB (+%ld)\n", afterReader,
                afterReader - before);
    std::printf("  peak RSS after uncompress + fwrite              %9ld KiB (+%ld)\n",
                afterBaseline, afterBaseline - afterReader);
    std::printf("  ExtractPayload                                  %9.3f s (%.0f MB/s)\n",
                readerSeconds, rawSize / readerSeconds / 1e6);
    std::printf("  uncompress + one fwrite                         %9.3f s (%.0f MB/s)\n",
                baselineSeconds, rawSize / baselineSeconds / 1e6);
    std::printf("  ratio                                           %9.2f\n",
                readerSeconds / baselineSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    unsigned long largeMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 384;
    if (rounds < 1 || largeMiB > 4095) {
        std::fprintf(stderr,
                     "usage: bench_extract [rounds] [large entry MiB, below 4096; 0: none]\n");
        return 2;
    }
    wxLogNull quiet;
    std::string dir = (fs::temp_directory_path() / "tgbench_extract.XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    BenchPack("The pack", ThePack(), rounds, dir);
    std::vector<std::vector<unsigned char>> streams;
    BenchPack("\nEntries of the release's sizes", ReleaseSizedPack(streams),
              std::max(rounds / 10, 5), dir);
    if (largeMiB > 0) BenchLargeEntry(largeMiB, dir);

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
