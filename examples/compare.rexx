#!/usr/bin/env regina
/* compare.rexx FILE1 FILE2: says whether two files hold the same bytes,
   in the words of diff -s. Quote a name with blanks, or run it as
   regina -a compare.rexx FILE1 FILE2.
   Exit code: 0 identical, 1 different, 2 a file cannot be opened or read. */
if \read_arguments('FILE1 FILE2', arg(), arg(1), arg(2), arg(3)) then exit 2
if \start_tool('ZANTOLIXFILECOMPARE') then exit 2
white = ' ' || '090a0b0c0d'x
do a = 1 to 2
   /* The library refuses a name that begins with a comma, and drops white
      space at the end of one, which would compare another file. */
   if left(argv.a, 1) == ',' then argv.a = './'argv.a
   if verify(right(argv.a, 1), white, 'M') > 0 then
      call problem quoted(argv.a)': cannot be checked: the name ends in white space'
end
if problems > 0 then exit 2
first = argv.1
second = argv.2
answer = ZANTOLIXFILECOMPARE(first, second)
select
   when answer = 0 then say 'Files' first 'and' second 'are identical'
   when answer = 1 then say 'Files' first 'and' second 'differ'
   when answer = 2 then call file_problem 'open', first
   when answer = 3 then call file_problem 'open', second
   when answer = 4 then call file_problem 'read', first
   otherwise call file_problem 'read', second
end
exit min(answer, 2)

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
