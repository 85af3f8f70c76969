/* tool_routines.rexx: the routines that every tool shares. The build
   appends this file and the version to each tool, so that each installed
   tool is one file. */

/* Reads the options and the operands of the command line into opt. and
   argv.1 to argv.0, one for each word of OPERANDS (their names, as 'TREE1
   TREE2'); --help and --version answer and end the tool, a usage error
   ends it with 2. OPTIONS lists the spellings of -0 the tool takes, and
   -j when it takes -j N / --jobs=N (opt.jobs, '' for the default). Called
   as read_arguments(OPERANDS, OPTIONS, arg(), arg(1), ...) with every
   argument the tool got. A command line
   comes as one string: it is split into words (split_arguments); under
   regina -a, or called as a routine, each argument stands as it is.
   A tool started by another as its worker (--worker K, see run_workers)
   does its share and ends here. */
read_arguments: procedure expose argv. opt.
   parse arg operands, options, count
   wanted = words(operands)
   parse source . how .
   if how == 'COMMAND' & count <= 1 & word(arg(4), 1) == '--worker' then
      if value('ZANTOLIX_WORK', , 'ENVIRONMENT') \== '' then exit work_for_parent(word(arg(4), 2))
   opt.null = 0
   opt.jobs = ''
   opt.progress = ''
   argv. = 0
   if how == 'COMMAND' & count <= 1 then call split_arguments arg(4), wanted
   else do
      argv.0 = count
      do a = 1 to count
         argv.a = arg(a + 3)
      end
   end
   /* Options come first; -- ends them. */
   first = 1
   do a = 1 to argv.0
      word = argv.a
      if word == '--' then do
         first = a + 1
         leave
      end
      if argv.a.quoted | left(word, 1) \== '-' | word == '-' then leave
      first = a + 1
      select
         when word == '--help' then do
            call show_help
            exit 0
         end
         when word == '--version' then do
            say command_name() zantolix_version()
            exit 0
         end
         when wordpos('-j', options) > 0 & (abbrev(word, '-j') | abbrev(word, '--jobs')) then do
            if word == '-j' | word == '--jobs' then do
               if a = argv.0 then call usage_error 'option "'word'" needs a number of jobs'
               a = a + 1
               first = a + 1
               number = argv.a
            end
            else if abbrev(word, '--jobs=') then number = substr(word, 8)
            else if \abbrev(word, '--') then number = substr(word, 3)
            else call usage_error 'unknown option "'word'"'
            if verify(number, '0123456789') > 0 | number == '' then
               call usage_error 'invalid number of jobs "'number'"'
            if number = 0 then call usage_error 'invalid number of jobs "'number'"'
            opt.jobs = number + 0
         end
         when word == '--progress' then opt.progress = 1
         when word == '--quiet' then opt.progress = 0
         when wordpos(word, options) > 0 then opt.null = 1
         otherwise call usage_error 'unknown option "'word'"'
      end
   end
   got = argv.0 - first + 1
   if got < wanted then call usage_error 'missing operand'
   if got > wanted then do
      extra = first + wanted
      call usage_error 'extra operand "'argv.extra'"'
   end
   do a = 1 to wanted
      from = first + a - 1
      argv.a = argv.from
      if argv.a == '' then call usage_error word(operands, a) 'is empty'
   end
   argv.0 = wanted
   return 1

/* The tool's help is its opening comment, from the line after the one
   that begins it to the line before the one that ends it. */
show_help: procedure
   do line = 3 while sourceline(line) \== '*/'
      say sourceline(line)
   end
   return

usage_error: procedure
   me = command_name()
   call lineout 'stderr', me':' arg(1)
   do line = 3 while sourceline(line) \== ''
      call lineout 'stderr', sourceline(line)
   end
   call lineout 'stderr', 'Try "'me' --help" for more information.'
   exit 2

/* The name a user runs the tool by: zantolix-find-duplicates for
   find_duplicates.rexx and for the installed command alike. */
command_name: procedure
   parse source . . me
   me = filespec('name', me)
   if right(me, 5) == '.rexx' then me = left(me, length(me) - 5)
   me = translate(me, '-', '_')
   if \abbrev(me, 'zantolix-') then me = 'zantolix-'me
   return me

/* Registers the functions the tool calls and sets what the routines below
   share: globals names it for their procedure expose lists. A routine
   called for each file or folder exposes only what it uses: ooRexx makes
   a table of variables for each call of a procedure whose expose list is
   in a variable, 10 us and garbage for its collector. */
