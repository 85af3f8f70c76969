/* Run while another process holds a write lock on locked.dat */
rc = RxFuncAdd('ZANTOLIXFILECOMPARE', 'zantolix', 'ZANTOLIXFILECOMPARE')
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end
call charout 'free.dat', 'free'
call stream 'free.dat', 'c', 'close'
failures = 0
first = ZANTOLIXFILECOMPARE('locked.dat', 'free.dat')
second = ZANTOLIXFILECOMPARE('free.dat', 'locked.dat')
if first <> 2 then do; say 'FAILED: write-locked first answered' first; failures = failures + 1; end
if second <> 3 then do; say 'FAILED: write-locked second answered' second; failures = failures + 1; end
if failures > 0 then exit 1
say 'sharing: all checks passed'
exit 0
