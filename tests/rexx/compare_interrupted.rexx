/* Compares a silent FIFO with a file; the test driver sends SIGINT meanwhile */
rc = RxFuncAdd('ZANTOLIXFILECOMPARE', 'zantolix', 'ZANTOLIXFILECOMPARE')
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end
signal on halt name halted
parse arg first second
answer = ZANTOLIXFILECOMPARE(first, second)
say 'answer' answer
do 1000000; nop; end
say 'no halt'
exit 1
halted:
say 'halted, answer' answer
exit 0