start_tool:
   if \load_functions(arg(1)) then exit 2
   globals = 'file. tree problems tty out_tty regina unlisted. unchecked. opt. dropped_white',
      'show_progress progress.'
   parse version version
   regina = pos('Regina', version) > 0
   tty = is_terminal(2)
   out_tty = is_terminal(1)
   show_progress = tty
   if symbol('opt.progress') == 'VAR' then if opt.progress \== '' then show_progress = opt.progress
   call start_progress
   problems = 0
   unlisted.0 = 0
   unchecked. = 0
   /* The white space the library drops at the end of a name: under such a
      name it would open another file. */
   dropped_white = ' ' || '090a0b0c0d'x
   return 1

/* The answers of ZANTOLIXFILECOMPARE. They are strings: compare them with
   ==, never with =, which compares numbers. */
identical: return '0'
different: return '1'
first_unopened: return '2'
second_unopened: return '3'
first_unread: return '4'
second_unread: return '5'

/* 2**32: ZANTOLIXFILECRC32X answers a size modulo it, as a signed 32-bit
   number. */
size_modulus: return 4294967296

/* A name as the library takes it: it refuses one that begins with a comma. */
library_name: procedure
   parse arg name
   if left(name, 1) == ',' then return './'name
   return name

/* A file that cannot be checked: its name ends in white space. */
unchecked_problem: procedure expose (globals)
   call problem quoted(arg(1))': cannot be checked: the name ends in white space'
   return

/* A compare answer of 2 to 5: the first or the second file cannot be read. */
compare_problem: procedure expose (globals)
   parse arg answer, first, other
   if answer == first_unopened() | answer == first_unread() then call file_problem 'read', first
   else call file_problem 'read', other
   return

/* Registers the named functions: the SysXxx ones from Regina's regutil
   (ooRexx has them in its rexxutil), the others from zantolix. */
load_functions: procedure
   parse arg names
   parse version version
   oorexx = pos('ooRexx', version) > 0
   do w = 1 to words(names)
      name = word(names, w)
      library = 'zantolix'
      if abbrev(name, 'Sys') then library = 'regutil'
      /* ooRexx loads the library when the routine is made, or at the first
         call: a failure of either is a syntax condition. */
      signal on syntax name not_loaded
      if oorexx then do
         /* Before each call of a function outside the program ooRexx asks
            its rxapi daemon for a macro of that name, 55 us a time; a
            routine of the program's own package it finds at once. The
            text is ooRexx's alone, so Regina never parses it. */
         how = 'REGISTERED zantolix' name
         if library == 'regutil' then how = 'LIBRARY rexxutil' name
         source = '::routine' name 'public external "'how'"'
         interpret '.context~package~addPackage(.package~new(name, source))'
      end
      else if RxFuncQuery(name) \= 0 then
         if RxFuncAdd(name, library, name) <> 0 then signal not_loaded
      if name == 'ZANTOLIXFILECRC32X' then probe = ZANTOLIXFILECRC32X('')
      if name == 'ZANTOLIXFILECOMPARE' then probe = ZANTOLIXFILECOMPARE('', '')
      signal off syntax
   end
   return 1
not_loaded:
   call lineout 'stderr', command_name()': cannot load' name 'from' library
   return 0

/* Lists what lies below tree into file.1 to file.0, sorted, each as its
   name below the tree, a NUL, its size, a blank and its kind: - a regular
   file, d a folder, l a symbolic link, or p, s, c, b (fifo, socket,
   character and block device). Symbolic links are never followed. With
   KINDS '-' only regular files are listed. Answers 0 when the tree cannot
   be listed at all; tree is set to the tree's name as the names begin.
   ORDER 'unsorted' leaves them in the order the listing gave.
   Two kinds of problem leave names out and are reported: a folder that
   cannot be listed (its name goes into unlisted.), and a regular file
   whose name ends in white space, which the library would open under the
   name without it (unchecked.c2x(name) is set). */
