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
if \listed_by_size() then do
   call list_trees
   call group_by_size
   call confirm
end
call order_groups
call print_groups
if problems > 0 then exit 2
exit groups > 0

/* With one tree and no -x, the tree's files never pass through this
   process as a listing, whose walks of it took most of a run: awk reads
   the listing (see start_listing) for the totals, the names that cannot
   be checked and the folders that cannot be listed, and writes each
   nonempty file's size and name into the workers' folder, which it reads
   again for each round, writing the items of the sizes shared into the
   runs' tasks as checksum_split and in_workers would (see sized_files),
   for workers, or for one run that this process reads (with one job, or
   too few files to read for more). Answers 1 with the groups found in
   grouped. and the files listed in file.0, or 0 where this is not the
   way (another kind of run, a listing that failed, no folder for the
   files): list_trees then reads the same listing. */
listed_by_size: procedure expose (globals) argv. grouped. group_size. groups links
   if argv.0 > 1 | opt.exclude.0 > 0 then return 0
   tree = tree_name(argv.1)
   if \is_folder(tree) then return 0
   if why_unlistable(tree) \== '' then return 0
   call start_listing tree, 'unsorted', '', '', 'links'
   k = kept_listing(tree)
   if k = 0 then return 0
   if listing_status(k) \= 0 then return 0
   /* Without one, confirm tells under -j N that none could be made. */
   work = make_work_folder('quietly')
   if work == '' then return 0
   call value 'ZANTOLIX_SIZES', sized_files(), 'ENVIRONMENT'
   call value 'ZANTOLIX_CODED_TREE', encode(tree), 'ENVIRONMENT'
   call value 'ZANTOLIX_LISTED', value('ZANTOLIX_KEPT', , 'ENVIRONMENT')'.'k, 'ENVIRONMENT'
   why = sizes_written(0)
   if why \== '' then do
      call problem 'cannot write' why
      call remove_work
      call remove_kept
      exit 2
   end
   totals = work'/totals'
   parse value linein(totals) with files read_files read_bytes largest
   call stream totals, 'C', 'CLOSE'
   call remove_kept
   /* As list_tree tells them: the names first, then the folders. */
   side = work'/side'
   folders = 0
   if stream(side, 'C', 'OPEN READ') == 'READY:' then do forever
      line = linein(side)
      if line == '' then if lines(side) = 0 then leave
      name = substr(line, 2)
      if pos('%', name) > 0 then name = decode(name)
      if left(line, 1) == 'C' then call unchecked_problem tree'/'name
      else do
         folders = folders + 1
         folder.folders = name
      end
   end
   call stream side, 'C', 'CLOSE'
   do f = 1 to folders
      call unlistable_folder folder.f
   end
   groups = 0
   links = 0
   workers = workers_for(read_files, read_bytes)
   if workers < 2 then do
      /* The items of one run, all the sizes, read here. */
      why = sizes_written(2, 1, 0)
      if why \== '' then do
         call problem 'cannot write' why
         call remove_work
         exit 2
      end
      call take_items work, work'/tasks.1'
      call remove_work
      call confirm 'here'
      file.0 = files
      return 1
   end
   limit = split_limit(read_files, workers)
   split = 0
   if largest > limit then do
      work = open_ranges(workers, 'checksums' workers, 'again')
      if work == '' then exit 2
      if \sizes_handed(1, workers, limit) then exit 2
      call end_first_round work
      split = limit
   end
   work = open_ranges(workers, 'groups', 'again')
   if work == '' then exit 2
   if split > 0 then call bucket_items work, workers
   if \sizes_handed(2, workers, split) then exit 2
   call take_groups work
   file.0 = files
   return 1

/* Closes the tasks of each run that open_ranges began, has awk write the
   items of ROUND into them (1: the files of the sizes of more than LIMIT
   files; 2: the other sizes, all where LIMIT is 0) and hands them over
   to the WORKERS; answers run_ranges' answer. */
sizes_handed: procedure expose (globals) unwritten. items. runs.
   parse arg round, workers, limit
   work = value('ZANTOLIX_WORK', , 'ENVIRONMENT')
   why = ''
   do j = 1 to runs.0
      if why == '' then why = closing_run(work, j)
      else call stream work'/tasks.'j, 'C', 'CLOSE'
   end
   files = 0
   bytes = 0
   if why == '' then why = sizes_written(round, runs.0, limit)
   if why == '' then do
      /* The round's files and bytes, then the items of each run. */
      counts = work'/counts'
      parse value linein(counts) with files bytes
      do j = 1 to runs.0
         items.j = items.j + linein(counts)
      end
      call stream counts, 'C', 'CLOSE'
      do j = 1 to runs.0 while why == ''
         why = run_ready(work, j)
      end
   end
   runs.handed = runs.0
   if why \== '' then do
      call problem 'cannot write' why
      runs.failed = 1
   end
   return run_ranges(work, workers, workers 'workers reading files', files, bytes)

