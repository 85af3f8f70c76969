// Text mode over the scripted platform: the delivered bytes follow the rules
// however the data is cut into system reads and caller reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fileio/stream_internal.h"
#include "fileio/text_kernel.h"
#include "scripted_platform.h"
#include "text_rules.h"

using namespace zantolix;

// gtest names each kernel's run by its name.
namespace zantolix {
void PrintTo(const text_kernel_entry& entry, std::ostream* out) {
    *out << entry.name;
}
}  // namespace zantolix

namespace {

std::string reference(const std::string& data, bool device) {
    return scripted::text_mode_reference(data, device);
}

struct Delivery {
    std::string bytes;
    bool error;
};

// Reads the whole stream in reads of `read_size` bytes until a read comes
// back short, or, for a read size of 0, where the fills put the bytes, the
// way the checksum does.
Delivery read_text(const std::string& data, bool device, std::size_t chunk, std::uint32_t read_size,
                   int fail_read_at = -1) {
    scripted::reset();
    scripted::File file{data};
    file.device = device;
    file.chunk = chunk;
    file.fail_read_at = fail_read_at;
    scripted::add_file("text", file);
    file_stream* stream = stream_open("text", "r");
    if (stream == nullptr) return {"(no stream)", true};
    Delivery delivery{"", false};
    const unsigned char* in_place;
    for (std::uint32_t count; read_size == 0 && (count = stream_read_in_place(stream, in_place)) != 0;)
        delivery.bytes.append(reinterpret_cast<const char*>(in_place), count);
    std::vector<char> block(std::max<std::uint32_t>(read_size, 1));
    for (; read_size > 0;) {
        const std::uint32_t got = stream_read(stream, block.data(), read_size);
        delivery.bytes.append(block.data(), got);
        if (got < read_size) break;
    }
    // Once the data has ended, it stays ended.
    if (stream_read(stream, block.data(), 1) != 0) delivery.bytes += "(more)";
    delivery.error = stream_error(stream);
    stream_close(stream);
    return delivery;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string from_hex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

void expect_every_cut(const std::string& data, bool device, const std::string& wanted,
                      const std::vector<std::size_t>& chunks) {
    for (std::size_t chunk : chunks)
        for (std::uint32_t read_size : {0u, 1u, 3u, 256u, stream_fill_limit}) {
            const Delivery got = read_text(data, device, chunk, read_size);
            ASSERT_EQ(hex(got.bytes), hex(wanted)) << (device ? "device" : "disk") << " data " << hex(data)
                                                   << " chunk " << chunk << " reads of " << read_size;
            ASSERT_FALSE(got.error);
        }
}

std::vector<std::size_t> all_chunkings(std::size_t length) {
    std::vector<std::size_t> chunks;
    for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(length, 1); ++chunk) chunks.push_back(chunk);
    chunks.push_back(static_cast<std::size_t>(-1));
    return chunks;
}

// The rules through each text kernel; one this CPU lacks is skipped, and the
// test output says so.
class TextKernel : public ::testing::TestWithParam<text_kernel_entry> {
protected:
    void SetUp() override {
        if (!use_text_kernel(GetParam().kernel))
            GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " kernel";
    }
    void TearDown() override { use_text_kernel(loaded_with); }

private:
    const text_kernel loaded_with = text_kernel_in_use();
};

std::string kernel_label(const ::testing::TestParamInfo<text_kernel_entry>& info) {
    std::string label;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) label += *c;
    return label;
}

INSTANTIATE_TEST_SUITE_P(EachKernel, TextKernel, ::testing::ValuesIn(text_kernels), kernel_label);

TEST(TextKernelChoice, TheWidestKernelTheCpuRuns) {
    const text_kernel_entry* widest = nullptr;
    for (const text_kernel_entry& entry : text_kernels)
        if (widest == nullptr && entry.supported()) widest = &entry;
    ASSERT_NE(widest, nullptr) << "the portable kernel is not listed";
    EXPECT_EQ(text_kernel_in_use(), widest->kernel);
    std::cout << "text kernel chosen on this CPU: " << text_kernel_name(text_kernel_in_use()) << "\n";
}

