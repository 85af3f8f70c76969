/* tool_routines.rexx: the routines that every tool shares. The build
   appends this file and the version to each tool, so that each installed
   tool is one file. */

/* Reads the options and the operands of the command line into opt. and
   argv.1 to argv.0, one for each word of OPERANDS (their names, as 'TREE1
   TREE2'); --help and --version answer and end the tool, a usage error
   ends it with 2; a last operand name ending in ... (TREE...) takes one
   or more. OPTIONS lists the spellings of -0 the tool takes, -j when it
   takes -j N / --jobs=N (opt.jobs, '' for the default), and -x when it
   takes -x PATTERN / --exclude=PATTERN, as often as given (opt.exclude.1
   to opt.exclude.0). Called
   as read_arguments(OPERANDS, OPTIONS, COUNT) once the tool has put each
   argument it got into given.1 to given.COUNT. Options may come anywhere
   before --, as GNU tools take them. A tool started by another as its
   worker (--worker K, see open_ranges) does its share and ends here. */
read_arguments: procedure expose argv. opt. given.
   parse arg operands, options, count
   wanted = words(operands)
   more = right(operands, 3) == '...'
   argv. = 0
   call command_words count, wanted * \more
   if argv.0 = 2 & argv.1 == '--worker' then
      if value('ZANTOLIX_WORK', , 'ENVIRONMENT') \== '' then exit work_for_parent(argv.2)
   opt.null = 0
   opt.exclude.0 = 0
   opt.jobs = ''
   opt.progress = ''
   got = 0
   in_options = 1
   do a = 1 to argv.0
      word = argv.a
      if \in_options | argv.a.quoted | left(word, 1) \== '-' | word == '-' then do
         got = got + 1
         operand.got = word
         iterate
      end
      select
         when word == '--' then in_options = 0
         when word == '--help' then do
            call show_help
            exit 0
         end
         when word == '--version' then do
            say command_name() zantolix_version()
            exit 0
         end
         when wordpos('-j', options) > 0 & (abbrev(word, '-j') | abbrev(word, '--jobs')) then do
            number = option_value(word, '-j', '--jobs', 'a number of jobs')
            if verify(number, '0123456789') > 0 | number == '' then
               call usage_error "invalid number of jobs '"number"'"
            if number = 0 then call usage_error "invalid number of jobs '"number"'"
            opt.jobs = number + 0
         end
         when wordpos('-x', options) > 0 & (abbrev(word, '-x') | abbrev(word, '--exclude')) then do
            x = opt.exclude.0 + 1
            opt.exclude.0 = x
            opt.exclude.x = option_value(word, '-x', '--exclude', 'a pattern')
         end
         when word == '--progress' then opt.progress = 1
         when word == '--quiet' then opt.progress = 0
         when wordpos(word, options) > 0 then opt.null = 1
         otherwise call usage_error "unknown option '"word"'"
      end
   end
   if got < wanted then call usage_error 'missing operand'
   if got > wanted & \more then do
      extra = wanted + 1
      call usage_error "extra operand '"operand.extra"'"
   end
   do a = 1 to got
      argv.a = operand.a
      if argv.a == '' then call usage_error strip(word(operands, min(a, wanted)), 'T', '.') 'is empty'
   end
   argv.0 = got
   return 1

/* The value of the option WORD, spelt SHORT or LONG (as -j and --jobs):
   the next word, to which read_arguments' A moves on, or what follows
   SHORT or LONG= in the word itself. WHAT names the value for a usage
   error. */
option_value: procedure expose argv. a
   parse arg word, short, long, what
   if word == short | word == long then do
      if a = argv.0 then call usage_error "option '"word"' needs" what
      a = a + 1
      return argv.a
   end
   if abbrev(word, long'=') then return substr(word, length(long) + 2)
   if \abbrev(word, '--') then return substr(word, length(short) + 1)
   call usage_error "unknown option '"word"'"

/* The command's words, given.1 to given.COUNT as the interpreter passed
   them, into argv.1 to argv.0. Run as a command, regina -a (the tools'
   first line) passes each word as an argument of its own; ooRexx passes
   one string, the words joined by blanks, and keeps the words themselves
   in .syscargs; regina without -a passes only the string, which is split
   into words (split_arguments). Called as a routine, each argument is a
   word. */
command_words: procedure expose argv. given.
   parse arg count, wanted
   parse source . how .
   parse version version
   if how \== 'COMMAND' then do
      argv.0 = count
      do a = 1 to count
         argv.a = given.a
      end
      return
   end
   line = ''
   if count > 0 then line = given.1
   if pos('ooRexx', version) > 0 then do
      /* Kept from Regina's parser: it never runs this. */
      interpret 'argv.0 = .syscargs~items; do a = 1 to argv.0; argv.a = .syscargs[a]; end'
      joined = ''
      do a = 1 to argv.0
         joined = joined argv.a
      end
      if substr(joined, 2) == line then return
   end
   call split_arguments line, wanted
   return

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
   call lineout 'stderr', "Try '"me" --help' for more information."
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
   if \load_functions(arg(1), arg(2)) then exit 2
   globals = 'file. tree problems tty out_tty regina unlisted. unchecked. opt. dropped_white',
      'show_progress progress. utf8_locale room_made'
   room_made = 0
   parse version version
   regina = pos('Regina', version) > 0
   /* A worker's output is its parent's to show: it asks no terminal. */
   if arg(2) == 'worker' then parse value 0 0 with out_tty tty
   else parse value terminals() with out_tty tty
   utf8_locale = is_utf8_locale()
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

/* A tree's name as the tools list it: without a final slash, as the
   library takes it. */
tree_name: procedure
   parse arg root
   if root \== '/' & right(root, 1) == '/' then root = left(root, length(root) - 1)
   return library_name(root)

/* A name as the library takes it: it refuses one that begins with a comma. */
library_name: procedure
   parse arg name
   if left(name, 1) == ',' then return './'name
   return name

/* A file that cannot be checked: its name ends in white space. */
unchecked_problem: procedure expose (globals)
   call problem unchecked_text(arg(1))
   return

unchecked_text: procedure expose tty out_tty opt. utf8_locale
   return quoted(arg(1))': cannot be checked: the name ends in white space'

/* A compare answer of 2 to 5: the first or the second file cannot be read. */
compare_problem: procedure expose (globals)
   parse arg answer, first, other
   if answer == first_unopened() | answer == first_unread() then call file_problem 'read', first
   else call file_problem 'read', other
   return

/* Registers the named functions: the SysXxx ones from Regina's regutil
   (ooRexx has them in its rexxutil), the others from zantolix. */
load_functions: procedure
   parse arg names, worker
   parse version version
   oorexx = pos('ooRexx', version) > 0
   /* Workers, started together, register as plain functions: rxapi hangs
      now and then when several processes make REGISTERED routines at
      once (seen in 1 of 5 runs of four workers), never so. */
   routines = oorexx & worker \== 'worker'
   do w = 1 to words(names)
      name = word(names, w)
      library = 'zantolix'
      if abbrev(name, 'Sys') then library = 'regutil'
      /* ooRexx loads the library when the routine is made, or at the first
         call: a failure of either is a syntax condition. */
      signal on syntax name not_loaded
      if routines then do
         /* Before each call of a function outside the program ooRexx asks
            its rxapi daemon for a macro of that name, 55 us a time; a
            routine of the program's own package it finds at once. The
            text is ooRexx's alone, so Regina never parses it. */
         how = 'REGISTERED zantolix' name
         if library == 'regutil' then how = 'LIBRARY rexxutil' name
         source = '::routine' name 'public external "'how'"'
         interpret '.context~package~addPackage(.package~new(name, source))'
      end
      else if oorexx & library == 'regutil' then nop
      else if RxFuncQuery(name) \= 0 then
         if RxFuncAdd(name, library, name) <> 0 then signal not_loaded
      if name == 'ZANTOLIXFILECRC32X' then probe = ZANTOLIXFILECRC32X('')
      if name == 'ZANTOLIXFILECOMPARE' then probe = ZANTOLIXFILECOMPARE('', '')
      signal off syntax
   end
   return 1
not_loaded:
   call lineout 'stderr', command_name()': cannot load' name 'from lib'library'.so: the loader',
      'finds none that loads (see LD_LIBRARY_PATH and ldconfig)'
   return 0

/* Lists what lies below tree into file.1 to file.0, sorted, each as its
   name below the tree, a NUL, its size, a blank and its kind: - a regular
   file, d a folder, l a symbolic link, or p, s, c, b (fifo, socket,
   character and block device); the regular files' sizes add up to
   file.bytes. Symbolic links are never followed. With
   KINDS '-' only regular files are listed. Answers 0 when the tree cannot
   be listed at all; tree is set to the tree's name as the names begin.
   ORDER 'unsorted' leaves them in the order the listing gave; ROOM
   'no room' makes no room in ooRexx's heap for the entries (make_room).
   With LINKS 'links' the entry of a regular file that has other hard
   links ends in a blank and D:I, its device and inode, and file.linked
   counts them; with LINKS 'targets' the entry of a symbolic link ends
   in a NUL and its target. The listing runs in the background (see start_listing),
   or was started so before.
   Two kinds of problem leave names out and are reported: a folder that
   cannot be listed (its name goes into unlisted.), and a regular file
   whose name ends in white space, which the library would open under the
   name without it (unchecked.1 to unchecked.0 hold each name, a NUL and
   its size, and unchecked.K<c2x(name)> is set). */
