#!/usr/bin/env regina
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
create writes FILE only once every file was read, so a wrong TREE leaves an
earlier FILE as it was; a FILE inside TREE leaves itself out.

Output of verify: one line a difference, "changed: NAME", "new: NAME" or
"missing: NAME", the names written as in FILE; changed and new files in the
order of their names, then the missing ones. Problems go to standard error.

Options:
  -0, --null  verify: end each line with a NUL, not a newline, and write
              each name as it is, not as in FILE
  -j N, --jobs=N
              read the files in N worker processes at once (default 1:
              in this process); fewer than 100 files are read in this
              process too
  --progress  show the progress line on standard error even when it is
              not a terminal
  --quiet     show no progress line
  --help      show this help and exit
  --version   show the version and exit
  --          end the options: a TREE or FILE that begins with - follows

Symbolic links are never followed: neither a link nor what it points to is
recorded or checked, and a folder a link points to is not entered.

Names: under Regina a command's arguments arrive as one line, so quote a
name that holds blanks once more ("'my tree'") or run regina -a.

Exit status: 0 all files as recorded (create: FILE written), 1 differences
found, 2 a problem (a usage error, or a file that could not be read or
written, or a line of FILE that is not one; see standard error).

Stopped by Ctrl-C (SIGINT) or SIGTERM, the tool clears its progress line,
says in one line where it stopped, leaves nothing half-written behind (no
FILE: create writes it under a name of its own beside it and renames it at
the end) and exits with 130 (SIGINT) or 143 (SIGTERM; 130 under ooRexx,
which does not tell the two apart).
*/
numeric digits 20
signal on halt name halted
call read_arguments 'ACTION TREE FILE', '-0 --null -j', arg(), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7)
parse upper value argv.1 with action
if wordpos(action, 'CREATE VERIFY') = 0 then call usage_error 'ACTION must be create or verify'
manifest = argv.3
/* ooRexx's streams read a leading ~ as the home folder. */
if left(manifest, 1) == '~' then manifest = './'manifest
call start_tool 'SysFileTree SysStemSort SysSleep ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE'
if action = 'CREATE' then exit create_manifest(argv.2)
exit verify_manifest(argv.2)

/* The file is written only once the tree has been listed and checksummed,
   so that a wrong tree name leaves an earlier manifest as it was. */
create_manifest: procedure expose (globals) manifest
   call value 'ZANTOLIX_NOT_DONE', quoted(manifest) 'not written', 'ENVIRONMENT'
   if \list_tree(arg(1), '-') then return 2
   task.0 = 0
   do i = 1 to file.0
      parse var file.i name '00'x size .
      if is_manifest(name) then iterate
      call add_task 'C', size, tree'/'name
   end
   /* Each name is kept once, in its task, below the tree; the lines are
      made as they are written. Every copy kept costs ooRexx's collector
      time in each pass. */
   drop file.
   file.0 = 0
   if \run_tasks() then return 2
   named_at = length(tree) + 2
   do t = 1 to task.0
      if answer.t \== '' then iterate
      parse var task.t '00'x name
      call file_problem 'read', name
   end
   /* Written under a name of its own beside FILE, then renamed: a run
      stopped or failing on the way leaves no FILE that looks complete. */
   trace off
   slash = lastpos('/', manifest)
   partial = left(manifest, slash)'.'substr(manifest, slash + 1)'.'process_id()'.part'
   call value 'ZANTOLIX_PARTIAL', partial, 'ENVIRONMENT'
   call value 'ZANTOLIX_TARGET', manifest, 'ENVIRONMENT'
   if stream(partial, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then do
      call problem 'cannot write' quoted(manifest)
      return 2
   end
   unwritten = lineout(partial, '# zantolix manifest: text-mode CRC-32, size in bytes,',
      'name with %XX escapes')
   do t = 1 to task.0
      if answer.t == '' then iterate
      parse var task.t '00'x name
      unwritten = unwritten + lineout(partial, answer.t encode(substr(name, named_at)))
   end
   call stream partial, 'C', 'CLOSE'
   if unwritten = 0 then address system 'mv -f -- "$ZANTOLIX_PARTIAL" "$ZANTOLIX_TARGET"'
   if unwritten > 0 | rc \= 0 then do
      call problem 'cannot write' quoted(manifest)
      address system 'rm -f -- "$ZANTOLIX_PARTIAL"'
   end
   call value 'ZANTOLIX_PARTIAL', '', 'ENVIRONMENT'
   call value 'ZANTOLIX_NOT_DONE', '', 'ENVIRONMENT'
   return 2 * (problems > 0)

/* Files whose recorded size differs changed without being read. Sizes of
   2 GiB and more recorded negative, as the function answers them, count
   as the sizes they stand for. */
verify_manifest: procedure expose (globals) manifest
   if stream(manifest, 'C', 'OPEN READ') \= 'READY:' then do
      call problem 'cannot read' quoted(manifest)
      return 2
   end
   recorded. = ''
   names = 0
   do line = 1 while lines(manifest) > 0
      text = linein(manifest)
      if text = '' | left(text, 1) == '#' then iterate
      parse var text crc size encoded
      name = decode(encoded)
      if length(crc) <> 8 | \datatype(crc, 'X') | \datatype(size, 'W') | name == '' then do
         call problem quoted(manifest) 'line' line 'is not CRC-32, size and name'
         iterate
      end
      if size < 0 then size = size + size_modulus()
      key = c2x(name)
      recorded.key = translate(crc) size
      names = names + 1
      listed.names = name
   end
   call stream manifest, 'C', 'CLOSE'
   if problems > 0 | \list_tree(arg(1), '-') then return 2
   /* The files to read first, then the differences in the order of the
      names. */
   task.0 = 0
   read. = 0
   do i = 1 to file.0
      parse var file.i name '00'x size .
      key = c2x(name)
      if recorded.key == '' then iterate
      if word(recorded.key, 2) \= size then iterate
      if is_manifest(name) then iterate
      read.i = add_task('C', size, tree'/'name)
   end
   if \run_tasks() then return 2
   differences = 0
   present. = 0
   do i = 1 to file.0
      parse var file.i name '00'x size .
      t = read.i
      if t = 0 then if is_manifest(name) then iterate
      key = c2x(name)
      present.key = 1
      if recorded.key == '' then do
         call report 'new:' written(name)
         iterate
      end
      if t = 0 then do
         call report 'changed:' written(name)
         iterate
      end
      answer = answer.t
      if answer == '' then call file_problem 'read', tree'/'name
      else if word(answer, 1) \== word(recorded.key, 1) then call report 'changed:' written(name)
   end
   do n = 1 to names
      name = listed.n
      key = c2x(name)
      if present.key | unchecked.key | in_unlisted(name) then iterate
      call report 'missing:' written(name)
   end
   call progress ''
   if problems > 0 then return 2
   return differences > 0

/* A name as verify writes it: as in the manifest, or as it is under -0. */
written: procedure expose (globals)
   if opt.null then return arg(1)
   return encode(arg(1))

/* Whether a name below the tree is the manifest file itself. */
is_manifest: procedure expose tree manifest
   /* Not filespec: under ooRexx each call of it is a round trip to rxapi. */
   name = arg(1)
   if substr(name, lastpos('/', name) + 1) \== substr(manifest, lastpos('/', manifest) + 1) then return 0
   return stream(tree'/'arg(1), 'C', 'QUERY EXISTS') == stream(manifest, 'C', 'QUERY EXISTS')

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
