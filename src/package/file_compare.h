#pragma once

namespace zantolix {

// What a compare answers, as the character its result string holds.
enum class compare_answer : char {
    same = '0',                // both files hold the same bytes
    different = '1',           // they differ in a byte or in length
    first_not_opened = '2',    // the first file cannot be opened
    second_not_opened = '3',   // the second file cannot be opened
    first_read_failed = '4',   // a read of the first file failed
    second_read_failed = '5',  // a read of the second file failed
};

compare_answer compare_files(const char* first_name, const char* second_name) noexcept;

}  // namespace zantolix
