/* ZANTOLIXFILECRC32X through regina, run in an empty directory */
failures = 0
rc = RxFuncAdd('ZANTOLIXFILECRC32X', 'zantolix', 'ZANTOLIXFILECRC32X')
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end

call make 'abc', 'abc'
call make 'digits', '123456789'
call make 'crlf', '610d0a62'x
call make 'marked', 'abc' || '1a'x
call make 'inner', 'ab' || '1a'x || 'c'
call make 'empty', ''
call make 'dosline', 'one' || '0d0a'x || 'two' || '0d0a'x
address system 'mkdir adir'

call expect 'abc', '352441C23', 'abc'
call expect 'digits', 'CBF439269', '123456789'
call expect 'crlf', 'EF0790FB4', 'CR LF counts as LF, the size as stored'
call expect 'marked', '352441C24', 'a final 1A is not counted'
call expect 'empty', '000000000', 'empty file'
call expect 'missing', '00000000', 'missing file'
call expect '', '00000000', 'empty name'
call expect 'abc' || '00'x || 'junk', '352441C23', 'a NUL ends the name'
call expect '/proc/self/mem', '000000000', 'a file that cannot be read'
/* The size query takes the name as given; the open drops trailing blanks. */
call expect 'abc  ', '352441C2', 'trailing blanks'

inner = ZANTOLIXFILECRC32X('inner')
call check right(inner, 1) = 4 & left(inner, 8) <> '00000000', 'an inner 1A counts ('inner')'
dosline = ZANTOLIXFILECRC32X('dosline')
call check substr(dosline, 9) = 10, 'the size counts the stored bytes ('dosline')'
dir = ZANTOLIXFILECRC32X('adir')
call check left(dir, 8) = '00000000' & datatype(substr(dir, 9), 'W'),,
           'a directory gives zeros and its size ('dir')'

call expect_error40 0
call expect_error40 2

if failures > 0 then do
   say failures 'check(s) failed'
   exit 1
end
say 'crc32x answers: all checks passed'
exit 0

make: procedure
   parse arg name, data
   call charout name, data
   call stream name, 'c', 'close'
   return

expect:
   parse arg e_name, e_want, e_what
   e_got = ZANTOLIXFILECRC32X(e_name)
   call check e_got == e_want & length(e_got) = length(e_want),,
              e_what '(answered' e_got', wanted' e_want')'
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
   if count = 0 then x = ZANTOLIXFILECRC32X()
   else x = ZANTOLIXFILECRC32X('abc', 'abc')
   signal off syntax
   call check 0, count 'arguments gave an answer instead of error 40'
   return
got_syntax:
   signal off syntax
   call check rc = 40, count 'arguments raised error' rc 'instead of 40'
   return