/* Runs sized_files for ROUND in the workers' folder, RUNS and LIMIT as
   there; answers '', or the folder and why it failed, in awk's words. */
sizes_written: procedure expose (globals)
   parse arg round, runs, limit
   if runs == '' then parse value 0 0 with runs limit
   trace off
   signal on syntax name command_cut
   work = value('ZANTOLIX_WORK', , 'ENVIRONMENT')
   /* Round 1 shares out files, round 2 sizes, which it looks up again. */
   read = 'input=1 shared input=3 sized'
   if round = 2 then read = 'input=1 shared input=2 shared input=3 sized'
   if round = 0 then read = '"$ZANTOLIX_LISTED"'
   address system 'cd -- "$ZANTOLIX_WORK" && LC_ALL=C awk -v round='round '-v runs='runs,
      '-v limit='limit '"$ZANTOLIX_SIZES"' read '2>said'
   if rc = 0 then return ''
   why = 'awk failed'
   said = work'/said'
   if stream(said, 'C', 'OPEN READ') == 'READY:' then do while lines(said) > 0
      line = linein(said)
      if line \== '' then why = substr(line, lastpos(': ', line) + 2)
   end
   call stream said, 'C', 'CLOSE'
   return quoted(work)':' why

/* The awk program of listed_by_size, run in the workers' folder.
   Round 0 reads the listing (see list_tree): a file that is regular
   (kinds - and h) and has a name that does not end in white space counts
   as listed, and when it is not empty its SIZE, a TAB, its full name
   (ZANTOLIX_CODED_TREE, encoded, a / and its name below the tree,
   written as encode writes it where the listing leaves control
   characters) and a TAB and D:I for a file of kind h go into sized; a
   name that ends in white space goes into side as C NAME, a folder that
   cannot be listed as U NAME, each as the listing writes it. Each size
   of two files or more goes into shared as SIZE TAB COUNT, in the order
   in which its second file came, and totals has the files listed, the
   files and bytes of the shared sizes and the most files of one. Rounds
   1 and 2 read shared (INPUT 1; round 2 again, 2) and sized (3), and append
   the items of the round to tasks.1 to tasks.RUNS: round 1 an item K
   SIZE TAB NAME TAB D:I for each file of a size of more than LIMIT
   files, each run taking an equal share of them; round 2 an item G SIZE
   TAB NAME TAB D:I for each file of the other sizes (all where LIMIT is
   0), each run taking the sizes that come next in shared up to an equal
   share of their files. counts gets the round's files and bytes, then
   the items of each run. A file that cannot be written fails the
   program. */
sized_files: procedure
   return 'BEGIN { for (i = 1; i < 32; i++) code[sprintf("%c", i)] = sprintf("%%%02X", i);',
      'code["\177"] = "%7F"; if (round == 0) { printf "" > "shared"; printf "" > "sized" } else FS = "\t" }',
      'function coded(s,  out, i, c) { if (s !~ /[\001-\037\177]/) return s; out = "";',
      'for (i = 1; i <= length(s); i++) { c = substr(s, i, 1); out = out ((c in code) ? code[c] : c) }',
      'return out }',
      'function closed(f) { if (close(f) != 0) failed = 1 }',
      'function next_run() { run++; last = int(run * total / runs); task = "tasks." run }',
      'function in_round(c) { return c > 1 && (round == 1 ? c > limit : limit == 0 || c <= limit) }',
      'round == 0 { kind = $1; id = ""; if (kind == "h") { id = $3; name = substr($0, length($2) + length($3) + 5) }',
      'else name = substr($0, length($2) + 4);',
      'if (kind == "U") { print "U" name > "side"; sides = 1; next }',
      'if (kind != "-" && kind != "h") next;',
      'if (name ~ /([ \011\013\014]|%0[AD])$/) { print "C" name > "side"; sides = 1; next }',
      'files++; if ($2 == "0") next; if (++count[$2] == 2) order[++sizes] = $2;',
      'print $2 "\t" ENVIRON["ZANTOLIX_CODED_TREE"] "/" coded(name) "\t" id > "sized"; next }',
      'input == 1 { count_of[$1] = $2 + 0; if (in_round($2 + 0)) { total += $2; bytes += $1 * $2 }; next }',
      'input == 2 { if (round == 2 && in_round($2 + 0)) { if (done >= last) next_run(); run_of[$1] = run; done += $2 }; next }',
      'round == 1 { if (!in_round(count_of[$1])) next; if (done >= last) { if (run > 0) closed(task); next_run() }',
      'print "K" $0 >> task; items[run]++; done++; next }',
      '($1 in run_of) { j = run_of[$1]; print "G" $0 >> ("tasks." j); items[j]++ }',
      'END { if (round == 0) { for (o = 1; o <= sizes; o++) { s = order[o]; print s "\t" count[s] > "shared";',
      'shared_files += count[s]; shared_bytes += count[s] * s; if (count[s] > most) most = count[s] }',
      'printf "%.0f %.0f %.0f %.0f\n", files, shared_files, shared_bytes, most > "totals";',
      'if (sides) closed("side"); closed("sized"); closed("shared"); closed("totals"); exit failed }',
      'if (round == 1 && run > 0) closed(task); if (round == 2) for (j = 1; j <= run; j++) closed("tasks." j);',
      'printf "%.0f %.0f\n", total, bytes > "counts";',
      'for (j = 1; j <= runs; j++) print items[j] + 0 > "counts"; closed("counts"); exit failed }'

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
         limit = split_limit(read_files, workers)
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

