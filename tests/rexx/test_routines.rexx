
/* The routines the REXX tests share, appended to each program by the build.
   check counts a failed check in the program's variable failures. */

make: procedure
   parse arg name, data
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
