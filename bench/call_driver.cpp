// Calls the package's functions the way a REXX host does: dlopen the library
// by path, look the handler up with dlsym, pass an argv of RXSTRINGs and a
// 256-byte result buffer; a return of 0 means the function answered.
//
//   zantolix_driver LIBRARY threads T CALLS FOLDER PAIRS
//       T threads, started together, each make CALLS compares of FOLDER/aI
//       with FOLDER/bI, I cycling through 1..PAIRS from its own offset. Every
//       answer must be "0". Prints "calls N seconds S".
//   zantolix_driver LIBRARY compare FILE1 FILE2
//   zantolix_driver LIBRARY crc FILE
//       One warm-up call, then the call itself between two getppid() calls
//       that mark it for strace. Prints the answer.
#include <dlfcn.h>
#include <rexxsaa.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "library_call.h"  // the call itself, as the tests make it

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "zantolix_driver: %s\n", message.c_str());
    std::exit(2);
}

RexxFunctionHandler* look_up(void* library, const char* name) {
    auto* handler = reinterpret_cast<RexxFunctionHandler*>(dlsym(library, name));
    if (handler == nullptr) fail(std::string("no ") + name + " in the library");
    return handler;
}

// The argument strings of every pair are made before the threads start and
// each thread has its own result buffer, so that a call costs the library's
// work and nothing of the driver's own, as in the C driver it is set against.
int run_threads(RexxFunctionHandler* compare, int threads, long calls, const std::string& folder, int pairs) {
    std::vector<std::string> names;
    for (int i = 1; i <= pairs; ++i) {
        names.push_back(folder + "/a" + std::to_string(i));
        names.push_back(folder + "/b" + std::to_string(i));
    }
    std::vector<RXSTRING> arguments(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        MAKERXSTRING(arguments[i], names[i].data(), names[i].size());
    std::atomic<long> wrong{0};
    std::latch start(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            char buffer[256];
            start.arrive_and_wait();
            for (long c = 0; c < calls; ++c) {
                const auto i = static_cast<std::size_t>((t * static_cast<long>(pairs) / threads + c) % pairs);
                RXSTRING result;
                MAKERXSTRING(result, buffer, sizeof buffer);
                const bool same =
                    compare("ZANTOLIXFILECOMPARE", 2, &arguments[2 * i], "SESSION", &result) == 0 &&
                    result.strlength == 1 && buffer[0] == static_cast<char>(zantolix::compare_answer::same);
                if (!same && wrong++ == 0)
                    std::fprintf(stderr, "zantolix_driver: %s %s answered %.*s\n", names[2 * i].c_str(),
                                 names[2 * i + 1].c_str(), static_cast<int>(result.strlength), buffer);
            }
        });
    start.arrive_and_wait();
    const auto began = std::chrono::steady_clock::now();
    for (std::thread& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("calls %ld seconds %.6f\n", calls * threads, seconds);
    return wrong == 0 ? 0 : 1;
}

int run_once(RexxFunctionHandler* handler, const std::vector<std::string>& arguments) {
    call(handler, arguments);
    getppid();
    const std::string answer = call(handler, arguments);
    getppid();
    std::printf("%s\n", answer.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        fail("usage: zantolix_driver LIBRARY threads T CALLS FOLDER PAIRS | compare FILE1 FILE2 | crc FILE");
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) fail(dlerror());
    const std::string mode = argv[2];
    int status = 2;
    if (mode == "threads" && argc == 7) {
        const int threads = std::atoi(argv[3]);
        const long calls = std::atol(argv[4]);
        const int pairs = std::atoi(argv[6]);
        if (threads < 1 || calls < 1 || pairs < 1) fail("threads, calls and pairs must be at least 1");
        status = run_threads(look_up(library, "ZANTOLIXFILECOMPARE"), threads, calls, argv[5], pairs);
    } else if (mode == "compare" && argc == 5) {
        status = run_once(look_up(library, "ZANTOLIXFILECOMPARE"), {argv[3], argv[4]});
    } else if (mode == "crc" && argc == 4) {
        status = run_once(look_up(library, "ZANTOLIXFILECRC32X"), {argv[3]});
    } else {
        fail("unknown mode or wrong number of arguments");
    }
    dlclose(library);
    return status;
}
