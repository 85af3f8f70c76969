#!/usr/bin/regina -a
/*
Usage: zantolix-find-duplicates [OPTION]... TREE...

Lists the groups of regular files below the folders TREE that hold the same
bytes (across them all, as jdupes -r does), and the bytes that keeping one
file of each group would free. Files are grouped by size, then by CRC-32,
and every group is confirmed byte for byte, so a group never holds two
files that differ. A folder named twice (under any spelling) or inside
another TREE is read once, its files named as below the first or outer one.

Output: each group as a line "N files of SIZE bytes:" and its names, one a
line, indented by three blanks; a blank line after each group; then one
line "F files, G group(s) of duplicates, D duplicate file(s), B bytes could
be freed". Groups come in the order of their first name, and names within a
group in byte order. Problems go to standard error.

Options:
  -0, --null  print only the names, each ended by a NUL, and one more NUL
              after each group: no group lines and no summary
  -j N, --jobs=N
              checksum and compare the files in N worker processes at once,
              each taking runs of sizes, a large size shared out by
              checksum (default: one for every 4,000 files or 64 MiB to
              read, at most one a CPU; -j 1: in this process); fewer than
              100 files are read in this process too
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

Symbolic links are never followed: a link to a file or to a folder is left
out, as fdupes does by default. Empty files and special files are left out
too. The names of one file (hard links) count as one file, and a line
tells how many were left out.

Names: TREE is one word as the shell passes it, blanks and quotes too; one
that begins with - follows --, and options may come anywhere before --.
Under regina without -a the arguments come as one string, split at blanks:
a name quoted in it ("'my tree'") keeps its blanks, and the last takes the
rest of the line. On a terminal, control characters, backslashes and
bytes that are not UTF-8 in names are shown escaped, as ls -b does (\n,
\t, \033, \351, \\).

Exit status: 0 no duplicates, 1 duplicates found, 2 a problem (a usage
error, or a file or folder that could not be read; see standard error).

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
call read_arguments 'TREE...', '-0 --null -j -x', arg()
call start_tool 'SysStemSort SysSleep SysFileDelete ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE'
hard_links = 0
call list_trees

call group_by_size
call confirm
call order_groups
call print_groups
if problems > 0 then exit 2
exit groups > 0

/* Lists the regular files below each tree named into file., each as its
   full name (the tree's name, a / and its name below it), a NUL, its size,
   its kind and, for a file of more than one name (hard links), its device
   and inode as D:I; hard_links tells whether there is any. A file met
   twice (a tree named twice, or inside another) counts once, under the
   name the first or outer tree gives it. */
list_trees: procedure expose (globals) argv. hard_links
   n = 0
   anchor. = 0
   if argv.0 > 1 then call anchor_trees
   /* The trees anchored to another are listed after it, under its name;
      one that is its folder is not listed again. */
   do pass = 1 to 2
      do a = 1 to argv.0
         if (anchor.a = 0) \= (pass = 1) then iterate
         if anchor.a > 0 then if below.a == '' then iterate
         /* Room in ooRexx's heap (make_room) made this tool slower, at
            the same peak. */
         if \list_tree(argv.a, '-', 'unsorted', 'no room', 'links') then exit 2
         if file.linked > 0 then hard_links = 1
         named.a = tree
         if anchor.a > 0 then do
            b = anchor.a
            named.a = named.b || below.a
         end
         /* One tree's entries are made full names in place; several
            trees' are copied into every., each going once copied: under
            ooRexx a second list costs the peak as much as the first, even
            dropped tail by tail. */
         if argv.0 = 1 then do i = 1 to file.0
            file.i = tree'/'file.i
         end
         else do i = 1 to file.0
            n = n + 1
            every.n = named.a'/'file.i
            drop file.i
         end
      end
   end
   if argv.0 > 1 then do
      every.0 = n
      call SysStemSort 'every.'
      kept = 0
      do i = 1 to n
         entry = every.i
         drop every.i
         if kept > 0 then if entry == file.kept then iterate
         kept = kept + 1
         file.kept = entry
      end
      file.0 = kept
      drop every.
   end
   /* Where the trees hold hard links their names go in byte order. */
   if hard_links & argv.0 = 1 then call SysStemSort 'file.'
   return

/* A tree named twice under two spellings (A and ./A), or inside another
   named tree, would have its files found under two names, each taken for
   a copy of itself. Each tree's folder as it really is (links, . and ..
   resolved: pwd -P) goes into real.a; a tree that is the folder of one
   named before it, or lies inside another, gets the outermost such tree
   as anchor.a (which has none itself) and its name below it as below.a
   ('' or /NAME), and its files are named as they are below that tree. A
   folder pwd -P cannot tell is its own. */
