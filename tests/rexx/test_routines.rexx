
/* The routines the REXX tests share, appended to each program by the build.
   check counts a failed check in the program's variable failures. */

/* Registers both functions; a failure ends the test. */
register_functions: procedure
   do r = 1 to 2
      r_name = word('ZANTOLIXFILECOMPARE ZANTOLIXFILECRC32X', r)
      r_rc = RxFuncAdd(r_name, 'zantolix', r_name)
      if r_rc <> 0 then call fatal 'RxFuncAdd of' r_name 'answered' r_rc
   end
   return

make: procedure
   parse arg name, data
   /* ooRexx's streams read a leading ~ as the home folder. */
   parse version version
   if left(name, 1) == '~' & pos('ooRexx', version) > 0 then name = './'name
   call stream name, 'c', 'open write replace'
   call charout name, data
   call stream name, 'c', 'close'
   return

check:
   parse arg c_ok, c_what
   if \c_ok then do
      say 'FAILED:' c_what
      failures = failures + 1
   end
   return

fatal:
   say 'FAILED:' arg(1)
   exit 1
