#!/usr/bin/env regina
/*
Usage: zantolix-compare-trees [OPTION]... TREE1 TREE2

Compares two folders as diff -rq --no-dereference does: lists what exists
below one of them only and the files whose contents differ. Files of other
sizes differ without being read; files of one size are compared byte for
byte.

Output, one line a difference, in diff's order (the names of each folder in
byte order, the contents of a folder right after the folder):
  Only in FOLDER: NAME             NAME is below one tree only (when it is
                                   a folder, its contents are not listed)
  Files A and B differ             two regular files that differ
  File A is a KIND while file B is a KIND
                                   A and B are of other kinds: a regular
                                   file, regular empty file, directory,
                                   symbolic link, fifo, socket, character
                                   special file or block special file
  Symbolic links A and B differ    two links that point elsewhere
Empty folders count like any other. Problems go to standard error.

Options:
  -0, --null  end each line with a NUL, not a newline
  -j N, --jobs=N
              compare the files in N worker processes at once (default 1:
              in this process); fewer than 100 pairs are compared in this
              process too
  --progress  show the progress line on standard error even when it is
              not a terminal
  --quiet     show no progress line
  --help      show this help and exit
  --version   show the version and exit
  --          end the options: a TREE that begins with - follows

Symbolic links are never followed: a link is compared with a link by where
it points, as diff --no-dereference does, and a folder a link points to is
not entered.

Names: under Regina a command's arguments arrive as one line, so quote a
name that holds blanks once more ("'my tree'") or run regina -a. On a
terminal, control characters and backslashes in names are shown escaped,
as ls -b does (\n, \t, \033, \\).

Exit status: 0 the trees hold the same, 1 differences found, 2 a problem
(a usage error, or a file or folder that could not be read; see standard
error).

Stopped by Ctrl-C (SIGINT) or SIGTERM, the tool clears its progress line,
says in one line where it stopped, leaves nothing half-written behind and
exits with 130 (SIGINT) or 143 (SIGTERM; 130 under ooRexx, which does not
tell the two apart).
*/
numeric digits 20
signal on halt name halted
call read_arguments 'TREE1 TREE2', '-0 --null -j', arg(), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6)
call start_tool 'SysFileTree SysStemSort SysSleep ZANTOLIXFILECOMPARE'

/* Both trees listed whole, every name of both walked once in diff's order:
   with / sorting before any other byte, a folder's contents come right
   after it and before its next sibling. */
entry. = ''
all.0 = 0
do side = 2 to 1 by -1
   if \list_tree(argv.side, '', 'unsorted') then exit 2
   root.side = tree
   do i = 1 to file.0
      parse var file.i name '00'x size kind
      key = c2x(name)
      entry.side.key = kind size
      if side = 1 then if entry.2.key \== '' then iterate
      n = all.0 + 1
      all.0 = n
      all.n = translate(name, '01'x, '/') || '00'x || name
   end
end
first = root.1
second = root.2
call SysStemSort 'all.'

differences = 0
/* With more than one job the names are walked twice: first to list the
   files to compare, which run_tasks then shares among workers, then to
   report in order with their answers. */
compared = 0
if opt.jobs == 1 then walk = 'compare'
else do
   walk = 'list'
   task.0 = 0
   call walk_names
   if \run_tasks() then exit 2
   walk = 'answered'
end
call walk_names
call progress ''
if problems > 0 then exit 2
exit differences > 0

/* Walks the names of both trees in order (see above), as WALK says:
   compare reads each pair of files of one size at once, list only puts
   them in task., answered takes their answers from answer.; only the
   last two report. */