// The pass alone, against a byte loop: every length to a few blocks, every
// start alignment, data from all CR LF to none, and each with a CR as its
// last byte (where a read ends) with an LF past it.
TEST_P(TextKernel, PassMatchesAByteLoop) {
    std::mt19937 generator(20261225);
    const char alphabet[] = {'\r', '\n', 'a', '\r', '\n', '\x1a', '\0', '\r'};
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    for (std::size_t length : {1023u, 1024u, 4096u, 65537u}) lengths.push_back(length);
    std::vector<unsigned char> buffer(65537 + 64);
    for (std::size_t length : lengths)
        for (std::size_t offset = 0; offset < 64; offset += (length > 300 ? 7 : 1))
            for (int density : {0, 1, 2, 8})  // 0: CR LF pairs only
                for (bool cr_last : {false, true}) {
                    std::string data(length, 'x');
                    for (std::size_t i = 0; i < length; ++i) {
                        if (density == 0) data[i] = i % 2 ? '\n' : '\r';
                        else if (generator() % density == 0)
                            data[i] = alphabet[generator() % sizeof alphabet];
                    }
                    if (cr_last && length > 0) data.back() = '\r';
                    std::string wanted;
                    for (std::size_t i = 0; i < length; ++i)
                        if (!(data[i] == '\r' && i + 1 < length && data[i + 1] == '\n')) wanted += data[i];
                    unsigned char* start = buffer.data() + offset;
                    std::copy(data.begin(), data.end(), start);
                    buffer[offset + length] = '\n';  // an LF just past the end must not count
                    const std::uint32_t kept = text_translate(start, static_cast<std::uint32_t>(length));
                    ASSERT_EQ(std::string(reinterpret_cast<char*>(start), kept), wanted)
                        << "length " << length << " offset " << offset << " density " << density
                        << (cr_last ? ", CR last" : "");
                }
}

TEST_P(TextKernel, TableOfRules) {
    struct Row {
        const char* data;
        const char* disk;
        const char* device;
    } rows[] = {
        {"", "", ""},
        {"61 0D 0A 62", "61 0A 62", "61 0A 62"},
        {"0A 0D", "0A 0D", "0A 0D"},
        {"0D 0D 0A", "0D 0A", "0D 0A"},
        {"0D 0D", "0D 0D", "0D 0D"},
        {"61 0D 62", "61 0D 62", "61 0D 62"},
        {"61 62 0D", "61 62 0D", "61 62 0D"},
        {"00 0D 0A 00", "00 0A 00", "00 0A 00"},
        {"1A", "", ""},
        {"1A 1A", "1A", ""},
        {"61 62 1A", "61 62", "61 62"},
        {"61 62 1A 63 64", "61 62 1A 63 64", "61 62"},
        {"0D 1A", "0D", "0D"},
        {"0D 0A 1A", "0A", "0A"},
        {"0D 1A 0A", "0D 1A 0A", "0D"},
        {"61 1A 0D 0A", "61 1A 0A", "61"},
        {"61 0D 0A 1A 1A", "61 0A 1A", "61 0A"},
    };
    for (const Row& row : rows) {
        const std::string data = row.data[0] ? from_hex(row.data) : "";
        const std::string disk = row.disk[0] ? from_hex(row.disk) : "";
        const std::string device = row.device[0] ? from_hex(row.device) : "";
        ASSERT_EQ(hex(reference(data, false)), hex(disk)) << "reference, disk: " << row.data;
        ASSERT_EQ(hex(reference(data, true)), hex(device)) << "reference, device: " << row.data;
        expect_every_cut(data, false, disk, all_chunkings(data.size()));
        expect_every_cut(data, true, device, all_chunkings(data.size()));
    }
}

