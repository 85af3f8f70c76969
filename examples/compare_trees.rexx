#!/usr/bin/regina -a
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
              compare the files in N worker processes at once, each taking
              runs of consecutive names (default: one for every 4,000
              files or 64 MiB of the larger tree, at most one a CPU; -j 1:
              in this process); trees of fewer than 100 names are compared
              in this process too
  -x PATTERN, --exclude=PATTERN
              leave out each name whose last part matches the shell
              pattern PATTERN (* ? [...]), and a folder with all below
              it, as diff -x does; may be given more than once
  --progress  show the progress line on standard error even when it is
              not a terminal
  --quiet     show no progress line
  --help      show this help and exit
  --version   show the version and exit
  --          end the options: a TREE that begins with - follows

Symbolic links are never followed: a link is compared with a link by where
it points, as diff --no-dereference does, and a folder a link points to is
not entered.

Names: TREE1 and TREE2 are each one word as the shell passes it, blanks and
quotes too; one that begins with - follows --, and options may come
anywhere before --. Under regina without -a the arguments come as one
string, split at blanks: a name quoted in it ("'my tree'") keeps its
blanks, and the last takes the rest of the line. On a terminal, control
characters, backslashes and bytes that are not UTF-8 in names are shown
escaped, as ls -b does (\n, \t, \033, \351, \\).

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
do a = 1 to arg()
   given.a = arg(a)
end
call read_arguments 'TREE1 TREE2', '-0 --null -j -x', arg()
call start_tool 'SysStemSort SysSleep SysFileDelete ZANTOLIXFILECOMPARE'

/* Both trees listed whole, each sorted in diff's order: with / sorting
   before any other byte, a folder's contents come right after it and
   before its next sibling. The walk goes through both lists side by side,
   every name of either once (stems keyed by names would cost Regina time
   that grows with the square of their number). */
/* The two trees are listed at the same time. */
call start_listing argv.1, 'unsorted', '', argv.2, 'targets'
do side = 1 to 2
   if \list_tree(argv.side, '', 'unsorted', '', 'targets') then do
      call remove_listing
      exit 2
   end
   root.side = tree
   bytes.side = file.bytes
   do i = 1 to file.0
      parse var file.i name '00'x
      sorted.side.i = translate(name, '01'x, '/') || '00'x || file.i
      drop file.i
   end
   sorted.side.0 = file.0
end
drop file.
do side = 1 to 2
   call SysStemSort 'sorted.'side'.'
end
first = root.1
second = root.2

differences = 0
/* The answers the walk tests, asked once. */
same = identical()
differs = different()
escaped = encoded_bytes()
/* With more than one job the walk goes to the workers in runs of
   consecutive names, the pairs to compare and the lines that report the
   rest of each run, and the lines they write are reported in their order
   once they are done. */
compared = 0
entries = sorted.1.0 + sorted.2.0
workers = workers_for(max(sorted.1.0, sorted.2.0), max(bytes.1, bytes.2))
walk = 'compare'
if workers > 1 then do
   walk = 'ranges'
   work = open_ranges(workers, 'compare')
   if work == '' then if opt.jobs \== '' then exit 2
   if work == '' then walk = 'compare'
end
call walk_names
if walk == 'ranges' then do
   call end_range
   if \run_ranges(work, workers, workers 'workers comparing files', compared, '') then exit 2
   call report_ranges work
   call remove_work
end
call progress ''
if problems > 0 then exit 2
exit differences > 0

/* Walks the names of both trees in order (see above), as WALK says:
   compare reads each pair of files of one size at once, ranges writes
   the walk's items for the workers (see open_ranges), run K taking
   the names after the first (K - 1) / RUNS of both lists' entries. */
walk_names:
skipped = ''
at.1 = 1
at.2 = 1
call start_ranges
do forever
   /* The next name in order, from either side or both: each list is in
      the order of its sort keys, the name in diff's order, a NUL and the
      name. */
   a = at.1
   b = at.2
   if a > sorted.1.0 & b > sorted.2.0 then leave
   if walk == 'ranges' then if a + b - 2 >= last then call next_range entries
   kind1 = ''
   kind2 = ''
   if a <= sorted.1.0 then parse var sorted.1.a key1 '00'x name1 '00'x size1 kind1 '00'x target1
   if b <= sorted.2.0 then parse var sorted.2.b key2 '00'x name2 '00'x size2 kind2 '00'x target2
   select
      when kind2 == '' then order = 1
      when kind1 == '' then order = 2
      when key1 == key2 & name1 == name2 then order = 0
      when key1 << key2 | (key1 == key2 & name1 << name2) then order = 1
      otherwise order = 2
   end
   if order = 2 then kind1 = ''
   else do
      name = name1
      at.1 = a + 1
   end
   if order = 1 then kind2 = ''
   else do
      name = name2
      at.2 = b + 1
   end
   /* Below a folder on one side only, or of a kind clash, or unlisted. */
   if skipped \== '' then do
      if abbrev(name, skipped) then iterate
      skipped = ''
   end
   if unlisted.0 > 0 then if in_unlisted(name) then iterate
   /* Asked only where there is any: a call for each file costs Regina a
      tenth of the walk on a tree of tiny files. */
   unchecked = 0
   if unchecked.0 > 0 then unchecked = is_unchecked(name)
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
         if target1 \== target2 then
            call tell 'Symbolic links' shown(first'/'name) 'and' shown(second'/'name) 'differ'
      /* Of two kinds, or both of a kind that is not compared. */
      when kind1 \== kind2 | kind1 \== '-' then do
         call tell 'File' shown(first'/'name) 'is a' kind_name(kind1, size1),
            'while file' shown(second'/'name) 'is a' kind_name(kind2, size2)
         if kind1 == 'd' | kind2 == 'd' then skipped = name'/'
      end
      when size1 \= size2 then
         call tell 'Files' shown(first'/'name) 'and' shown(second'/'name) 'differ'
      /* A worker tells the problem in its place among its own. */
      when unchecked then
         if walk == 'ranges' then call put_item 'E' || encode(unchecked_text(first'/'name))
         else call unchecked_problem first'/'name
      otherwise
         compared = compared + 1
         if walk == 'ranges' then do
            one = first'/'name
            other = second'/'name
            if verify(one || other, escaped, 'M') > 0 | right(one, 1) == ' ' then do
               one = encode(one)
               other = encode(other)
            end
            call put_item 'P'one || '09'x || other
            iterate
         end
         answer = ZANTOLIXFILECOMPARE(first'/'name, second'/'name)
         if compared // 32 = 0 | size1 > 1048576 then call progress 'pairs compared', compared
         select
            when answer == same then nop
            when answer == differs then
               call tell 'Files' shown(first'/'name) 'and' shown(second'/'name) 'differ'
            otherwise call compare_problem answer, first'/'name, second'/'name
         end
   end
end
return

/* Reports a difference, or under ranges adds the line for the worker. */
tell:
   if walk == 'ranges' then call put_item 'L' || encode(arg(1))
   else call report arg(1)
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

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
