/* tool_routines.rexx: the routines that every example tool shares. The build
   appends this file to each tool, so that each installed tool is one file. */

/* Reads the tool's arguments into argv.1 to argv.0 and answers 1, or shows
   the usage and answers 0. Called as read_arguments(USAGE, arg(), arg(1),
   ...), passing one argument more than USAGE has words, so that too many
   show. Under regina -a (or when the tool is called as a routine) each
   argument is taken exactly as it stands; a command line is split into
   words (see split_arguments). */
read_arguments: procedure expose argv.
   parse arg usage, count
   parse source . how .
   if how == 'COMMAND' & count <= 1 then call split_arguments arg(3), words(usage)
   else do
      argv.0 = count
      do a = 1 to min(count, arg() - 2)
         argv.a = arg(a + 2)
      end
   end
   empty = 0
   do a = 1 to min(argv.0, words(usage))
      if argv.a == '' then empty = a
   end
   if argv.0 = words(usage) & empty = 0 then return 1
   if empty > 0 then do
      parse source . . me
      call lineout 'stderr', filespec('name', me)':' word(usage, empty) 'is empty'
   end
   call show_usage usage
   return 0

show_usage: procedure
   parse source . . me
   call lineout 'stderr', 'usage:' filespec('name', me) arg(1)
   call lineout 'stderr', '   Quote a name with blanks or quotes ("my file" or',
      "'my file'; a doubled quote stands for itself); the last name takes",
      'the rest of the line. Under regina -a each argument is a name as it stands.'
   return

/* Registers the functions the tool calls and sets what the routines below
   share: globals names it for their procedure expose lists. */
start_tool:
   if \load_functions(arg(1)) then return 0
   globals = 'file. tree problems tty regina unlisted. unchecked.'
   parse version version
   regina = pos('Regina', version) > 0
   tty = stderr_is_terminal()
   problems = 0
   unlisted.0 = 0
   unchecked. = 0
   return 1

/* Registers the named functions: the SysXxx ones from Regina's regutil
   (ooRexx has them built in), the others from zantolix. */
load_functions: procedure
   parse arg names
   parse version version
   do w = 1 to words(names)
      name = word(names, w)
      library = 'zantolix'
      if abbrev(name, 'Sys') then do
         if pos('ooRexx', version) > 0 then iterate
         library = 'regutil'
      end
      if RxFuncQuery(name) = 0 then iterate
      if RxFuncAdd(name, library, name) <> 0 then do
         call lineout 'stderr', 'cannot load' name 'from' library
         return 0
      end
   end
   return 1

/* Lists the regular files below tree into file.1 to file.0, sorted, each
   as its name below the tree, a NUL, and its size; answers 0 when the tree
   cannot be listed at all. tree is set to the tree's name as the files'
   names begin. Two kinds of problem leave files out and are reported:
   a folder that cannot be listed (its name below the tree goes into
   unlisted.), and a file whose name ends in white space, which the library
   would open under the name without it (the name goes into unchecked.). */
list_tree: procedure expose (globals)
   parse arg root
   if root \== '/' & right(root, 1) == '/' then root = left(root, length(root) - 1)
   /* The library refuses a name that begins with a comma. */
   if left(root, 1) == ',' then root = './'root
   tree = root
   file.0 = 0
   if verify(root, '*?', 'M') > 0 then do
      call problem 'a folder name with * or ? is not supported:' quoted(root)
      return 0
   end
   /* The listing gives full names; the top folder's entries show how the
      tree's own name is spelled in them. */
   call SysFileTree root'/*', 'top.', 'BO'
   if top.0 = 0 then do
      select
         when \is_folder(root) then call problem 'not a folder:' quoted(root)
         when \listable(root) then call problem 'cannot list' quoted(root)
         otherwise return 1
      end
      return 0
   end
   prefix = left(top.1, lastpos('/', top.1))
   call SysFileTree root'/*', 'found.', 'FSL'
   white = ' ' || '090a0b0c0d'x
   do i = 1 to found.0
      parse var found.i . . size attributes .
      if left(attributes, 1) \== '-' then iterate
      at = pos(prefix, found.i, wordindex(found.i, 4) + length(attributes))
      name = substr(found.i, at + length(prefix))
      if verify(right(name, 1), white, 'M') > 0 then do
         call problem quoted(tree'/'name)': cannot be checked: the name ends in white space'
         unchecked.name = 1
         iterate
      end
      n = file.0 + 1
      file.0 = n
      file.n = name || '00'x || size
      if n // 500 = 0 then call progress 'listed' n 'files'
   end
   /* The listing passes over a folder that cannot be listed without a word. */
   call SysFileTree root'/*', 'found.', 'DSO'
   do i = 1 to found.0
      name = substr(found.i, length(prefix) + 1)
      if listable(tree'/'name) then iterate
      call problem 'cannot list' quoted(tree'/'name)
      u = unlisted.0 + 1
      unlisted.0 = u
      unlisted.u = name
   end
   call SysStemSort 'file.'
   return 1

/* Whether a name is a folder, followed through a symbolic link. Under
   Regina a folder without the right to search it counts. */
is_folder: procedure expose (globals)
   parse arg name
   if \regina then return SysFileTree(name, 'entry.', 'DO') = 0 & entry.0 = 1
   if word(stream(name'/.', 'C', 'FSTAT'), 8) == 'Directory' then return 1
   return word(stream(name, 'C', 'FSTAT'), 8) == 'Directory'

/* Whether a folder's entries can be read and looked up. The listing
   quietly leaves out a folder that cannot; Regina's stream commands tell.
   Under ooRexx every folder counts as listable. */
listable: procedure expose (globals)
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

/* Reports that a file cannot be opened or read (WHAT), with the reason
   when it is the length of the full name, which the library limits. */
file_problem: procedure expose (globals)
   parse arg what, name
   full = name
   if left(name, 1) \== '/' then full = directory()'/'name
   if length(full) < 260 then call problem 'cannot' what name
   else call problem 'cannot' what name '(its full name is' length(full),
      'bytes, and the library takes at most 259)'
   return

quoted: return '"'arg(1)'"'

stderr_is_terminal: procedure
   trace off
   'test -t 2'
   return rc = 0

/* Shows a line of progress in place on a terminal; '' clears it. */
progress: procedure expose (globals)
   if tty then call charout 'stderr', '0d'x || arg(1) || '1b'x'[K'
   return

problem: procedure expose (globals)
   call progress ''
   parse source . . me
   call lineout 'stderr', filespec('name', me)':' arg(1)
   problems = problems + 1
   return

/* Splits a command line into argv.1 to argv.0: its words, where "a b" or
   'a b' keeps blanks in a word (a doubled quote stands for itself) and the
   last of the expected number of words takes the rest of the line. */
split_arguments: procedure expose argv.
   parse arg line, wanted
   argv.0 = 0
   do n = 1 while strip(line) \== ''
      line = strip(line, 'L')
      quote = left(line, 1)
      if quote == '"' | quote == "'" then do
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
      else if n = wanted then do
         word = strip(line)
         line = ''
      end
      else parse var line word line
      argv.n = word
      argv.0 = n
   end
   return

/* Prints a difference found. */
report: procedure expose (globals) differences
   call progress ''
   say arg(1)
   differences = differences + 1
   return
