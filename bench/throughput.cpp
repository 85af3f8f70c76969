// Throughput of both functions through the exported interface, on a file of
// BENCH_MB megabytes (default 256) of text with CR LF line ends.
#include <rexxsaa.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Writes two identical files under /tmp, named by process id, and times one compare of the pair
// and then one CRC of the first. Each timed run goes through call, which packs the arguments as
// RXSTRINGs, and measure, which prints the rate beside the answer. The files must be written and
// read once before timing starts.
extern "C" RexxFunctionHandler ZANTOLIXFILECOMPARE;
extern "C" RexxFunctionHandler ZANTOLIXFILECRC32X;

namespace {

// The strings are taken by value so that data() gives writable storage that lives until the
// function returns. Both slots are filled, but argc tells the function how many count.
std::string call(RexxFunctionHandler* function, int argc, std::string first, std::string second = "") {
    RXSTRING argv[2];
    MAKERXSTRING(argv[0], first.data(), first.size());
    MAKERXSTRING(argv[1], second.data(), second.size());
    char buffer[256];
    RXSTRING result;
    MAKERXSTRING(result, buffer, sizeof buffer);
    if (function("F", argc, argv, "Q", &result) != 0) return "error";
    return std::string(buffer, result.strlength);
}

template <class Work>
void measure(const char* what, double megabytes, Work work) {
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %8.1f MB/s  (%.3f s, answer %s)\n", what, megabytes / seconds, seconds,
                answer.c_str());
}

}  // namespace

int main() {
    const long megabytes = std::getenv("BENCH_MB") ? std::atol(std::getenv("BENCH_MB")) : 256;
    const std::string first = "/tmp/zantolix-bench-a-" + std::to_string(getpid());
    const std::string second = "/tmp/zantolix-bench-b-" + std::to_string(getpid());
    {
        std::string line(78, 'x');
        line += "\r\n";
        std::ofstream a(first, std::ios::binary), b(second, std::ios::binary);
        // Whole 80-byte lines are written, so 1 MB becomes 13108 lines, 1048640 bytes.
        for (long written = 0; written < megabytes * 1048576; written += static_cast<long>(line.size())) {
            a << line;
            b << line;
        }
    }
    // Read once so that both runs meet the page cache alike.
    call(ZANTOLIXFILECOMPARE, 2, first, second);
    // Doubled because a compare covers both files.
    measure("ZANTOLIXFILECOMPARE", 2.0 * megabytes, [&] { return call(ZANTOLIXFILECOMPARE, 2, first, second); });
    measure("ZANTOLIXFILECRC32X", megabytes, [&] { return call(ZANTOLIXFILECRC32X, 1, first); });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory         %8ld KiB\n", usage.ru_maxrss);
    unlink(first.c_str());
    unlink(second.c_str());
    return 0;
}
