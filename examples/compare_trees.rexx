#!/usr/bin/env regina
/* compare_trees.rexx TREE1 TREE2: lists the regular files that exist below
   one tree only and those whose contents differ between the two trees, in
   the manner of diff -rq. Files of different sizes differ without being
   read; the others are compared byte for byte.
   Exit code: 0 the trees hold the same files, 1 differences found,
   2 a problem. */
parse source . . me
if arg() > 1 then do a = 1 to arg()
   argv.a = arg(a)
   argv.0 = a
end
else call split_arguments arg(1), 2
if argv.0 <> 2 then do
   call lineout 'stderr', 'usage:' filespec('name', me) 'TREE1 TREE2'
   exit 2
end
if \load_functions('SysFileTree SysStemSort ZANTOLIXFILECOMPARE') then exit 2
globals = 'file. tree problems tty'
tty = stderr_is_terminal()
problems = 0

/* The second tree's files by name, then the first tree's walked in order. */
if \list_tree(argv.2) then exit 2
second = tree
other. = ''
do i = 1 to file.0
   parse var file.i name '00'x size
   other.name = size
   name.i = name
end
names = file.0
if \list_tree(argv.1) then exit 2
first = tree
differences = 0
compared = 0
read = 0
seen. = 0
do i = 1 to file.0
   parse var file.i name '00'x size
   seen.name = 1
   select
      when other.name == '' then call report 'Only in' first':' name
      when other.name \== size then call report 'Files' first'/'name 'and' second'/'name 'differ'
      otherwise
         answer = ZANTOLIXFILECOMPARE(first'/'name, second'/'name)
         compared = compared + 1
         read = read + 2 * size
         if compared // 50 = 0 then
            call progress 'compared' compared 'files,' read 'bytes read'
         select
            when answer = 0 then nop
            when answer = 1 then
               call report 'Files' first'/'name 'and' second'/'name 'differ'
            when answer // 2 = 0 then call problem 'cannot read' first'/'name
            otherwise call problem 'cannot read' second'/'name
         end
   end
end
do i = 1 to names
   name = name.i
   if \seen.name then call report 'Only in' second':' name
end
call progress ''
if problems > 0 then exit 2
exit differences > 0

/* The routines below are the same in every example tool. */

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
