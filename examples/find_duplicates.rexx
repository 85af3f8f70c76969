#!/usr/bin/env regina
/* find_duplicates.rexx TREE: lists the groups of regular files below TREE
   that hold the same bytes, and the bytes that keeping one file of each
   group would free. Files are grouped by size first, then by checksum
   among the files that share a size, and each group is confirmed byte for
   byte. Empty files, symbolic links and special files are left out.
   Exit code: 0 no duplicates, 1 duplicates found, 2 a problem. */
parse source . . me
if arg() > 1 then do a = 1 to arg()
   argv.a = arg(a)
   argv.0 = a
end
else call split_arguments arg(1), 1
if argv.0 <> 1 then do
   call lineout 'stderr', 'usage:' filespec('name', me) 'TREE'
   exit 2
end
if \load_functions('SysFileTree SysStemSort ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE')
then exit 2
globals = 'file. tree problems tty'
tty = stderr_is_terminal()
problems = 0
if \list_tree(argv.1) then exit 2

/* Sizes shared by at least two non-empty files. */
count. = 0
shared = ''
do i = 1 to file.0
   parse var file.i name '00'x size
   if size = 0 then iterate
   n = count.size + 1
   count.size = n
   member.size.n = i
   if n = 2 then shared = shared size
end

/* Within each shared size, group by checksum, then confirm byte for byte:
   each pass takes the first file left and the ones equal to it. */
groups = 0
checksummed = 0
read = 0
do s = 1 to words(shared)
   size = word(shared, s)
   drop bykey. keyed.
   bykey. = 0
   keys = ''
   do n = 1 to count.size
      i = member.size.n
      key = checksum_of(i)
      checksummed = checksummed + 1
      read = read + size
      if checksummed // 50 = 0 then
         call progress file.0 'files listed,' checksummed 'checksummed,' read 'bytes read'
      if key = '' then iterate
      k = bykey.key + 1
      bykey.key = k
      keyed.key.k = i
      if k = 2 then keys = keys key
   end
   do k = 1 to words(keys)
      key = word(keys, k)
      unsettled = bykey.key
      do while unsettled > 1
         first = keyed.key.1
         g = groups + 1
         grouped.g.0 = 1
         grouped.g.1 = first
         rest = 0
         do m = 2 to unsettled
            other = keyed.key.m
            answer = ZANTOLIXFILECOMPARE(path(first), path(other))
            read = read + 2 * size
            select
               when answer = 0 then do
                  c = grouped.g.0 + 1
                  grouped.g.0 = c
                  grouped.g.c = other
               end
               when answer = 1 then do
                  rest = rest + 1
                  keyed.key.rest = other
               end
               otherwise call compare_problem answer, first, other
            end
         end
         if grouped.g.0 > 1 then groups = g
         unsettled = rest
      end
   end
end
call progress ''

/* Groups in the order of their first file's name. */
order.0 = groups
do g = 1 to groups
   order.g = right(grouped.g.1, 10, '0') g
end
call SysStemSort 'order.'
duplicates = 0
freeable = 0
do o = 1 to groups
   parse var order.o . g
   first = grouped.g.1
   parse var file.first . '00'x size
   if o > 1 then say
   say grouped.g.0 'files of' size 'bytes:'
   do c = 1 to grouped.g.0
      say '   'path(grouped.g.c)
   end
   duplicates = duplicates + grouped.g.0 - 1
   freeable = freeable + (grouped.g.0 - 1) * size
end
if groups > 0 then say
say file.0 'files,' groups 'group(s) of duplicates,' duplicates 'duplicate file(s),',
    freeable 'bytes could be freed'
if problems > 0 then exit 2
exit groups > 0

/* The checksum answer of file I, or '' when it cannot be read. A file
   whose checksum is zero is read once more to tell a real zero apart. */
checksum_of: procedure expose (globals)
   answer = ZANTOLIXFILECRC32X(path(arg(1)))
   if left(answer, 8) \== '00000000' then return answer
   if ZANTOLIXFILECOMPARE(path(arg(1)), path(arg(1))) = 0 then return answer
   call problem 'cannot read' path(arg(1))
   return ''

compare_problem: procedure expose (globals)
   parse arg answer, first, other
   if answer // 2 = 0 then call problem 'cannot read' path(first)
   else call problem 'cannot read' path(other)
   return

path: procedure expose file. tree
   i = arg(1)
   parse var file.i name '00'x
   return tree'/'name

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
