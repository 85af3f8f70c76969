/* Hostile names and special files through regina, run in an empty directory.
   Each row names a file and says whether the open finds it; both positions of
   the compare and the checksum are checked against that. */
failures = 0
rows = 0
call register_functions
work = directory()
/* The names below are built on the absolute work folder. */
if length(work) > 200 then call fatal 'work folder name too long:' work

call make 'abc', 'abc'
abc_crc = '352441C2'              /* CRC-32 of abc */
full = abc_crc || 3
zeros = '000000003'               /* found by the size query, not opened */
'mkdir adir'

/* Every byte value in a name: at its start, inside it and at its end. A NUL
   ends the name; trailing white space is dropped by the open but not by the
   size query; a leading comma cannot be opened. '/' separates names and has
   a table of its own. */
white = ' ' || '090a0b0c0d'x
call make 'n', 'abc' || '00'x     /* what 'n' NUL 'x' names */
call make 'e', 'trimmed'          /* what 'e' followed by white space names */
call make 'r.e', 'trimmed'
e_crc = left(ZANTOLIXFILECRC32X('r.e'), 8)
do b = 0 to 255
   c = d2c(b)
   if c == '/' then iterate
   /* inside */
   call make 'r.n.'c2x(c), 'abc' || c
   if b > 0 then call make 'n' || c || 'x', 'abc' || c
   call row 'n' || c || 'x', 'r.n.'c2x(c), 1, ZANTOLIXFILECRC32X('r.n.'c2x(c)),,
            'byte' c2x(c) 'inside a name'
   /* at the start */
   if b > 0 then call make c || 's', 'S' || c
   call make 'r.s.'c2x(c), 'S' || c
   select
      when b = 0 then call row c || 's', 'r.s.00', 0, '00000000', 'a name that starts with NUL'
      when c == ',' then call row c || 's', 'r.s.2C', 0, '000000002', 'a leading comma'
      otherwise call row c || 's', 'r.s.'c2x(c), 1, ZANTOLIXFILECRC32X('r.s.'c2x(c)),,
                         'byte' c2x(c) 'at the start of a name'
   end
   /* at the end */
   if b > 0 then call make 'e' || c, 'E' || c
   call make 'r.e.'c2x(c), 'E' || c
   select
      when b = 0 then call row 'e' || c, 'r.e', 1, e_crc || 7, 'a NUL at the end of a name'
      when pos(c, white) > 0 then
         call row 'e' || c, 'r.e', 1, e_crc || 2, 'trailing white space' c2x(c)
      otherwise call row 'e' || c, 'r.e.'c2x(c), 1, ZANTOLIXFILECRC32X('r.e.'c2x(c)),,
                         'byte' c2x(c) 'at the end of a name'
   end
end

/* White space, commas, slashes: names that end up opening abc or nothing. */
root_zeros = '00000000' || size_of('/')
dir_zeros = '00000000' || size_of('adir')
call make ' ', 'abc'
call make ',abc', 'abc'
do w = 1 to length(white)
   call row 'abc' || substr(white, w, 1), 'abc', 1, abc_crc, 'trailing' c2x(substr(white, w, 1))