/* The most files of one size that a worker confirms as it takes its
   runs, of FILES to read among WORKERS; more go to checksum_split. */
split_limit: return max(2, arg(1) % (4 * arg(2)))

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
   call end_first_round work
   return split_files

/* Clears the workers' folder WORK of the first round's own files: the
   checksums it wrote stay for the next. */
end_first_round: procedure expose (globals)
   parse arg work
   trace off
   address system 'cd -- "$ZANTOLIX_WORK" &&',
      'rm -f tasks.* lines.* ready.* ended.* problems.* errors.* done shell'
   if rc = 0 then return
   call problem 'cannot keep the checksums in' quoted(work)
   call remove_work
   exit 2

/* Shares the units among workers (see open_ranges), run K
   taking the sizes after the first (K - 1) / RUNS of the files to read:
   an item G SIZE TAB NAME TAB D:I for each of their files (D:I where the
   trees hold hard links, see list_trees), the files of a size in one run,
   in any order among other sizes'. Where
   the files of the largest sizes were checksummed first (SPLIT of them,
   see checksum_split), those sizes are left out, and the first run of
   worker K begins with an item B K RUNS, for the files of the
   checksums of its share (take_bucket). Each writes the groups it found,
   a line G SIZE COUNT and its names (encoded) after it, and a line H
   LINKS; the groups go into grouped. in the workers' order, each with
   its names in byte order. */
in_workers:
   escaped = encoded_bytes()
   if split > 0 then call bucket_items work, workers
   call start_ranges
   done_files = 0
   do s = 1 to shared.0
      unit = shared.s
      if split > 0 then if count.unit > limit then iterate
      if done_files >= last then call next_range read_files - split
      do n = 1 to count.unit
         i = member.unit.n
         parse var file.i name '00'x . . identity
         drop file.i
         if verify(name, escaped, 'M') > 0 | right(name, 1) == ' ' then name = encode(name)
         call put_item 'G'unit || '09'x || name || '09'x || identity
      end
      done_files = done_files + count.unit
   end
   call end_range
   drop member.
   if \run_ranges(work, workers, workers 'workers reading files', read_files, read_bytes) then exit 2
   call take_groups work
   return

/* Begins run K of WORKERS runs, in the folder WORK, with the item B K
   RUNS (see in_workers). */
bucket_items: procedure expose unwritten. items. runs.
   parse arg work, workers
   do j = 1 to workers
      unwritten.j = unwritten.j + lineout(work'/tasks.'j, 'B'j runs.0)
      items.j = items.j + 1
   end
   return

/* Takes the groups the workers found (see in_workers) into grouped., and
   removes their folder WORK. */
take_groups: procedure expose (globals) grouped. group_size. groups links runs.
   parse arg work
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
   done = take_items(folder, tasks)
   if done == '' then return 2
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

/* Reads the items of the open stream TASKS (see in_workers), in the
   workers' FOLDER, into file., count., member. and shared. as
   group_by_size makes them; answers how many there were, or '' when
   the files of a B item could not be read. */
take_items: procedure expose (globals) count. member. shared. hard_links
   parse arg folder, tasks
   n = 0
   shared.0 = 0
   count. = 0
   hard_links = 0
   /* ooRexx's linein took 7 us a line: there the items come out of the
      whole text, which Regina would keep at once beside the files. */
   if \regina then call read_listing tasks, 'found.', 0, 'rest'
   do d = 1
      if regina then do
         item = linein(tasks)
         if item == '' then if lines(tasks) = 0 then leave
      end
      else do
         if d > found.0 then leave
         item = found.d
      end
      if left(item, 1) == 'B' then do
         if \take_bucket() then return ''
         iterate
      end
      parse var item 2 size '09'x name '09'x identity
      unit = size
      call add_file
   end
   call stream tasks, 'C', 'CLOSE'
   file.0 = n
   return d - 1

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
      /* The usual answer (see checksum_of) is taken without its call,
         which cost a seventh of the CPU time of a run of -j 1. */
      answer = ZANTOLIXFILECRC32X(name)
      if substr(answer, 9) == size & left(answer, 8) \== '00000000' then answer = left(answer, 8) size
      else answer = checksum_of(name, size, answer)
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