list_tree: procedure expose (globals)
   parse arg root, kinds, order
   if root \== '/' & right(root, 1) == '/' then root = left(root, length(root) - 1)
   root = library_name(root)
   tree = root
   file.0 = 0
   if verify(root, '*?', 'M') > 0 then do
      call problem 'a folder name with * or ? is not supported:' quoted(root)
      return 0
   end
   if \is_folder(root) then do
      call problem 'not a folder:' quoted(root)
      return 0
   end
   if \listable(root) then do
      call problem 'cannot list' quoted(root)': permission denied'
      return 0
   end
   call progress 'names listed', 0
   entry.0 = 0
   /* ooRexx's SysFileTree follows symbolic links, into loops too, and
      walking it folder by folder took twice Regina's time for the whole
      listing: find lists the tree in one pass that never follows a link,
      each entry as "KIND SIZE NAME", the kind as below (- a regular
      file) and a link's size 0. */
   if \regina then call find_in_tree root, '-mindepth 1 \( -type l -printf "l 0 %P\0" \) -o',
      '\( -type f -printf "- %s %P\0" \) -o -printf "%y %s %P\0"'
   else do
      /* Each entry as SysFileTree gives it: date, time, size, attributes
         (the first one the kind) and the full name, which begins with
         prefix. */
      prefix = listed_prefix(root)
      if prefix \== '' then call SysFileTree root'/*', 'entry.', 'BSL'
   end
   n = 0
   folders = 0
   do i = 1 to entry.0
      if regina then do
         parse var entry.i . . size attributes .
         kind = left(attributes, 1)
         at = pos(prefix, entry.i, wordindex(entry.i, 4) + length(attributes))
         name = substr(entry.i, at + length(prefix))
      end
      else do
         parse var entry.i kind size .
         name = substr(entry.i, length(size) + 4)
         if pos('%', name) > 0 then name = decode(name)
      end
      if kinds == '-' & kind \== '-' & kind \== 'd' then iterate
      if kind == 'd' then do
         folders = folders + 1
         folder.folders = name
         if kinds == '-' then iterate
      end
      else if kind == '-' then if verify(right(name, 1), dropped_white, 'M') > 0 then do
         if kinds == '-' then call unchecked_problem tree'/'name
         key = c2x(name)
         unchecked.key = 1
         if kinds == '-' then iterate
      end
      n = n + 1
      file.n = name || '00'x || size kind
      if n // 500 = 0 then call progress 'names listed', n
   end
   file.0 = n
   /* The listing passes over a folder that cannot be listed without a word. */
   do f = 1 to folders
      name = folder.f
      if listable(tree'/'name) then iterate
      call problem 'cannot list' quoted(tree'/'name)': permission denied'
      u = unlisted.0 + 1
      unlisted.0 = u
      unlisted.u = name
   end
   if order \== 'unsorted' then call SysStemSort 'file.'
   return 1

/* The full name of the tree as the listing spells it, with a / at the
   end, or '' when the tree has no entries. */
listed_prefix: procedure
   call SysFileTree arg(1)'/*', 'top.', 'BO'
   if top.0 = 0 then return ''
   return left(top.1, lastpos('/', top.1))

/* Runs find in the folder ROOT, with EXPRESSION (the tools' own text,
   never a name), into entry.1 to entry.0: each field that its -printf
   ends in a NUL as one line, with %, CR and LF written as %XX (decode
   reads them), so that any name is one line (ooRexx drops a CR before a
   line end). The tree's name reaches the shell in its environment, never
   in the command's text. */
find_in_tree: procedure expose entry.
   parse arg root, expression
   trace off
   call value 'ZANTOLIX_TREE', root, 'ENVIRONMENT'
   address system 'cd -- "$ZANTOLIX_TREE" && export LC_ALL=C && find .' expression '2>/dev/null |',
      'sed -z "s/%/%25/g; s/\r/%0D/g; s/\n/%0A/g" | tr "\0" "\n"' with output stem entry.
   return

/* Whether a name is a folder, followed through a symbolic link. Under
   Regina a folder without the right to search it counts. */
is_folder: procedure expose (globals)
   parse arg name
   if \regina then return SysIsFileDirectory(name)
   if word(stream(name'/.', 'C', 'FSTAT'), 8) == 'Directory' then return 1
   return word(stream(name, 'C', 'FSTAT'), 8) == 'Directory'

/* Whether a folder's entries can be read and looked up. The listing
   quietly leaves out a folder that cannot; Regina's stream commands tell.
   Under ooRexx every folder counts as listable. */
listable: procedure expose regina
   parse arg name
   if \regina then return 1
   if stream(name'/.', 'C', 'FSTAT') == '' then return 0
   if stream(name, 'C', 'OPEN READ') \== 'READY:' then return 0
   call stream name, 'C', 'CLOSE'
   return 1

/* Whether a name below the trees lies in a folder that could not be
   listed, in either tree. */
in_unlisted: procedure expose (globals)
   parse arg name
   do u = 1 to unlisted.0
      if abbrev(name, unlisted.u'/') then return 1
   end
   return 0

/* The device and inode of a file that has more than one name (hard
   links), or '' (always under ooRexx, which cannot tell). */
