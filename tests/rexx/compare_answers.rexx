/* ZANTOLIXFILECOMPARE through regina: every answer, run in an empty directory */
failures = 0
rc = RxFuncAdd('ZANTOLIXFILECOMPARE', 'zantolix', 'ZANTOLIXFILECOMPARE')
if rc <> 0 then call fatal 'RxFuncAdd answered' rc
rc = RxFuncAdd('OTHERNAME', 'zantolix', 'ZANTOLIXFILECOMPARE')
if rc <> 0 then call fatal 'RxFuncAdd of another name answered' rc

block = copies(xrange('00'x, 'ff'x), 64)        /* 16384 bytes */
call make 'empty1', ''
call make 'empty2', ''
call make 'one.16k', block
call make 'two.16k', block
call make 'one.32k', block || block
call make 'two.32k', block || block
call make 'abc', 'abc'
call make 'abcd', 'abcd'
call make 'abd', 'abd'
call make 'crlf', 'a' || '0d0a'x || 'b'
call make 'lf', 'a' || '0a'x || 'b'
call make 'mark', 'abc' || '1a'x
address system 'mkdir adir'

call expect 'empty1', 'empty2', 0, 'two empty files'
call expect 'one.16k', 'two.16k', 0, 'equal files of one block'
call expect 'one.32k', 'two.32k', 0, 'equal files of two blocks'
call expect 'abc', 'abc', 0, 'the same name twice'
call expect 'abc', 'abcd', 1, 'first is a prefix of second'
call expect 'abcd', 'abc', 1, 'second is a prefix of first'
call expect 'abc', 'abd', 1, 'last byte differs'
call expect 'crlf', 'lf', 1, 'CR LF against LF'
call expect 'abc', 'mark', 1, 'a trailing 1A counts'
call expect 'one.16k', 'one.32k', 1, 'one block against two'
call expect 'missing', 'abc', 2, 'missing first'
call expect 'missing', 'missing', 2, 'both missing'
call expect 'adir', 'abc', 2, 'directory first'
call expect '', 'abc', 2, 'empty first name'
call expect 'abc', 'missing', 3, 'missing second'
call expect 'abc', 'adir', 3, 'directory second'
call expect 'abc', '', 3, 'empty second name'
call expect '/proc/self/mem', 'abc', 4, 'read error in first'
call expect 'abc', '/proc/self/mem', 5, 'read error in second'
call expect '/proc/self/mem', '/proc/self/mem', 4, 'read errors in both'
call expect 'abc  ' || '09'x, 'abc' || '0a'x, 0, 'trailing white space'
call expect 'adir/', 'abc', 2, 'directory with a trailing slash'
call expect 'abc' || '00'x || 'junk', 'abc', 0, 'a NUL ends the name'
call expect ',abc', 'abc', 2, 'a leading comma'
call expect copies('x', 300), 'abc', 2, 'a name of 300 bytes'

call check ZANTOLIXFILECOMPARE(, 'abc') = 2, 'omitted first argument'
call check OTHERNAME('abc', 'abd') = 1, 'registered under another name'
call check length(ZANTOLIXFILECOMPARE('abc', 'abc')) = 1, 'answer length'

call expect_error40 0
call expect_error40 1
call expect_error40 3

if failures > 0 then do
   say failures 'check(s) failed'
   exit 1
end
say 'compare answers: all checks passed'
exit 0

make: procedure
   parse arg name, data
   call charout name, data
   call stream name, 'c', 'close'
   return

expect:
   parse arg e_first, e_second, e_want, e_what
   e_got = ZANTOLIXFILECOMPARE(e_first, e_second)
   call check e_got == e_want, e_what '(answered' e_got', wanted' e_want')'
   return

check:
   parse arg c_ok, c_what
   if \c_ok then do
      say 'FAILED:' c_what
      failures = failures + 1
   end
   return

expect_error40:
   parse arg count
   signal on syntax name got_syntax
   select
      when count = 0 then x = ZANTOLIXFILECOMPARE()
      when count = 1 then x = ZANTOLIXFILECOMPARE('abc')
      otherwise x = ZANTOLIXFILECOMPARE('abc', 'abc', 'abc')
   end
   signal off syntax
   call check 0, count 'arguments gave an answer instead of error 40'
   return
got_syntax:
   signal off syntax
   call check rc = 40, count 'arguments raised error' rc 'instead of 40'
   return

fatal:
   say 'FAILED:' arg(1)
   exit 1