anchor_trees: procedure expose argv. anchor. below.
   trace off
   signal on syntax name command_cut
   do a = 1 to argv.0
      call value 'ZANTOLIX_FILE', cd_name(argv.a), 'ENVIRONMENT'
      address system 'cd -P -- "$ZANTOLIX_FILE" 2>/dev/null && pwd -P' with output stem said.
      real.a = ''
      if rc = 0 & said.0 = 1 then real.a = said.1
   end
   call value 'ZANTOLIX_FILE', '', 'ENVIRONMENT'
   do a = 1 to argv.0
      if real.a == '' then iterate
      do b = 1 to argv.0
         if b = a | real.b == '' then iterate
         container = real.b
         if container \== '/' then container = container'/'
         if real.a == real.b then if b > a then iterate
         if real.a \== real.b then if \abbrev(real.a, container) then iterate
         c = anchor.a
         if c > 0 then if length(real.c) <= length(real.b) then iterate
         anchor.a = b
      end
      c = anchor.a
      if c > 0 then do
         /* The root's files are named //NAME. */
         if real.c == '/' then below.a = real.a
         else below.a = substr(real.a, length(real.c) + 1)
      end
   end
   return

/* Lists the sizes shared by at least two non-empty files in shared.1 to
   shared.0, and the files of each size in member.size.1 to
   member.size.count.size (their numbers in file.). */
group_by_size: procedure expose (globals) count. member. shared.
   count. = 0
   shared.0 = 0
   do i = 1 to file.0
      parse var file.i '00'x size .
      if size = 0 then iterate
      unit = size
      call add_member
   end
   return

/* Adds the file numbered I in file. to the members of UNIT, count.unit
   of them; a unit joins shared. with its second file. */
add_member:
   c = count.unit + 1
   count.unit = c
   member.unit.c = i
   if c = 2 then do
      m = shared.0 + 1
      shared.0 = m
      shared.m = unit
   end
   return

/* Finds the groups of duplicates among the files of each shared size:
   grouped by checksum, then confirmed byte for byte. Two files of a size
   are not checksummed but compared at once, which stops at their first
   difference. Each size is done whole, its files read as they are keyed
   and its pairs compared, before the next: in this process (with one job,
   or with WHERE 'here', as a worker does), or in workers that each take
   runs of consecutive sizes and write the groups they find
   (in_workers). A unit of shared. is a size, or in a worker SIZE_KEY for
   files of that size already known to share the checksum KEY
   (take_bucket): those are only compared. The steps, group_by_checksum
   and confirm_group, share this routine's variables (s, unit, size,
   keyed., kept. and bykey.) rather than being procedures: a procedure
   call costs microseconds, ooRexx's the more the more is stored, and a
   tree has thousands of sizes. */
confirm: procedure expose (globals) count. member. shared. grouped. group_size. groups links hard_links
   parse arg where
   groups = 0
   links = 0
   /* The answers the passes test, asked once: a call for each compare
      costs ooRexx a few per cent of the run. */
   same = identical()
   differs = different()
   read_files = 0
   read_bytes = 0
   largest = 0
   do s = 1 to shared.0
      unit = shared.s
      parse var unit size '_'
      read_files = read_files + count.unit
      read_bytes = read_bytes + count.unit * size
      largest = max(largest, count.unit)
   end
   if where \== 'here' then do
      workers = workers_for(read_files, read_bytes)
      if workers > 1 then do
         /* The files of a size go to one worker, but a size of more
            files than a run's share would keep its worker long after
            the others: those are checksummed in a round of their own
            first (checksum_split), and each worker then takes the files
            of a share of their checksums. */
         limit = max(2, read_files % (4 * workers))
         split = 0
         if largest > limit then do
            split = checksum_split(limit)
            /* No folder for the workers: told once. */
            if split = 0 then if opt.jobs \== '' then exit 2
         end
         if split = 0 then work = open_ranges(workers, 'groups')
         else work = open_ranges(workers, 'groups', 'again')
         if work == '' then if opt.jobs \== '' then exit 2
         if work \== '' then do
            call in_workers
            return
         end
      end
   end
   /* The keys of one size go before the next size is keyed: under ooRexx
      a dropped tail keeps its memory and only a dropped stem gives it
      back, and the keys of every size kept at once took its peak on a
      tree of 60,000 files from 81 to 137 MiB. */
   done_files = 0
   done_bytes = 0
   call progress 'files read', 0, read_files, 0, read_bytes
   do s = 1 to shared.0
      unit = shared.s
      parse var unit size '_'
      call group_by_checksum
      do each = 1 to keys.s.0
         call confirm_group keys.s.each
      end
      drop bykey. keyed. keys. kept.
   end
   call name_groups
   call progress ''
   return

