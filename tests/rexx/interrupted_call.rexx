/* interrupted_call.rexx FUNCTION FILE [FILE]: calls FUNCTION on the files
   while the test driver sends SIGINT; HALT must come after the answer */
parse arg function first second
rc = RxFuncAdd(function, 'zantolix', function)
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end
signal on halt name halted
answer = '(none)'
if second = '' then interpret 'answer =' function'(first)'
else interpret 'answer =' function'(first, second)'
say 'answer' answer
do 1000000; nop; end
say 'no halt'
exit 1
halted:
say 'halted, answer' answer
exit 0
