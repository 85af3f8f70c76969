/* compare_of.rexx FILE1 FILE2 WANTED: the compare of the two must answer WANTED */
parse arg first second wanted
rc = RxFuncAdd('ZANTOLIXFILECOMPARE', 'zantolix', 'ZANTOLIXFILECOMPARE')
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end
got = ZANTOLIXFILECOMPARE(first, second)
if got \== wanted then do; say 'FAILED:' first second 'answered' got', wanted' wanted; exit 1; end
say first second 'answered' got
exit 0