/* Has the workers checksum the files of each size of more than LIMIT
   files, an item K SIZE TAB NAME TAB D:I a file, each run J writing
   what the next round needs into sums.J.SHARE, the file's share of its
   checksum among as many as there are workers (see work_in_range),
   kept in the workers' folder for that round (take_bucket). Answers how
   many files that was, or 0 when the folder could not be made. */
checksum_split: procedure expose (globals) count. member. shared. workers
   parse arg limit
   work = open_ranges(workers, 'checksums' workers)
   if work == '' then return 0
   escaped = encoded_bytes()
   split_files = 0
   split_bytes = 0
   do s = 1 to shared.0
      size = shared.s
      if count.size <= limit then iterate
      split_files = split_files + count.size
      split_bytes = split_bytes + count.size * size
   end
   call start_ranges
   done_files = 0
   do s = 1 to shared.0
      size = shared.s
      if count.size <= limit then iterate
      do n = 1 to count.size
         if done_files >= last then call next_range split_files
         i = member.size.n
         parse var file.i name '00'x . . identity
         if verify(name, escaped, 'M') > 0 | right(name, 1) == ' ' then name = encode(name)
         call put_item 'K'size || '09'x || name || '09'x || identity
         done_files = done_files + 1
      end
   end
   call end_range
   if \run_ranges(work, workers, workers 'workers reading files', split_files, split_bytes) then exit 2
   /* The folder serves the next round too: this round's own files go. */
   trace off
   address system 'cd -- "$ZANTOLIX_WORK" &&',
      'rm -f tasks.* lines.* ready.* ended.* problems.* errors.* done shell'
   if rc \= 0 then do
      call problem 'cannot keep the checksums in' quoted(work)
      call remove_work
      exit 2
   end
   return split_files

/* Shares the units among workers (see open_ranges), run K
   taking the sizes after the first (K - 1) / RUNS of the files to read:
   an item S SIZE for each size, then an item F NAME TAB D:I for each of
   its files (D:I where the trees hold hard links, see list_trees). Where
   the files of the largest sizes were checksummed first (SPLIT of them,
   see checksum_split), those sizes are left out, and the first run of
   worker K begins with an item B K RUNS, for the files of the
   checksums of its share (take_bucket). Each writes the groups it found,
   a line G SIZE COUNT and its names (encoded) after it, and a line H
   LINKS; the groups go into grouped. in the workers' order, each with
   its names in byte order. */
in_workers:
   escaped = encoded_bytes()
   do j = 1 to workers * (split > 0)
      unwritten.j = unwritten.j + lineout(work'/tasks.'j, 'B'j runs.0)
      items.j = items.j + 1
   end
   call start_ranges
   done_files = 0
   do s = 1 to shared.0
      unit = shared.s
      if split > 0 then if count.unit > limit then iterate
      if done_files >= last then call next_range read_files - split
      call put_item 'S'unit
      do n = 1 to count.unit
         i = member.unit.n
         parse var file.i name '00'x . . identity
         drop file.i
         if verify(name, escaped, 'M') > 0 | right(name, 1) == ' ' then name = encode(name)
         call put_item 'F'name || '09'x || identity
      end
      done_files = done_files + count.unit
   end
   call end_range
   drop member.
   if \run_ranges(work, workers, workers 'workers reading files', read_files, read_bytes) then exit 2
   do j = 1 to runs.0
      lines = worker_lines(work, j)
      if lines == '' then leave
      do forever
         line = linein(lines)
         if line == '' then if lines(lines) = 0 then leave
         parse var line what size many
         if what == 'H' then do
            links = links + size
            iterate
         end
         g = groups + 1
         groups = g
         grouped.g.0 = many
         group_size.g = size
         do c = 1 to many
            name = linein(lines)
            if pos('%', name) > 0 then name = decode(name)
            grouped.g.c = name
         end
      end
      call stream lines, 'C', 'CLOSE'
   end
   call remove_work
   return

