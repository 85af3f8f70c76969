// The stream registry with streams opened and closed on several threads.
// The threads take turns, since the scripted platform serves one at a time.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fileio/stream_internal.h"
#include "fileio/stream_registry.h"
#include "nothing_left.h"

using namespace zantolix;

namespace {

using StreamRegistry = scripted::NothingLeftTest;

file_stream* open_on_a_thread_of_its_own(const char* name, const char* mode) {
    file_stream* stream = nullptr;
    std::thread([&] { stream = stream_open(name, mode); }).join();
    return stream;
}

TEST_F(StreamRegistry, TerminationClosesTheStreamsOfEveryThreadNewestFirst) {
    scripted::add_file("file", {"x"});
    std::vector<file_stream*> opened;
    for (int i = 0; i < 5; ++i) {
        opened.push_back(open_on_a_thread_of_its_own("file", "rb"));
        opened.push_back(stream_open("file", i % 2 ? "r" : "rb"));  // this thread's own
    }
    std::vector<os2::HFILE> newest_first;
    for (auto each = opened.rbegin(); each != opened.rend(); ++each) {
        ASSERT_NE(*each, nullptr);
        newest_first.push_back((*each)->handle);
    }
    EXPECT_EQ(registered_stream_count(), opened.size());
    close_registered_streams();
    EXPECT_EQ(scripted::platform().closed_handles, newest_first);
}

TEST_F(StreamRegistry, AStreamCanBeClosedOnAnotherThread) {
    scripted::add_file("file", {"x"});
    file_stream* elsewhere = open_on_a_thread_of_its_own("file", "rb");
    file_stream* here = stream_open("file", "rb");
    ASSERT_NE(elsewhere, nullptr);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(stream_close(elsewhere), 0);
    int closed_there = 1;
    std::thread([&] { closed_there = stream_close(here); }).join();
    EXPECT_EQ(closed_there, 0);
    // Closed once, a stream is no member of any thread's list.
    EXPECT_EQ(stream_close(here), -1);
    EXPECT_EQ(scripted::platform().closes, 2);
}

// Records registered and removed by many threads at once end in an empty
// registry; under ThreadSanitizer this shows the shards are guarded.
TEST(StreamRegistryRecords, ManyThreadsAtOnce) {
    constexpr int thread_count = 80;  // more than one thread to some shards
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([] {
            file_stream records[3];
            for (int round = 0; round < 2000; ++round) {
                for (file_stream& record : records) registry_add(&record);
                EXPECT_TRUE(registry_remove(&records[1]));
                EXPECT_TRUE(registry_remove(&records[2]));
                EXPECT_TRUE(registry_remove(&records[0]));
                EXPECT_FALSE(registry_remove(&records[0]));
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(registered_stream_count(), 0u);
}

}  // namespace
