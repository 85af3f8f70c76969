// CRC-32 engine, whole-file checksum and file status over the scripted platform.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "checksum/crc32.h"
#include "fileio/file_status.h"
#include "fileio/file_stream.h"
#include "nothing_left.h"
#include "text_rules.h"

using namespace zantolix;

namespace {

// Checks the CRC-32 routine against slower references written here, then runs file_crc32 and
// file_status on files held in memory. One reference shifts bit by bit and the other looks up a
// table built at compile time; fixed answers and zlib tie them to the standard CRC-32. The file
// tests add a named file to the scripted platform, call by that name and compare the result. That
// platform also injects short reads, read errors and changes during reading.
constexpr std::uint32_t crc32_polynomial = 0xEDB88320u;

// Bit by bit, without the table.
std::uint32_t bitwise_crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The mask 0 - (crc & 1) is 0 for an even register and 0xFFFFFFFF for an odd one, so the
        // polynomial goes in exactly when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc32_polynomial & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Entry i is i after eight reflected shift steps.
constexpr std::array<std::uint32_t, 256> crc32_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int step = 0; step < 8; ++step)
            value = (value & 1u) ? (value >> 1) ^ crc32_polynomial : value >> 1;
        table[i] = value;
    }
    return table;
}();

// Checked while compiling, so a wrong table stops the build before it can serve as a reference.
static_assert(crc32_table[0] == 0x00000000u);
static_assert(crc32_table[1] == 0x77073096u);
static_assert(crc32_table[2] == 0xEE0E612Cu);
static_assert(crc32_table[255] == 0x2D02EF8Du);

// The byte-table reference, one lookup a byte.
std::uint32_t table_crc32(const unsigned char* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // One entry does the work of eight single shifts. For a first byte 'a' the index is 0xFF ^
    // 0x61 = 0x9E.
    for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ crc32_table[(crc ^ bytes[i]) & 0xFFu];
    return ~crc;
}

std::uint32_t crc_of(const std::string& bytes) {
    return zantolix::crc32(0, bytes.data(), bytes.size());
}

TEST(Crc32, KnownAnswers) {
    struct Row {
        std::string data;
        std::uint32_t crc;
    } rows[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"abc", 0x352441C2u},
        {"a\nb", 0xEF0790FBu},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Row& row : rows) EXPECT_EQ(crc_of(row.data), row.crc) << row.data;
    // An empty block changes nothing, wherever it points.
    for (const char* empty : {"x", static_cast<const char*>(nullptr)})
        EXPECT_EQ(zantolix::crc32(0x12345678u, empty, 0), 0x12345678u);
}

TEST(Crc32, TableMatchesTheShiftSteps) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::string byte(1, static_cast<char>(i));
        // One byte from a zero register is the table entry itself; the running
        // value of a zero register is its complement.
        EXPECT_EQ(~zantolix::crc32(0xFFFFFFFFu, byte.data(), 1), crc32_table[i]) << i;
        EXPECT_EQ(crc_of(byte), bitwise_crc32(byte)) << i;
    }
}

// The fast kernel against the table and zlib, over lengths around its block
// sizes, every alignment of the start and random splits into pieces.
TEST(Crc32, FastKernelMatchesTheTableAndZlib) {
    // The fixed seed makes a failing length and offset come back on the next run.
    std::mt19937 generator(20261222);
    // Room for the longest fill length from any start below 64. The fixed length 70000 must fit as
    // well, from its last start at 52.
    std::vector<unsigned char> data(3 * stream_fill_limit + 1 + 64);
    for (unsigned char& c : data) c = static_cast<unsigned char>(generator());
    std::vector<std::size_t> lengths = {0,   1,   7,   8,   15,   16,   31,   32,   63,    64,    127,
                                        128, 255, 256, 257, 1023, 1024, 4095, 4096, 65535, 65536, 70000};
    for (std::size_t length = 2; length <= 300; ++length) lengths.push_back(length);
    for (std::size_t fills = 1; fills <= 3; ++fills)
        for (std::size_t length :
             {fills * stream_fill_limit - 1, fills * stream_fill_limit, fills * stream_fill_limit + 1})
            lengths.push_back(length);
    for (int i = 0; i < 40; ++i) lengths.push_back(generator() % 70000);
    // Longer blocks try fewer starts: all 64 up to 256 bytes, every third up to 4096, and 0, 13,
    // 26, 39 and 52 beyond.
    for (std::size_t length : lengths)
        for (std::size_t offset = 0; offset < 64; offset += (length > 4096 ? 13 : length > 256 ? 3 : 1)) {
            const unsigned char* start = data.data() + offset;
            const std::uint32_t wanted = table_crc32(start, length);
            ASSERT_EQ(zantolix::crc32(0, start, length), wanted)
                << "length " << length << " offset " << offset;
            ASSERT_EQ(::crc32(0, start, static_cast<uInt>(length)), wanted) << "zlib, length " << length;
            std::uint32_t pieces = 0;
            for (std::size_t done = 0; done < length;) {
                const std::size_t piece = std::min<std::size_t>(length - done, 1 + generator() % 600);
                // The checksum so far goes back in as the start value, so the pieces must join
                // into the checksum of the whole.
                pieces = zantolix::crc32(pieces, start + done, piece);
                done += piece;
            }
            ASSERT_EQ(pieces, wanted) << "in pieces, length " << length << " offset " << offset;
        }
}

