/* crc32x_of.rexx FILE WANTED: the answer for FILE must be WANTED */
parse arg file wanted
rc = RxFuncAdd('ZANTOLIXFILECRC32X', 'zantolix', 'ZANTOLIXFILECRC32X')
if rc <> 0 then do; say 'FAILED: RxFuncAdd answered' rc; exit 1; end
got = ZANTOLIXFILECRC32X(file)
if got \== wanted then do; say 'FAILED:' file 'answered' got', wanted' wanted; exit 1; end
say file 'answered' got
exit 0
