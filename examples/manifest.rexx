#!/usr/bin/env regina
/* manifest.rexx create TREE FILE: records the checksum answer of every
   regular file below TREE in FILE, a text file with one line a file:
   the CRC-32, the size and the name below TREE, sorted by name.
   manifest.rexx verify TREE FILE: lists the files below TREE that changed,
   went missing or are new since FILE was made.
   In names, % and control characters are written as %XX (hex), and so is
   a blank at the end, so that any name survives the round trip.
   Exit code: 0 all files as recorded, 1 differences found, 2 a problem. */
if \read_arguments('create|verify TREE FILE', arg(), arg(1), arg(2), arg(3), arg(4)) then exit 2
parse upper value argv.1 with action
if wordpos(action, 'CREATE VERIFY') = 0 then do
   call show_usage 'create|verify TREE FILE'
   exit 2
end
manifest = argv.3
if \start_tool('SysFileTree SysStemSort ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE') then exit 2
if action = 'CREATE' then exit create_manifest(argv.2)
exit verify_manifest(argv.2)

/* The file is written only once the tree has been listed and checksummed,
   so that a wrong tree name leaves an earlier manifest as it was. */
create_manifest: procedure expose (globals) manifest
   if \list_tree(arg(1)) then return 2
   line.0 = 0
   do i = 1 to file.0
      parse var file.i name '00'x .
      if is_manifest(name) then iterate
      answer = checksum(name)
      if answer == '' then iterate
      n = line.0 + 1
      line.0 = n
      line.n = left(answer, 8) substr(answer, 9) encode(name)
      if i // 50 = 0 then call progress 'checksummed' i 'of' file.0 'files'
   end
   call progress ''
   if stream(manifest, 'C', 'OPEN WRITE REPLACE') \= 'READY:' then do
      call problem 'cannot write' manifest
      return 2
   end
   unwritten = lineout(manifest, '# zantolix manifest: CRC-32 size name, one line a file')
   do n = 1 to line.0
      unwritten = unwritten + lineout(manifest, line.n)
   end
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
      if present.name | unchecked.name | in_unlisted(name) then iterate
      call report 'missing:' encode(name)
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
   call file_problem 'read', name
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

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
