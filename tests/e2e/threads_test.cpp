// Calls on several threads at once each get the answer they would get alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library_call.h"

namespace {

TEST(Threads, OverlappingCallsEachAnswerAsAlone) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zantolix-threads-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Pair {
        std::string first, second, answer, checksum;
    };
    std::vector<Pair> pairs;
    for (int t = 0; t < 8; ++t) {
        // Sizes cross block boundaries; odd pairs differ in their last byte.
        // Text with CR LF line ends, so that the checksum goes through the translation.
        std::string bytes;
        while (bytes.size() < 5000u * (t + 1)) bytes += std::string(t + 5, static_cast<char>('a' + t)) + "\r\n";
        const std::string first = (dir / ("a" + std::to_string(t))).string();
        const std::string second = (dir / ("b" + std::to_string(t))).string();
        std::ofstream(first, std::ios::binary) << bytes;
        if (t % 2) bytes.back() = '!';
        std::ofstream(second, std::ios::binary) << bytes;
        pairs.push_back({first, second, t % 2 ? "1" : "0", call(ZANTOLIXFILECRC32X, {first})});
    }

    for (const Pair& pair : pairs) ASSERT_NE(pair.checksum.substr(0, 8), "00000000");

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const Pair& pair : pairs)
        threads.emplace_back([&, pair] {
            for (int round = 0; round < 200; ++round) {
                if (call(ZANTOLIXFILECOMPARE, {pair.first, pair.second}) != pair.answer) ++wrong;
                if (call(ZANTOLIXFILECRC32X, {pair.first}) != pair.checksum) ++wrong;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    fs::remove_all(dir);
}

}  // namespace
