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
*/
numeric digits 20
call read_arguments 'TREE1 TREE2', '-0 --null', arg(), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6)
call start_tool 'SysFileTree SysStemSort ZANTOLIXFILECOMPARE'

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
compared = 0
read = 0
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
         call report 'Only in' shown(folder)':' shown(substr(name, slash + 1))
         if kind1 == 'd' | kind2 == 'd' then skipped = name'/'
      end
      when kind1 == 'd' & kind2 == 'd' then nop
      when kind1 == 'l' & kind2 == 'l' then
         if \same_link(first'/'name, second'/'name) then
            call report 'Symbolic links' shown(first'/'name) 'and' shown(second'/'name) 'differ'
      /* Of two kinds, or both of a kind that is not compared. */
      when kind1 \== kind2 | kind1 \== '-' then do
         call report 'File' shown(first'/'name) 'is a' kind_name(kind1, size1),
            'while file' shown(second'/'name) 'is a' kind_name(kind2, size2)
         if kind1 == 'd' | kind2 == 'd' then skipped = name'/'
      end
      when size1 \= size2 then
         call report 'Files' shown(first'/'name) 'and' shown(second'/'name) 'differ'
      when unchecked.key then call unchecked_problem first'/'name
      otherwise
         answer = ZANTOLIXFILECOMPARE(first'/'name, second'/'name)
         compared = compared + 1
         read = read + 2 * size1
         if compared // 50 = 0 then
            call progress 'compared' compared 'files,' read 'bytes read'
         select
            when answer == identical() then nop
            when answer == different() then
               call report 'Files' shown(first'/'name) 'and' shown(second'/'name) 'differ'
            otherwise call compare_problem answer, first'/'name, second'/'name
         end
   end
end
call progress ''
if problems > 0 then exit 2
exit differences > 0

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

/* Whether two symbolic links point to the same name. The names go to the
   shell in its environment, never in the command's text. */
same_link: procedure
   parse arg one, other
   trace off
   call value 'ZANTOLIX_LINK_1', one, 'ENVIRONMENT'
   call value 'ZANTOLIX_LINK_2', other, 'ENVIRONMENT'
   address system 'test "$(readlink -- "$ZANTOLIX_LINK_1"; echo .)" =',
      '"$(readlink -- "$ZANTOLIX_LINK_2"; echo .)"'
   return rc = 0

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
