// Text mode on real files and FIFOs, around the fill boundary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fileio/file_stream.h"
#include "folder_test.h"

using namespace zantolix;

namespace {

// The rows place their special bytes relative to this length, so they stay on the boundary if the
// limit changes.
constexpr std::size_t fill = stream_fill_limit;

class TextFiles : public FolderTest {
protected:
    // The counter gives each file of a test its own name: f0, f1 and so on.
    std::string write(const std::string& bytes) { return make("f" + std::to_string(files_++), bytes); }
    // All reads of `block` bytes, until one comes back short.
    static std::vector<std::string> reads(const std::string& path, const char* mode, std::uint32_t block) {
        std::vector<std::string> out;
        file_stream* stream = stream_open(path.c_str(), mode);
        // A failed open becomes a piece of text, so the caller's comparison fails and shows it.
        if (stream == nullptr) return {"(no stream)"};
        std::vector<char> buffer(block);
        std::uint32_t got;
        // The short read is kept too, so the last piece may be empty: 256 bytes in blocks of 256
        // give two pieces. The block must not be 0, or got would equal it forever.
        do {
            got = stream_read(stream, buffer.data(), block);
            out.emplace_back(buffer.data(), got);
        } while (got == block);
        stream_close(stream);
        return out;
    }
    static std::string text(const std::string& path, std::uint32_t block = 256) {
        std::string all;
        for (const std::string& part : reads(path, "r", block)) all += part;
        return all;
    }
    int files_ = 0;
};

TEST_F(TextFiles, AroundTheFillBoundary) {
    // One byte less than a fill, so the byte appended next is the last of the first fill and the
    // one after it begins the second.
    const std::string xs(fill - 1, 'x');
    struct Row {
        const char* what;
        std::string data;
        std::string delivered;
    } rows[] = {
        {"a fill's worth ending in 1A", xs + "\x1a", xs},
        {"1A at the end of a fill, more after it",
         xs + "\x1a"
              "y",
         xs + "\x1a"
              "y"},
        {"CR ends a fill, LF begins the next",
         xs + "\r\n"
              "tail",
         xs + "\n"
              "tail"},
        {"CR ends a fill, a final 1A follows", xs + "\r\x1a", xs + "\r"},
        {"a lone 1A", "\x1a", ""},
    };
    for (const Row& row : rows) {
        const std::string path = write(row.data);
        for (std::uint32_t block : {1u, 3u, 256u, 16384u, stream_fill_limit})
            EXPECT_EQ(text(path, block), row.delivered) << row.what << ", reads of " << block;
    }
    // Binary mode delivers the same lone byte that text mode takes as the end mark.
    EXPECT_EQ(reads(write("\x1a"), "rb", 256), std::vector<std::string>{"\x1a"});
}

TEST_F(TextFiles, OnlyTheLastReadIsShort) {
    // The file has 300 bytes, and CR LF becomes one LF, so 299 are delivered: 256 and then 43. The
    // dropped CR must shorten the last read only.
    const std::string path = write(std::string(298, 'x') + "\r\n");
    const std::vector<std::string> got = reads(path, "r", 256);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 256u);
    EXPECT_EQ(got[1].size(), 43u);
    EXPECT_EQ(got[1].back(), '\n');
}

TEST_F(TextFiles, SameBytesWhateverTheReadSize) {
    std::mt19937 generator(99);
    // The literal is split because the a and b would otherwise be read as further digits of the
    // hex escape. The fixed seed makes each run use the same data.
    const char alphabet[] =
        "\r\n\x1a"
        "ab\r\n";
    std::string data(3 * fill + 17, ' ');
    // The - 1 leaves out the literal's terminating NUL.
    for (char& c : data) c = alphabet[generator() % (sizeof alphabet - 1)];
    const std::string path = write(data);
    const std::string by256 = text(path, 256);
    EXPECT_EQ(text(path, 1), by256);
    EXPECT_EQ(text(path, 3), by256);
    // Guards the comparisons above: if no byte were dropped, they would agree without testing the
    // translation.
    EXPECT_LT(by256.size(), data.size());
}

TEST_F(TextFiles, FifoEndsAtTheMark) {
    const std::string path = make_fifo("fifo");
    ASSERT_FALSE(HasFailure());
    // The writer needs its own thread, since opening a FIFO for writing blocks until a reader
    // opens it.
    std::thread writer([&] {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd,
                          "ab\x1a"
                          "cd",
                          5),
                  5);
        usleep(50000);
        EXPECT_EQ(::write(fd, "more", 4), 4);
        close(fd);
    });
    file_stream* stream = stream_open(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char block[256];
    EXPECT_EQ(stream_read(stream, block, sizeof block), 2u);
    EXPECT_EQ(std::string(block, 2), "ab");
    // Longer than the writer's pause, so that "more" is normally waiting in the FIFO when the next
    // read has to answer 0 all the same.
    usleep(100000);
    EXPECT_EQ(stream_read(stream, block, sizeof block), 0u);
    EXPECT_FALSE(stream_error(stream));
    // The join comes before the close: with no reader left, the writer's second write would raise
    // SIGPIPE.
    writer.join();
    stream_close(stream);
}

}  // namespace
