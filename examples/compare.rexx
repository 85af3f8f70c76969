#!/usr/bin/env regina
/* compare.rexx FILE1 FILE2: says whether two files hold the same bytes.
   For names with blanks run it as regina -a compare.rexx FILE1 FILE2.
   Exit code: 0 identical, 1 different, 2 a file cannot be opened or read. */
if arg() > 1 then parse arg first, second
else parse arg first second
parse source . . me
if second = '' then do
   call lineout 'stderr', 'usage:' filespec('name', me) 'FILE1 FILE2'
   exit 2
end
if RxFuncAdd('ZANTOLIXFILECOMPARE', 'zantolix', 'ZANTOLIXFILECOMPARE') <> 0 then do
   call lineout 'stderr', 'cannot load ZANTOLIXFILECOMPARE from zantolix'
   exit 2
end
meaning.0 = 'identical'
meaning.1 = 'different'
meaning.2 = 'cannot open' first
meaning.3 = 'cannot open' second
meaning.4 = 'cannot read' first
meaning.5 = 'cannot read' second
answer = ZANTOLIXFILECOMPARE(first, second)
say left(first, 24) left(second, 24) answer meaning.answer
exit min(answer, 2)
