#!/usr/bin/env regina
/* find_duplicates.rexx TREE: lists the groups of regular files below TREE
   that hold the same bytes, and the bytes that keeping one file of each
   group would free. Files are grouped by size first, then by checksum
   among the files that share a size, and each group is confirmed byte for
   byte. Empty files, symbolic links and special files are left out, and
   the names of one file (hard links) count as one file, not duplicates.
   Exit code: 0 no duplicates, 1 duplicates found, 2 a problem. */
if \read_arguments('TREE', arg(), arg(1), arg(2)) then exit 2
if \start_tool('SysFileTree SysStemSort ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE') then exit 2
if \list_tree(argv.1) then exit 2

/* Sizes shared by at least two non-empty files. */
count. = 0
shared.0 = 0
do i = 1 to file.0
   parse var file.i name '00'x size
   if size = 0 then iterate
   n = count.size + 1
   count.size = n
   member.size.n = i
   if n = 2 then do
      m = shared.0 + 1
      shared.0 = m
      shared.m = size
   end
end

/* Within each shared size, group by checksum, then confirm byte for byte:
   each pass takes the first file left and the ones equal to it. */
groups = 0
links = 0
checksummed = 0
read = 0
do s = 1 to shared.0
   size = shared.s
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
      unsettled = one_name_each(key)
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
if links > 0 then say links 'name(s) left out: hard links of a file listed under another name'
if problems > 0 then exit 2
exit groups > 0

/* Keeps one name of each file among the files of checksum KEY, so that
   hard links are not taken for duplicates; answers how many are kept.
   Asked only here, where files share a checksum, as the query is slow. */
one_name_each: procedure expose (globals) keyed. bykey. links
   key = arg(1)
   kept = 0
   named. = 0
   do m = 1 to bykey.key
      i = keyed.key.m
      identity = linked_identity(path(i))
      if identity \== '' then do
         if named.identity then do
            links = links + 1
            iterate
         end
         named.identity = 1
      end
      kept = kept + 1
      keyed.key.kept = i
   end
   return kept

/* The checksum answer of file I, or '' when it cannot be read. A file
   whose checksum is zero is read once more to tell a real zero apart. */
checksum_of: procedure expose (globals)
   answer = ZANTOLIXFILECRC32X(path(arg(1)))
   if left(answer, 8) \== '00000000' then return answer
   if ZANTOLIXFILECOMPARE(path(arg(1)), path(arg(1))) = 0 then return answer
   call file_problem 'read', path(arg(1))
   return ''

compare_problem: procedure expose (globals)
   parse arg answer, first, other
   if answer // 2 = 0 then call file_problem 'read', path(first)
   else call file_problem 'read', path(other)
   return

path: procedure expose file. tree
   i = arg(1)
   parse var file.i name '00'x
   return tree'/'name

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