linked_identity: procedure expose (globals)
   if \regina then return ''
   parse value stream(arg(1), 'C', 'FSTAT') with device inode . links .
   if \datatype(links, 'W') then return ''
   if links < 2 then return ''
   return device inode

/* The checksum answer of a regular file of SIZE bytes (as listed) as its
   CRC-32, a blank and its size, or '' when it cannot be read (the caller
   reports it). An answer of zero is a real checksum only when the file reads
   and gives zero again; an answer whose size is not the listed one means
   the file changed while it was read. Either is asked again a few times. */
checksum_of: procedure
   parse arg name, size
   modulus = size_modulus()
   wrapped = size // modulus
   do attempt = 1 to 4
      if attempt > 1 then call SysSleep 0.05 * attempt
      answer = ZANTOLIXFILECRC32X(name)
      crc = left(answer, 8)
      got = substr(answer, 9)
      if \datatype(got, 'W') then iterate
      if got < 0 then got = got + modulus
      if got \= wrapped then iterate
      if crc \== '00000000' | size = 0 then return crc size
      if ZANTOLIXFILECOMPARE(name, name) \== identical() then iterate
      if left(ZANTOLIXFILECRC32X(name), 8) == crc then return crc size
   end
   return ''

/* Reports that a file cannot be opened or read (WHAT), and why. */
file_problem: procedure expose (globals)
   parse arg what, name
   call problem 'cannot' what shown(name, 'E')':' why_unreadable(name)
   return

/* Why the library could not open or read a file, as far as the host can
   tell. */
why_unreadable: procedure expose (globals)
   parse arg name
   full = name
   if left(name, 1) \== '/' then full = directory()'/'name
   if length(full) >= 260 then
      return 'its full name is' length(full) 'bytes, and the library takes at most 259'
   if is_folder(name) then return 'it is a folder'
   if regina then do
      kind = word(stream(name, 'C', 'FSTAT'), 8)
      if kind == '' then return 'no such file'
      if kind \== 'RegularFile' then return 'it is not a regular file'
   end
   else if \SysIsFile(name) then return 'no such file'
   state = stream(name, 'C', 'OPEN READ')
   if state \== 'READY:' then do
      parse var state . ':' code
      select
         when code = 13 then return 'permission denied'
         when code = 2 then return 'no such file'
         otherwise return 'the system refused it (error' code')'
      end
   end
   call stream name, 'C', 'CLOSE'
   return 'another program holds a write lock on it, or it changed while it was read'

/* The files the tool reads, task.1 to task.0, answered into answer.1 to
   answer.0: a task is C, a size, a NUL and a name (the file's checksum, as
   checksum_of answers it), or P, a name, a NUL and another name (their
   ZANTOLIXFILECOMPARE answer). They are shared among the workers that
   -j N asks for; with -j 1 (the default), or fewer than 100 tasks, or one
   worker's share of 50 or fewer, they are answered in this process. Answers 0 when a worker failed,
   reported: the tool then stops with 2 and writes no answer. */
run_tasks: procedure expose (globals) task. answer.
   jobs = opt.jobs
   if jobs == '' then jobs = 1
   workers = 1
   if jobs > 1 & task.0 >= 100 then workers = min(jobs, task.0 % 50)
   if workers <= 1 then do
      call answer_tasks
      return 1
   end
   return run_workers(workers)

/* Adds a task for run_tasks, as add_task('C', SIZE, NAME) or
   add_task('P', NAME, OTHER, SIZE), and answers its number. The sizes
   add up to task.bytes, for the progress line; a pair's is task.t.bytes,
   a checksum's is in the task. */
add_task: procedure expose task.
   t = task.0 + 1
   task.0 = t
   task.t = arg(1) || arg(2) || '00'x || arg(3)
   if t = 1 then task.bytes = 0
   if arg(1) == 'C' then task_bytes = arg(2)
   else do
      task_bytes = word(arg(4) 0, 1)
      task.t.bytes = task_bytes
   end
   task.bytes = task.bytes + task_bytes
   return t

/* Answers the tasks in this process, as run_tasks describes them. A
   checksum whose answer ends in the listed size and is not zero is taken
   at once; any other is looked at closely (checksum_of). */
