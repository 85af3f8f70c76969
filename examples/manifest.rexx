#!/usr/bin/env regina
/* manifest.rexx create TREE FILE: records the checksum answer of every
   regular file below TREE in FILE, a text file with one line a file:
   the CRC-32, the size and the name below TREE, sorted by name.
   manifest.rexx verify TREE FILE: lists the files below TREE that changed,
   went missing or are new since FILE was made.
   In names, % and control characters are written as %XX (hex), and so is
   a blank at the end, so that any name survives the round trip.
   Exit code: 0 all files as recorded, 1 differences found, 2 a problem. */
parse source . . me
if arg() > 1 then do a = 1 to arg()
   argv.a = arg(a)
   argv.0 = a
end
else call split_arguments arg(1), 3
parse upper value argv.1 with action
if argv.0 <> 3 | wordpos(action, 'CREATE VERIFY') = 0 then do
   call lineout 'stderr', 'usage:' filespec('name', me) 'create|verify TREE FILE'
   exit 2
end
manifest = argv.3
if \load_functions('SysFileTree SysStemSort ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE')
then exit 2
globals = 'file. tree problems tty'
tty = stderr_is_terminal()
problems = 0
if action = 'CREATE' then exit create_manifest(argv.2)
exit verify_manifest(argv.2)

create_manifest: procedure expose (globals) manifest
   if stream(manifest, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then do
      call problem 'cannot write' manifest
      return 2
   end
   if \list_tree(arg(1)) then return 2
   unwritten = lineout(manifest, '# zantolix manifest: CRC-32 size name, one line a file')
   do i = 1 to file.0
      parse var file.i name '00'x .
      if is_manifest(name) then iterate
      answer = checksum(name)
      if answer == '' then iterate
      unwritten = unwritten + lineout(manifest, left(answer, 8) substr(answer, 9) encode(name))
      if i // 50 = 0 then call progress 'checksummed' i 'of' file.0 'files'
   end
   call progress ''
   call stream manifest, 'C', 'CLOSE'
   if unwritten > 0 then call problem 'cannot write' manifest
   return 2 * (problems > 0)

verify_manifest: procedure expose (globals) manifest
   if stream(manifest, 'C', 'OPEN READ') \= 'READY:' then do
      call problem 'cannot read' manifest
      return 2
   end
   recorded. = ''
   names = 0
   do line = 1 while lines(manifest) > 0
      text = linein(manifest)
      if text = '' | left(text, 1) == '#' then iterate
      parse var text crc size encoded
      name = decode(encoded)
      if length(crc) <> 8 | \datatype(size, 'W') | name == '' then do
         call problem manifest 'line' line 'is not CRC-32, size and name'
         iterate
      end
      recorded.name = crc || size
      names = names + 1
      listed.names = name
   end
   call stream manifest, 'C', 'CLOSE'
   if problems > 0 | \list_tree(arg(1)) then return 2
   differences = 0
   present. = 0
   do i = 1 to file.0
      parse var file.i name '00'x .
      if is_manifest(name) then iterate
      present.name = 1
      if recorded.name == '' then do
         call report 'new:' encode(name)
         iterate
      end
      answer = checksum(name)
      if answer \== '' & answer \== recorded.name then call report 'changed:' encode(name)
      if i // 50 = 0 then call progress 'checked' i 'of' file.0 'files'
   end
   do n = 1 to names
      name = listed.n
      if \present.name then call report 'missing:' encode(name)
   end
   call progress ''
   if problems > 0 then return 2
   return differences > 0


/* The answer for a file below the tree, or '' when it cannot be read or
   has gone. A checksum of zero is checked by reading the file once more. */
checksum: procedure expose (globals)
   name = tree'/'arg(1)
   answer = ZANTOLIXFILECRC32X(name)
   if length(answer) > 8 then
      if left(answer, 8) \== '00000000' | ZANTOLIXFILECOMPARE(name, name) = 0 then
         return answer
   call problem 'cannot read' name
   return ''

/* Whether a name below the tree is the manifest file itself. */
is_manifest: procedure expose tree manifest
   if filespec('name', arg(1)) \== filespec('name', manifest) then return 0
   return stream(tree'/'arg(1), 'C', 'QUERY EXISTS') == stream(manifest, 'C', 'QUERY EXISTS')

encode: procedure
   parse arg name
   special = '%' || xrange('00'x, '1f'x) || '7f'x
   out = ''
   do while name \== ''
      at = verify(name, special, 'M')
      if at = 0 then leave
      out = out || left(name, at - 1) || '%' || c2x(substr(name, at, 1))
      name = substr(name, at + 1)
   end
   out = out || name
   if right(out, 1) == ' ' then out = left(out, length(out) - 1) || '%20'
   return out

/* The name that encode wrote, or '' when the text is not one. */
decode: procedure
   parse arg text
   out = ''
   do forever
      at = pos('%', text)
      if at = 0 then return out || text
      hex = substr(text, at + 1, 2)
      if length(hex) < 2 | verify(hex, '0123456789ABCDEFabcdef') > 0 then return ''
      out = out || left(text, at - 1) || x2c(hex)
      text = substr(text, at + 3)
   end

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
