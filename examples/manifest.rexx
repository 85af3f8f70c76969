#!/usr/bin/regina -a
/*
Usage: zantolix-manifest [OPTION]... create TREE FILE
  or:  zantolix-manifest [OPTION]... verify TREE FILE

create records every regular file below the folder TREE in FILE: its
CRC-32, its size and its name. verify checks the files below TREE against
FILE and lists those that changed, are new or went missing. Names are
recorded below TREE, so a tree can be verified where it was copied or
moved to.

The CRC-32 is that of the bytes a text-mode read gives: a CR LF pair counts
as one LF and a final 0x1A does not count. It differs from the CRC-32 of
cksum, zlib, rhash, 7z and zip for any file holding CR LF or ending in
0x1A, and it misses a change that only moves such bytes. It finds accidents,
not forgery: use sha256sum for that.

FILE: a first line that begins with "# zantolix manifest", then one line a
file, sorted by name: 8 hexadecimal digits, a blank, the size in bytes, a
blank and the name below TREE, in which %, control characters and a final
blank are written as %XX (hexadecimal). Lines that begin with # are notes.
What cannot be checked has a line of its own: "unreadable SIZE NAME" (a
file that could not be read), "unchecked SIZE NAME" (a name the library
cannot take: one ending in white space, or a full name of 260 bytes or
more) and "unlisted - FOLDER" (a folder that could not be listed).
create writes FILE only once every file was read, so a wrong TREE leaves an
earlier FILE as it was; a FILE inside TREE leaves itself out.

Output of verify: one line a difference, "changed: NAME", "new: NAME" or
"missing: NAME", and "unreadable: NAME", "unchecked: NAME" or "unlisted:
FOLDER" for what FILE records as not checked (nothing below such a folder
is new), the names written as in FILE; files in the order of their names,
then the missing ones and the unlisted folders. Problems go to standard
error.

Options:
  -0, --null  verify: end each line with a NUL, not a newline, and write
              each name as it is, not as in FILE
  -j N, --jobs=N
              read the files in N worker processes at once, each taking
              runs of consecutive names (default: one for every 4,000
              files or 64 MiB, at most one a CPU; -j 1: in this process);
              fewer than 100 files are read in this process too
  -x PATTERN, --exclude=PATTERN
              leave out each name whose last part matches the shell
              pattern PATTERN (* ? [...]), and a folder with all below
              it, as diff -x does; verify leaves them out of FILE too;
              may be given more than once
  --progress  show the progress line on standard error even when it is
              not a terminal
  --quiet     show no progress line
  --help      show this help and exit
  --version   show the version and exit
  --          end the options: a TREE or FILE that begins with - follows

Symbolic links are never followed: neither a link nor what it points to is
recorded or checked, and a folder a link points to is not entered.

Names: TREE and FILE are each one word as the shell passes it, blanks and
quotes too; one that begins with - follows --, and options may come
anywhere before --. Under regina without -a the arguments come as one
string, split at blanks: a name quoted in it ("'my tree'") keeps its
blanks, and the last takes the rest of the line.

Exit status: 0 all files as recorded (create: FILE written), 1 differences
found, 2 a problem (a usage error, or a file that could not be read or
written, or a line of FILE that is not one; see standard error); create
writes FILE all the same when files or folders could not be checked,
recorded as such.

Stopped by Ctrl-C (SIGINT) or SIGTERM, the tool clears its progress line,
says in one line where it stopped, leaves nothing half-written behind (no
FILE: create writes it under a name of its own beside it and renames it at
the end) and exits with 130 (SIGINT) or 143 (SIGTERM; 130 under ooRexx,
which does not tell the two apart).
*/
numeric digits 20
signal on halt name halted
do a = 1 to arg()
   given.a = arg(a)
end
call read_arguments 'ACTION TREE FILE', '-0 --null -j -x', arg()
parse upper value argv.1 with action
if wordpos(action, 'CREATE VERIFY') = 0 then call usage_error 'ACTION must be create or verify'
manifest = argv.3
/* ooRexx's streams read a leading ~ as the home folder. */
if left(manifest, 1) == '~' then manifest = './'manifest
call start_tool 'SysStemSort SysSleep SysFileDelete ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE'
/* Set once, for the loops over every file: a name that may be the manifest
   ends in manifest_tail, and one without these bytes is written as it is. */