list_tree: procedure expose (globals)
   parse arg root, kinds, order, room, links
   root = tree_name(root)
   tree = root
   file.0 = 0
   if \is_folder(root) then do
      call problem 'cannot list' quoted(root)':' why_not_folder(root)
      return 0
   end
   why = why_unlistable(root)
   if why \== '' then do
      call problem 'cannot list' quoted(root)':' why
      return 0
   end
   call progress 'names listed', 0
   file.0 = 0
   /* find lists the tree in one pass that never follows a link (ooRexx's
      SysFileTree follows them, into loops too; Regina's took twice as
      long, with a sort of its own after it), each entry as "KIND SIZE
      NAME", the kind as below (- a regular file) and a link's size 0,
      sorted by name unless ORDER is 'unsorted'. A folder whose entries
      this user may not read or look up is of kind U, a folder that find
      passes over: only those are asked why (an open for each folder
      cost a tenth of a run). With LINKS 'links' a regular file with
      other hard links is of kind h, "h SIZE D:I NAME", D:I its device and
      inode; with LINKS 'targets' a symbolic link's entry is followed by a
      line of its target, which its name keeps after a NUL. */
   sorting = order \== 'unsorted'
   if kept_listing(root) = 0 then call start_listing root, order, '', '', links
   k = kept_listing(root)
   if k > 0 then ok = read_kept_listing(k, root)
   else ok = find_in_tree(root, listing_expression(links), 'file.', sorting)
   if \ok then return 0
   /* The names kept are written over the entries, in place: under ooRexx
      a second list as long would cost its collector, and memory. */
   entries = file.0
   if \regina then if room \== 'no room' then call make_room entries
   n = 0
   listed_bytes = 0
   folders = 0
   excluding = opt.exclude.0 > 0
   parent = ''
   file.linked = 0
   targets = links == 'targets'
   do i = 1 to entries
      parse var file.i kind size .
      name = substr(file.i, length(size) + 4)
      /* A link's target is the line after it (Regina's linein takes an
         empty last line for the end). */
      if targets then if kind == 'l' then do
         target = ''
         if i < entries then do
            i = i + 1
            target = file.i
         end
         if pos('%', target) > 0 then target = decode(target)
      end
      hard = kind == 'h'
      if hard then do
         at = pos(' ', name)
         identity = left(name, at - 1)
         name = substr(name, at + 1)
         kind = '-'
      end
      if pos('%', name) > 0 then name = decode(name)
      unlistable = kind == 'U'
      if unlistable then kind = 'd'
      if kinds == '-' & kind \== '-' & kind \== 'd' then iterate
      /* -x: a name whose last part matches, or a name below such a folder,
         is left out; the folder's verdict is kept while its names come. */
      if excluding then do
         slash = lastpos('/', name)
         if slash = 0 then folder_out = 0
         else if left(name, slash - 1) \== parent then do
            parent = left(name, slash - 1)
            folder_out = excluded_path(parent)
         end
         if folder_out then iterate
         if excluded(substr(name, slash + 1)) then iterate
      end
      if kind == 'd' then do
         if unlistable then do
            folders = folders + 1
            folder.folders = name
         end
         if kinds == '-' then iterate
      end
      else if kind == '-' then if verify(right(name, 1), dropped_white, 'M') > 0 then do
         if kinds == '-' then call unchecked_problem tree'/'name
         u = unchecked.0 + 1
         unchecked.0 = u
         unchecked.u = name || '00'x || size
         key = 'K'c2x(name)
         unchecked.key = 1
         if kinds == '-' then iterate
      end
      n = n + 1
      file.n = name || '00'x || size kind
      if targets then if kind == 'l' then file.n = file.n || '00'x || target
      if hard then do
         file.n = file.n identity
         file.linked = file.linked + 1
      end
      if kind == '-' then listed_bytes = listed_bytes + size
      if n // 500 = 0 then call progress 'names listed', n
   end
   do i = n + 1 to entries
      drop file.i
   end
   file.0 = n
   do f = 1 to folders
      call unlistable_folder folder.f
   end
   file.bytes = listed_bytes
   return 1

/* Tells why the folder NAME below the tree could not be listed (find
   passes over it without a word) and puts it into unlisted.; nothing
   when it can be listed after all. */
unlistable_folder: procedure expose (globals)
   parse arg name
   why = why_unlistable(tree'/'name)
   /* find's access() said no; ooRexx has no stream command that says
      why, and access() answers EACCES. */
   if why == '' & \regina then why = 'Permission denied'
   if why == '' then return
   call problem 'cannot list' quoted(tree'/'name)':' why
   u = unlisted.0 + 1
   unlisted.0 = u
   unlisted.u = name
   return

/* ooRexx keeps its heap little larger than what lives in it: with a
   listing kept, its collector ran every few MiB of new strings, each time
   marking every entry and sweeping the whole heap, half of a run's time.
   Strings made and dropped at once, 1,000 bytes for every two entries
   listed in the run (room_made counts them, these ENTRIES too), leave the
   heap that much larger, so that it runs less often (no more: 1,200
   bytes took compare-trees' peak past twice Regina's, a KiB an entry
   verify's). find-duplicates, whose collector runs while it keys and
   confirms one size at a time, ran slower with it. */
make_room: procedure expose room_made
   room_made = room_made + arg(1)
   do i = 1 to room_made % 2
      room.i = copies(' ', 1000)
   end
   return

/* Whether a name's last part matches a pattern of -x (opt.exclude.). */
excluded: procedure expose opt.
   do x = 1 to opt.exclude.0
      if glob_match(arg(1), opt.exclude.x) then return 1
   end
   return 0

/* Whether any part of a folder's name below the tree is excluded. */
excluded_path: procedure expose opt.
   parse arg path
   do while path \== ''
      parse var path part '/' path
      if excluded(part) then return 1
   end
   return 0

/* Whether NAME matches the shell pattern PATTERN, as fnmatch does without
   flags: * any bytes, ? one byte, [...] one of a set ([!...] or [^...] one
   not in it, a-z a range), \ the next byte as it is. */
glob_match: procedure
   parse arg name, pattern
   n = 1
   p = 1
   star = 0
   star_n = 0
   do forever
      if p <= length(pattern) then do
         if substr(pattern, p, 1) == '*' then do
            star = p
            star_n = n
            p = p + 1
            iterate
         end
         if n <= length(name) then do
            step = glob_item(pattern, p, substr(name, n, 1))
            if step > 0 then do
               p = p + step
               n = n + 1
               iterate
            end
         end
      end
      else if n > length(name) then return 1
      /* No match here: the last * takes one byte more, if any is left. */
      if star = 0 | star_n > length(name) then return 0
      star_n = star_n + 1
      n = star_n
      p = star + 1
   end

/* The length of the pattern's item at P when it matches the byte B, or 0. */
glob_item: procedure
   parse arg pattern, p, b
   c = substr(pattern, p, 1)
   if c == '?' then return 1
   if c == '\' & p < length(pattern) then return 2 * (substr(pattern, p + 1, 1) == b)
   if c \== '[' then return c == b
   q = p + 1
   negated = pos(substr(pattern, q, 1), '!^') > 0 & q <= length(pattern)
   if negated then q = q + 1
   found = 0
   first = q
   do while q <= length(pattern)
      c = substr(pattern, q, 1)
      if c == ']' & q > first then return (q - p + 1) * (found \= negated)
      if c == '\' & q < length(pattern) then do
         q = q + 1
         c = substr(pattern, q, 1)
      end
      if substr(pattern, q + 1, 1) == '-' & q + 2 <= length(pattern) & substr(pattern, q + 2, 1) \== ']' then do
         high = substr(pattern, q + 2, 1)
         if c2d(b) >= c2d(c) & c2d(b) <= c2d(high) then found = 1
         q = q + 3
         iterate
      end
      if c == b then found = 1
      q = q + 1
   end
   /* No closing ]: the [ stands for itself. */
   return b == '['

/* The find expression of a tree's listing (see list_tree, LINKS as
   there), for PARTS finds at once (see listing_pipeline). */
