// Calls on several threads at once each get the answer they would get alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "folder_test.h"
#include "library_call.h"

namespace {

using zantolix::compare_answer;
using Threads = FolderTest;

TEST_F(Threads, OverlappingCallsEachAnswerAsAlone) {
    struct Pair {
        std::string first, second, answer, checksum;
    };
    std::vector<Pair> pairs;
    for (int t = 0; t < 8; ++t) {
        // Sizes cross block boundaries; odd pairs differ in their last byte.
        // Text with CR LF line ends, so that the checksum goes through the translation.
        std::string bytes;
        while (bytes.size() < 5000u * (t + 1))
            bytes += std::string(t + 5, static_cast<char>('a' + t)) + "\r\n";
        const std::string first = make("a" + std::to_string(t), bytes);
        if (t % 2) bytes.back() = '!';
        const std::string second = make("b" + std::to_string(t), bytes);
        pairs.push_back({first, second, text_of(t % 2 ? compare_answer::different : compare_answer::same),
                         call(ZANTOLIXFILECRC32X, {first})});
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
}

}  // namespace