using FileCrc32 = scripted::NothingLeftTest;

TEST_F(FileCrc32, ChecksumOfTheTextModeBytes) {
    scripted::add_file("crlf", {"a\r\nb"});
    scripted::add_file("mark", {"abc\x1a"});
    scripted::add_file("empty", {""});
    std::string large(70000, 'z');
    // Two bytes replace two, so the size stays 70000 while pairs stand at 100, 400, up to 69700.
    for (std::size_t i = 100; i < large.size(); i += 300) large.replace(i, 2, "\r\n");
    scripted::File chunked{large};
    chunked.chunk = 1000;
    scripted::add_file("large", chunked);

    // Text mode drops the CR, which leaves the same three bytes as in the known answers.
    EXPECT_EQ(file_crc32("crlf"), 0xEF0790FBu);
    EXPECT_EQ(file_crc32("mark"), 0x352441C2u);
    EXPECT_EQ(file_crc32("empty"), 0u);
    // A missing file and a null name give 0 as an empty file does, so 0 alone does not say which
    // it was.
    EXPECT_EQ(file_crc32("missing"), 0u);
    EXPECT_EQ(file_crc32(nullptr), 0u);
    EXPECT_EQ(file_crc32("large"), bitwise_crc32(scripted::text_mode_reference(large, false)));
}

TEST_F(FileCrc32, ReadErrorGivesZeroNotAPartialChecksum) {
    scripted::File file{std::string(3 * stream_fill_limit, 'q')};
    // Counted from 0, so the third read fails after earlier ones have delivered data.
    file.fail_read_at = 2;
    scripted::add_file("bad", file);
    EXPECT_EQ(file_crc32("bad"), 0u);
}

TEST_F(FileCrc32, AFileThatChangesWhileReadHasNoChecksum) {
    const std::string bytes(3 * stream_fill_limit, 'q');
    // If each read takes stream_fill_limit bytes, reads 0 to 2 take the data and read 3 meets the
    // end, so even a change that late must cost the checksum.
    struct Row {
        const char* what;
        bool device;
        int modified_at_read;
        bool has_checksum;
    } rows[] = {
        {"unchanged", false, -1, true},
        {"touched at the first read", false, 0, false},
        {"touched at the last read", false, 3, false},
        {"a device stream has no version", true, 1, true},
    };
    for (const Row& row : rows) {
        scripted::reset();
        scripted::File file{bytes};
        file.device = row.device;
        file.modified_at_read = row.modified_at_read;
        scripted::add_file("file", file);
        EXPECT_EQ(file_crc32("file"), row.has_checksum ? bitwise_crc32(bytes) : 0u) << row.what;
    }
}

class FileStatus : public ::testing::Test {
protected:
    void SetUp() override { scripted::reset(); }
};

TEST_F(FileStatus, SizeIsTheStoredCountReadAsSigned) {
    // A count from 2147483648 up reads as itself less 4294967296, so 3000000000 gives -1294967296.
    struct Row {
        long long stored;
        std::int32_t size;
    } rows[] = {
        {0, 0},
        {4, 4},
        {2147483647LL, 2147483647},
        {2147483648LL, -2147483647 - 1},
        {3000000000LL, -1294967296},
        {4294967295LL, -1},
        {4294967296LL + 5, 5},  // past 32 bits the count wraps
    };
    for (const Row& row : rows) {
        scripted::File file{"x"};
        // The file holds one byte, so a size taken from its contents would be 1 and fail every
        // row.
        file.reported_size = row.stored;
        scripted::add_file("f", file);
        // A value that no row expects, so a size left unset fails.
        std::int32_t size = 12345;
        ASSERT_TRUE(file_status("f", size)) << row.stored;
        EXPECT_EQ(size, row.size) << row.stored;
    }
    std::int32_t size;
    EXPECT_FALSE(file_status("missing", size));
    EXPECT_FALSE(file_status(nullptr, size));
}

}  // namespace