TEST_P(TextKernel, RandomDataDenseInControlBytes) {
    std::mt19937 generator(20261222);
    const char alphabet[] = {'\r', '\n', '\x1a', 'a', '\r', '\n', '\x1a', '\0'};
    // Lengths and system-read sizes that straddle the smallest buffer, twice
    // it, and the largest fill.
    constexpr std::size_t small = stream_buffer_minimum, large = stream_fill_limit;
    const std::vector<std::size_t> chunks = {1,
                                             2,
                                             3,
                                             7,
                                             255,
                                             256,
                                             small - 1,
                                             small,
                                             small + 1,
                                             large - 1,
                                             large,
                                             large + 1,
                                             static_cast<std::size_t>(-1)};
    for (std::size_t length :
         {std::size_t{255}, std::size_t{256}, std::size_t{257}, small - 1, small, small + 1, 2 * small - 1,
          2 * small, 2 * small + 1, large - 1, large, large + 1}) {
        for (int sample = 0; sample < 3; ++sample) {
            std::string data(length, '\0');
            for (char& c : data) c = alphabet[generator() % sizeof alphabet];
            // Push the first mark back so that device streams have data to deliver.
            for (std::size_t i = 0; i < length * 3 / 4; ++i)
                if (data[i] == '\x1a') data[i] = 'b';
            if (sample == 1) data.back() = '\x1a';
            if (sample == 2) data.back() = '\r';
            expect_every_cut(data, false, reference(data, false), chunks);
            expect_every_cut(data, true, reference(data, true), chunks);
        }
    }
}

// Failures inside a text-mode fill: the fill yields nothing, the error
// indicator is set, and nothing after that is delivered, a held byte
// included.
TEST(TextMode, FailuresInsideAFill) {
    struct Row {
        const char* what;
        std::string data;
        std::size_t chunk;
        int fail_read_at;
        std::string delivered;
    } rows[] = {
        {"the first read", "ab", 99, 0, ""},
        {"the read after a held 1A",
         "ab\x1a"
         "cd",
         3, 1, "ab"},
        {"the read after a held CR", "a\rb", 2, 1, "a"},
        {"the read after a lone CR", "a\rb", 1, 2, "a"},
    };
    for (const Row& row : rows) {
        const Delivery got = read_text(row.data, false, row.chunk, 256, row.fail_read_at);
        EXPECT_EQ(hex(got.bytes), hex(row.delivered)) << row.what;
        EXPECT_TRUE(got.error) << row.what;
        EXPECT_TRUE(scripted::platform().open_handles.empty()) << row.what;
    }
}

TEST(TextMode, AHeldByteCostsNoSystemCall) {
    // A fill ending in a 1A that the file goes on after: the 1A waits for the
    // next fill, which the data needs anyway; nothing is read twice.
    scripted::Platform& p = scripted::reset();
    scripted::File file{
        "ab\x1a"
        "cd"};
    file.chunk = 3;
    scripted::add_file("text", file);
    file_stream* stream = stream_open("text", "r");
    ASSERT_NE(stream, nullptr);
    char block[8];
    ASSERT_EQ(stream_read(stream, block, sizeof block), 5u);
    EXPECT_EQ(std::string(block, 5),
              "ab\x1a"
              "cd");
    EXPECT_EQ(p.reads, 2);
    stream_close(stream);
}

TEST(TextMode, DeviceStreamStopsAsking) {
    scripted::Platform& p = scripted::reset();
    scripted::File file{
        "ab\x1a"
        "more and more"};
    file.device = true;
    scripted::add_file("tty", file);
    file_stream* stream = stream_open("tty", "r");
    ASSERT_NE(stream, nullptr);
    char block[256];
    EXPECT_EQ(stream_read(stream, block, sizeof block), 2u);
    const int reads = p.reads;
    EXPECT_EQ(stream_read(stream, block, sizeof block), 0u);
    EXPECT_EQ(p.reads, reads) << "a device stream past its mark makes no system read";
    EXPECT_FALSE(stream_error(stream));
    stream_close(stream);
}

}  // namespace
