#!/usr/bin/regina -a
/*
Usage: zantolix-compare [OPTION]... FILE1 FILE2

Says whether two files hold the same bytes, in the words of diff -s. The
files are read in binary mode: every byte counts, CR LF and 0x1A too.

Output: one line, "Files FILE1 and FILE2 are identical" or "Files FILE1
and FILE2 differ". A file that cannot be opened or read is reported on
standard error, with the reason.

Options:
  -0, --null  end the line with a NUL, not a newline
  --progress, --quiet
              accepted as by the other tools; a compare is one call of
              the library and shows no progress line
  --help      show this help and exit
  --version   show the version and exit
  --          end the options: a FILE that begins with - follows

Symbolic links are followed, as cmp does: a link named is read as the file
it points to.

Names: FILE1 and FILE2 are each one word as the shell passes it, blanks and
quotes too; one that begins with - follows --, and options may come
anywhere before --. Under regina without -a the arguments come as one
string, split at blanks: a name quoted in it ("'my file'") keeps its
blanks, and the last takes the rest of the line. On a terminal, control
characters, backslashes and bytes that are not UTF-8 in names are shown
escaped, as ls -b does.

Exit status: 0 identical, 1 different, 2 a problem (a usage error, or a
file that cannot be opened or read; see standard error).

Stopped by Ctrl-C (SIGINT) or SIGTERM, the tool clears its progress line,
says in one line where it stopped, leaves nothing half-written behind and
exits with 130 (SIGINT) or 143 (SIGTERM; 130 under ooRexx, which does not
tell the two apart).
*/
signal on halt name halted
do a = 1 to arg()
   given.a = arg(a)
end
call read_arguments 'FILE1 FILE2', '-0 --null', arg()
call start_tool 'ZANTOLIXFILECOMPARE'
do a = 1 to 2
   argv.a = library_name(argv.a)
   if verify(right(argv.a, 1), dropped_white, 'M') > 0 then call unchecked_problem argv.a
end
if problems > 0 then exit 2
first = argv.1
second = argv.2
answer = ZANTOLIXFILECOMPARE(first, second)
select
   when answer == identical() then call emit 'Files' shown(first) 'and' shown(second) 'are identical'
   when answer == different() then call emit 'Files' shown(first) 'and' shown(second) 'differ'
   when answer == first_unopened() then call file_problem 'open', first
   when answer == second_unopened() then call file_problem 'open', second
   when answer == first_unread() then call file_problem 'read', first
   otherwise call file_problem 'read', second
end
if problems > 0 then exit 2
exit answer == different()

/* The build appends tool_routines.rexx here: run the tool from build/examples. */