answer_tasks: procedure expose (globals) task. answer.
   what = 'files read'
   if left(task.1, 1) == 'P' then what = 'pairs compared'
   read_bytes = 0
   if task.0 > 0 then call progress what, 0, task.0, 0, task.bytes
   /* The size as the checksum function answers it, a signed 32-bit
      number, is worked out here: a call for each file costs ooRexx. */
   modulus = size_modulus()
   half = modulus % 2
   do t = 1 to task.0
      if left(task.t, 1) == 'C' then do
         parse var task.t 2 size '00'x name
         answer = ZANTOLIXFILECRC32X(name)
         answered = size // modulus
         if answered >= half then answered = answered - modulus
         if substr(answer, 9) == answered & left(answer, 8) \== '00000000' then
            answer.t = left(answer, 8) size
         else answer.t = checksum_of(name, size)
         task_bytes = size
      end
      else do
         parse var task.t 2 name '00'x other
         answer.t = ZANTOLIXFILECOMPARE(name, other)
         task_bytes = task.t.bytes
      end
      read_bytes = read_bytes + task_bytes
      /* A call of progress for each small file would cost ooRexx a
         third of the run. */
      if t // 32 = 0 | task_bytes > 1048576 then
         call progress what, t, task.0, read_bytes, task.bytes
   end
   call progress ''
   return

/* Runs WORKERS copies of this tool, each under this process's own
   interpreter, as --worker K: task K, K + WORKERS, ... go to the K-th.
   The tasks and the answers pass through files in a folder of the
   tool's own (mode 0700, removed at the end: zantolix-jobs.PID.* in
   TMPDIR or /tmp), one line each, written as
   a manifest writes names (encode), so that a name may hold any byte; no
   name is ever part of a command. A worker that did not answer every
   task fails the run. */
run_workers: procedure expose (globals) task. answer.
   parse arg workers
   trace off
   address system 'mktemp -d -t "zantolix-jobs.'process_id()'.XXXXXXXXXX"' with output stem made.
   if rc \= 0 | made.0 < 1 then do
      call problem 'cannot make a folder for the workers (mktemp -d failed)'
      return 0
   end
   folder = made.1
   call value 'ZANTOLIX_WORK', folder, 'ENVIRONMENT'
   ok = write_tasks(folder, workers)
   if ok then do
      parse source . . program
      call value 'ZANTOLIX_PROGRAM', program, 'ENVIRONMENT'
      interpreter = 'rexx'
      if regina then interpreter = 'regina'
      /* The shell's parent is this interpreter: the workers run under it
         (under an emulator such as qemu-user the parent's exe is the
         emulator's, and then the interpreter's name serves), started by a
         shell in the background, which writes done once they ended and
         passes a SIGTERM on to them (stop_workers); this process waits in
         short sleeps, where a halt is taken at once. */
      address system 'exe=$(readlink /proc/$PPID/exe) || exe='interpreter';',
         'case "${exe##*/}" in regina*|rexx*) ;; *) exe='interpreter';; esac;',
         'sh -c ''trap "stop=1; kill -TERM \$workers 2>/dev/null" TERM; workers=; k=1;',
         'while [ -z "$stop" ] && [ $k -le' workers ']; do',
         '"$0" "$ZANTOLIX_PROGRAM" --worker $k </dev/null >/dev/null',
         '2>"$ZANTOLIX_WORK/errors.$k" & workers="$workers $!"; k=$((k + 1)); done;',
         'wait; wait; : >"$ZANTOLIX_WORK/done"'' "$exe" </dev/null >/dev/null 2>&1 &',
         'echo $! >"$ZANTOLIX_WORK/shell"'
      what = workers 'workers reading files'
      if left(task.1, 1) == 'P' then what = workers 'workers comparing pairs'
      do while stream(folder'/done', 'C', 'QUERY EXISTS') == ''
         call progress what, '', task.0, '', task.bytes
         call SysSleep 0.05
      end
      ok = read_answers(folder, workers)
   end
   address system 'rm -rf -- "$ZANTOLIX_WORK"'
   call value 'ZANTOLIX_WORK', '', 'ENVIRONMENT'
   call progress ''
   return ok