listing_expression: procedure
   parse arg links, parts
   /* In parts (see parallel_finds) each part's starting points are
      entries of the tree, printed with the rest, their names all
      beginning with ./ (taken off by listing_pipeline). */
   depth = '-mindepth 1'
   at = '%P'
   if parts > 1 then do
      depth = ''
      at = '%p'
   end
   hard = ''
   if links == 'links' then hard = '\( -type f -links +1 -printf "h %s %D:%i' at'\0" \) -o'
   target = ''
   if links == 'targets' then target = '%l\0'
   return depth '\( -type l -printf "l 0' at'\0'target'" \) -o' hard '\( -type f -printf "- %s' at'\0" \) -o',
      '\( -type d \( ! -readable -o ! -executable \) -printf "U %s' at'\0" \) -o -printf "%y %s' at'\0"'

/* Starts the listing of the tree ROOT, and of ALSO when given (see
   list_tree, ORDER and LINKS as there), in the background, each into a file kept
   for the call of list_tree that lists it (read_kept_listing): the tool
   waits for it in short sleeps, where a stop is taken at once, or reads
   something else meanwhile (verify, its manifest), and compare-trees'
   two trees are listed at the same time. PRUNE names a file of the
   tool's own that the listings leave out, as they leave out their own.
   Nothing starts where listings are kept already, nor for a tree that is
   no folder, nor where TMPDIR takes no file: list_tree then lists the
   tree itself (find_in_tree). Each listing K is a job of its own (set -m)
   under a shell that stops all its stages when it gets SIGTERM
   (remove_kept), its notices going nowhere. Its lines go to B.K (B in
   ZANTOLIX_KEPT), and to B.K.said the job's number (+JOB), what the
   stages said, and at the end its status (=STATUS). */
