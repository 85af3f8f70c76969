// Microbenchmarks of the checksum kernel and of the stream reads, through
// the public stream API only, on real files written to FOLDER.
//
//   zantolix_microbench FOLDER [--benchmark_... flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "checksum/crc32.h"
#include "fileio/file_stream.h"
#include "fileio/text_kernel.h"

namespace {

constexpr std::size_t file_size = 8u << 20;

// Bytes with no CR; `lines` makes them text with a CR LF about every 80 bytes.
std::string make_bytes(std::size_t size, bool lines) {
    std::mt19937_64 generator(20261222);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        auto byte = static_cast<unsigned char>(generator());
        if (lines) byte = static_cast<unsigned char>(' ' + byte % 95);
        else if (byte == 0x0D)
            byte = 0x0E;
        bytes[i] = static_cast<char>(byte);
    }
    if (lines)
        for (std::size_t end = 79; end + 1 < size; end += 40 + generator() % 80) {
            bytes[end - 1] = '\r';
            bytes[end] = '\n';
        }
    return bytes;
}

void crc32_block(benchmark::State& state) {
    const std::string bytes = make_bytes(static_cast<std::size_t>(state.range(0)), false);
    std::uint32_t crc = 0;
    for (auto _ : state) {
        crc = zantolix::crc32(crc, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// One text kernel over a fill of CR LF text, copied afresh into place each
// iteration (the copy is timed too). The fills come in turn from 2 MiB of
// text, so that the branches of the memchr way cannot learn one fill's lines.
void text_pass(benchmark::State& state, zantolix::text_kernel kernel) {
    if (!zantolix::use_text_kernel(kernel)) {
        state.SkipWithError("this CPU cannot run the kernel");
        return;
    }
    constexpr std::size_t fills = 16, fill_size = zantolix::stream_fill_limit;
    const std::string bytes = make_bytes(fills * fill_size, true);
    std::vector<unsigned char> fill(fill_size);
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(fill.data(), bytes.data() + next * fill_size, fill_size);
        next = (next + 1) % fills;
        benchmark::DoNotOptimize(
            zantolix::text_translate(fill.data(), static_cast<std::uint32_t>(fill_size)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fill_size));
}

// Reads the whole file once per iteration in blocks of `block` bytes, or,
// for a block of 0, where the stream's fills put the bytes (the checksum's
// way).
void read_file(benchmark::State& state, const std::string& name, const char* mode, std::size_t block) {
    std::vector<unsigned char> destination(block);
    std::int64_t delivered = 0;
    for (auto _ : state) {
        zantolix::file_stream* stream = zantolix::stream_open(name.c_str(), mode);
        if (stream == nullptr) {
            state.SkipWithError("stream_open failed");
            return;
        }
        if (block == 0) {
            const unsigned char* bytes;
            while (const std::uint32_t got = zantolix::stream_read_in_place(stream, bytes)) {
                benchmark::DoNotOptimize(bytes);
                delivered += got;
            }
            zantolix::stream_close(stream);
            continue;
        }
        const auto count = static_cast<std::uint32_t>(block);
        std::uint32_t got;
        do {
            got = zantolix::stream_read(stream, destination.data(), count);
            delivered += got;
        } while (got == count);
        benchmark::DoNotOptimize(destination.data());
        zantolix::stream_close(stream);
    }
    state.SetBytesProcessed(delivered);
}

}  // namespace

BENCHMARK(crc32_block)->Arg(256)->Arg(64 << 10)->MinTime(0.3)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zantolix_microbench FOLDER [--benchmark_... flags]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string text = folder + "/crlf.txt";
    const std::string binary = folder + "/no-cr.bin";
    std::ofstream(text, std::ios::binary) << make_bytes(file_size, true);
    std::ofstream(binary, std::ios::binary) << make_bytes(file_size, false);

    struct Case {
        const char* name;
        const std::string& file;
        const char* mode;
        std::size_t block;
    };
    // 256-byte blocks make every byte go through the stream's own text fill.
    const Case cases[] = {
        {"text_fill/crlf_text/block:256", text, "r", 256},
        {"stream_read/r/crlf_text/block:131072", text, "r", 128 << 10},
        {"stream_read/r/no_cr/block:131072", binary, "r", 128 << 10},
        {"stream_read/rb/no_cr/block:131072", binary, "rb", 128 << 10},
        {"stream_read_in_place/r/crlf_text", text, "r", 0},
        {"stream_read_in_place/r/no_cr", binary, "r", 0},
    };
    const zantolix::text_kernel chosen = zantolix::text_kernel_in_use();
    for (const zantolix::text_kernel_entry& entry : zantolix::text_kernels)
        benchmark::RegisterBenchmark((std::string("text_pass/") + entry.name).c_str(),
                                     [kernel = entry.kernel, chosen](benchmark::State& state) {
                                         text_pass(state, kernel);
                                         zantolix::use_text_kernel(chosen);
                                     })
            ->MinTime(0.3)
            ->Repetitions(5);
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name,
                                     [&c](benchmark::State& state) {
                                         read_file(state, c.file, c.mode, c.block);
                                     })
            ->MinTime(0.3)
            ->Repetitions(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(text.c_str());
    std::remove(binary.c_str());
    return 0;
}
