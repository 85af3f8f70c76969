// The checksum's answer, written by hand, against printf with its formats.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "package/call_contract.h"

namespace {

// Runs every pairing of six checksums and nine optional sizes through the writer, and compares the
// text and its reported length with what snprintf makes of %08X, followed by %ld when there is a
// size.
TEST(ChecksumAnswer, SameBytesAsItsFormats) {
    const std::uint32_t crcs[] = {0, 1, 0x1A, 0xDEADBEEF, 0x0000ABCD, 0xFFFFFFFF};
    const std::optional<std::int32_t> sizes[] = {std::nullopt, 0, 1, 9, 10, -1, 12345, INT32_MAX, INT32_MIN};
    for (const std::uint32_t crc : crcs)
        for (const std::optional<std::int32_t>& size : sizes) {
            char wanted[32];
            if (size) std::snprintf(wanted, sizeof wanted, "%08X%ld", crc, static_cast<long>(*size));
            else
                std::snprintf(wanted, sizeof wanted, "%08X", crc);
            char buffer[256];
            // Filling with '#' leaves no stray zero byte, so EXPECT_STREQ passes only if the
            // writer ends the string itself.
            std::memset(buffer, '#', sizeof buffer);
            RXSTRING result;
            MAKERXSTRING(result, buffer, sizeof buffer);
            zantolix::write_checksum_answer(result, crc, size ? &*size : nullptr);
            EXPECT_STREQ(buffer, wanted);
            EXPECT_EQ(result.strlength, std::strlen(wanted)) << wanted;
        }
}

}  // namespace