end
call row 'abc' || white || white, 'abc', 1, abc_crc, 'every kind of trailing white space'
call row 'abc' || copies(' ', 300), 'abc', 1, abc_crc, '300 trailing blanks'
call row 'abc' || 'a0'x, 'abc', 0, '00000000', 'a trailing A0 is not white space'
call row 'abc' || '85'x, 'abc', 0, '00000000', 'a trailing 85 is not white space'
call row ' ', 'abc', 0, zeros, 'a file named by one blank'
call row white, 'abc', 0, '00000000', 'a name of white space only'
call row ',abc', 'abc', 0, zeros, 'a leading comma on a file that exists'
call row ',', 'abc', 0, '00000000', 'a comma alone'
call row '/', 'abc', 0, root_zeros, '/'
call row '//', 'abc', 0, root_zeros, '//'
call row '///', 'abc', 0, root_zeros, '///'
call row 'adir', 'abc', 0, dir_zeros, 'a folder'
call row 'adir/', 'abc', 0, dir_zeros, 'a folder with a trailing /'
call row 'adir//', 'abc', 0, dir_zeros, 'a folder with a trailing //'
call row 'abc/', 'abc', 1, abc_crc, 'a file with a trailing /'
call row 'abc/ ', 'abc', 1, abc_crc, 'a file with a trailing / and a blank'
call row 'abc//', 'abc', 0, '00000000', 'a file with a trailing //'
call row 'abc\', 'abc', 0, '00000000', 'a trailing backslash is part of the name'
call row 'abc:', 'abc', 0, '00000000', 'a trailing colon is part of the name'
call row './abc', 'abc', 1, full, './abc'
call row 'adir/../abc', 'abc', 1, full, 'adir/../abc'
call row '.', 'abc', 0, '00000000' || size_of('.'), '.'
call row work'/abc', 'abc', 1, full, 'the full name'
call row '/'work'//abc', 'abc', 1, full, 'the full name with doubled slashes'

/* Lengths. An absolute name of n bytes: the work folder, slashes, abc. The
   open takes names of up to 259 bytes; the size query up to 4095. */
long = copies('L', 255)           /* the longest name in a folder */
call make long, 'abc'
lengths = '0 1 3 255 258 259 260 261 4095 4096 4097 100000'
do l = 1 to words(lengths)
   n = word(lengths, l)
   select
      when n = 0 then call row '', 'abc', 0, '00000000', 'an empty name'
      when n = 1 then call row 'n', 'r.n.00', 1, ZANTOLIXFILECRC32X('r.n.00'), 'a name of 1 byte'
      when n = 3 then call row 'abc', 'abc', 1, full, 'a name of 3 bytes'
      when n < 260 then call row long_name(n), 'abc', 1, full, 'a name of' n 'bytes'
      when n < 4096 then call row long_name(n), 'abc', 0, zeros, 'a name of' n 'bytes'
      otherwise call row long_name(n), 'abc', 0, '00000000', 'a name of' n 'bytes'
   end
end
call row long_name(259) || ' ', 'abc', 1, abc_crc, '259 bytes and a trailing blank'
call row long_name(258) || '/', 'abc', 1, abc_crc, '258 bytes and a trailing /'
/* The limit counts the slash that the open would drop. */
call row long_name(259) || '/', 'abc', 0, '00000000', '259 bytes and a trailing /'
call row long, 'abc', 0, zeros, 'a relative name of 255 bytes'
call row long || 'M', 'abc', 0, '00000000', 'a relative name of 256 bytes'

/* The full name: the current folder, '/' and the name, at most 259 bytes.
   In deep.259 a one-byte name makes a full name of 259 bytes, in deep.260 one
   of 260. */
deep.259 = folder_for(259)
deep.260 = folder_for(260)
call make deep.259'/f', 'abc'
call make deep.260'/f', 'abc'
if directory(deep.259) \== deep.259 then call fatal 'cannot enter' deep.259
call row 'f', work'/abc', 1, full, 'a full name of 259 bytes'
call row 'f/', work'/abc', 1, abc_crc, 'a full name of 259 bytes from f/'
call row './f', work'/abc', 0, zeros, 'a full name of 261 bytes from ./f'
call row deep.259'/f', work'/abc', 1, full, 'an absolute name of 259 bytes'
call row deep.260'/f', work'/abc', 0, zeros, 'an absolute name of 260 bytes'
if directory(deep.260) \== deep.260 then call fatal 'cannot enter' deep.260
call row 'f', work'/abc', 0, zeros, 'a full name of 260 bytes'
/* A current folder that is gone has no full name for a relative name. */
'mkdir' work'/gone'
if directory(work'/gone') \== work'/gone' then call fatal 'cannot enter' work'/gone'
'rmdir' work'/gone'
call row 'abc', work'/abc', 0, '00000000', 'a relative name in a removed folder'
call row work'/abc', work'/abc', 1, full, 'an absolute name in a removed folder'
call directory work