walk_names:
skipped = ''
do i = 1 to all.0
   parse var all.i '00'x name
   /* Below a folder on one side only, or of a kind clash, or unlisted. */
   if skipped \== '' then do
      if abbrev(name, skipped) then iterate
      skipped = ''
   end
   key = c2x(name)
   parse var entry.1.key kind1 size1
   parse var entry.2.key kind2 size2
   if unlisted.0 > 0 then if in_unlisted(name) then iterate
   select
      when kind1 == '' | kind2 == '' then do
         if kind1 == '' then at = second
         else at = first
         folder = at
         slash = lastpos('/', name)
         if slash > 0 then folder = at'/'left(name, slash - 1)
         call tell 'Only in' shown(folder)':' shown(substr(name, slash + 1))
         if kind1 == 'd' | kind2 == 'd' then skipped = name'/'
      end
      when kind1 == 'd' & kind2 == 'd' then nop
      when kind1 == 'l' & kind2 == 'l' then
         if walk \== 'list' then if \same_link(name) then
            call tell 'Symbolic links' shown(first'/'name) 'and' shown(second'/'name) 'differ'
      /* Of two kinds, or both of a kind that is not compared. */
      when kind1 \== kind2 | kind1 \== '-' then do
         call tell 'File' shown(first'/'name) 'is a' kind_name(kind1, size1),
            'while file' shown(second'/'name) 'is a' kind_name(kind2, size2)
         if kind1 == 'd' | kind2 == 'd' then skipped = name'/'
      end
      when size1 \= size2 then
         call tell 'Files' shown(first'/'name) 'and' shown(second'/'name) 'differ'
      when unchecked.key then if walk \== 'list' then call unchecked_problem first'/'name
      otherwise
         compared = compared + 1
         if walk == 'list' then do
            call add_task 'P', first'/'name, second'/'name, size1
            iterate
         end
         if walk == 'answered' then answer = answer.compared
         else do
            answer = ZANTOLIXFILECOMPARE(first'/'name, second'/'name)
            if compared // 32 = 0 | size1 > 1048576 then call progress 'pairs compared', compared
         end
         select
            when answer == identical() then nop
            when answer == different() then
               call tell 'Files' shown(first'/'name) 'and' shown(second'/'name) 'differ'
            otherwise call compare_problem answer, first'/'name, second'/'name
         end
   end
end
compared = 0
return

/* Reports a difference, unless the walk only lists the files to compare. */
tell:
   if walk \== 'list' then call report arg(1)
   return

/* The words diff uses for a kind of file. */
kind_name: procedure
   parse arg kind, size
   select
      when kind == '-' & size = 0 then return 'regular empty file'
      when kind == '-' then return 'regular file'
      when kind == 'd' then return 'directory'
      when kind == 'l' then return 'symbolic link'
      when kind == 'p' then return 'fifo'
      when kind == 's' then return 'socket'
      when kind == 'c' then return 'character special file'
      when kind == 'b' then return 'block special file'
      otherwise return 'weird file'
   end

/* Whether the symbolic link NAME points to the same name in both trees.
   The first pair reads the targets of every link in both trees, one
   command a tree (a shell for each pair cost 14 ms). */
same_link: procedure expose first second link_target. regina
   parse arg name
   if symbol('link_target.0') \== 'VAR' then do
      link_target.0 = 1
      call read_link_targets 1, first
      call read_link_targets 2, second
   end
   key = c2x(name)
   return link_target.1.key == link_target.2.key

/* Every symbolic link below ROOT into link_target.SIDE., keyed as the
   listing keys names. Under ooRexx find_in_tree gives each name and
   target as a line. Under Regina, which copies overlapping bytes when it
   reads some raw names as lines, find prints each name and target ending
   in a NUL and od turns those bytes into hexadecimal lines, which any name
   passes through; each name and target is put together from its own
   lines (joining them all into one text, as this did, took ooRexx minutes
   for a few thousand links). The root goes to the shell in its
   environment, never in the command's text. */
read_link_targets: procedure expose link_target. regina
   parse arg side, root
   if \regina then do
      call find_in_tree root, '-type l -printf "%P\0%l\0"'
      do i = 1 to entry.0 - 1 by 2
         key = c2x(decode(entry.i))
         next = i + 1
         link_target.side.key = decode(entry.next)
      end
      return
   end
   trace off
   call value 'ZANTOLIX_TREE', root, 'ENVIRONMENT'
   address system 'cd -- "$ZANTOLIX_TREE" && find . -type l -printf "%P\0%l\0" 2>/dev/null | od -An -v -tx1',
      with output stem hex.
   field = ''
   is_name = 1
   do i = 1 to hex.0
      bytes = x2c(space(hex.i, 0))
      do forever
         at = pos('00'x, bytes)
         if at = 0 then leave
         field = field || left(bytes, at - 1)
         bytes = substr(bytes, at + 1)
         if is_name then key = c2x(field)
         else link_target.side.key = field
         is_name = \is_name
         field = ''
      end
      field = field || bytes
   end
   return

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
