/* compare.rexx FILE1 FILE2: says whether two files hold the same bytes */
parse arg first second
if second = '' then do
   say 'usage: regina compare.rexx FILE1 FILE2'
   exit 2
end
if RxFuncAdd('ZANTOLIXFILECOMPARE', 'zantolix', 'ZANTOLIXFILECOMPARE') <> 0 then do
   say 'cannot load zantolix: is libzantolix.so on LD_LIBRARY_PATH?'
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
exit answer
