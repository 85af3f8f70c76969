// The stream layer over the scripted platform: opens, reads and closes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileio/file_status.h"
#include "fileio/stream_internal.h"
#include "nothing_left.h"

using namespace zantolix;

namespace {

// The factor 7 alone repeats after 256 bytes, so i / 251 is added to set later stretches apart:
// byte 0 is 0, while byte 256 is 1792 + 1, which masks to 1. Data delivered a multiple of 256
// bytes out of place therefore still compares unequal.
std::string pattern(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

using StreamTest = scripted::NothingLeftTest;

TEST(StreamName, Preparation) {
    // One character below the limit leaves room for the terminating NUL in a buffer of
    // stream_name_limit. The rows built on it show that trailing white space does not count
    // towards the length, while a trailing slash does, even though the slash of "dir/" is dropped.
    const std::string longest(stream_name_limit - 1, 'n');
    struct Row {
        std::string name;
        bool opens;
        std::string prepared;
    } rows[] = {
        {"", false, ""},
        {",file", false, ""},
        {" \t\n\v\f\r", false, ""},
        {"file", true, "file"},
        {"file \t\n\v\f\r", true, "file"},
        {"  lead", true, "  lead"},
        {"dir/", true, "dir"},
        {"dir//", true, "dir//"},
        {"/", true, "/"},
        {"a,b\\c:", true, "a,b\\c:"},
        {longest, true, longest},
        {longest + "x", false, ""},
        {longest + "   ", true, longest},
        {longest + "/", false, ""},
    };
    for (const Row& row : rows) {
        char prepared[stream_name_limit];
        const bool opens = prepare_stream_name(row.name.c_str(), prepared);
        EXPECT_EQ(opens, row.opens) << "name: " << row.name;
        // The prepared name is compared only when the call accepted it and the row wanted that.
        // For a refused name the test sets no rule on what the buffer holds.
        if (opens && row.opens) {
            EXPECT_EQ(std::string(prepared), row.prepared) << "name: " << row.name;
        }
    }
    // The null name stands outside the table because a row keeps its name in a std::string, which
    // cannot be built from a null pointer.
    char prepared[stream_name_limit];
    EXPECT_FALSE(prepare_stream_name(nullptr, prepared));
}

TEST_F(StreamTest, OpenRefusesWithoutAsking) {
    // The file exists, so the rows with a null, "w" or "r+" mode are refused for the mode and not
    // for a missing file.
    scripted::add_file("file", {"x"});
    struct Row {
        const char* name;
        const char* mode;
    } rows[] = {{nullptr, "rb"},   {"", "rb"},    {",file", "rb"}, {"  \t", "rb"},
                {"file", nullptr}, {"file", "w"}, {"file", "r+"}};
    for (const Row& row : rows) {
        EXPECT_EQ(stream_open(row.name, row.mode), nullptr) << (row.name ? row.name : "(null)");
    }
    // One count covers all the rows: a bad name or mode has to be refused before the first system
    // call, not after a failed one.
    EXPECT_EQ(scripted::platform().system_calls(), 0);
}

TEST_F(StreamTest, EachFailingOpenStepLeavesNothing) {
    struct Row {
        const char* what;
        void (*arrange)(scripted::Platform&);
    } rows[] = {
        {"no such file", [](scripted::Platform&) {}},
        {"full name fails",
         [](scripted::Platform& p) {
             // The file is there in this row and the next, so the scripted result is the one thing
             // that can make the open fail.
             scripted::add_file("file", {"x"});
             p.full_name_result = os2::ERROR_BUFFER_OVERFLOW;
         }},
        {"sharing violation",
         [](scripted::Platform& p) {
             scripted::add_file("file", {"x"});
             p.open_results = {os2::ERROR_SHARING_VIOLATION};
         }},
    };
    for (const Row& row : rows) {
        // A fresh platform for each row keeps a scripted failure or a file from reaching the next
        // one. It has to come before arrange, which fills in the platform that reset returns.
        scripted::Platform& p = scripted::reset();
        row.arrange(p);
        EXPECT_EQ(stream_open("file", "rb"), nullptr) << row.what;
        EXPECT_TRUE(p.open_handles.empty()) << row.what;
    }
}

// Both calls that can run out of file handles, the open and the status
// query, raise the limit once and try once more, and only when the raise
// worked.
TEST_F(StreamTest, HandleLimitIsRaisedOnceAndTheCallRetriedOnce) {
    constexpr os2::APIRET too_many = os2::ERROR_TOO_MANY_OPEN_FILES;
    // The results are used up one per call, and a call past the last of them succeeds. In the
    // first row call 1 gets too_many, the raise works and call 2 succeeds: 2 calls, 1 raise. In
    // the second row call 2 fails as well and no second raise follows. A failed raise leaves it at
    // 1 call, and another error, such as access denied, asks for no raise.
    struct Row {
        std::vector<os2::APIRET> results;
        os2::APIRET raise;
        bool succeeds;
        int calls;
        int raises;
    } rows[] = {
        {{too_many}, os2::NO_ERROR, true, 2, 1},
        {{too_many, too_many}, os2::NO_ERROR, false, 2, 1},
        {{too_many}, os2::ERROR_NOT_ENOUGH_MEMORY, false, 1, 1},
        {{os2::ERROR_ACCESS_DENIED}, os2::NO_ERROR, false, 1, 0},
    };
    for (const bool open : {true, false}) {
        for (const Row& row : rows) {
            scripted::Platform& p = scripted::reset();
            // The three bytes give the status query a size to check, so success there means the
            // right answer and not just a true result.
            scripted::add_file("file", {"abc"});
            (open ? p.open_results : p.status_results) = row.results;
            p.raise_result = row.raise;
            bool succeeded;
            if (open) {
                file_stream* stream = stream_open("file", "rb");
                succeeded = stream != nullptr;
                // In the failing rows this passes a null pointer, which stream_close answers with
                // -1 without a system close.
                stream_close(stream);
            } else {
                std::int32_t size = 0;
                succeeded = file_status("file", size) && size == 3;
            }
            const char* what = open ? "open" : "status";
            EXPECT_EQ(succeeded, row.succeeds) << what;
            EXPECT_EQ(open ? p.opens : p.status_queries, row.calls) << what;
            EXPECT_EQ(p.raises, row.raises) << what;
        }
    }
}

TEST_F(StreamTest, OpenTakesTheNameWithoutTrailingWhiteSpace) {
    scripted::add_file("name", {"x"});
    // A writable array, so that the comparison after the open would show it if the white space
    // were cut off in the caller's own string instead of in a copy.
    char name[] = "name \t\n";
    file_stream* stream = stream_open(name, "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(scripted::platform().opened_names, std::vector<std::string>{"name"});
    EXPECT_STREQ(name, "name \t\n");
    EXPECT_EQ(stream_close(stream), 0);
}

TEST_F(StreamTest, OpenTellsDiskFilesFromDevices) {
    // Both files hold the same bytes and differ in the device flag alone, so the kind cannot come
    // from the contents.
    scripted::File device{"abc"};
    device.device = true;
    scripted::add_file("tty", device);
    scripted::add_file("file", {"abc"});
    for (const char* name : {"tty", "file"}) {
        file_stream* stream = stream_open(name, "rb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->kind, name[0] == 't' ? stream_kind::device_stream : stream_kind::disk_file);
        stream_close(stream);
    }
}

// A system read that answers short does not end a read; no fill asks for
// more than the fill limit.
TEST_F(StreamTest, ShortSystemReadsDoNotEndARead) {
    // The 5 extra bytes keep the length from being a multiple of the fill limit, so the data ends
    // inside a fill. The chunk is the most that one system read answers: 7 makes nearly every read
    // short, and the other two sit just below and at the limit.
    const std::string bytes = pattern(3 * stream_fill_limit + 5);
    for (std::size_t chunk :
         {std::size_t{7}, std::size_t{stream_fill_limit} - 1, std::size_t{stream_fill_limit}}) {
        for (bool device : {false, true}) {
            scripted::Platform& p = scripted::reset();
            scripted::File file{bytes};
            file.chunk = chunk;
            file.device = device;
            scripted::add_file("file", file);
            file_stream* stream = stream_open("file", "rb");
            ASSERT_NE(stream, nullptr);
            // Ten bytes more than the file holds, so the single stream_read cannot stop because
            // its block is full. It has to go on through the short answers until it finds the end.
            std::vector<char> out(bytes.size() + 10);
            EXPECT_EQ(stream_read(stream, out.data(), static_cast<std::uint32_t>(out.size())), bytes.size())
                << "chunk " << chunk;
            EXPECT_EQ(std::string(out.data(), bytes.size()), bytes) << "chunk " << chunk;
            EXPECT_FALSE(stream_error(stream));
            for (os2::ULONG asked : p.read_sizes_asked) EXPECT_LE(asked, stream_fill_limit);
            EXPECT_EQ(stream_close(stream), 0);
        }
    }
}

TEST_F(StreamTest, ReadCountsFollowTheBlockSize) {
    scripted::add_file("file", {pattern(10000)});
    file_stream* stream = stream_open("file", "rb");
    ASSERT_NE(stream, nullptr);
    std::vector<char> block(stream_fill_limit);
    // The block is at least as large as the file, so one read delivers all of it and the next one
    // finds nothing.
    EXPECT_EQ(stream_read(stream, block.data(), stream_fill_limit), 10000u);
    EXPECT_EQ(stream_read(stream, block.data(), stream_fill_limit), 0u);
    stream_close(stream);

    stream = stream_open("file", "rb");
    ASSERT_NE(stream, nullptr);
    std::vector<std::uint32_t> counts;
    std::uint32_t count;
    while ((count = stream_read(stream, block.data(), 256)) == 256) counts.push_back(count);
    // 10000 is 39 * 256 + 16. The loop stores the 39 full reads and leaves the short one, 16, in
    // count.
    EXPECT_EQ(counts.size(), 39u);
    EXPECT_EQ(count, 16u);
    // Asking for no bytes answers 0, like the end of the data, and does not set the error
    // indicator.
    EXPECT_EQ(stream_read(stream, block.data(), 0), 0u);
    EXPECT_FALSE(stream_error(stream));
    stream_close(stream);
}

// A read that stops short at the size the file had at open ends a disk
// file: later reads ask the system no more. A file that shows no size (as in
// /proc) and a device stream end only with an empty read, and a device
// stream is asked again after one.
TEST_F(StreamTest, WhenTheSystemIsAskedAgain) {
    // Both counts are of system reads. The 1000 bytes in pieces of 300 arrive as 300, 300, 300 and
    // 100; the fourth stops at the file's size, so no empty read is needed. A full buffer's worth
    // is not short, so a second, empty read has to find the end. With a size of 0 reported, the
    // same 1000 bytes take 2 reads.
    struct Row {
        const char* what;
        std::string bytes;
        bool device;
        long long reported_size;
        std::size_t chunk;
        int reads_to_the_end;
        int reads_after_the_end;
    } rows[] = {
        // No CR and no 0x1A: text mode delivers them as they are.
        {"empty file", "", false, -1, 99, 1, 0},
        {"small file", std::string(1000, 'x'), false, -1, 9999, 1, 0},
        {"small file in short pieces", std::string(1000, 'x'), false, -1, 300, 4, 0},
        {"a buffer's worth, then the empty read", std::string(stream_fill_limit, 'x'), false, -1,
         stream_fill_limit, 2, 0},
        {"shows no size", std::string(1000, 'x'), false, 0, 9999, 2, 0},
        {"device", std::string(1000, 'x'), true, -1, 9999, 2, 1},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.bytes.find_first_of("\r\x1a"), std::string::npos) << row.what;
        for (const char* mode : {"rb", "r"}) {
            scripted::Platform& p = scripted::reset();
            scripted::File file{row.bytes};
            file.device = row.device;
            file.reported_size = row.reported_size;
            file.chunk = row.chunk;
            scripted::add_file("file", file);
            file_stream* stream = stream_open("file", mode);
            ASSERT_NE(stream, nullptr);
            // One byte more than the data makes the first stream_read run on to the end, and gives
            // the empty file a block to read into.
            std::vector<char> block(row.bytes.size() + 1);
            EXPECT_EQ(stream_read(stream, block.data(), static_cast<std::uint32_t>(block.size())),
                      row.bytes.size())
                << row.what << ' ' << mode;
            EXPECT_EQ(p.reads, row.reads_to_the_end) << row.what << ' ' << mode;
            EXPECT_EQ(stream_read(stream, block.data(), 1), 0u) << row.what << ' ' << mode;
            // The count includes the reads made so far, so a disk file must add none here and the
            // device exactly one.
            EXPECT_EQ(p.reads, row.reads_to_the_end + row.reads_after_the_end) << row.what << ' ' << mode;
            EXPECT_FALSE(stream_error(stream));
            stream_close(stream);
        }
    }
}

// A block of at least a buffer's worth is read into straight, in one system
// read of the block's size; a smaller one goes through the buffer.
TEST_F(StreamTest, LargeBlocksAreReadIntoStraight) {
    const std::string bytes = pattern(3 * stream_fill_limit);
    scripted::Platform& p = scripted::platform();
    scripted::add_file("file", {bytes});
    file_stream* stream = stream_open("file", "rb");
    ASSERT_NE(stream, nullptr);
    // The sizes expected below depend on this: with a smaller buffer the first read would ask for
    // less.
    ASSERT_EQ(stream_block_size(stream), stream_fill_limit);
    std::vector<char> out(bytes.size());
    // These 100 bytes cause a system read of a whole fill. The next call takes the remaining
    // stream_fill_limit - 100 from the buffer and asks for nothing, so the buffer is empty when
    // the large block comes.
    EXPECT_EQ(stream_read(stream, out.data(), 100), 100u);
    EXPECT_EQ(stream_read(stream, out.data() + 100, stream_fill_limit - 100), stream_fill_limit - 100);
    EXPECT_EQ(stream_read(stream, out.data() + stream_fill_limit, 2 * stream_fill_limit),
              2 * stream_fill_limit);
    EXPECT_EQ(std::string(out.data(), out.size()), bytes);
    // The last call wants twice the fill limit and is met by two system reads of the limit each,
    // which makes three with the first fill. No fourth read looks for the end, since the block was
    // filled.
    EXPECT_EQ(p.read_sizes_asked,
              (std::vector<os2::ULONG>{stream_fill_limit, stream_fill_limit, stream_fill_limit}));
    stream_close(stream);
}

TEST_F(StreamTest, FailedReadSetsTheIndicatorAndStopsAllReading) {
    scripted::File file{pattern(3 * stream_fill_limit)};
    // System reads are counted from 0, so the first fill succeeds.
    file.fail_read_at = 1;  // the second fill
    scripted::add_file("file", file);
    file_stream* stream = stream_open("file", "rb");
    ASSERT_NE(stream, nullptr);
    std::vector<char> out(3 * stream_fill_limit);
    // The bytes that arrived before the failure are still delivered, so a short count alone does
    // not tell an error from the end; the caller has to ask stream_error.
    EXPECT_EQ(stream_read(stream, out.data(), static_cast<std::uint32_t>(out.size())), stream_fill_limit);
    EXPECT_TRUE(stream_error(stream));
    // The count is taken after the failure, so the next read shows that the error is remembered:
    // it answers 0 without a system call and leaves the indicator set.
    const int calls = scripted::platform().system_calls();
    EXPECT_EQ(stream_read(stream, out.data(), 16), 0u);
    EXPECT_EQ(scripted::platform().system_calls(), calls);
    EXPECT_TRUE(stream_error(stream));
    EXPECT_EQ(stream_close(stream), 0);
}

TEST_F(StreamTest, CloseReleasesEachStreamOnce) {
    scripted::add_file("file", {"x"});
    EXPECT_EQ(stream_close(nullptr), -1);
    EXPECT_EQ(scripted::platform().closes, 0);

    file_stream* first = stream_open("file", "rb");
    file_stream* second = stream_open("file", "rb");  // readers share
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(stream_close(first), 0);
    // Each stream has a handle of its own: closing the first must leave the second one's open.
    EXPECT_EQ(scripted::platform().open_handles.size(), 1u);
    EXPECT_EQ(stream_close(second), 0);
    EXPECT_EQ(scripted::platform().closes, 2);
}

// The descriptor is gone even when close reports an error, so the stream
// goes with it.
TEST_F(StreamTest, FailedCloseStillReleasesTheStream) {
    scripted::File file{"x"};
    file.fail_close = true;
    scripted::add_file("file", file);
    file_stream* stream = stream_open("file", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream_close(stream), -1);
    // The -1 reports the error but does not ask for another try: the system close is made once,
    // and the caller must not use the stream again.
    EXPECT_EQ(scripted::platform().closes, 1);
}

}  // namespace
