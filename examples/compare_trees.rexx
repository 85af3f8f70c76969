#!/usr/bin/env regina
/* compare_trees.rexx TREE1 TREE2: lists the regular files that exist below
   one tree only and those whose contents differ between the two trees, in
   the manner of diff -rq. Files of different sizes differ without being
   read; the others are compared byte for byte.
   Exit code: 0 the trees hold the same files, 1 differences found,
   2 a problem. */
if \read_arguments('TREE1 TREE2', arg(), arg(1), arg(2), arg(3)) then exit 2
if \start_tool('SysFileTree SysStemSort ZANTOLIXFILECOMPARE') then exit 2

/* The second tree's files by name, then the first tree's walked in order. */
if \list_tree(argv.2) then exit 2
second = tree
other. = ''
do i = 1 to file.0
   parse var file.i name '00'x size
   other.name = size
   name.i = name
end
names = file.0
if \list_tree(argv.1) then exit 2
first = tree
differences = 0
compared = 0
read = 0
seen. = 0
do i = 1 to file.0
   parse var file.i name '00'x size
   seen.name = 1
   select
      when other.name == '' then
         if \in_unlisted(name) then call report 'Only in' first':' name
      when other.name \== size then call report 'Files' first'/'name 'and' second'/'name 'differ'
      otherwise
         answer = ZANTOLIXFILECOMPARE(first'/'name, second'/'name)
         compared = compared + 1
         read = read + 2 * size
         if compared // 50 = 0 then
            call progress 'compared' compared 'files,' read 'bytes read'
         select
            when answer = 0 then nop
            when answer = 1 then
               call report 'Files' first'/'name 'and' second'/'name 'differ'
            when answer // 2 = 0 then call file_problem 'read', first'/'name
            otherwise call file_problem 'read', second'/'name
         end
   end
end
do i = 1 to names
   name = name.i
   if \seen.name & \in_unlisted(name) then call report 'Only in' second':' name
end
call progress ''
if problems > 0 then exit 2
exit differences > 0

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
