/* find_duplicates.rexx DIR: groups the files below DIR by checksum and size,
   then confirms each group byte for byte.
   Run: LD_LIBRARY_PATH=build regina examples/find_duplicates.rexx DIR */
parse arg dir
if dir = '' then do
   say 'usage: regina find_duplicates.rexx DIR'
   exit 2
end
do f = 1 to words('ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE')
   name = word('ZANTOLIXFILECRC32X ZANTOLIXFILECOMPARE', f)
   if RxFuncAdd(name, 'zantolix', name) <> 0 then do
      say 'cannot load zantolix: is libzantolix.so on LD_LIBRARY_PATH?'
      exit 2
   end
end

address system 'find "'dir'" -type f' with output stem found.
say found.0 'files below' dir

/* key = checksum and size; group.key.0 members, group.key.i names */
keys = ''
group. = 0
do i = 1 to found.0
   key = ZANTOLIXFILECRC32X(found.i)
   if group.key = 0 then keys = keys key
   n = group.key + 1
   group.key = n
   member.key.n = found.i
end

duplicates = 0
lookalikes = 0
do k = 1 to words(keys)
   key = word(keys, k)
   if group.key < 2 then iterate
   say
   say 'checksum' left(key, 8) 'size' substr(key, 9)':'
   first = member.key.1
   say '   ' first
   do n = 2 to group.key
      other = member.key.n
      answer = ZANTOLIXFILECOMPARE(first, other)
      select
         when answer = 0 then do
            say '    =' other
            duplicates = duplicates + 1
         end
         when answer = 1 then do
            say '    ~' other '(same checksum and size, different bytes)'
            lookalikes = lookalikes + 1
         end
         otherwise say '    ?' other '(compare answered' answer')'
      end
   end
end
say
say duplicates 'duplicate(s) confirmed,' lookalikes 'look-alike(s) told apart'
exit 0
