#include "call_contract.h"
#include "exports.h"
#include "file_compare.h"

/* ZANTOLIXFILECOMPARE(file1, file2) -> "0" same bytes, "1" different,
   "2"/"3" file1/file2 cannot be opened, "4"/"5" reading file1/file2 failed */
APIRET APIENTRY ZANTOLIXFILECOMPARE(PCSZ /*name*/, ULONG argc, PRXSTRING argv, PCSZ /*queuename*/,
                                    PRXSTRING retstr) {
    using namespace zantolix;
    return run_call(argc, 2, [&]() noexcept {
        const argument_name first(argv[0]);
        const argument_name second(argv[1]);
        write_answer(*retstr, static_cast<char>(compare_files(first.c_str(), second.c_str())));
    });
}