start_listing: procedure expose (globals)
   parse arg root, order, prune, also, links
   if value('ZANTOLIX_KEPT', , 'ENVIRONMENT') \== '' then return
   trees = 0
   do t = 1 to 1 + (also \== '')
      if t = 1 then name = tree_name(root)
      else name = tree_name(also)
      if \is_folder(name) then iterate
      trees = trees + 1
      call value 'ZANTOLIX_KEPT'trees'_TREE', cd_name(name), 'ENVIRONMENT'
   end
   if trees = 0 then return
   trace off
   signal on syntax name command_cut
   base = temporary_folder()'/zantolix-listing.'process_id()'.'random_letters(10)
   call value 'ZANTOLIX_KEPT', base, 'ENVIRONMENT'
   call value 'ZANTOLIX_PRUNE', prune, 'ENVIRONMENT'
   parts = listing_parts()
   files = ''
   made = ''
   expression = ''
   do k = 1 to trees
      files = files (2 * k + 2)'>"$ZANTOLIX_KEPT.'k'"' (2 * k + 3)'>"$ZANTOLIX_KEPT.'k'.said"'
      expression = expression '-samefile "$ZANTOLIX_KEPT.'k'" -prune -o -samefile "$ZANTOLIX_KEPT.'k'.said" -prune -o'
      do p = 1 to parts * (parts > 1)
         made = made ': >"$ZANTOLIX_KEPT.'k'.'p'" &&'
         expression = expression '-samefile "$ZANTOLIX_KEPT.'k'.'p'" -prune -o'
      end
   end
   if prune \== '' then expression = expression '-samefile "$ZANTOLIX_PRUNE" -prune -o'
   expression = expression '\(' listing_expression(links, parts) '\)'
   command = 'umask 077 && set -C && { exec' files '&&' made ': || exit 99; } && set +C && export LC_ALL=C || exit;'
   do k = 1 to trees
      out = 2 * k + 2
      said = out + 1
      pipeline = listing_pipeline(expression, order \== 'unsorted', parts, links, k)
      command = command '( set -m; trap "kill %1 2>/dev/null; exit 143" TERM;',
         'cd -- "$ZANTOLIX_KEPT'k'_TREE" 2>&'said '&& { {' pipeline '; } >&'out '2>&'said '& wait $!; };',
         'echo "=$?" >&'said ') </dev/null >/dev/null 2>&1 & echo "+$!" >&'said';'
   end
   /* No output is taken from the command: ooRexx would wait for the jobs
      to end. */
   address system 'exec bash -o pipefail -c ''' || command || ''' </dev/null >/dev/null 2>&1'
   status = rc
   /* 99: no file made, and the names may be another's. */
   if status = 99 then do k = 1 to trees
      call value 'ZANTOLIX_KEPT'k'_TREE', '', 'ENVIRONMENT'
      call value 'ZANTOLIX_KEPT', '', 'ENVIRONMENT'
   end
   if status = 99 then return
   do k = 1 to trees
      call read_said base'.'k'.said'
      call value 'ZANTOLIX_KEPT'k'_JOB', said.job, 'ENVIRONMENT'
   end
   if status \= 0 then call remove_kept
   return

/* The number of the listing kept for the tree ROOT (see start_listing),
   or 0. */
kept_listing: procedure
   parse arg root
   if value('ZANTOLIX_KEPT', , 'ENVIRONMENT') == '' then return 0
   do k = 1 to 2
      if value('ZANTOLIX_KEPT'k'_TREE', , 'ENVIRONMENT') == cd_name(root) then return k
   end
   return 0

/* Runs find in the folder ROOT, with EXPRESSION (the tools' own text,
   never a name), into the stem STEM (file. or found.), 1 to 0: each
   field that its -printf ends in a NUL as one line, with %, CR and LF
   written as %XX (decode reads them), so that any name is one line
   (ooRexx drops a CR before a line end). With SORTED 1 the fields, each
   "KIND SIZE NAME", come in the byte order of their names. The tree's
   name reaches the shell in its environment, never in the command's
   text. find's own complaints (a folder it cannot read) are left to the
   caller; a failure of the rest of the pipe (sort's spill, a full disk)
   is reported and answers 0, as does a listing that cannot be had. */
find_in_tree: procedure expose (globals) found.
   parse arg root, expression, stem, sorted
   trace off
   signal on syntax name command_cut
   call value 'ZANTOLIX_TREE', cd_name(root), 'ENVIRONMENT'
   /* Regina copies overlapping bytes as it puts some commands' lines
      into a stem (AddressSanitizer stops it): there the lines go through
      a temporary file of the tool's own, read by linein and removed once
      read, or when the run is stopped. The listing's own shell makes it
      (mode 0600, never over a file that exists), so that no mktemp or rm
      runs for it; should it lie in the tree, it is left out. */
   make = ''
   into = ''
   if regina then do
      listing = temporary_folder()'/zantolix-listing.'process_id()'.'random_letters(10)
      call value 'ZANTOLIX_LISTING', listing, 'ENVIRONMENT'
      make = 'umask 077 && set -C && { exec 3>"$ZANTOLIX_LISTING" || exit 99; } && set +C &&'
      into = '>&3'
      expression = '-samefile "$ZANTOLIX_LISTING" -prune -o \(' expression '\)'
   end
   /* bash's pipefail: a stage that fails fails the command. */
   command = 'exec bash -o pipefail -c ''' || make 'cd -- "$ZANTOLIX_TREE" && export LC_ALL=C &&',
      listing_pipeline(expression, sorted) into''''
   said.0 = 0
   if \regina then do
      if stem == 'file.' then address system command with output stem file. error stem said.
      else address system command with output stem found. error stem said.
      status = rc
   end
   else do
      address system command '2>&1' with output stem said.
      status = rc
      /* 99: no file made, and the name may be another's. */
      if status = 99 then do
         call value 'ZANTOLIX_LISTING', '', 'ENVIRONMENT'
         why = 'cannot make it'
         if said.0 > 0 then why = substr(said.1, lastpos(': ', said.1) + 2)
         call problem 'cannot list' quoted(root)': cannot make a temporary file in' quoted(temporary_folder())':' why
         return 0
      end
      call read_listing listing, stem, status
      call SysFileDelete listing
      call value 'ZANTOLIX_LISTING', '', 'ENVIRONMENT'
   end
   return listed(root, status)

/* Waits for the listing K kept for the tree ROOT (see start_listing) and
   reads it into file.; its files go once read. */
read_kept_listing: procedure expose (globals)
   parse arg k, root
   status = listing_status(k)
   base = value('ZANTOLIX_KEPT', , 'ENVIRONMENT')
   call read_listing base'.'k, 'file.', status
   /* The files stay until every listing is read: another listing's find
      may not have started yet, and it looks for them as it starts. */
   call value 'ZANTOLIX_KEPT'k'_TREE', '=', 'ENVIRONMENT'
   unread = 0
   do j = 1 to 2
      tree_of = value('ZANTOLIX_KEPT'j'_TREE', , 'ENVIRONMENT')
      if tree_of \== '' & tree_of \== '=' then unread = 1
   end
   if \unread then call remove_kept
   return listed(root, status)

/* Waits for the listing K kept (see start_listing) to end, and answers
   its status, -1 for a job gone without one; said. holds what it said. */
listing_status: procedure expose said.
   parse arg k
   signal on syntax name command_cut
   base = value('ZANTOLIX_KEPT', , 'ENVIRONMENT')
   job = value('ZANTOLIX_KEPT'k'_JOB', , 'ENVIRONMENT')
   said = base'.'k'.said'
   gone = job == ''
   do n = 1
      call read_said said
      status = said.ended
      if status \== '' then leave
      /* A job gone without its status is read once more, then given up. */
      if job == '' | stream('/proc/'job'/stat', 'C', 'QUERY EXISTS') == '' then do
         if gone then do
            status = -1
            leave
         end
         gone = 1
         iterate
      end
      call SysSleep 0.002 + 0.008 * (n > 100)
   end
   call value 'ZANTOLIX_KEPT'k'_JOB', '', 'ENVIRONMENT'
   return status

/* Whether the background listing JOB (see start_listing), whose
   command's words go to SAID, still runs: it is there, and SAID has no
   status line yet. */
job_running: procedure
   parse arg job, said
   if job == '' then return 0
   if stream('/proc/'job'/stat', 'C', 'QUERY EXISTS') == '' then return 0
   call read_said said
   return said.ended == ''

/* Reads what a background listing's command said (see start_listing)
   from the file SAID: the job's number into said.job, its status into
   said.ended ('' before it ends), and the stages' lines into said.1 to
   said.0. The callers have no variables named job or ended where they
   read these. */
read_said: procedure expose said.
   parse arg name
   said.0 = 0
   said.job = ''
   said.ended = ''
   if stream(name, 'C', 'OPEN READ') == 'READY:' then do while lines(name) > 0
      line = linein(name)
      select
         when left(line, 1) == '+' then said.job = substr(line, 2)
         when left(line, 1) == '=' then said.ended = substr(line, 2)
         otherwise
            m = said.0 + 1
            said.0 = m
            said.m = line
      end
   end
   call stream name, 'C', 'CLOSE'
   return

/* Reads the listing file NAME into the stem STEM, when the command that
   wrote it ended with STATUS 0; with a fourth argument 'rest', the lines
   left in NAME (opened at its start when it was not open). ooRexx takes
   the lines out of the whole text, twelve times as fast as linein gives
   them; under Regina pos from an offset takes time that grows with the
   offset. */
read_listing: procedure expose file. found. regina
   parse arg name, stem, status, rest
   n = 0
   if status = 0 then if rest \== 'rest' then if stream(name, 'C', 'OPEN READ') \= 'READY:' then status = -1
   if status = 0 then do
      if \regina then do
         whole = charin(name, , chars(name))
         at = 1
         do while at <= length(whole)
            end_at = pos('0a'x, whole, at)
            if end_at = 0 then end_at = length(whole) + 1
            n = n + 1
            if stem == 'file.' then file.n = substr(whole, at, end_at - at)
            else found.n = substr(whole, at, end_at - at)
            at = end_at + 1
         end
      end
      else do forever
         line = linein(name)
         if line == '' then if lines(name) = 0 then leave
         n = n + 1
         if stem == 'file.' then file.n = line
         else found.n = line
      end
   end
   call stream name, 'C', 'CLOSE'
   if stem == 'file.' then file.0 = n
   else found.0 = n
   return

/* Answers 1 when the listing of ROOT ended with STATUS 0; else tells why,
   from what its command said (said.), and answers 0. */
listed: procedure expose (globals) said.
   parse arg root, status
   if status = 0 then return 1
   /* The last words of the stage that failed are the system's; the
      stages before it may then tell of a broken pipe. */
   why = 'the listing command failed'
   do i = said.0 to 1 by -1
      why = substr(said.i, lastpos(': ', said.i) + 2)
      if why \== 'Broken pipe' then leave
   end
   call problem 'cannot list' quoted(root)':' why
   return 0

/* The pipe that lists a tree: find with EXPRESSION, its fields sorted
   by name when SORTED is 1, each made one line (see find_in_tree); with
   PARTS of 2 or more, tree K of start_listing in that many finds at once
   (parallel_finds), LINKS as in list_tree. */
listing_pipeline: procedure
   parse arg expression, sorted, parts, links, k
   sort = ''
   if sorted == 1 then sort = 'sort -z -t " " -k 3 |'
   if parts < 2 then return '{' finding('.', expression) '; } |' sort encoding_names() '| tr "\0" "\n"'
   /* Each entry's ./ goes: the first " ./" is the one after its kind
      and size (and D:I), which hold none (a pattern that names them took
      sed twice as long); a link's target, the entry after it, keeps what
      it holds. */
   encode = name_escapes()';'
   strip = 's| \./| |'
   if links == 'targets' then strip = '/^l 0 \.\//{ s|^l 0 \./|l 0 |; n;' encode 'b; };' strip
   return parallel_finds(k, parts, expression) '|' sort 'sed -z "'encode strip'" | tr "\0" "\n"'

/* The stage of listing_pipeline that lists tree K in PARTS finds at
   once, each into a file of its own ($ZANTOLIX_KEPT.K.P, made empty by
   start_listing): the tree's entries in PARTS runs of
   consecutive names, each with all below it, put together in their
   order (the order of one find). A folder of more than 4,096 entries is
   listed by one find, whose starting points would not fit a command
   line. A find that fails (see finding) or a part that could not be
   written fails the stage. On a
   copy of /usr/share four parts took the listing from 0.34 to 0.14 s. */
parallel_finds: procedure
   parse arg k, parts, expression
   source = '{ mapfile -d "" -t top < <(find . -mindepth 1 -maxdepth 1 -print0 2>/dev/null);',
      'n=${#top[@]}; if [ $n -gt 4096 ]; then' finding('.', '-mindepth 1' expression)';',
      'else pids=;'
   files = ''
   do p = 1 to parts
      from = p - 1
      part = '"$ZANTOLIX_KEPT.'k'.'p'"'
      source = source 'a=$(('from '* n /' parts')); b=$(('p '* n /' parts'));',
         '{ [ $b -le $a ] ||' finding('"${top[@]:a:b-a}"', expression)'; } |',
         'cat >>'part '& pids="$pids $!";'
      files = files part
   end
   return source 'for pid in $pids; do wait $pid || exit; done; cat --' files'; fi; }'

/* The command that runs find from START with EXPRESSION, its words
   going nowhere: it fails when find does, but not for a file or folder
   that find could not read (its status 1, which the listing tells by
   itself). */
finding: return 'find' arg(1) arg(2) '2>/dev/null || [ $? -eq 1 ]'

/* How many finds list a tree at once in the background: one with -j 1,
   otherwise as many as -j or the CPUs allow, at most four (more took no
   less time). */
listing_parts: procedure expose opt.
   parts = min(most_listing_parts(), cpus())
   if opt.jobs \== '' then parts = min(parts, opt.jobs)
   return max(parts, 1)

most_listing_parts: return 4

/* The sed stage that writes %, CR and LF in NUL-ended names as %XX, so
   that each name is one line (decode reads them back). */
encoding_names: return 'sed -z "'name_escapes()'"'

/* The sed commands of encoding_names. */
name_escapes: return 's/%/%25/g; s/\r/%0D/g; s/\n/%0A/g'

/* Makes a temporary file, or with KIND 'folder' a folder, of the tool's
   own (mode 0600 or 0700): zantolix-WHAT.PID.* in TMPDIR or /tmp, by
   mktemp. Answers its name, a NUL and '', or a NUL and why it could not be
   made, in the system's words. */
make_temporary: procedure
   parse arg what, kind
   trace off
   signal on syntax name command_cut
   option = ''
   if kind == 'folder' then option = '-d'
   address system 'mktemp' option '-t "zantolix-'what'.'process_id()'.XXXXXXXXXX" 2>&1' with output stem made.
   if rc = 0 & made.0 > 0 then return made.1 || '00'x
   /* mktemp's last words are the system's: ...: Permission denied */
   why = 'mktemp failed'
   if made.0 > 0 then why = substr(made.1, lastpos(': ', made.1) + 2)
   return '00'x || why

/* The folder make_temporary makes its files in. */
temporary_folder: procedure
   folder = value('TMPDIR', , 'ENVIRONMENT')
   if folder == '' then return '/tmp'
   return folder

/* A folder's name as cd takes it to mean that folder: a relative one
   after ./, as cd takes - for $OLDPWD (and prints it) and looks a bare
   name up in $CDPATH first. */
cd_name: procedure
   if left(arg(1), 1) == '/' then return arg(1)
   return './'arg(1)

/* Whether a name is a folder, followed through a symbolic link. Under
   Regina a folder without the right to search it counts. */
is_folder: procedure expose regina
   parse arg name
   if \regina then return SysIsFileDirectory(name)
   if word(stream(name'/.', 'C', 'FSTAT'), 8) == 'Directory' then return 1
   return word(stream(name, 'C', 'FSTAT'), 8) == 'Directory'

/* Why a folder's entries cannot be read and looked up, in the system's
   words, or '' when they can. The listing quietly leaves out a folder that
   cannot; Regina's stream commands tell. Under ooRexx it is always ''
   (list_tree takes find's word for a folder below the tree). */
why_unlistable: procedure expose regina
   parse arg name
   if \regina then return ''
   if stream(name'/.', 'C', 'FSTAT') == '' then return why_unopened(name'/.')
   return why_unopened(name)

/* Why a name that is no folder cannot be listed as one. */
why_not_folder: procedure expose regina
   parse arg name
   if regina then exists = stream(name, 'C', 'FSTAT') \== ''
   else exists = SysFileExists(name)
   if exists then return 'Not a directory'
   why = why_unopened(name)
   if why == '' then return 'Not a directory'
   return why

/* Why NAME cannot be opened for reading, in the system's words (No such
   file or directory, Permission denied, ...), or '' when it opens; it is
   closed again. Regina describes a failed open so; ooRexx does once a
   read was tried, after the code (ERROR:2 No such file or directory), and
   a read opens the stream anew (its own open's code may be another). */
why_unopened: procedure expose regina
   parse arg name
   if regina then do
      if stream(name, 'C', 'OPEN READ') == 'READY:' then why = ''
      else why = stream_error(name)
   end
   else do
      call charin name, , 1
      why = stream_error(name)
   end
   call stream name, 'C', 'CLOSE'
   return why

/* Why writing NAME failed, once its open, a write or a flush did. ooRexx
   describes a failed open once a write was tried. */
why_unwritten: procedure expose regina
   parse arg name
   if \regina then if stream(name, 'D') == 'UNKNOWN:' then call charout name, ''
   why = stream_error(name)
   call stream name, 'C', 'CLOSE'
   if why == '' then return 'the system gave no reason'
   return why

/* The system's words for the last failure of the stream NAME, as the host
   describes it, or '' where it tells none. */
stream_error: procedure expose regina
   text = stream(arg(1), 'D')
   if regina then do
      if stream(arg(1), 'S') \== 'ERROR' then return ''
      return text
   end
   if \abbrev(text, 'ERROR:') then return ''
   parse var text 'ERROR:' code why
   if code = 0 then return ''
   return strip(why)

/* Whether a name is too long for the library: a full name of 260 bytes
   or more. */
too_long: return length(full_name(arg(1))) >= 260

/* A name as the system resolves it from the current folder. */
full_name: procedure
   parse arg name
   if left(name, 1) \== '/' then name = directory()'/'name
   return name

/* Whether list_tree left a file out for a name ending in white space.
   Asked for each name: a fixed expose list, as a call that exposes the
   globals costs ooRexx far more. */
is_unchecked: procedure expose unchecked.
   if unchecked.0 = 0 then return 0
   key = 'K'c2x(arg(1))
   return unchecked.key

/* Whether a name below the trees lies in a folder that could not be
   listed, in either tree. */
in_unlisted: return below_one_of(arg(1), 'unlisted.')

/* Whether NAME lies below one of the folders of the list FOLDERS, given by
   its stem's name: unlisted. (the folders the listing could not list) or
   folders_unlisted. (those a manifest records as unlisted). */
below_one_of: procedure expose unlisted. folders_unlisted.
   parse arg name, folders
   do u = 1 to value(folders'0')
      if abbrev(name, value(folders || u)'/') then return 1
   end
   return 0

/* The checksum answer of a regular file of SIZE bytes (as listed) as its
   CRC-32, a blank and its size, or '' when it cannot be read (the caller
   reports it). An answer of zero is a real checksum only when the file reads
   and gives zero again; an answer whose size is not the listed one means
   the file changed while it was read. Either is asked again a few times.
   A caller that asked once already passes that ANSWER. */
checksum_of: procedure
   parse arg name, size, answer
   if arg(3, 'O') then answer = ZANTOLIXFILECRC32X(name)
   /* The usual answer, a checksum not zero and the size as listed, is
      taken at once: the checks below cost Regina a fifth of the call. */
   if substr(answer, 9) == size then if left(answer, 8) \== '00000000' then return left(answer, 8) size
   modulus = size_modulus()
   wrapped = size // modulus
   do attempt = 1 to 4
      if attempt > 1 then do
         call SysSleep 0.05 * attempt
         answer = ZANTOLIXFILECRC32X(name)
      end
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

/* The CRC-32 of a checksum ANSWER as a key of decimal digits, each
   hexadecimal digit's low part and then its high bits: Regina stores
   tails of hexadecimal digits in time that grows with their number, and
   x2d costs it a few microseconds. */
crc_key: return translate(left(arg(1), 8), '0123456789012345', '0123456789ABCDEF') ||,
   translate(left(arg(1), 8), '0000000000111111', '0123456789ABCDEF')

/* Reports that a file cannot be opened or read (WHAT), and why. */
file_problem: procedure expose (globals)
   parse arg what, name
   call problem 'cannot' what quoted(name)':' why_unreadable(name, what)
   return

/* Why the library could not open or read (WHAT) a file, in the system's
   words where the host finds them: an open the host tries itself, then,
   for a file that opens, a look for another process's write lock (which
   the library honours and the host does not) and a read of its first byte
   (head, which tells an I/O error from an end of file where Regina's own
   read of a file of size 0 does not). A fifo is never opened here: its
   open waits for a writer. */
why_unreadable: procedure expose regina
   parse arg name, what
   if too_long(name) then
      return 'its full name is' length(full_name(name)) 'bytes, and the library takes at most 259'
   if is_folder(name) then return 'Is a directory'
   if regina then kind = word(stream(name, 'C', 'FSTAT'), 8)
   else if SysIsFile(name) then kind = 'RegularFile'
   else if SysFileExists(name) then kind = 'Special'
   else kind = ''
   if kind == '' | kind == 'RegularFile' then do
      why = why_unopened(name)
      if why \== '' then return why
   end
   trace off
   signal on syntax name command_cut
   call value 'ZANTOLIX_FILE', name, 'ENVIRONMENT'
   address system 'f=$ZANTOLIX_FILE; set -- $(stat -L -c "%d %i" -- "$f" 2>/dev/null);',
      'if [ $# = 2 ]; then',
      'lock=$(printf " %02x:%02x:%s " $(( ($1 >> 8 & 4095) | ($1 >> 32 & ~4095) ))',
      '$(( ($1 & 255) | ($1 >> 12 & ~255) )) $2);',
      'grep -F -- "$lock" /proc/locks 2>/dev/null | grep -q " WRITE " && echo lock && exit 0; fi;',
      '[ -p "$f" ] || head -c 1 -- "$f" 2>&1 >/dev/null' with output stem said.
   call value 'ZANTOLIX_FILE', '', 'ENVIRONMENT'
   if said.0 > 0 then do
      if said.1 == 'lock' then return 'another program holds a write lock on it'
      /* head's last words are the system's: ...: Input/output error */
      return substr(said.1, lastpos(': ', said.1) + 2)
   end
   if what == 'open' then return 'it was locked or replaced when it was opened'
   return 'it changed, or was locked, while it was read'

/* How many workers share COUNT files of BYTES bytes: as many as -j N
   asks for, each with 50 files or more; 1 (this process alone) under
   -j 1, or for fewer than 100 files. Without -j, one for every 4,000
   files or 64 MiB, whichever makes more, and no more than the CPUs this
   process may run on: starting them costs about what reading a few
   thousand small files in this process does. */
workers_for: procedure expose opt.
   parse arg count, bytes
   if count < 100 then return 1
   if opt.jobs \== '' then return max(1, min(opt.jobs, count % 50))
   if \datatype(bytes, 'W') then bytes = 0
   wanted = max(count % 4000, bytes % 67108864)
   if wanted < 2 then return 1
   return max(1, min(cpus(), count % 50, wanted))

/* The CPUs this process may run on, as nproc counts them: from
   Cpus_allowed_list in /proc/self/status; 1 where it tells none. */
cpus: procedure
   status = '/proc/self/status'
   count = 0
   if stream(status, 'C', 'OPEN READ') == 'READY:' then do 200
      line = linein(status)
      if line == '' then leave
      parse var line field ':' list
      if field \== 'Cpus_allowed_list' then iterate
      list = translate(strip(list), ' ', ',')
      do w = 1 to words(list)
         parse value word(list, w) with low '-' high
         if high == '' then high = low
         if datatype(low, 'W') & datatype(high, 'W') then count = count + high - low + 1
      end
      leave
   end
   call stream status, 'C', 'CLOSE'
   return max(count, 1)

/* A folder for the workers (mode 0700, removed by remove_work, or by
   stop_workers when the run is stopped: zantolix-jobs.PID.* in TMPDIR or
   /tmp), also in ZANTOLIX_WORK; '' when it cannot be made, reported when
   -j asked for workers (without it the tool reads in its own process)
   unless asked 'quietly'. */
make_work_folder: procedure expose (globals)
   parse value make_temporary('jobs', 'folder') with folder '00'x why
   if folder == '' then do
      if opt.jobs \== '' & arg(1) \== 'quietly' then
         call problem 'cannot make a folder for the workers in' quoted(temporary_folder())':' why
      return ''
   end
   call value 'ZANTOLIX_WORK', folder, 'ENVIRONMENT'
   return folder

remove_work: procedure
   trace off
   address system 'rm -rf -- "$ZANTOLIX_WORK"'
   call value 'ZANTOLIX_WORK', '', 'ENVIRONMENT'
   return

/* Starts WORKERS copies of this tool, each under this process's own
   interpreter, as --worker K with its stderr in errors.K of the folder,
   for RUNS runs. They start while the runs are written: each waits for
   its own (see work_for_parent). */
start_workers: procedure expose (globals)
   parse arg workers, runs
   trace off
   parse source . . program
   call value 'ZANTOLIX_PROGRAM', program, 'ENVIRONMENT'
   call value 'ZANTOLIX_PARENT', process_id(), 'ENVIRONMENT'
   call value 'ZANTOLIX_RUNS', runs workers, 'ENVIRONMENT'
   interpreter = 'rexx'
   if regina then interpreter = 'regina'
   /* The shell's parent is this interpreter: the workers run under it
      (under an emulator such as qemu-user the parent's exe is the
      emulator's, and then the interpreter's name serves), started by a
      shell in the background, which writes done once they ended and
      passes a SIGTERM on to them (stop_workers). */
   address system 'exe=$(readlink /proc/$PPID/exe) || exe='interpreter';',
      'case "${exe##*/}" in regina*|rexx*) ;; *) exe='interpreter';; esac;',
      'sh -c ''trap "stop=1; kill -TERM \$workers 2>/dev/null" TERM; workers=; k=1;',
      'while [ -z "$stop" ] && [ $k -le' workers ']; do',
      '"$0" "$ZANTOLIX_PROGRAM" --worker $k </dev/null >/dev/null',
      '2>"$ZANTOLIX_WORK/errors.$k" & workers="$workers $!"; k=$((k + 1)); done;',
      'wait; wait; : >"$ZANTOLIX_WORK/done"'' "$exe" </dev/null >/dev/null 2>&1 &',
      'echo $! >"$ZANTOLIX_WORK/shell"'
   return

/* Waits until the workers all ended, showing WHAT on the progress line
   with the TOTAL files and bytes, in short sleeps, where a halt is taken
   at once. */
wait_for_workers: procedure expose (globals)
   parse arg what, total, total_bytes
   signal on syntax name command_cut
   folder = value('ZANTOLIX_WORK', , 'ENVIRONMENT')
   /* Short sleeps for the first two seconds: most runs end within them. */
   do n = 1 while stream(folder'/done', 'C', 'QUERY EXISTS') == ''
      call progress what, '', total, '', total_bytes
      call SysSleep 0.01 + 0.04 * (n > 200)
   end
   call progress ''
   return

/* Opens tasks.K in the workers' folder for writing; 0 when it cannot
   (reported). */
open_tasks: procedure expose (globals)
   parse arg folder, k
   tasks = folder'/tasks.'k
   if stream(tasks, 'C', 'OPEN WRITE REPLACE') == 'READY:' then return 1
   call problem 'cannot write' quoted(tasks)':' why_unwritten(tasks)
   return 0

/* Closes tasks.J, run J written, and tells its worker to begin on it
   (ready.J). A run not all written is told, and fails the workers
   (runs.failed); runs.handed is the last run handed over. */
hand_over: procedure expose (globals) unwritten. runs.
   parse arg folder, j
   why = closing_run(folder, j)
   runs.handed = j
   if why == '' then why = run_ready(folder, j)
   if why \== '' then if \runs.failed then do
      call problem 'cannot write' why
      runs.failed = 1
   end
   return

/* Closes tasks.J; answers why it was not all written, or ''. */
closing_run: procedure expose (globals) unwritten.
   parse arg folder, j
   tasks = folder'/tasks.'j
   why = ''
   if unwritten.j > 0 | write_failed(tasks) then why = quoted(tasks)':' why_unwritten(tasks)
   call stream tasks, 'C', 'CLOSE'
   return why

/* Tells the worker of run J to begin on it (ready.J); answers why it
   could not, or ''. */
run_ready: procedure expose (globals)
   parse arg folder, j
   ready = folder'/ready.'j
   if stream(ready, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then return quoted(ready)':' why_unwritten(ready)
   call stream ready, 'C', 'CLOSE'
   return ''

/* Reports that worker K of WORKERS stopped before it was done, with the
   first line of its stderr; answers 0. */
worker_failed: procedure expose (globals)
   parse arg folder, k, workers
   why = ''
   errors = folder'/errors.'k
   if stream(errors, 'C', 'OPEN READ') == 'READY:' then do
      if lines(errors) > 0 then why = ':' linein(errors)
      call stream errors, 'C', 'CLOSE'
   end
   call problem 'worker' k 'of' workers 'stopped before it answered all its files' || why
   return 0

/* Workers for a walk in ranges: where each file's line of the answer
   depends on nothing but the file, the walk's items go in order to
   tasks.1 to tasks.RUNS, each a run of consecutive ones, four for each
   worker: worker K takes runs K, K + WORKERS, K + 2 * WORKERS and so on,
   and writes the lines of run J into lines.J. The tool then takes the
   lines in the runs' order, which is the walk's. The workers start at
   once, and each run is handed over (ready.J) as the walk leaves it, so
   that the reading overlaps the walk and the last run, the one read
   after it, is short. open_ranges(WORKERS, MODE) opens the tasks, each
   with the line =MODE, the tree (encoded) and how names are shown (tty,
   out_tty, opt.null), separated by tabs, first; it answers the folder,
   or '' when it could not: reported under -j N, where the tool then
   stops; without -j the tool goes on in its own process (a TMPDIR that
   takes no folder, say). runs.0 is the number of runs. The tool adds
   each item with lineout, counting in unwritten the lines that failed
   and in items the items; next_range starts each run, handing over the
   one before. run_ranges(FOLDER, WORKERS, WHAT, TOTAL, TOTAL_BYTES)
   hands over the rest, waits for the workers, passes on the problems
   they met, and answers 0 when one failed (reported, the workers stopped
   and the folder removed); report_ranges reports the lines of verify and
   compare. The folder goes by remove_work once the lines are taken; a
   third argument, 'again', opens the runs of a second round in the same
   folder, once the first round's files are cleared from it. See work_in_range for the items. */
open_ranges: procedure expose (globals) unwritten. items. runs.
   parse arg workers, mode, again
   if again == '' then folder = make_work_folder()
   else folder = value('ZANTOLIX_WORK', , 'ENVIRONMENT')
   if folder == '' then return ''
   unwritten. = 0
   items. = 0
   runs.0 = 4 * workers
   runs.handed = 0
   runs.failed = 0
   do j = 1 to runs.0
      if \open_tasks(folder, j) then do
         call remove_work
         return ''
      end
      unwritten.j = lineout(folder'/tasks.'j, '='mode || '09'x || encode(tree) || '09'x || tty out_tty opt.null)
   end
   call start_workers workers, runs.0
   return folder

/* Starts a walk in ranges: no run begun (K 0), no item counted. */
start_ranges:
   k = 0
   last = 0
   unwritten = 0
   items = 0
   pending = ''
   return

/* Adds the item ARG(1) to run K's tasks. Regina's lineout is a write of
   its own: there the items go out in pieces of a few KiB (the last by
   end_range), which takes two fifths off what an item costs the walk;
   ooRexx's charout of such pieces took four times its lineouts. */
put_item:
   items = items + 1
   if \regina then do
      unwritten = unwritten + lineout(tasks, arg(1))
      return
   end
   pending = pending || arg(1) || '0a'x
   if length(pending) > 4096 then do
      unwritten = unwritten + charout(tasks, pending)
      pending = ''
   end
   return

/* Ends run K, when there is one, handing it over, and starts the next,
   which takes the items up to K / RUNS of TOTAL. */
next_range:
   if k > 0 then call end_range
   k = k + 1
   last = k * arg(1) % runs.0
   tasks = work'/tasks.'k
   return

/* Adds the counts of run K just written, unwritten and items, to its
   own, hands it over to its worker, and starts them again. */
end_range:
   if k = 0 then return
   if pending \== '' then unwritten = unwritten + charout(tasks, pending)
   pending = ''
   unwritten.k = unwritten.k + unwritten
   items.k = items.k + items
   unwritten = 0
   items = 0
   call hand_over work, k
   return

run_ranges: procedure expose (globals) unwritten. items. runs.
   parse arg folder, workers, what, total, total_bytes
   do j = runs.handed + 1 to runs.0
      call hand_over folder, j
   end
   if runs.failed then do
      call stop_workers
      return 0
   end
   call wait_for_workers what, total, total_bytes
   /* A worker ends each run by writing how many items it did into
      ended.J. */
   ok = 1
   do j = 1 to runs.0 while ok
      ended = folder'/ended.'j
      done = ''
      if stream(ended, 'C', 'OPEN READ') == 'READY:' then do
         done = linein(ended)
         call stream ended, 'C', 'CLOSE'
      end
      if done \== items.j then ok = worker_failed(folder, (j - 1) // workers + 1, workers)
   end
   if \ok then do
      call remove_work
      return 0
   end
   /* The problems told in each run (problems.J, each encoded), in the
      order of the walk. */
   do j = 1 to runs.0
      told = folder'/problems.'j
      if stream(told, 'C', 'OPEN READ') == 'READY:' then call tell_lines told, 'problem'
   end
   return 1

/* Reports the lines the workers wrote, in the runs' order. */
report_ranges: procedure expose (globals) differences runs.
   parse arg folder
   do j = 1 to runs.0
      lines = worker_lines(folder, j)
      if lines == '' then return
      call tell_lines lines, 'report'
   end
   return

/* Tells each line of the open stream NAME, decoded, as a problem or as a
   report (HOW), and closes it. */
tell_lines: procedure expose (globals) differences
   parse arg name, how
   do forever
      line = linein(name)
      if line == '' then if lines(name) = 0 then leave
      if how == 'report' then call report decode(line)
      else call problem decode(line)
   end
   call stream name, 'C', 'CLOSE'
   return

/* Opens run J's lines.J for reading and answers its name, or '' when
   it cannot (reported). */
worker_lines: procedure expose (globals)
   parse arg folder, j
   lines = folder'/lines.'j
   if stream(lines, 'C', 'OPEN READ') == 'READY:' then return lines
   call problem 'cannot read' quoted(lines)':' why_unopened(lines)
   return ''

/* The manifest's line for a file: ANSWER, its CRC-32 and size, and its
   NAME below the tree, encoded; for ANSWER '', a file that could not be
   read, unreadable (unchecked for a full name the library cannot take)
   and its SIZE in place of the CRC-32. */
manifest_line: procedure expose tree
   parse arg answer, size, name
   if answer \== '' then return answer encode(name)
   kind = 'unreadable'
   if too_long(tree'/'name) then kind = 'unchecked'
   return kind size encode(name)

/* A run J of a walk in ranges (see open_ranges), from tasks.J into
   lines.J, an item a line:
   - L LINE: LINE as it is;
   - E TEXT: TEXT told as a problem;
   - C SIZE TAB NAME (create): the file's line of the manifest, its
     CRC-32 and its name, or unreadable or unchecked, its size and name;
   - T SIZE TAB NAME TAB CRC (verify): changed: NAME when the file's
     CRC-32 is not CRC;
   - P NAME TAB OTHER (compare): Files NAME and OTHER differ, when they do;
   - K SIZE TAB NAME TAB D:I (find-duplicates, MODE checksums SHARES):
     the item's text after K, a TAB and the file's CRC-32 as crc_key
     gives it, into sums.J.SHARE for the file's share of SHARES (see
     take_bucket), nothing when the file cannot be read.
   NAME below the tree (full names for P and K) and TEXT are written as encode
   writes them where they hold a byte that it writes as %XX or end in a
   blank. The lines of verify and compare are reports, each encoded, as
   the tool would show them. Problems go to problems.J, each encoded, as
   the tool would tell them on its own stderr (names escaped when that is
   a terminal); stderr, errors.K, holds only what tells why a worker
   failed. */
work_in_range: procedure expose (globals)
   parse arg folder, j, tasks, lines, mode, tree
   escaped = encoded_bytes()
   unwritten = 0
   done = 0
   parse var mode mode shares
   if shares == '' then shares = 0
   sent. = 0
   do forever
      item = linein(tasks)
      if item == '' then if lines(tasks) = 0 then leave
      done = done + 1
      kind = left(item, 1)
      if kind == 'L' then do
         unwritten = unwritten + lineout(lines, substr(item, 2))
         iterate
      end
      if kind == 'E' then do
         call problem decode(substr(item, 2))
         iterate
      end
      if kind == 'P' then do
         parse var item 2 name '09'x other
         if pos('%', name) > 0 then name = decode(name)
         if pos('%', other) > 0 then other = decode(other)
         answer = ZANTOLIXFILECOMPARE(name, other)
         if answer == identical() then iterate
         if answer \== different() then do
            call compare_problem answer, name, other
            iterate
         end
         line = encode('Files' shown(name) 'and' shown(other) 'differ')
         unwritten = unwritten + lineout(lines, line)
         iterate
      end
      parse var item 2 size '09'x name '09'x crc
      if pos('%', name) > 0 then name = decode(name)
      if kind == 'K' then do
         answer = checksum_of(name, size)
         if answer == '' then do
            call file_problem 'read', name
            iterate
         end
         key = crc_key(answer)
         share = left(key, 4) // shares + 1
         sent.share = 1
         unwritten = unwritten + lineout(folder'/sums.'j'.'share, substr(item, 2) || '09'x || key)
         iterate
      end
      answer = checksum_of(tree'/'name, size)
      if answer == '' then call file_problem 'read', tree'/'name
      if kind == 'T' then do
         if answer == '' | word(answer, 1) == crc then iterate
         line = encode('changed:' written(name))
      end
      else if answer \== '' & verify(name, escaped, 'M') = 0 & right(name, 1) \== ' ' then line = answer name
      else line = manifest_line(answer, size, name)
      unwritten = unwritten + lineout(lines, line)
   end
   call stream tasks, 'C', 'CLOSE'
   do share = 1 to shares
      if sent.share then if \closed_cleanly(folder'/sums.'j'.'share) then return 2
   end
   return finish_range(folder, j, lines, unwritten, done)

/* Ends a worker's run J: LINES closed, UNWRITTEN of its lines unwritten,
   and DONE items done written to ended.J, which tells the tool that it
   did them all. Answers 0, or 2 when the run failed. */
finish_range: procedure
   parse arg folder, j, lines, unwritten, done
   told = value('ZANTOLIX_PROBLEMS', , 'ENVIRONMENT')
   if stream(told, 'C', 'QUERY EXISTS') \== '' then if \closed_cleanly(told) then return 2
   if unwritten > 0 | \closed_cleanly(lines) then return 2
   ended = folder'/ended.'j
   if stream(ended, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then return 2
   if lineout(ended, done) > 0 then return 2
   call stream ended, 'C', 'CLOSE'
   return 0

/* Flushes and closes the stream NAME written; answers 0 when a write
   failed. */
closed_cleanly: procedure
   failed = write_failed(arg(1))
   call stream arg(1), 'C', 'CLOSE'
   return \failed

/* Flushes the stream NAME written; answers 1 when a write failed. */
write_failed: procedure
   parse arg name
   flushed = stream(name, 'C', 'FLUSH')
   return abbrev(flushed, 'ERROR') | stream(name, 'S') == 'ERROR'

/* A worker's part: runs K, K + WORKERS and so on of the folder its
   parent made (see open_ranges), each done by work_in_range, or by
   find-duplicates' work_on_sizes for its groups. */
work_for_parent: procedure
   parse arg k
   /* The folder is the parent's to remove, halted or not. */
   folder = value('ZANTOLIX_WORK', '', 'ENVIRONMENT')
   call start_tool 'SysSleep SysStemSort ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE', 'worker'
   parse value value('ZANTOLIX_RUNS', , 'ENVIRONMENT') with runs workers
   if \datatype(runs, 'W') | \datatype(workers, 'W') then return 2
   parent = '/proc/'value('ZANTOLIX_PARENT', , 'ENVIRONMENT')'/stat'
   do j = k to runs by workers
      /* Each run is written while the worker waits: it begins once
         ready.J is there, and gives up when the folder or the tool is
         gone. */
      tasks = folder'/tasks.'j
      ready = folder'/ready.'j
      do n = 1 while stream(ready, 'C', 'QUERY EXISTS') == ''
         if stream(tasks, 'C', 'QUERY EXISTS') == '' | stream(parent, 'C', 'QUERY EXISTS') == '' then return 2
         call SysSleep 0.005 + 0.015 * (n > 40)
      end
      call value 'ZANTOLIX_PROBLEMS', folder'/problems.'j, 'ENVIRONMENT'
      if stream(tasks, 'C', 'OPEN READ') \= 'READY:' then return 2
      parse value linein(tasks) with '=' mode '09'x root '09'x tty out_tty opt.null
      lines = folder'/lines.'j
      if stream(lines, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then return 2
      if mode == 'groups' then status = work_on_sizes(folder, j, tasks, lines)
      else status = work_in_range(folder, j, tasks, lines, mode, decode(root))
      if status \= 0 then return status
   end
   return 0

/* A name with %, control characters and a final blank written as %XX
   (hexadecimal), as a manifest records it: one line whatever it holds. */
encode: procedure
   parse arg name
   special = encoded_bytes()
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

/* The bytes that encode writes as %XX (besides a final blank). */
encoded_bytes: return '%' || xrange('00'x, '1f'x) || '7f'x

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

/* A name in a message, as coreutils quote it: in '...', or in "..." when
   it holds a ' and no ", escaped on a terminal as shown escapes it. */
quoted: procedure expose tty out_tty opt. utf8_locale
   name = shown(arg(1), 'E')
   if pos("'", name) > 0 & pos('"', name) = 0 then return '"'name'"'
   return "'"name"'"

/* A name as it is shown: when the output it goes to (standard output, or
   standard error with 'E') is a terminal, it is escaped as ls -b escapes
   it: a backslash as \\, tab, newline and carriage return as \t, \n and
   \r, and any other control character, and each byte that begins no
   printable UTF-8 character, as a backslash and three octal digits. In a
   locale that is not UTF-8 every byte from 0x80 on is escaped, as ls does
   there. Under -0 names go out raw. */
shown: procedure expose tty out_tty opt. utf8_locale
   parse arg name, where
   if where == 'E' then screen = tty
   else screen = out_tty & \opt.null
   if \screen then return name
   special = '\' || xrange('00'x, '1f'x) || xrange('7f'x, 'ff'x)
   if verify(name, special, 'M') = 0 then return name
   out = ''
   do while name \== ''
      at = verify(name, special, 'M')
      if at = 0 then leave
      out = out || left(name, at - 1)
      name = substr(name, at)
      c = left(name, 1)
      if utf8_locale & c2d(c) >= 128 then do
         kept = utf8_printable(name)
         if kept > 0 then do
            out = out || left(name, kept)
            name = substr(name, kept + 1)
            iterate
         end
      end
      select
         when c == '\' then e = '\\'
         when c == '09'x then e = '\t'
         when c == '0a'x then e = '\n'
         when c == '0d'x then e = '\r'
         otherwise e = '\' || right(x2o(c2x(c)), 3, '0')
      end
      out = out || e
      name = substr(name, 2)
   end
   return out || name

/* The length of the printable UTF-8 character that TEXT begins with, or 0
   when its first byte begins none: a stray continuation byte, an overlong
   form, a surrogate, a code past U+10FFFF, a sequence cut short, or a C1
   control character (U+0080 to U+009F, which a terminal may obey). */
utf8_printable: procedure
   parse arg text
   lead = c2d(left(text, 1))
   low = 128
   high = 191
   select
      when lead >= 194 & lead <= 223 then bytes = 2
      when lead >= 224 & lead <= 239 then do
         bytes = 3
         if lead = 224 then low = 160
         if lead = 237 then high = 159
      end
      when lead >= 240 & lead <= 244 then do
         bytes = 4
         if lead = 240 then low = 144
         if lead = 244 then high = 143
      end
      otherwise return 0
   end
   if length(text) < bytes then return 0
   second = c2d(substr(text, 2, 1))
   if second < low | second > high then return 0
   if verify(substr(text, 3, bytes - 2), xrange('80'x, 'bf'x)) > 0 then return 0
   if lead = 194 & second < 160 then return 0
   return bytes

/* Whether the locale's characters are UTF-8, as the first of LC_ALL,
   LC_CTYPE and LANG that is set names them. */
is_utf8_locale: procedure
   do each = 1 to 3
      setting = value(word('LC_ALL LC_CTYPE LANG', each), , 'ENVIRONMENT')
      if setting == '' then iterate
      setting = translate(setting)
      return pos('UTF-8', setting) > 0 | pos('UTF8', setting) > 0
   end
   return 0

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

/* Whether standard output and standard error are terminals, as two
   words 1 or 0: one shell asks of both. */
terminals: procedure
   trace off
   'test -t 1; o=$?; test -t 2; exit $((o * 2 + $?))'
   if rc < 0 | rc > 3 then return 0 0
   return (rc % 2 = 0) (rc // 2 = 0)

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
   call value 'ZANTOLIX_PROBLEMS', '', 'ENVIRONMENT'
   /* What the run removes when stopped is only ever its own. */
   call value 'ZANTOLIX_WORK', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_LISTING', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_KEPT', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_KEPT1_TREE', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_KEPT2_TREE', '', 'ENVIRONMENT'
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
   folder (ZANTOLIX_WORK, see make_work_folder), a file being written under a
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
   call remove_listing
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

/* Under ooRexx a signal that comes while a command's output is read fails
   the command (error 98.923, Interrupted system call) before the halt is
   raised. The routines that run such a command trap it (signal on syntax
   name command_cut): at the next clause the halt comes and is handled as
   any other. An error that is no halt is told in one line, and FILE's
   temporary file goes. */
command_cut:
   nop
   /* ooRexx raises a halt that comes inside a stream call as error 4. */
   if rc = 4 then call stop_on_halt ''
   call lineout 'stderr', command_name()': REXX error' rc 'in line' sigl':' errortext(rc)
   if value('ZANTOLIX_PARTIAL', , 'ENVIRONMENT') \== '' then
      address system 'rm -f -- "$ZANTOLIX_PARTIAL"'
   call remove_listing
   exit 2

/* Removes the listing's file, if one is named: its name is known before
   the file is made. */
remove_listing: procedure
   listing = value('ZANTOLIX_LISTING', , 'ENVIRONMENT')
   if listing \== '' then call SysFileDelete listing
   call value 'ZANTOLIX_LISTING', '', 'ENVIRONMENT'
   call remove_kept
   return

/* Removes the listings kept (see start_listing), read or not, stopping a
   job that still runs. */
remove_kept: procedure
   base = value('ZANTOLIX_KEPT', , 'ENVIRONMENT')
   if base == '' then return
   do k = 1 to 2
      if value('ZANTOLIX_KEPT'k'_TREE', , 'ENVIRONMENT') == '' then iterate
      job = value('ZANTOLIX_KEPT'k'_JOB', , 'ENVIRONMENT')
      if job_running(job, base'.'k'.said') then address system 'kill -TERM' job '2>/dev/null'
      call SysFileDelete base'.'k
      call SysFileDelete base'.'k'.said'
      /* The files of a listing in parts (see listing_parts). */
      do p = 1 to most_listing_parts()
         call SysFileDelete base'.'k'.'p
      end
      call value 'ZANTOLIX_KEPT'k'_TREE', '', 'ENVIRONMENT'
      call value 'ZANTOLIX_KEPT'k'_JOB', '', 'ENVIRONMENT'
   end
   call value 'ZANTOLIX_KEPT', '', 'ENVIRONMENT'
   return

/* N letters and digits at random. */
random_letters: procedure
   alphabet = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'
   letters = ''
   do arg(1)
      letters = letters || substr(alphabet, random(1, length(alphabet)), 1)
   end
   return letters

/* Stops the workers that start_workers started: their shell passes SIGTERM
   on to them and writes done once they ended, a second at most waited
   for; then their folder goes. */
stop_workers: procedure
   trace off
   address system 'w=$ZANTOLIX_WORK; s=$(cat "$w/shell" 2>/dev/null) && kill -TERM $s 2>/dev/null;',
      'i=0; while [ -n "$s" ] && [ ! -f "$w/done" ] && [ $i -lt 50 ]; do sleep 0.02; i=$((i + 1)); done;',
      'rm -rf -- "$w"'
   call value 'ZANTOLIX_WORK', '', 'ENVIRONMENT'
   return

problem: procedure expose problems progress. show_progress
   call progress ''
   /* A worker's problems go to its parent, encoded: a name in one may
      hold a newline. */
   to = value('ZANTOLIX_PROBLEMS', , 'ENVIRONMENT')
   if to \== '' then call lineout to, encode(arg(1))
   else call lineout 'stderr', command_name()':' arg(1)
   problems = problems + 1
   return

/* Splits a command line that came as one string into argv.1 to argv.0:
   its words, where "a b" or 'a b' keeps blanks in a word (a doubled quote
   stands for itself; such a word is never an option, argv.n.quoted) and
   the last of WANTED operands takes the rest of the line. */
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
      /* The word after -j, --jobs, -x or --exclude is its value. */
      if value_next then value_next = 0
      else if options & \argv.n.quoted & wordpos(word, '-j --jobs -x --exclude') > 0 then value_next = 1
      else if options & \argv.n.quoted & word == '--' then options = 0
      else if \(options & \argv.n.quoted & left(word, 1) == '-' & word \== '-') then
         operands = operands + 1
      argv.n = word
      argv.0 = n
   end
   return

/* A name as a report writes it: as encode writes it, or as it is
   under -0. */
written: procedure expose opt.
   if opt.null then return arg(1)
   return encode(arg(1))

/* Prints a line of output as it is, ended by a NUL under -0 and by a
   newline otherwise; the caller escapes the names in it (shown). */
emit: procedure expose opt.
   if opt.null then call charout , arg(1) || '00'x
   else say arg(1)
   return

/* Prints a difference found. */
report: procedure expose differences progress. show_progress opt.
   call progress ''
   call emit arg(1)
   differences = differences + 1
   return