manifest_tail = '/'filespec('name', manifest)
escaped = encoded_bytes()
if action = 'CREATE' then exit create_manifest(argv.2)
exit verify_manifest(argv.2)

/* The file is there only once the tree has been listed and checksummed
   (its lines go to a file of their own beside it, renamed at the end), so
   that a wrong tree name leaves an earlier manifest as it was. */
create_manifest: procedure expose (globals) manifest manifest_tail escaped
   call value 'ZANTOLIX_NOT_DONE', quoted(manifest) 'not written', 'ENVIRONMENT'
   if \list_tree(arg(1), '-') then return 2
   line.0 = 0
   do u = 1 to unchecked.0
      parse var unchecked.u name '00'x size
      call add_line name, 'unchecked' size encode(name)
   end
   do u = 1 to unlisted.0
      call add_line unlisted.u, 'unlisted -' encode(unlisted.u)
   end
   if line.0 > 0 then call SysStemSort 'line.'
   /* Written under a name of its own beside FILE, then renamed: a run
      stopped or failing on the way leaves no FILE that looks complete.
      A symbolic link is written through: the file it names is replaced,
      the link stays. A FIFO or a device (/dev/stdout, say) has nothing to
      rename over: the manifest is written into it at the end, from a
      temporary file of the tool's own. */
   trace off
   if is_folder(manifest) then do
      call problem 'cannot write' quoted(manifest)': Is a directory'
      return 2
   end
   parse value written_as(manifest) with into target
   if into \== 'file' then do
      parse value make_temporary('manifest') with partial '00'x why
      if partial == '' then do
         call problem 'cannot write' quoted(manifest)': cannot make a temporary file in',
            quoted(temporary_folder())':' why
         return 2
      end
   end
   else do
      slash = lastpos('/', target)
      partial = left(target, slash)'.'substr(target, slash + 1)'.'process_id()'.part'
   end
   call value 'ZANTOLIX_PARTIAL', partial, 'ENVIRONMENT'
   call value 'ZANTOLIX_TARGET', target, 'ENVIRONMENT'
   /* A file listed but not checksummed is recorded as such, so that verify
      does not take it for a new one: unreadable, or unchecked (a name the
      library cannot take); a folder that could not be listed as unlisted.
      Those the listing left out come in among the others, in order. With
      one job (-j 1, or a small tree) each file is read as its line is written, and
      each entry of the listing goes once written. With more, the files go
      to the workers in runs of consecutive names, each with the lines
      left out before it, and their lines follow the first one: this
      process reads no file and writes no line of its own. */
   workers = workers_for(file.0, file.bytes)
   if workers > 1 then do
      work = open_ranges(workers, 'create')
      if work == '' then if opt.jobs \== '' then return abandon_manifest()
      if work == '' then workers = 1
   end
   if workers = 1 then do
      if \open_partial() then return abandon_manifest()
      call progress 'files read', 0, file.0, 0, file.bytes
   end
   /* Run K takes the files after the first (K - 1) / RUNS of them,
      up to file last. */
   e = 1
   call start_ranges
   read_bytes = 0
   do t = 1 to file.0
      if workers > 1 then if t > last then call next_range file.0
      parse var file.t name '00'x size .
      drop file.t
      if right('/'name, length(manifest_tail)) == manifest_tail then if is_manifest(name) then iterate
      do e = e to line.0
         parse var line.e left_out '00'x line
         if \(left_out << name) then leave
         call left_out_line line
      end
      if workers > 1 then do
         if verify(name, escaped, 'M') > 0 | right(name, 1) == ' ' then name = encode(name)
         call put_item 'C'size || '09'x || name
         iterate
      end
      answer = checksum_of(tree'/'name, size)
      if answer == '' then call file_problem 'read', tree'/'name
      read_bytes = read_bytes + size
      if t // 32 = 0 | size > 1048576 then call progress 'files read', t, file.0, read_bytes, file.bytes
      /* A call for each name would cost a tenth of the run. */
      if answer \== '' & verify(name, escaped, 'M') = 0 & right(name, 1) \== ' ' then line = answer name
      else line = manifest_line(answer, size, name)
      unwritten = unwritten + lineout(partial, line)
   end
   do e = e to line.0
      parse var line.e '00'x line
      call left_out_line line
   end
   if workers > 1 then do
      call end_range
      if \run_ranges(work, workers, workers 'workers reading files', file.0, file.bytes) then
         return abandon_manifest()
      if \open_partial() then return abandon_manifest()
   end
   call progress ''
   /* ooRexx tells of a failed write (a full disk) only when it flushes. */
   flushed = stream(partial, 'C', 'FLUSH')
   why = ''
   if unwritten > 0 | abbrev(flushed, 'ERROR') | stream(partial, 'S') == 'ERROR' then
      why = why_unwritten(partial)
   else do
      call stream partial, 'C', 'CLOSE'
      signal on syntax name command_cut
      /* The workers' lines follow, in the runs' order, by one cat. */
      append = ''
      if workers > 1 then do
         do j = 1 to runs.0
            append = append '"$ZANTOLIX_WORK/lines.'j'"'
         end
         append = 'cat --' append '>>"$ZANTOLIX_PARTIAL" || exit;'
      end
      /* Only stderr is taken: /dev/stdout must stay the tool's own. */
      said.0 = 0
      select
         when into == 'file' then
            address system append 'mv -fT -- "$ZANTOLIX_PARTIAL" "$ZANTOLIX_TARGET"' with error stem said.
         when into == 'stream' then
            address system append 'cat -- "$ZANTOLIX_PARTIAL" >"$ZANTOLIX_TARGET"' with error stem said.
         when into == 'stdout' then address system append 'cat -- "$ZANTOLIX_PARTIAL"' with error stem said.
         otherwise address system append 'cat -- "$ZANTOLIX_PARTIAL" >&2'
      end
      /* The last words are the system's: ...: Permission denied */
      if rc \= 0 then do
         why = 'the system gave no reason'
         if said.0 > 0 then why = substr(said.1, lastpos(': ', said.1) + 2)
      end
   end
   if workers > 1 then call remove_work
   if why \== '' | into \== 'file' then address system 'rm -f -- "$ZANTOLIX_PARTIAL"'
   if why \== '' then call problem 'cannot write' quoted(manifest)':' why
   call value 'ZANTOLIX_PARTIAL', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_NOT_DONE', '', 'ENVIRONMENT'
   return 2 * (problems > 0)