/* A worker's run J (see in_workers): the sizes and files of its items,
   from tasks.J, confirmed as in this process, and the groups found
   written to lines.J. */
work_on_sizes: procedure expose (globals)
   parse arg folder, j, tasks, lines
   n = 0
   shared.0 = 0
   count. = 0
   hard_links = 0
   done = 0
   do forever
      item = linein(tasks)
      if item == '' then if lines(tasks) = 0 then leave
      done = done + 1
      if left(item, 1) == 'B' then do
         if \take_bucket() then return 2
         iterate
      end
      if left(item, 1) == 'S' then do
         size = substr(item, 2)
         iterate
      end
      parse var item 2 name '09'x identity
      unit = size
      call add_file
   end
   call stream tasks, 'C', 'CLOSE'
   file.0 = n
   call confirm 'here'
   unwritten = 0
   do g = 1 to groups
      unwritten = unwritten + lineout(lines, 'G' group_size.g grouped.g.0)
      do c = 1 to grouped.g.0
         unwritten = unwritten + lineout(lines, encode(grouped.g.c))
      end
   end
   unwritten = unwritten + lineout(lines, 'H' links)
   return finish_range(folder, j, lines, unwritten, done)

/* For an item B BUCKET RUNS, takes the files whose checksum the
   first round put in share BUCKET (sums.R.BUCKET of each run R of RUNS
   that had any, each line SIZE TAB NAME TAB D:I TAB KEY, see
   checksum_split): each checksum KEY that two files of a size or more
   share becomes the unit SIZE_KEY of work_on_sizes. Answers 0 when one
   cannot be read. */
take_bucket:
   parse var item 2 bucket runs
   do r = 1 to runs
      sums = folder'/sums.'r'.'bucket
      if stream(sums, 'C', 'QUERY EXISTS') == '' then iterate
      if stream(sums, 'C', 'OPEN READ') \= 'READY:' then return 0
      do forever
         sum = linein(sums)
         if sum == '' then if lines(sums) = 0 then leave
         parse var sum size '09'x name '09'x identity '09'x key
         unit = size'_'key
         call add_file
      end
      call stream sums, 'C', 'CLOSE'
   end
   return 1

/* Adds a file of work_on_sizes, NAME (encoded) of SIZE bytes and D:I
   IDENTITY, to file. and to the members of its UNIT. */
add_file:
   if pos('%', name) > 0 then name = decode(name)
   n = n + 1
   file.n = name || '00'x || size '-' identity
   if identity \== '' then hard_links = 1
   i = n
   call add_member
   return

/* Puts the files of unit S into keyed.s.key.1 to keyed.s.key.k, k being
   bykey.s.key, by their checksum KEY, and the keys of two files or more
   into keys.s.1 to keys.s.0 (a list in one string would cost time that
   grows with the square of its length); two files of a size, or a unit
   whose files share a checksum, go under the key SAME. Of each key's
   files kept.s.key are kept, one name of each file where the trees hold
   hard links. */
group_by_checksum:
   keys.s.0 = 0
   if count.unit = 2 | unit \== size then do
      key = 'SAME'
      do n = 1 to count.unit
         keyed.s.key.n = member.unit.n
      end
      bykey.s.key = count.unit
      keys.s.0 = 1
      keys.s.1 = key
      /* The files are read next, by their compares. */
      done_files = done_files + count.unit
      done_bytes = done_bytes + count.unit * size
      if done_files // 32 < count.unit | size > 1048576 then
         call progress 'files read', done_files, read_files, done_bytes, read_bytes
   end
   else do n = 1 to count.unit
      i = member.unit.n
      parse var file.i name '00'x
      answer = checksum_of(name, size)
      done_files = done_files + 1
      done_bytes = done_bytes + size
      if done_files // 32 = 0 | size > 1048576 then
         call progress 'files read', done_files, read_files, done_bytes, read_bytes
      if answer == '' then do
         call file_problem 'read', name
         iterate
      end
      key = crc_key(answer)
      k = 1
      if symbol('bykey.s.key') == 'VAR' then k = bykey.s.key + 1
      bykey.s.key = k
      keyed.s.key.k = i
      if k = 2 then do
         j = keys.s.0 + 1
         keys.s.0 = j
         keys.s.j = key
      end
   end
   do each = 1 to keys.s.0
      key = keys.s.each
      kept.s.key = bykey.s.key
      if hard_links then kept.s.key = one_name_each(s, key)
   end
   return

