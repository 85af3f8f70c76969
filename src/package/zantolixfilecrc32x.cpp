#include "../checksum/crc32.h"
#include "../fileio/file_status.h"
#include "call_contract.h"
#include "exports.h"

/* ZANTOLIXFILECRC32X(file) -> CRC-32 of the file's text-mode bytes as 8
   hexadecimal digits, followed by its stored size when the size is known */
APIRET APIENTRY ZANTOLIXFILECRC32X(PCSZ /*name*/, ULONG argc, PRXSTRING argv, PCSZ /*queuename*/,
                                   PRXSTRING retstr) {
    using namespace zantolix;
    return run_call(argc, 1, [&]() noexcept {
        const argument_name file(argv[0]);
        std::int32_t size = 0;
        const bool have_size = file_status(file.c_str(), size);
        const std::uint32_t crc = file_crc32(file.c_str());
        write_checksum_answer(*retstr, crc, have_size ? &size : nullptr);
    });
}