/* Symbolic links are followed by the kernel. */
'ln -s abc to.abc'
'ln -s adir to.adir'
'ln -s missing to.missing'
'ln -s loop loop'
call row 'to.abc', 'abc', 1, full, 'a link to a file'
call row 'to.adir', 'abc', 0, dir_zeros, 'a link to a folder'
call row 'to.missing', 'abc', 0, '00000000', 'a link to nothing'
call row 'loop', 'abc', 0, '00000000', 'a link to itself'

/* Devices: where the compare decides, and the checksum ends, without
   reading forever. /dev/zero's endless checksum is in the signal tests. */
call make 'empty', ''
call make 'zeros', copies('00'x, 1000000)
call compare_row '/dev/null', '/dev/null', 0
call compare_row '/dev/null', 'empty', 0
call compare_row 'empty', '/dev/null', 0
call compare_row '/dev/null', 'abc', 1
call compare_row '/dev/zero', 'abc', 1
call compare_row 'abc', '/dev/zero', 1
call compare_row '/dev/zero', '/dev/null', 1
call compare_row 'zeros', '/dev/zero', 1
call compare_row '/dev/zero', 'zeros', 1
call compare_row '/dev/zero', '/dev/urandom', 1
call compare_row '/dev/urandom', '/dev/urandom', 1
call crc_row '/dev/null', '000000000'
/* A file that shows the size 0 and holds data is read to its end. */
'cat /proc/version > version'
call compare_row '/proc/version', 'version', 0
call compare_row 'version', '/proc/version', 0
call crc_row '/proc/version', left(ZANTOLIXFILECRC32X('version'), 8) || 0
/* A device ends at its first 1A: a random checksum, the size 0. */
random = ZANTOLIXFILECRC32X('/dev/urandom')
call check length(random) = 9 & verify(left(random, 8), '0123456789ABCDEF') = 0 &,
           right(random, 1) == '0', 'crc32x: /dev/urandom answered' random

if failures > 0 then do
   say failures 'check(s) failed in' rows 'rows'
   exit 1
end
say 'hostile names:' rows 'rows, all checks passed'
exit 0

/* NAME names the file REF (OPENS 1) or nothing that opens (OPENS 0): the
   compare answers 0 or 2 with NAME first, 0 or 3 with it second, and the
   checksum answers CRC. */
row:
   parse arg r_name, r_ref, r_opens, r_crc, r_what
   rows = rows + 1
   r_got = ZANTOLIXFILECOMPARE(r_name, r_ref)
   call check r_got == word('2 0', r_opens + 1), 'compare first:' r_what '(answered' r_got')'
   r_got = ZANTOLIXFILECOMPARE(r_ref, r_name)
   call check r_got == word('3 0', r_opens + 1), 'compare second:' r_what '(answered' r_got')'
   r_got = ZANTOLIXFILECRC32X(r_name)
   call check r_got == r_crc, 'crc32x:' r_what '(answered' r_got', wanted' r_crc')'
   return

compare_row:
   parse arg r_first, r_second, r_want
   rows = rows + 1
   r_got = ZANTOLIXFILECOMPARE(r_first, r_second)
   call check r_got == r_want, 'compare:' r_first r_second '(answered' r_got', wanted' r_want')'
   return

crc_row:
   parse arg r_name, r_want
   rows = rows + 1
   r_got = ZANTOLIXFILECRC32X(r_name)
   call check r_got == r_want, 'crc32x:' r_name '(answered' r_got', wanted' r_want')'
   return

/* An absolute name of N bytes for work/abc. */
long_name: procedure expose work
   return work || copies('/', arg(1) - length(work) - 4) || '/abc'

/* A folder below work whose name and '/f' make N bytes. */
folder_for: procedure expose work
   folder = work'/'copies('d', arg(1) - length(work) - 3)
   'mkdir' folder
   return folder

size_of: procedure
   address system 'stat -c %s' arg(1) with output stem out.
   return out.1