write_tasks: procedure expose (globals) task.
   parse arg folder, workers
   do k = 1 to workers
      if stream(folder'/tasks.'k, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then do
         call problem 'cannot write' quoted(folder'/tasks.'k)
         return 0
      end
   end
   unwritten = 0
   do t = 1 to task.0
      k = (t - 1) // workers + 1
      unwritten = unwritten + lineout(folder'/tasks.'k, encode(task.t))
   end
   do k = 1 to workers
      call stream folder'/tasks.'k, 'C', 'CLOSE'
   end
   if unwritten = 0 then return 1
   call problem 'cannot write the workers'' tasks in' quoted(folder)
   return 0

/* Reads each worker's answers back: a = before each, and a last line end. */
read_answers: procedure expose (globals) task. answer.
   parse arg folder, workers
   do k = 1 to workers
      answers = folder'/answers.'k
      share = (task.0 - k) % workers + 1
      complete = 0
      if stream(answers, 'C', 'OPEN READ') == 'READY:' then do
         do j = 1 while lines(answers) > 0
            line = linein(answers)
            if j > share then do
               complete = line == 'end'
               leave
            end
            if left(line, 1) \== '=' then leave
            t = (j - 1) * workers + k
            answer.t = substr(line, 2)
         end
         call stream answers, 'C', 'CLOSE'
      end
      if complete then iterate
      why = ''
      errors = folder'/errors.'k
      if stream(errors, 'C', 'OPEN READ') == 'READY:' then do
         if lines(errors) > 0 then why = ':' linein(errors)
         call stream errors, 'C', 'CLOSE'
      end
      call problem 'worker' k 'of' workers 'stopped before it answered all its files' || why
      return 0
   end
   return 1

/* A worker's part: the tasks in tasks.K of the folder its parent made,
   answered in answers.K (see run_workers and read_answers). */
work_for_parent: procedure
   parse arg k
   /* The folder is the parent's to remove, halted or not. */
   folder = value('ZANTOLIX_WORK', '', 'ENVIRONMENT')
   call start_tool 'SysSleep ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE'
   tasks = folder'/tasks.'k
   if stream(tasks, 'C', 'OPEN READ') \= 'READY:' then return 2
   n = 0
   do while lines(tasks) > 0
      n = n + 1
      task.n = decode(linein(tasks))
      task.n.bytes = 0
   end
   task.0 = n
   task.bytes = 0
   call stream tasks, 'C', 'CLOSE'
   call answer_tasks
   answers = folder'/answers.'k
   if stream(answers, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then return 2
   unwritten = 0
   do t = 1 to n
      unwritten = unwritten + lineout(answers, '='answer.t)
   end
   unwritten = unwritten + lineout(answers, 'end')
   call stream answers, 'C', 'CLOSE'
   return 2 * (unwritten > 0)

/* A name with %, control characters and a final blank written as %XX
   (hexadecimal), as a manifest records it: one line whatever it holds. */
encode: procedure
   parse arg name
   special = '%' || xrange('00'x, '1f'x) || '7f'x
   out = ''
   do while name \== ''
      at = verify(name, special, 'M')
      if at = 0 then leave
      out = out || left(name, at - 1) || '%' || c2x(substr(name, at, 1))
      name = substr(name, at + 1)
   end
   out = out || name
   if right(out, 1) == ' ' then out = left(out, length(out) - 1) || '%20'
   return out

/* The name that encode wrote, or '' when the text is not one. */
decode: procedure
   parse arg text
   out = ''
   do forever
      at = pos('%', text)
      if at = 0 then return out || text
      hex = substr(text, at + 1, 2)
      if length(hex) < 2 | verify(hex, '0123456789ABCDEFabcdef') > 0 then return ''
      out = out || left(text, at - 1) || x2c(hex)
      text = substr(text, at + 3)
   end

quoted: return '"'shown(arg(1), 'E')'"'

/* A name as it is shown: when the output it goes to (standard output, or
   standard error with 'E') is a terminal, control characters and
   backslashes are escaped as ls -b does; under -0 names go out raw. */
shown: procedure expose (globals)
   parse arg name, where
   if where == 'E' then screen = tty
   else screen = out_tty & \opt.null
   if \screen then return name
   special = '\' || xrange('00'x, '1f'x) || '7f'x
   if verify(name, special, 'M') = 0 then return name
   out = ''
   do while name \== ''
      at = verify(name, special, 'M')
      if at = 0 then leave
      c = substr(name, at, 1)
      select
         when c == '\' then e = '\\'
         when c == '09'x then e = '\t'
         when c == '0a'x then e = '\n'
         when c == '0d'x then e = '\r'
         otherwise e = '\' || right(x2o(c2x(c)), 3, '0')
      end
      out = out || left(name, at - 1) || e
      name = substr(name, at + 1)
   end
   return out || name

x2o: procedure
   n = x2d(arg(1))
   out = ''
   do until n = 0
      out = n // 8 || out
      n = n % 8
   end
   return out

/* This process's number, as the system reads it to the process itself
   (a shell's $PPID is another process under Regina, which forks twice). */
process_id: procedure
   call stream '/proc/self/stat', 'C', 'OPEN READ'
   stat = linein('/proc/self/stat')
   call stream '/proc/self/stat', 'C', 'CLOSE'
   return word(stat, 1)

/* Whether standard output (1) or standard error (2) is a terminal. */
is_terminal: procedure
   trace off
   'test -t' arg(1)
   return rc = 0

/* Starts the clock of the progress line, and leaves in the environment
   nothing of a halt's business (see stop_on_halt) but what this run sets. */
start_progress:
   progress. = ''
   progress.shown = 0
   progress.start = seconds_of_day()
   progress.due = 0.5
   call value 'ZANTOLIX_STARTED', progress.start, 'ENVIRONMENT'
   call value 'ZANTOLIX_AT', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_LINE_SHOWN', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_PARTIAL', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_NOT_DONE', '', 'ENVIRONMENT'
   return

/* One line of progress, shown in place on standard error on a terminal
   or under --progress, never under --quiet: progress(WHAT, DONE, TOTAL,
   BYTES, TOTAL_BYTES), any but WHAT '' where not known, as "WHAT: DONE
   of TOTAL, BYTES of TOTAL_BYTES, RATE, ELAPSED". It is redrawn four
   times a second at most, the first time half a second into the run;
   progress('') clears it. Where the run stands is also left in the
   environment for stop_on_halt. */
progress: procedure expose progress. show_progress
   parse arg what, done, total, bytes, total_bytes
   if what == '' then do
      if \progress.shown then return
      call charout 'stderr', '0d'x || '1b'x'[K'
      progress.shown = 0
      call value 'ZANTOLIX_LINE_SHOWN', '', 'ENVIRONMENT'
      return
   end
   parse value time('L') with hours ':' minutes ':' seconds
   elapsed = hours * 3600 + minutes * 60 + seconds - progress.start
   if elapsed < 0 then elapsed = elapsed + 86400
   if elapsed < progress.due & what == progress.what then return
   progress.due = max(elapsed + 0.25, progress.due)
   progress.what = what
   numeric digits 20
   at = what':'
   if done \== '' then at = at done
   if done \== '' & total \== '' then at = at 'of'
   if total \== '' then at = at total
   if bytes \== '' | total_bytes \== '' then do
      at = at','
      if bytes \== '' then at = at in_units(bytes)
      if bytes \== '' & total_bytes \== '' then at = at 'of'
      if total_bytes \== '' then at = at in_units(total_bytes)
   end
   call value 'ZANTOLIX_AT', at, 'ENVIRONMENT'
   if \show_progress | elapsed < 0.5 then return
   line = at
   if bytes \== '' then line = line',' in_units(bytes / elapsed)'/s'
   else if done \== '' then line = line',' format(done / elapsed, , 0)'/s'
   line = line',' clock(elapsed)
   call charout 'stderr', '0d'x || command_name()':' line || '1b'x'[K'
   if \progress.shown then call value 'ZANTOLIX_LINE_SHOWN', 1, 'ENVIRONMENT'
   progress.shown = 1
   return

/* The time of day in seconds, with fractions. */
seconds_of_day: procedure
   parse value time('L') with hours ':' minutes ':' seconds
   return hours * 3600 + minutes * 60 + seconds

/* A number of bytes in B, KiB, MiB, GiB or TiB, as 3 B or 1.5 GiB. */
in_units: procedure
   numeric digits 20
   parse arg bytes
   units = 'B KiB MiB GiB TiB'
   u = 1
   do while bytes >= 1024 & u < words(units)
      bytes = bytes / 1024
      u = u + 1
   end
   if u = 1 then return format(bytes, , 0) 'B'
   return format(bytes, , 1) word(units, u)

/* Seconds as M:SS, or H:MM:SS from an hour on. */
clock: procedure
   seconds = arg(1) % 1
   out = seconds // 60 % 1
   if out < 10 then out = 0 || out
   minutes = seconds % 60
   if minutes < 60 then return minutes':'out
   return minutes % 60':'right(minutes // 60, 2, 0)':'out

/* Each tool begins with signal on halt name halted: Ctrl-C (SIGINT),
   SIGTERM and SIGHUP are caught as a halt under both hosts, between two
   clauses (a call of the library holds them until it returns). The halt
   may come in any routine, so what stop_on_halt needs lies in the
   environment: the progress line shown (ZANTOLIX_LINE_SHOWN), where the
   run stood (ZANTOLIX_AT, from ZANTOLIX_STARTED on), the workers'
   folder (ZANTOLIX_WORK, see run_workers), a file being written under a
   temporary name (ZANTOLIX_PARTIAL), and what is left undone
   (ZANTOLIX_NOT_DONE). */
halted:
   call stop_on_halt condition('D')

/* Clears the progress line, stops the workers and removes their folder
   and the temporary file, says in one line what was stopped, and exits
   128 + the signal's number: 130 for SIGINT, 143 for SIGTERM, 129 for
   SIGHUP. Regina names the signal in the condition's description;
   ooRexx names none, so there every halt exits 130. A second signal
   does not cut the cleaning short. */
stop_on_halt: procedure
   call on halt name halted_again
   parse arg signal
   if value('ZANTOLIX_LINE_SHOWN', , 'ENVIRONMENT') == 1 then
      call charout 'stderr', '0d'x || '1b'x'[K'
   trace off
   if value('ZANTOLIX_WORK', , 'ENVIRONMENT') \== '' then call stop_workers
   if value('ZANTOLIX_PARTIAL', , 'ENVIRONMENT') \== '' then
      address system 'rm -f -- "$ZANTOLIX_PARTIAL"'
   select
      when signal == 'SIGTERM' then status = 143
      when signal == 'SIGHUP' then status = 129
      otherwise status = 130
   end
   if signal == '' then line = 'interrupted'
   else line = 'stopped by' signal
   started = value('ZANTOLIX_STARTED', , 'ENVIRONMENT')
   if datatype(started, 'N') then do
      elapsed = seconds_of_day() - started
      if elapsed < 0 then elapsed = elapsed + 86400
      line = line 'after' clock(elapsed)
   end
   at = value('ZANTOLIX_AT', , 'ENVIRONMENT')
   if at \== '' then line = line', at' at
   not_done = value('ZANTOLIX_NOT_DONE', , 'ENVIRONMENT')
   if not_done \== '' then line = line';' not_done
   call lineout 'stderr', command_name()':' line
   exit status
halted_again:
   return

/* Stops the workers that run_workers started: their shell passes SIGTERM
   on to them and writes done once they ended, a second at most waited
   for; then their folder goes. */
stop_workers: procedure
   trace off
   address system 'w=$ZANTOLIX_WORK; s=$(cat "$w/shell" 2>/dev/null) && kill -TERM $s 2>/dev/null;',
      'i=0; while [ -n "$s" ] && [ ! -f "$w/done" ] && [ $i -lt 50 ]; do sleep 0.02; i=$((i + 1)); done;',
      'rm -rf -- "$w"'
   call value 'ZANTOLIX_WORK', '', 'ENVIRONMENT'
   return

problem: procedure expose (globals)
   call progress ''
   call lineout 'stderr', command_name()':' arg(1)
   problems = problems + 1
   return

/* Splits a command line into argv.1 to argv.0: its words, where "a b" or
   'a b' keeps blanks in a word (a doubled quote stands for itself; such a
   word is never an option, argv.n.quoted) and the last of WANTED
   operands, after the options, takes the rest of the line. */
split_arguments: procedure expose argv.
   parse arg line, wanted
   argv.0 = 0
   operands = 0
   options = 1
   value_next = 0
   do n = 1 while strip(line) \== ''
      line = strip(line, 'L')
      quote = left(line, 1)
      argv.n.quoted = quote == '"' | quote == "'"
      if argv.n.quoted then do
         word = ''
         line = substr(line, 2)
         do forever
            at = pos(quote, line)
            if at = 0 then at = length(line) + 1
            word = word || left(line, at - 1)
            line = substr(line, at + 1)
            if left(line, 1) \== quote then leave
            word = word || quote
            line = substr(line, 2)
         end
      end
      else if operands + 1 = wanted & \value_next & \(options & left(line, 1) == '-') then do
         word = strip(line)
         line = ''
      end
      else parse var line word line
      /* The word after -j or --jobs is its value. */
      if value_next then value_next = 0
      else if options & \argv.n.quoted & (word == '-j' | word == '--jobs') then value_next = 1
      else if options & \argv.n.quoted & word == '--' then options = 0
      else if \(options & \argv.n.quoted & left(word, 1) == '-' & word \== '-') then do
         options = 0
         operands = operands + 1
      end
      argv.n = word
      argv.0 = n
   end
   return

/* Prints a line of output as it is, ended by a NUL under -0 and by a
   newline otherwise; the caller escapes the names in it (shown). */
emit: procedure expose (globals)
   if opt.null then call charout , arg(1) || '00'x
   else say arg(1)
   return

/* Prints a difference found. */
report: procedure expose (globals) differences
   call progress ''
   call emit arg(1)
   differences = differences + 1
   return