/* Confirms the files of size S and checksum KEY byte for byte, each pass
   taking the first file left and the ones equal to it: each group of two or more
   becomes grouped.g.1 to grouped.g.0 (their numbers in file.), of
   group_size.g bytes, the size. */
confirm_group:
   parse arg key
   unsettled = kept.s.key
   pass = 0
   do while unsettled > 1
      pass = pass + 1
      first = keyed.s.key.1
      parse var file.first first_name '00'x
      g = groups + 1
      grouped.g.0 = 1
      grouped.g.1 = first
      group_size.g = size
      rest = 0
      do m = 2 to unsettled
         other = keyed.s.key.m
         parse var file.other other_name '00'x
         compared = ZANTOLIXFILECOMPARE(first_name, other_name)
         select
            when compared == same then do
               c = grouped.g.0 + 1
               grouped.g.0 = c
               grouped.g.c = other
            end
            when compared == differs then do
               rest = rest + 1
               keyed.s.key.rest = other
            end
            otherwise call compare_problem compared, first_name, other_name
         end
      end
      if grouped.g.0 > 1 then groups = g
      unsettled = rest
   end
   return

/* Puts the names of each group in byte order, in place of their numbers
   in file. */
name_groups: procedure expose file. grouped. groups
   do g = 1 to groups
      do c = 1 to grouped.g.0
         i = grouped.g.c
         parse var file.i name '00'x
         names.c = name
      end
      names.0 = grouped.g.0
      /* Most groups are pairs, put in order without a call. */
      if names.0 > 2 then call SysStemSort 'names.'
      else if names.2 << names.1 then do
         first = names.2
         names.2 = names.1
         names.1 = first
      end
      do c = 1 to names.0
         grouped.g.c = names.c
      end
   end
   return

/* Puts the groups in the order of their first names: order.1 to order.0,
   each the first name, a NUL and the group's number. */
order_groups: procedure expose grouped. groups order.
   do g = 1 to groups
      order.g = grouped.g.1 || '00'x || g
   end
   order.0 = groups
   call SysStemSort 'order.'
   return

/* Prints the groups in order, and the summary unless under -0. */
print_groups: procedure expose (globals) grouped. group_size. groups order. links
   duplicates = 0
   freeable = 0
   /* The lines go out in pieces of a few KiB: each say or charout costs
      a write, ooRexx's two, and a tree of tiny copies has a group for
      every two files. */
   nl = '0a'x
   text = ''
   do o = 1 to groups
      parse var order.o '00'x g
      size = group_size.g
      if opt.null then do
         do c = 1 to grouped.g.0
            if length(text) > 4096 then do
               call charout , text
               text = ''
            end
            text = text || grouped.g.c || '00'x
         end
         text = text || '00'x
      end
      else do
         if o > 1 then text = text || nl
         text = text || grouped.g.0 'files of' size 'bytes:'
         do c = 1 to grouped.g.0
            if length(text) > 4096 then do
               call charout , text
               text = ''
            end
            name = grouped.g.c
            /* shown changes a name only on a terminal. */
            if out_tty then name = shown(name)
            text = text || nl'   'name
         end
         text = text || nl
      end
      duplicates = duplicates + grouped.g.0 - 1
      freeable = freeable + (grouped.g.0 - 1) * size
   end
   if text \== '' then call charout , text
   if opt.null then return
   if groups > 0 then say
   say file.0 'files,' groups 'group(s) of duplicates,' duplicates 'duplicate file(s),',
       freeable 'bytes could be freed'
   if links > 0 then say links 'name(s) left out: hard links of a file listed under another name'
   return

/* Keeps one name of each file among the files of size S and checksum
   KEY, the first in byte order, so that hard links are not taken for
   duplicates; answers how many are kept. Asked only where the trees hold
   hard links. named. has no default: under Regina setting a stem's costs
   a fifth of a millisecond, and this runs for every checksum shared. */
one_name_each: procedure expose file. keyed. bykey. links
   parse arg s, key
   kept = 0
   do m = 1 to bykey.s.key
      i = keyed.s.key.m
      parse var file.i '00'x . . identity
      if identity \== '' then do
         if symbol('named.identity') == 'VAR' then do
            at = named.identity
            links = links + 1
            if path(i) << path(keyed.s.key.at) then keyed.s.key.at = i
            iterate
         end
         named.identity = kept + 1
      end
      kept = kept + 1
      keyed.s.key.kept = i
   end
   return kept

path: procedure expose file.
   i = arg(1)
   parse var file.i name '00'x
   return name

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
