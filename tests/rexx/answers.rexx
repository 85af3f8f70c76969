/* Both functions through regina: every answer, run in an empty directory */
failures = 0
call register_functions
rc = RxFuncAdd('OTHERNAME', 'zantolix', 'ZANTOLIXFILECOMPARE')
if rc <> 0 then call fatal 'RxFuncAdd of another name answered' rc

/* ZANTOLIXFILECOMPARE */
block = copies(xrange('00'x, 'ff'x), 64)        /* 16384 bytes */
call make 'empty1', ''
call make 'empty2', ''
call make 'one.16k', block
call make 'two.16k', block
call make 'one.32k', block || block
call make 'two.32k', block || block
/* past two of the largest fills (128 KiB), alike but for their last byte */
call make 'one.long', copies(block, 16) || 'a'
call make 'two.long', copies(block, 16) || 'a'
call make 'other.long', copies(block, 16) || 'b'
call make 'abc', 'abc'
call make 'abcd', 'abcd'
call make 'abd', 'abd'
call make 'crlf', 'a' || '0d0a'x || 'b'
call make 'lf', 'a' || '0a'x || 'b'
call make 'mark', 'abc' || '1a'x
'mkdir adir'

call expect_compare 'empty1', 'empty2', 0, 'two empty files'
call expect_compare 'one.16k', 'two.16k', 0, 'equal files of 16 KiB'
call expect_compare 'one.32k', 'two.32k', 0, 'equal files of 32 KiB'
call expect_compare 'abc', 'abc', 0, 'the same name twice'
call expect_compare 'abc', 'abcd', 1, 'first is a prefix of second'
call expect_compare 'abcd', 'abc', 1, 'second is a prefix of first'
call expect_compare 'abc', 'abd', 1, 'last byte differs'
call expect_compare 'crlf', 'lf', 1, 'CR LF against LF'
call expect_compare 'abc', 'mark', 1, 'a trailing 1A counts'
call expect_compare 'one.16k', 'one.32k', 1, '16 KiB against 32 KiB'
call expect_compare 'one.long', 'two.long', 0, 'equal files of 256 KiB and a byte'
call expect_compare 'one.long', 'other.long', 1, 'files of 256 KiB and a byte, the last differs'
call expect_compare 'one.long', 'one.32k', 1, 'a long file against a short one'
call expect_compare 'missing', 'abc', 2, 'missing first'
call expect_compare 'missing', 'missing', 2, 'both missing'
call expect_compare 'adir', 'abc', 2, 'directory first'
call expect_compare '', 'abc', 2, 'empty first name'
call expect_compare 'abc', 'missing', 3, 'missing second'
call expect_compare 'abc', 'adir', 3, 'directory second'
call expect_compare 'abc', '', 3, 'empty second name'
call expect_compare '/proc/self/mem', 'abc', 4, 'read error in first'
call expect_compare 'abc', '/proc/self/mem', 5, 'read error in second'
call expect_compare '/proc/self/mem', '/proc/self/mem', 4, 'read errors in both'
call expect_compare 'abc  ' || '09'x, 'abc' || '0a'x, 0, 'trailing white space'
call expect_compare 'adir/', 'abc', 2, 'directory with a trailing slash'
call expect_compare 'abc' || '00'x || 'junk', 'abc', 0, 'a NUL ends the name'
call expect_compare ',abc', 'abc', 2, 'a leading comma'
call expect_compare copies('x', 300), 'abc', 2, 'a name of 300 bytes'

call check ZANTOLIXFILECOMPARE(, 'abc') = 2, 'omitted first argument'
call check OTHERNAME('abc', 'abd') = 1, 'registered under another name'
call check length(ZANTOLIXFILECOMPARE('abc', 'abc')) = 1, 'answer length'

call expect_error40 'ZANTOLIXFILECOMPARE', ''
call expect_error40 'ZANTOLIXFILECOMPARE', "'abc'"
call expect_error40 'ZANTOLIXFILECOMPARE', "'abc', 'abc', 'abc'"

/* ZANTOLIXFILECRC32X */
call make 'digits', '123456789'
call make 'marked', 'abc' || '1a'x
call make 'inner', 'ab' || '1a'x || 'c'
call make 'empty', ''
call make 'dosline', 'one' || '0d0a'x || 'two' || '0d0a'x

call expect_crc 'abc', '352441C23', 'abc'
call expect_crc 'digits', 'CBF439269', '123456789'
call expect_crc 'crlf', 'EF0790FB4', 'CR LF counts as LF, the size as stored'
call expect_crc 'marked', '352441C24', 'a final 1A is not counted'
call expect_crc 'empty', '000000000', 'empty file'
call expect_crc 'missing', '00000000', 'missing file'
call expect_crc '', '00000000', 'empty name'
call expect_crc 'abc' || '00'x || 'junk', '352441C23', 'a NUL ends the name'
call expect_crc '/proc/self/mem', '000000000', 'a file that cannot be read'
/* The size query takes the name as given; the open drops trailing blanks. */
call expect_crc 'abc  ', '352441C2', 'trailing blanks'

inner = ZANTOLIXFILECRC32X('inner')
call check right(inner, 1) = 4 & left(inner, 8) <> '00000000', 'an inner 1A counts ('inner')'
dosline = ZANTOLIXFILECRC32X('dosline')
call check substr(dosline, 9) = 10, 'the size counts the stored bytes ('dosline')'
dir = ZANTOLIXFILECRC32X('adir')
call check left(dir, 8) = '00000000' & datatype(substr(dir, 9), 'W'),,
           'a directory gives zeros and its size ('dir')'

call expect_error40 'ZANTOLIXFILECRC32X', ''
call expect_error40 'ZANTOLIXFILECRC32X', "'abc', 'abc'"

if failures > 0 then do
   say failures 'check(s) failed'
   exit 1
end
say 'answers: all checks passed'
exit 0

expect_compare:
   parse arg e_first, e_second, e_want, e_what
   e_got = ZANTOLIXFILECOMPARE(e_first, e_second)
   call check e_got == e_want, 'compare:' e_what '(answered' e_got', wanted' e_want')'
   return

expect_crc:
   parse arg e_name, e_want, e_what
   e_got = ZANTOLIXFILECRC32X(e_name)
   call check e_got == e_want & length(e_got) = length(e_want),,
              'crc32x:' e_what '(answered' e_got', wanted' e_want')'
   return

/* A wrong argument count raises error 40 */
expect_error40:
   parse arg x_function, x_arguments
   signal on syntax name got_syntax
   interpret 'x =' x_function'('x_arguments')'
   signal off syntax
   call check 0, x_function'('x_arguments') gave an answer instead of error 40'
   return
got_syntax:
   signal off syntax
   call check rc = 40, x_function'('x_arguments') raised error' rc 'instead of 40'
   return
