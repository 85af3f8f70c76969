/* tool_routines.rexx: the routines that every example tool shares. The build
   appends this file to each tool, so that each installed tool is one file. */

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
   as its name below the tree, a NUL, and its size. */
list_tree: procedure expose (globals)
   parse arg root
   if root \== '/' & right(root, 1) == '/' then root = left(root, length(root) - 1)
   tree = root
   if verify(root, '*?', 'M') > 0 then do
      call problem 'a folder name with * or ? is not supported:' root
      return 0
   end
   /* The listing gives full names; the top folder's entries show how the
      tree's own name is spelled in them. */
   call SysFileTree root'/*', 'top.', 'BO'
   if top.0 = 0 then do
      if SysFileTree(root, 'top.', 'DO') = 0 & top.0 = 1 then do
         file.0 = 0
         return 1
      end
      call problem 'not a folder:' root
      return 0
   end
   prefix = left(top.1, lastpos('/', top.1))
   call SysFileTree root'/*', 'found.', 'FSL'
   file.0 = 0
   do i = 1 to found.0
      parse var found.i . . size attributes .
      if left(attributes, 1) \== '-' then iterate
      at = pos(prefix, found.i, wordindex(found.i, 4) + length(attributes))
      n = file.0 + 1
      file.0 = n
      file.n = substr(found.i, at + length(prefix)) || '00'x || size
      if n // 500 = 0 then call progress 'listed' n 'files'
   end
   call SysStemSort 'file.'
   return 1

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
