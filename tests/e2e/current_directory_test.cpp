// How often a call reads the current directory: once for all its relative
// names, never for absolute ones. getcwd is counted by standing in for the
// C library's, which the library's calls reach first: not its fortified
// inline, which a definition of getcwd here would clash with.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "folder_test.h"
#include "library_call.h"

namespace {

std::atomic<int> getcwd_calls{0};

}  // namespace

extern "C" __attribute__((visibility("default"))) char* getcwd(char* buffer, size_t size) {
    using getcwd_function = char* (*)(char*, size_t);
    static const auto real = reinterpret_cast<getcwd_function>(dlsym(RTLD_NEXT, "getcwd"));
    ++getcwd_calls;
    return real(buffer, size);
}

namespace {

using zantolix::compare_answer;

class CurrentDirectory : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        make("a", "same\r\n");
        make("b", "same\r\n");
        enter();
    }

    // The getcwd calls one call makes, and its answer.
    int counted(RexxFunctionHandler* function, std::vector<std::string> names, std::string& answer) {
        getcwd_calls = 0;
        answer = call(function, std::move(names));
        return getcwd_calls.load();
    }
};

TEST_F(CurrentDirectory, ReadOnceForRelativeNamesAndNotForAbsoluteOnes) {
    std::string answer;
    EXPECT_EQ(counted(ZANTOLIXFILECOMPARE, {"a", "b"}, answer), 1);
    EXPECT_EQ(answer, text_of(compare_answer::same));
    EXPECT_EQ(counted(ZANTOLIXFILECOMPARE, {"a", path("b")}, answer), 1);
    EXPECT_EQ(answer, text_of(compare_answer::same));
    EXPECT_EQ(counted(ZANTOLIXFILECOMPARE, {path("a"), path("b")}, answer), 0);
    EXPECT_EQ(answer, text_of(compare_answer::same));
    EXPECT_EQ(counted(ZANTOLIXFILECOMPARE, {"a", "missing"}, answer), 1);
    EXPECT_EQ(answer, text_of(compare_answer::second_not_opened));
    EXPECT_EQ(counted(ZANTOLIXFILECRC32X, {"a"}, answer), 1);
    const std::string relative_checksum = answer;
    EXPECT_EQ(counted(ZANTOLIXFILECRC32X, {path("a")}, answer), 0);
    EXPECT_EQ(answer, relative_checksum);
    // Each call reads it afresh, so a change of folder between calls counts.
    std::filesystem::current_path("/");
    EXPECT_EQ(counted(ZANTOLIXFILECOMPARE, {"a", "b"}, answer), 1);
    EXPECT_EQ(answer, text_of(compare_answer::first_not_opened));
}

}  // namespace