/* Starts the manifest in PARTIAL with its first line; answers 0, the
   problem told, when it cannot be written. */
open_partial:
   if stream(partial, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then do
      call problem 'cannot write' quoted(manifest)':' why_unwritten(partial)
      return 0
   end
   unwritten = lineout(partial, '# zantolix manifest: text-mode CRC-32, size in bytes,',
      'name with %XX escapes')
   return 1

/* A line the listing left out (see add_line): into the manifest, or, with
   workers, to the worker whose run it falls in. */
left_out_line:
   if workers = 1 then unwritten = unwritten + lineout(partial, arg(1))
   else call put_item 'L'arg(1)
   return

/* Leaves no part of an unwritten manifest, nor the workers' folder;
   answers 2. */
abandon_manifest: procedure
   trace off
   if value('ZANTOLIX_WORK', , 'ENVIRONMENT') \== '' then call remove_work
   address system 'rm -f -- "$ZANTOLIX_PARTIAL"'
   call value 'ZANTOLIX_PARTIAL', '', 'ENVIRONMENT'
   return 2

/* How FILE is written, and where: 'file' and the name to rename over
   (where its symbolic links lead); 'stream' and FILE, for a FIFO, a
   device or a socket, followed through links; or 'stdout' or 'stderr'
   for a name of the tool's own standard output or error (whose meaning a
   command with its output taken would change). */
written_as: procedure
   parse arg name
   do fd = 1 to 2
      stream = 'std'word('out err', fd)
      if name == '/dev/'stream | name == '/dev/fd/'fd | name == '/proc/self/fd/'fd then return stream name
   end
   call value 'ZANTOLIX_TARGET', name, 'ENVIRONMENT'
   /* The links are followed one at a time, 40 at most: readlink -f
      never ends on a link that names a file below itself. */
   address system 't=$ZANTOLIX_TARGET;',
      'if [ -e "$t" ] && [ ! -f "$t" ]; then echo stream; exit; fi;',
      'if [ ! -L "$t" ]; then echo file; exit; fi;',
      'n=0; while [ -L "$t" ] && [ $n -lt 40 ]; do l=$(readlink -- "$t" && echo x); [ -n "$l" ] || exit; l=${l%?x};',
      'case $l in /*) t=$l ;; *) case $t in */*) t=${t%/*}/$l ;; *) t=$l ;; esac ;; esac;',
      'n=$((n + 1)); done; printf "file %s" "$t" |' encoding_names(),
      with output stem kind.
   if kind.0 = 0 then return 'file' name
   if kind.1 == 'stream' | kind.1 == 'file' then return kind.1 name
   target = substr(kind.1, length('file ') + 1)
   if pos('%', target) > 0 then target = decode(target)
   return 'file' target

/* Adds a line of the manifest for a name the listing left out, after the
   name and a NUL, for the order. */
add_line: procedure expose line.
   n = line.0 + 1
   line.0 = n
   line.n = arg(1) || '00'x || arg(2)
   return

/* Files whose recorded size differs changed without being read. Sizes of
   2 GiB and more recorded negative, as the function answers them, count
   as the sizes they stand for. The recorded names and the listed ones are
   both sorted and walked side by side: stems keyed by names cost Regina
   time that grows with the square of their number in many layouts. */
verify_manifest: procedure expose (globals) manifest manifest_tail escaped folders_unlisted.
   /* The stream read: the manifest, or under ooRexx a copy of one that is
      not a regular file (a pipe, as <(...) gives). */
   reading = manifest
   piped = 0
   if \regina then piped = \SysIsFile(manifest)
   if piped then piped = SysFileExists(manifest)
   if is_folder(manifest) then why = 'Is a directory'
   else if piped then parse value copy_of_pipe(manifest) with reading '00'x why
   else why = why_unopened(manifest)
   if why == '' then if stream(reading, 'C', 'OPEN READ') \= 'READY:' then
      why = 'it opened once and not again'
   if why \== '' then do
      call problem 'cannot read' quoted(manifest)':' why
      if reading \== manifest then call remove_copy
      return 2
   end
   /* The tree is listed while the manifest is read (a copy of a pipe is
      no part of it). */
   copy = ''
   if reading \== manifest then copy = reading
   call start_listing arg(1), '', copy
   recorded.0 = 0
   in_order = 1
   previous = ''
   folders_unlisted.0 = 0
   /* ooRexx takes a line out of the whole text in memory twelve times as
      fast as linein gives one (and drops a CR before its LF, as linein
      does); under Regina pos from an offset takes time that grows with
      the offset. What comes after the text (a file that grew) is read by
      linein, and lines() is asked only after an empty line: under Regina
      it costs three times linein's read of a line. */
   at = 1
   whole = ''
   if \regina then whole = charin(reading, 1, chars(reading))
   do line = 1
      if at <= length(whole) then do
         end_at = pos('0a'x, whole, at)
         if end_at = 0 then do
            text = substr(whole, at)
            if lines(reading) > 0 then text = text || linein(reading)
            end_at = length(whole)
         end
         else text = substr(whole, at, end_at - at)
         at = end_at + 1
         if right(text, 1) == '0d'x then text = left(text, length(text) - 1)
      end
      else do
         text = linein(reading)
         if text == '' then if lines(reading) = 0 then leave
      end
      if text = '' | left(text, 1) == '#' then iterate
      parse var text crc size encoded
      name = encoded
      /* No file's name holds a NUL: such a name is no line of a manifest. */
      if pos('%', encoded) > 0 then do
         name = decode(encoded)
         if pos('00'x, name) > 0 then name = ''
      end
      if crc == 'unlisted' & size == '-' & name \== '' then do
         if opt.exclude.0 > 0 then if excluded_path(name) then iterate
         u = folders_unlisted.0 + 1
         folders_unlisted.0 = u
         folders_unlisted.u = name
         iterate
      end
      /* unreadable or unchecked in place of the CRC-32: a file listed but
         not checksummed. A line is kept as it stands unless its CRC-32 is
         not in capitals or its size is recorded negative. */
      normal = 1
      if length(crc) <> 8 | verify(crc, '0123456789ABCDEF') > 0 then
         if wordpos(crc, 'unreadable unchecked') = 0 then do
            if length(crc) <> 8 | \datatype(crc, 'X') then name = ''
            crc = translate(crc)
            normal = 0
         end
      if \datatype(size, 'W') | name == '' then do
         call problem quoted(manifest) 'line' line 'is not CRC-32, size and name'
         iterate
      end
      if size < 0 then do
         size = size + size_modulus()
         normal = 0
      end
      /* -x leaves out recorded names as it leaves out listed ones. */
      if opt.exclude.0 > 0 then if excluded_path(name) then iterate
      if \normal then text = crc size encoded
      r = recorded.0 + 1
      recorded.0 = r
      /* A manifest that create wrote records each name once, in order:
         its lines are kept as they are. Out of order, or named twice, the
         records are made NAME NUL LINE LINE-TEXT, to be sorted. */
      if in_order then do
         if previous << name then do
            previous = name
            recorded.r = text
            iterate
         end
         in_order = 0
         do k = 1 to r - 1
            parse var recorded.k . . listed
            if pos('%', listed) > 0 then listed = decode(listed)
            recorded.k = listed || '00'x || right(k, 10, 0) || recorded.k
         end
      end
      recorded.r = name || '00'x || right(r, 10, 0) || text
   end
   call stream reading, 'C', 'CLOSE'
   drop whole
   /* The copy goes once listed: the listing looks for it as it starts. */
   listed = problems = 0
   if listed then listed = list_tree(arg(1), '-')
   if reading \== manifest then call remove_copy
   if \listed then do
      call remove_listing
      return 2
   end
   /* A name recorded twice counts as its last line. */
   if \in_order then do
      call SysStemSort 'recorded.'
      names = 0
      do r = 1 to recorded.0
         parse var recorded.r name '00'x +11 text
         next = r + 1
         if next <= recorded.0 then if abbrev(recorded.next, name || '00'x) then iterate
         names = names + 1
         recorded.names = text
      end
      recorded.0 = names
   end
   /* One walk of both lists, in the order of the names. With one job (-j
      1, or a small tree) it reads each file as it comes to it and reports it at once.
      With more, the files go to the workers in runs of consecutive names,
      each with the lines that report the files of its run that need no
      read, and the lines they write are reported in their order once
      they are done. Each entry of the listing and each record goes once
      it is walked past: under ooRexx every entry kept makes each pass of
      its collector longer. */
   count = file.0
   count_bytes = file.bytes
   workers = workers_for(count, count_bytes)
   if workers > 1 then do
      work = open_ranges(workers, 'verify')
      if work == '' then if opt.jobs \== '' then return 2
      if work == '' then workers = 1
   end
   if workers = 1 then call progress 'files checked', 0, count, 0, file.bytes
   missing.0 = 0
   differences = 0
   r = 1
   checked_bytes = 0
   call start_ranges
   do i = 1 to count
      if workers > 1 then if i > last then call next_range count
      parse var file.i name '00'x size .
      drop file.i
      found = 0
      do while r <= recorded.0
         parse var recorded.r crc recorded_size listed
         if pos('%', listed) > 0 then listed = decode(listed)
         if listed == name then do
            found = 1
            drop recorded.r
            r = r + 1
            leave
         end
         if \(listed << name) then leave
         call add_missing listed
         drop recorded.r
         r = r + 1
      end
      if right('/'name, length(manifest_tail)) == manifest_tail then if is_manifest(name) then iterate
      /* Nothing below a folder the manifest records as unlisted is new. */
      if \found then if below_one_of(name, 'folders_unlisted.') then iterate
      if \found then what = 'new'
      else if length(crc) > 8 then what = crc
      else if recorded_size \= size then what = 'changed'
      else if workers > 1 then do
         if verify(name, escaped, 'M') > 0 | right(name, 1) == ' ' then name = encode(name)
         call put_item 'T'size || '09'x || name || '09'x || crc
         iterate
      end
      else do
         answer = word(checksum_of(tree'/'name, size), 1)
         if answer == '' then call file_problem 'read', tree'/'name
         checked_bytes = checked_bytes + size
         if i // 32 = 0 | size > 1048576 then call progress 'files checked', i, count, checked_bytes, file.bytes
         if answer == '' | answer == crc then iterate
         what = 'changed'
      end
      if workers = 1 then call report what':' written(name)
      else call put_item 'L' || encode(what':' written(name))
   end
   do r = r to recorded.0
      parse var recorded.r . . listed
      if pos('%', listed) > 0 then listed = decode(listed)
      call add_missing listed
   end
   drop file. recorded.
   file.0 = 0
   if workers > 1 then do
      call end_range
      if \run_ranges(work, workers, workers 'workers checking files', count, count_bytes) then return 2
      call report_ranges work
      call remove_work
   end
   do n = 1 to missing.0
      parse var missing.n what '00'x name
      call report what':' written(name)
   end
   do u = 1 to folders_unlisted.0
      call report 'unlisted:' written(folders_unlisted.u)
   end
   call progress ''
   if problems > 0 then return 2
   return differences > 0

/* ooRexx reads a pipe only in part: its probes of a stream (lines, chars,
   the first read that tells whether it opens) take bytes from it. Such a
   manifest is copied by cat into a temporary file of the tool's own
   (zantolix-manifest.PID.* in TMPDIR or /tmp, removed by remove_copy, or
   when the run is stopped), read from there. Answers the copy's name, a
   NUL and '', or a NUL and why it could not be read. */
copy_of_pipe: procedure
   parse arg name
   trace off
   signal on syntax name command_cut
   parse value make_temporary('manifest') with copy '00'x why
   if copy == '' then return '00'x'cannot make a temporary copy of it:' why
   call value 'ZANTOLIX_PARTIAL', copy, 'ENVIRONMENT'
   call value 'ZANTOLIX_FILE', name, 'ENVIRONMENT'
   address system 'cat -- "$ZANTOLIX_FILE" 2>&1 >"$ZANTOLIX_PARTIAL"' with output stem said.
   call value 'ZANTOLIX_FILE', '', 'ENVIRONMENT'
   if rc = 0 then return copy || '00'x
   /* cat's last words are the system's: ...: Permission denied */
   why = 'cat failed'
   if said.0 > 0 then why = substr(said.1, lastpos(': ', said.1) + 2)
   return copy || '00'x || why

/* Removes the copy that copy_of_pipe made. */
remove_copy: procedure
   trace off
   address system 'rm -f -- "$ZANTOLIX_PARTIAL"'
   call value 'ZANTOLIX_PARTIAL', '', 'ENVIRONMENT'
   return

/* A recorded name that the listing lacks is missing, unless it was left
   out of the listing as a problem already reported: a folder that could
   not be listed, or a name the library cannot take, which is reported as
   unchecked. */
add_missing: procedure expose (globals) missing.
   parse arg name
   what = 'missing'
   if is_unchecked(name) then what = 'unchecked'
   else if unlisted.0 > 0 then if in_unlisted(name) then return
   n = missing.0 + 1
   missing.0 = n
   missing.n = what || '00'x || name
   return

/* Whether a name below the tree is the manifest file itself. */
is_manifest: procedure expose tree manifest
   /* Not filespec: under ooRexx each call of it is a round trip to rxapi. */
   name = arg(1)
   if substr(name, lastpos('/', name) + 1) \== substr(manifest, lastpos('/', manifest) + 1) then return 0
   return stream(tree'/'arg(1), 'C', 'QUERY EXISTS') == stream(manifest, 'C', 'QUERY EXISTS')

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
