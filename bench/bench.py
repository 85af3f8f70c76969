#!/usr/bin/env python3
"""make bench: zantolix side by side with what a REXX programmer would call instead.

usage: bench/bench.py BUILD [--rounds N] [--size-mib N] [--pairs N] [--system-pairs N]
                            [--thread-calls N] [--cpu K] [--only SECTIONS] [--results FILE]

BUILD is a build made with -DZANTOLIX_BENCH=ON (make bench makes a Release one in build-bench):
its libzantolix.so is what regina loads, and its bench/ holds the drivers.

Method. All data is made in one temporary folder, removed at the end. Every run is a whole
process timed by its wall clock, and every run's answer (output and exit status) is checked:
a wrong answer stops the bench with an error. The commands of one table run interleaved, round
by round (A B C, A B C, ...): one warm-up round that is checked and not counted, then N counted
rounds. Each command runs as `taskset -c K ...` on the same CPU, except the thread table. A
ratio is taken within each round (A_i / B_i) and reported as the median and the min - max of
the N ratios; a target is judged on the median. Warm tables run on files written, fsynced and
read once, and their residency in the page cache is checked with mincore(2) after the warm-up
round and after the last round; cold tables evict each file (fsync, then
posix_fadvise(POSIX_FADV_DONTNEED)) before every run and check that it left.

Smaller sizes or fewer rounds are for quick checks: such a run writes its results to
BUILD/RESULTS-quick.md rather than bench/RESULTS.md, unless --results says where.
"""

import argparse
import collections
import ctypes
import json
import mmap
import os
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

MIB = 1 << 20
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REGINA = '/usr/bin/regina'
GNU_TIME = '/usr/bin/time'
# The Python a user has, not the one that happens to run this harness.
PYTHON = '/usr/bin/python3' if os.access('/usr/bin/python3', os.X_OK) else sys.executable
RUN_TIMEOUT = 900
DEFAULTS = dict(rounds=5, size_mib=1024, pairs=2000, system_pairs=100, thread_calls=10000)
THREAD_COUNTS = (1, 2, 4, 8)
# Where a small pair's time goes beyond the system calls, measured apart
# (valgrind --tool=callgrind on zantolix_driver and zantolix_floor, one
# thread, 20,000 compares of 1 KiB pairs, 25 and 26 Dec 2026); it explains
# the small-pair and thread targets that are missed.
SMALL_CALL_COST = (
    'Where a small pair goes beyond the system calls (callgrind, one thread, 20,000 compares of 1 KiB pairs, '
    'measured apart on 25 and 26 Dec 2026): the library runs about 5,400 user-space instructions a compare '
    '(the driver\'s loop included) against the C driver\'s 3,000 for the same system calls. Of the 2,400 '
    'more, about 1,500 are the C allocator: a compare makes seven allocations (each stream, its handle\'s '
    'record and its buffer, the blocks; the names are held in the call), each freed before it answers, as no '
    'byte may outlive a call. The rest is name preparation, the handle table and its lists of handles holding '
    'the package\'s lock, the kept-descriptor check at each close and the held signals. The handle table '
    'came with 200 instructions more a compare (5,200 before it, measured the same way). Taking read buffers '
    'from malloc instead of posix_memalign and writing the compare\'s digit without snprintf took 2,300 '
    'instructions off this call (7,700 before); in the regina loop the REXX call itself adds its own cost, '
    'which the constant program does not have.')
NO_CR = bytes(range(13)) + b'\x0e' + bytes(range(14, 256))  # a translate table: 0x0D becomes 0x0E
SECTIONS = ('compare', 'checksum', 'text', 'memory', 'small', 'small-checksum', 'threads', 'limits',
            'cold-compare', 'cold-checksum', 'read-sizes', 'micro', 'syscalls', 'kept', 'tools')
FILL_SIZES_KIB = (64, 128, 256)  # the fill sizes weighed against each other


# What a driver's threads mode prints: "calls N seconds S".
def calls_a_second(process, wall):
    words = process.stdout.decode().split()
    return int(words[1]) / float(words[3])


def printed_calls(text):
    return None if text.startswith('calls ') else f'printed {text!r}'


def no_final_mark(data):
    return data[:-1] + b'\x1b' if data.endswith(b'\x1a') else data


class BenchFailed(Exception):
    """A wrong answer or a failed run: the bench has no valid figures."""


def progress(message):
    print(f'bench: {message}', file=sys.stderr, flush=True)


# ---------------------------------------------------------------- the programs it runs

def register(function):
    return (f"if RxFuncAdd('{function}', 'zantolix', '{function}') \\= 0 then do\n"
            f"  say 'RxFuncAdd {function} failed'\n"
            f"  exit 9\n"
            f"end\n")


# Each timed REXX program that calls the library has a twin with the call replaced by a
# constant, so that the interpreter's own share can be subtracted: name -> (source with
# {call}, the call, the constant).
REXX_WITH_TWIN = {
    'compare': (register('ZANTOLIXFILECOMPARE') + r"""parse arg first second .
answer = {call}
if answer \== '0' then do
  say 'ZANTOLIXFILECOMPARE answered' answer
  exit 1
end
exit 0
""", 'ZANTOLIXFILECOMPARE(first, second)', "'0'"),
    'small-compare': (register('ZANTOLIXFILECOMPARE') + r"""parse arg folder pairs .
do i = 1 to pairs
  first = folder'/a'i
  second = folder'/b'i
  answer = {call}
  if answer \== '0' then do
    say 'pair' i 'answered' answer
    exit 1
  end
end
exit 0
""", 'ZANTOLIXFILECOMPARE(first, second)', "'0'"),
    'small-checksum': (register('ZANTOLIXFILECRC32X') + r"""parse arg folder files .
do i = 1 to files
  file = folder'/a'i
  say {call}
end
exit 0
""", 'ZANTOLIXFILECRC32X(file)', "'00000000'1024"),
    'small-system': (r"""parse arg folder pairs .
do i = 1 to pairs
  command = 'cmp -s' folder'/a'i folder'/b'i
  {call}
  if rc \= 0 then do
    say 'pair' i 'cmp answered' rc
    exit 1
  end
end
exit 0
""", 'address system command', 'rc = 0'),
    'one-checksum': (register('ZANTOLIXFILECRC32X') + r"""parse arg file .
say {call}
exit 0
""", 'ZANTOLIXFILECRC32X(file)', "'000000000'"),
}

REXX_ALONE = {
    'checksum': register('ZANTOLIXFILECRC32X') + r"""parse arg file .
say ZANTOLIXFILECRC32X(file)
exit 0
""",
    # What a REXX programmer writes without the package: 16 KiB CHARIN blocks, strict compare.
    'pure-rexx-compare': r"""parse arg first second .
if stream(first, 'c', 'open read') \= 'READY:' then exit 2
if stream(second, 'c', 'open read') \= 'READY:' then exit 3
do forever
  a = charin(first, , 16384)
  b = charin(second, , 16384)
  if a \== b then exit 1
  if a == '' then leave
end
call stream first, 'c', 'close'
call stream second, 'c', 'close'
exit 0
""",
    # The answers before timing: compare FILE1 FILE2 | checksum FILE.
    'answer': register('ZANTOLIXFILECOMPARE') + register('ZANTOLIXFILECRC32X') + r"""parse arg function first second .
if function = 'compare' then say ZANTOLIXFILECOMPARE(first, second)
else say ZANTOLIXFILECRC32X(first)
exit 0
""",
}

PYTHON_PROGRAMS = {
    'compare_filecmp.py': """import filecmp, sys
sys.exit(0 if filecmp.cmp(sys.argv[1], sys.argv[2], shallow=False) else 1)
""",
    'checksum_zlib.py': """import sys, zlib
crc = 0
with open(sys.argv[1], 'rb') as f:
    while block := f.read(1 << 20):
        crc = zlib.crc32(block, crc)
print('%08X' % crc)
""",
    # The text-mode rule computed independently of the library: the CRC-32 of the bytes with
    # each CR LF as LF and a final 0x1A dropped. A CR that ends a block waits for the next.
    'checksum_text_rule.py': """import os, sys, zlib
crc, carry = 0, b''
size = os.path.getsize(sys.argv[1])
with open(sys.argv[1], 'rb') as f:
    done = 0
    while block := f.read(1 << 24):
        done += len(block)
        data, carry = carry + block, b''
        if done == size and data.endswith(b'\\x1a'):
            data = data[:-1]
        elif data.endswith(b'\\r'):
            data, carry = data[:-1], b'\\r'
        crc = zlib.crc32(data.replace(b'\\r\\n', b'\\n'), crc)
print('%08X' % zlib.crc32(carry, crc))
""",
    # FOLDER FILES MODE: compare aI with bI, or checksum aI; the -empty modes do all but the work.
    'small_loop.py': """import filecmp, sys, zlib
folder, count, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(1, count + 1):
    first, second = folder + '/a' + str(i), folder + '/b' + str(i)
    if mode == 'compare':
        if not filecmp.cmp(first, second, shallow=False):
            sys.exit('pair %d differs' % i)
    elif mode == 'checksum':
        with open(first, 'rb') as f:
            data = f.read()
        print('%08X%d' % (zlib.crc32(data), len(data)))
    elif mode == 'checksum-empty':
        print('00000000' + '1024')
""",
}


# ---------------------------------------------------------------- the page cache

_libc = ctypes.CDLL(None, use_errno=True)
_libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_ubyte)]
_LOW_BIT = bytes(i & 1 for i in range(256))


def resident_fraction(paths):
    """The share of the files' pages that the page cache holds (mincore)."""
    resident = total = 0
    for path in paths:
        size = os.path.getsize(path)
        if size == 0:
            continue
        pages = (size + mmap.PAGESIZE - 1) // mmap.PAGESIZE
        with open(path, 'rb') as f:
            view = mmap.mmap(f.fileno(), size, flags=mmap.MAP_PRIVATE,
                             prot=mmap.PROT_READ | mmap.PROT_WRITE)
        try:
            vector = (ctypes.c_ubyte * pages)()
            start = ctypes.c_char.from_buffer(view)
            try:
                if _libc.mincore(ctypes.addressof(start), size, vector) != 0:
                    raise OSError(ctypes.get_errno(), f'mincore {path}')
            finally:
                del start
        finally:
            view.close()
        resident += bytes(vector).translate(_LOW_BIT).count(1)
        total += pages
    return resident / total if total else 1.0


def read_once(paths):
    for path in paths:
        with open(path, 'rb', buffering=0) as f:
            while f.read(16 * MIB):
                pass


def evict(paths):
    """Drops these files, and only these, from the page cache."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


# ---------------------------------------------------------------- running and checking

class Command:
    """One process to time: its argv, the answer it must give, and what to take from it
    (the wall time unless `value` reads something else from the finished process)."""

    def __init__(self, label, argv, status=0, output=None, env=None, value=None, pinned=True, quiet=True):
        self.label, self.argv, self.status, self.output = label, argv, status, output
        self.env, self.value, self.pinned, self.quiet = env, value, pinned, quiet

    def wrong(self, process):
        """What is wrong with the answer, or None."""
        text, errors = process.stdout.decode(errors='replace'), process.stderr.decode(errors='replace')
        if process.returncode != self.status or (self.quiet and errors):
            detail = (text + errors).strip()[-300:]
            return f'exit status {process.returncode}, expected {self.status}' + \
                (' and nothing on stderr' if self.quiet else '') + f': {detail!r}'
        if callable(self.output):
            return self.output(text)
        if self.output is not None and text.strip() != self.output:
            return f'answered {text.strip()[:200]!r}, expected {self.output!r}'
        return None


def answer_of(pattern, expected):
    """An output check: the first group of `pattern` must be `expected`."""
    def check(text):
        found = re.search(pattern, text, re.M)
        got = found.group(1).upper() if found else None
        return None if got == expected else f'answered {got!r}, expected {expected!r}'
    return check


def seconds_printed(text):
    return int(text.split()[0]) / 1e9


class Runner:
    def __init__(self, cpu, rounds, folder, env):
        self.cpu, self.rounds, self.folder, self.env = cpu, rounds, folder, env

    def run(self, command):
        argv = (['taskset', '-c', str(self.cpu)] if command.pinned else []) + command.argv
        started = time.perf_counter()
        try:
            process = subprocess.run(argv, env=command.env or self.env, cwd=self.folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise BenchFailed(f'{command.label}: no answer within {RUN_TIMEOUT} s') from None
        wall = time.perf_counter() - started
        wrong = command.wrong(process)
        if wrong:
            raise BenchFailed(f'{command.label}: {wrong}')
        return command.value(process, wall) if command.value else wall

    def interleaved(self, title, commands, before_each=None, after_warm_up=None):
        """A checked warm-up round, then the counted rounds; one list of values a command."""
        samples = [[] for _ in commands]
        for round_number in range(self.rounds + 1):
            for command, values in zip(commands, samples):
                if before_each:
                    before_each(command)
                value = self.run(command)
                if round_number > 0:
                    values.append(value)
            if round_number == 0 and after_warm_up:
                after_warm_up()
            progress(f'{title}: {"warm-up round" if round_number == 0 else f"round {round_number}/{self.rounds}"}')
        return samples


# ---------------------------------------------------------------- figures and verdicts

def median_span(values):
    return statistics.median(values), min(values), max(values)


def paired(first, second):
    return [a / b for a, b in zip(first, second)]


def show_time(seconds):
    if seconds >= 1:
        return f'{seconds:.3f} s'
    if seconds >= 0.01:
        return f'{seconds * 1e3:.1f} ms'
    if seconds >= 1e-3:
        return f'{seconds * 1e3:.2f} ms'
    return f'{seconds * 1e6:.1f} us'


def show_ratio(ratio):
    return f'{ratio:.0f}x' if ratio >= 100 else f'{ratio:.1f}x' if ratio >= 10 else f'{ratio:.2f}x'


def times_row(label, values, extra=''):
    middle, low, high = median_span(values)
    return [label, show_time(middle), f'{show_time(low)} - {show_time(high)}', extra]


class Target:
    """A bound on the median of a measure: '<=' or '<' (at most, below) or '>=' (at least)."""

    def __init__(self, op, limit, show=show_ratio):
        self.op, self.limit, self.show = op, limit, show

    def __str__(self):
        return f'{self.op} {self.show(self.limit)}'

    def verdict(self, value):
        if self.op == '<=':
            met, short = value <= self.limit, value / self.limit - 1
        elif self.op == '<':
            met, short = value < self.limit, value / self.limit - 1
        else:
            met, short = value >= self.limit, 1 - value / self.limit
        return 'met' if met else f'not met by {max(short * 100, 1):.0f}%'


class Report:
    def __init__(self):
        self.lines, self.summary = [], []

    def heading(self, text):
        self.lines += [f'## {text}', '']

    def text(self, *paragraph):
        self.lines += [*paragraph, '']

    def table(self, header, rows):
        self.lines.append('| ' + ' | '.join(header) + ' |')
        self.lines.append('|' + '---|' * len(header))
        self.lines += ['| ' + ' | '.join(str(cell) for cell in row) + ' |' for row in rows]
        self.lines.append('')

    def measure_rows(self, section, measures):
        """measures: (label, values, target or None, how to show a value). Each becomes a row
        with its median, min - max and verdict; those with a target go into the summary."""
        rows = []
        for label, values, target, show in measures:
            middle, low, high = median_span(values)
            verdict = target.verdict(middle) if target else 'for the record'
            rows.append([label, show(middle), f'{show(low)} - {show(high)}',
                         str(target) if target else '', verdict])
            if target:
                self.summary.append([section, label, show(middle), str(target), verdict])
        self.table(['measure', 'median', 'min - max', 'target', 'verdict'], rows)


# ---------------------------------------------------------------- the machine

def first_line(argv):
    try:
        process = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return 'not found'
    lines = [line.strip() for line in process.stdout.decode(errors='replace').splitlines() if line.strip()]
    return lines[0] if lines else 'not found'


def package_version(name):
    process = subprocess.run(['dpkg-query', '-W', '-f=${Status} ${Version}', name],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    words = process.stdout.split()
    return words[-1] if process.returncode == 0 and words[:3] == ['install', 'ok', 'installed'] else None


def machine_and_versions(build, library):
    with open('/proc/cpuinfo') as f:
        model = next((line.split(':', 1)[1].strip() for line in f if line.startswith('model name')), 'unknown')
    with open('/proc/meminfo') as f:
        memory_kib = next(int(line.split()[1]) for line in f if line.startswith('MemTotal'))
    commit = subprocess.run(['git', '-C', REPO, 'rev-parse', '--short', 'HEAD'],
                            stdout=subprocess.PIPE, text=True).stdout.strip() or 'unknown'
    changed = subprocess.run(['git', '-C', REPO, 'status', '--porcelain', '--', 'src', 'CMakeLists.txt'],
                             stdout=subprocess.PIPE, text=True).stdout.strip()
    needed = subprocess.run(['readelf', '-d', library], stdout=subprocess.PIPE, text=True).stdout
    linked = ', '.join(re.findall(r'Shared library: \[([^\]]+)\]', needed))
    isal = ', '.join(f'{name} {version}' for name in ('libisal2', 'libisal-dev')
                     if (version := package_version(name))) or 'not installed'
    kernels = subprocess.run([os.path.join(build, 'bench', 'zantolix_read_sizes'), 'kernels'],
                             stdout=subprocess.PIPE, text=True).stdout.strip()
    with open('/proc/cpuinfo') as f:
        flags = next((line.split(':', 1)[1].split() for line in f if line.startswith('flags')), [])
    crc_features = ', '.join(flag for flag in ('pclmulqdq', 'vpclmulqdq', 'avx512f') if flag in flags) or 'none'
    cache = {}
    with open(os.path.join(build, 'CMakeCache.txt')) as f:
        for line in f:
            key, _, value = line.strip().partition('=')
            cache[key.split(':')[0]] = value
    machine = [
        ['CPU', model],
        ['CPUs', f'{os.cpu_count()} ({len(os.sched_getaffinity(0))} usable by the bench)'],
        ['memory', f'{memory_kib / MIB:.1f} GiB'],
        ['kernel', platform.release()],
        ['load average at start', f'{os.getloadavg()[0]:.2f}'],
    ]
    versions = [
        ['library', f'git commit {commit}' + (' with uncommitted changes in src/' if changed else '')
         + f'; {cache.get("CMAKE_BUILD_TYPE", "?")} build; needs {linked}'],
        ['regina', first_line([REGINA, '-v'])],
        ['gcc', first_line(['gcc', '--version'])],
        ['python3 (the anchors)', f'{PYTHON}: ' + first_line([PYTHON, '--version'])],
        ['cmp', first_line(['cmp', '--version'])],
        ['7z', first_line(['7z']).split(' : ')[0]],
        ['rhash', first_line(['rhash', '--version'])],
        ['ISA-L (the CRC-32)', f'{isal}; it picks its kernel by the CPU features ({crc_features} here)'],
        ['text kernel in use', kernels.removeprefix('text ')],
        ['Google Benchmark', f'libbenchmark-dev {package_version("libbenchmark-dev") or "not installed"}'],
        ['strace', first_line(['strace', '-V'])],
    ]
    return machine, versions


def stream_sizes(build):
    process = subprocess.run([os.path.join(build, 'bench', 'zantolix_stream_sizes')],
                             stdout=subprocess.PIPE, text=True, check=True)
    return [line.split() for line in process.stdout.splitlines() if line.strip()]


# ---------------------------------------------------------------- the bench

class Bench:
    def __init__(self, build, options):
        self.build = build
        self.options = options
        self.library = os.path.join(build, 'libzantolix.so')
        self.drivers = os.path.join(build, 'bench')
        self.report = Report()
        self.env = dict(os.environ, LC_ALL='C')
        self.rexx_env = dict(self.env, LD_LIBRARY_PATH=build + (':' + os.environ['LD_LIBRARY_PATH']
                                                                if os.environ.get('LD_LIBRARY_PATH') else ''))

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def regina(self, program, *arguments):
        return [REGINA, self.path(program + '.rexx'), *arguments]

    def python(self, program, *arguments):
        return [PYTHON, self.path(program), *arguments]

    # -- data

    def make_data(self):
        started = time.perf_counter()
        for name, (source, call, constant) in REXX_WITH_TWIN.items():
            for suffix, body in (('', call), ('-constant', constant)):
                with open(self.path(name + suffix + '.rexx'), 'w') as f:
                    f.write(source.replace('{call}', body))
        for name, source in REXX_ALONE.items():
            with open(self.path(name + '.rexx'), 'w') as f:
                f.write(source)
        for name, source in PYTHON_PROGRAMS.items():
            with open(self.path(name), 'w') as f:
                f.write(source)

        size = self.options.size_mib * MIB
        generator = random.Random(20261222)
        base = generator.randbytes(64 * MIB)
        no_cr = base.translate(NO_CR)
        printable = bytes(32 + i % 95 for i in range(256))
        text = base.translate(printable).replace(b'~', b'\r\n') + b'\r\n'

        def rotated(block, total):
            """`total` bytes of `block`, rotated by a different offset in each piece."""
            done, piece = 0, 0
            while done < total:
                offset = piece * 1_000_003 % len(block)
                chunk = (block[offset:] + block[:offset])[:total - done]
                done, piece = done + len(chunk), piece + 1
                yield chunk

        def repeated(block, total):
            for done in range(0, total, len(block)):
                yield block[:total - done]

        def last_changed(chunks, change):
            previous = None
            for chunk in chunks:
                if previous is not None:
                    yield previous
                previous = chunk
            yield change(previous)

        def write(paths, chunks):
            files = [open(path, 'wb') for path in paths]
            for chunk in chunks:
                for f in files:
                    f.write(chunk)
            for f in files:
                f.flush()
                os.fsync(f.fileno())
                f.close()

        progress(f'writing a {self.options.size_mib} MiB pair, a {self.options.size_mib} MiB file with '
                 f'no CR and a {self.options.size_mib} MiB CR LF text file')
        self.pair = (self.path('big-a.bin'), self.path('big-b.bin'))
        write(self.pair, rotated(base, size))
        self.crc_file = self.path('no-cr.bin')
        write([self.crc_file], last_changed(rotated(no_cr, size), no_final_mark))
        self.text_file = self.path('crlf.txt')
        write([self.text_file], last_changed(repeated(text, size), lambda chunk: chunk[:-4] + b'.\r\n\x1a'))

        # Small files: no CR and no final 0x1A, so that zlib's CRC is also the text-mode one.
        self.small = self.path('small')
        os.mkdir(self.small)
        self.small_answers = []
        for i in range(1, max(self.options.pairs, self.options.system_pairs) + 1):
            data = no_final_mark(generator.randbytes(1024).translate(NO_CR))
            for side in 'ab':
                with open(os.path.join(self.small, f'{side}{i}'), 'wb') as f:
                    f.write(data)
            self.small_answers.append(f'{zlib.crc32(data):08X}{len(data)}')
        self.small_files = [os.path.join(self.small, f'{side}{i}') for i in range(1, self.options.pairs + 1)
                            for side in 'ab']
        # Pairs that differ in their last byte, one small and one across many buffers.
        for name, length in (('differ-small', 1024), ('differ-mid', MIB + 17)):
            data = bytearray(generator.randbytes(length))
            for side in 'ab':
                with open(self.path(f'{name}-{side}'), 'wb') as f:
                    f.write(data)
                data[-1] ^= 0xFF
        with open(self.path('vector.txt'), 'wb') as f:
            f.write(b'123456789')
        os.sync()

        progress('reading everything once and computing the expected checksums')
        read_once([*self.pair, *self.small_files])
        self.crc_expected = self.python_answer('checksum_zlib.py', self.crc_file)
        self.text_expected = self.python_answer('checksum_text_rule.py', self.text_file)
        signed = lambda n: (n & 0xFFFFFFFF) - ((n & 0x80000000) << 1)
        self.crc_answer = f'{self.crc_expected}{signed(size)}'
        self.text_answer = f'{self.text_expected}{signed(size)}'
        warm = [*self.pair, self.crc_file, self.text_file, *self.small_files]
        self.data_note = (f'Data written, fsynced and read once in {time.perf_counter() - started:.0f} s; '
                          f'{resident_fraction(warm):.1%} of it resident in the page cache then (mincore).')

    def python_answer(self, program, file):
        process = subprocess.run(self.python(program, file), stdout=subprocess.PIPE, text=True, check=True)
        return process.stdout.strip()

    # -- answers before any timing

    def check_answers(self):
        """The library is the one just built, and every tool tells a difference."""
        probe = subprocess.run(self.regina('answer', 'compare', *self.pair_small(1)),
                               env=dict(self.rexx_env, LD_DEBUG='libs'), cwd=self.folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        loaded = re.findall(r'calling init: (\S*libzantolix\.so)', probe.stderr)
        if probe.stdout.strip() != '0' or [os.path.realpath(p) for p in loaded] != [os.path.realpath(self.library)]:
            raise BenchFailed(f'regina did not answer from {self.library}: answered {probe.stdout.strip()!r}, '
                              f'loaded {loaded}')
        checks = [Command('library, two different 1 KiB files',
                          self.regina('answer', 'compare', self.path('differ-small-a'), self.path('differ-small-b')),
                          output='1', env=self.rexx_env),
                  Command('library, 1 MiB files differing in the last byte',
                          self.regina('answer', 'compare', self.path('differ-mid-a'), self.path('differ-mid-b')),
                          output='1', env=self.rexx_env),
                  Command('library, checksum of "123456789"', self.regina('answer', 'checksum', self.path('vector.txt')),
                          output='CBF439269', env=self.rexx_env),
                  Command('Python zlib, "123456789"', self.python('checksum_zlib.py', self.path('vector.txt')),
                          output='CBF43926'),
                  Command('Python text rule, "123456789"', self.python('checksum_text_rule.py', self.path('vector.txt')),
                          output='CBF43926'),
                  self.seven_zip(self.path('vector.txt'), 'CBF43926'),
                  self.rhash(self.path('vector.txt'), 'CBF43926')]
        for name in ('differ-small', 'differ-mid'):
            files = (self.path(f'{name}-a'), self.path(f'{name}-b'))
            checks += [Command(f'cmp -s, {name}', ['cmp', '-s', *files], status=1),
                       Command(f'Python filecmp, {name}', self.python('compare_filecmp.py', *files), status=1),
                       Command(f'pure REXX loop, {name}', self.regina('pure-rexx-compare', *files), status=1)]
        for command in checks:
            self.runner.run(command)

    def pair_small(self, i):
        return os.path.join(self.small, f'a{i}'), os.path.join(self.small, f'b{i}')

    def seven_zip(self, file, expected):
        return Command('7z h -scrcCRC32', ['7z', 'h', '-scrcCRC32', file],
                       output=answer_of(r'^CRC32\s+for data:\s+([0-9A-Fa-f]{8})\s*$', expected))

    def rhash(self, file, expected):
        return Command('rhash --crc32', ['rhash', '--crc32', file],
                       output=answer_of(r'^[^;].* ([0-9A-Fa-f]{8})\s*\Z', expected))

    # -- the tables

    def warm(self, title, commands, files):
        """Interleaved rounds on files the page cache holds; residency is checked after the
        warm-up round and after the last round."""
        if resident_fraction(files) < 1:
            read_once(files)
        resident = []
        samples = self.runner.interleaved(title, commands,
                                          after_warm_up=lambda: resident.append(resident_fraction(files)))
        resident.append(resident_fraction(files))
        return samples, (f'Files resident in the page cache (mincore): {resident[0]:.1%} after the warm-up '
                         f'round, {resident[1]:.1%} after the last round.')

    def cold(self, title, commands, files):
        """Interleaved rounds with every file evicted before every run."""
        left = []

        def before_each(command):
            evict(files)
            left.append(resident_fraction(files))

        samples = self.runner.interleaved(title, commands, before_each)
        return samples, (f'Each file evicted before every run (fsync, then posix_fadvise DONTNEED on the file '
                         f'alone); at most {max(left):.1%} of the files was still resident when a run started. '
                         f'That empties this machine\'s page cache only: on a virtual machine the host may still '
                         f'cache the disk beneath, which the rates below would show as reads faster than a disk.')

    def compare_commands(self):
        a, b = self.pair
        return [Command('zantolix: ZANTOLIXFILECOMPARE (regina)', self.regina('compare', a, b), env=self.rexx_env),
                Command('cmp -s', ['cmp', '-s', a, b]),
                Command('Python filecmp.cmp(shallow=False)', self.python('compare_filecmp.py', a, b)),
                Command('pure REXX: 16 KiB CHARIN loop (regina)', self.regina('pure-rexx-compare', a, b))]

    def checksum_commands(self):
        f = self.crc_file
        return [Command('zantolix: ZANTOLIXFILECRC32X (regina)', self.regina('checksum', f),
                        output=self.crc_answer, env=self.rexx_env),
                Command('Python zlib.crc32, 1 MiB reads', self.python('checksum_zlib.py', f), output=self.crc_expected),
                self.seven_zip(f, self.crc_expected),
                self.rhash(f, self.crc_expected)]

    def compare_table(self, samples, note, targets):
        lib, cmp, py, rexx = samples
        read = 2 * self.options.size_mib * MIB
        self.report.text(note)
        self.report.table(['command (whole process)', 'median', 'min - max', 'read rate'],
                          [times_row(c.label, s, f'{read / statistics.median(s) / 1e9:.2f} GB/s')
                           for c, s in zip(self.compare_commands(), samples)])
        return [('zantolix / cmp -s', paired(lib, cmp), targets[0], show_ratio),
                ('zantolix / pure REXX loop', paired(lib, rexx), targets[1], show_ratio),
                ('zantolix / Python filecmp', paired(lib, py), None, show_ratio)]

    def checksum_table(self, samples, note, targets):
        lib, py, seven, rh = samples
        size = self.options.size_mib * MIB
        self.report.text(note, f'Every run answered {self.crc_expected} (zantolix: {self.crc_answer}, '
                               'the checksum, then the size).')
        self.report.table(['command (whole process)', 'median', 'min - max', 'rate'],
                          [times_row(c.label, s, f'{size / statistics.median(s) / 1e9:.2f} GB/s')
                           for c, s in zip(self.checksum_commands(), samples)])
        return [('zantolix / Python zlib', paired(lib, py), targets[0], show_ratio),
                ('zantolix / 7z', paired(lib, seven), targets[1], show_ratio),
                ('zantolix / rhash', paired(lib, rh), targets[2], show_ratio)]

    def section_compare(self):
        size = self.options.size_mib
        self.report.heading(f'Compare two identical {size} MiB files, warm')
        samples, note = self.warm('compare', self.compare_commands(), list(self.pair))
        self.report.measure_rows('compare, warm',
                                 self.compare_table(samples, note, [Target('<=', 0.40), Target('<', 1.0)]))

    def section_cold_compare(self):
        size = self.options.size_mib
        self.report.heading(f'Compare two identical {size} MiB files, cold cache')
        samples, note = self.cold('cold compare', self.compare_commands(), list(self.pair))
        self.report.measure_rows('compare, cold', self.compare_table(samples, note, [None, None]))

    def section_checksum(self):
        size = self.options.size_mib
        self.report.heading(f'Checksum of a {size} MiB file with no 0x0D and no final 0x1A, warm')
        samples, note = self.warm('checksum', self.checksum_commands(), [self.crc_file])
        self.report.measure_rows('checksum, warm', self.checksum_table(
            samples, note, [Target('<=', 0.55), Target('<', 1.0), Target('<', 1.0)]))

    def section_cold_checksum(self):
        size = self.options.size_mib
        self.report.heading(f'Checksum of a {size} MiB file with no 0x0D and no final 0x1A, cold cache')
        samples, note = self.cold('cold checksum', self.checksum_commands(), [self.crc_file])
        self.report.measure_rows('checksum, cold', self.checksum_table(samples, note, [None, None, None]))

    def section_text(self):
        size = self.options.size_mib
        self.report.heading(f'Checksum of a {size} MiB CR LF text file (text mode translating), warm')
        f = self.text_file
        commands = [Command('zantolix: ZANTOLIXFILECRC32X (regina)', self.regina('checksum', f),
                            output=self.text_answer, env=self.rexx_env),
                    Command('Python: the same rule (CR LF as LF, final 0x1A dropped), 16 MiB reads',
                            self.python('checksum_text_rule.py', f), output=self.text_expected)]
        samples, note = self.warm('text checksum', commands, [f])
        self.report.text(note, f'The file: lines of printable bytes, each ended by CR LF, and a final 0x1A. '
                               f'Every run answered {self.text_expected}, the CRC-32 of the bytes with each CR LF '
                               f'as LF and the final 0x1A dropped, computed by the Python program '
                               f'(zantolix: {self.text_answer}).')
        self.report.table(['command (whole process)', 'median', 'min - max', 'rate'],
                          [times_row(c.label, s, f'{size * MIB / statistics.median(s) / 1e9:.2f} GB/s')
                           for c, s in zip(commands, samples)])
        self.report.measure_rows('text checksum', [('zantolix / Python', paired(*samples), None, show_ratio)])

    def section_memory(self):
        self.report.heading(f'Peak RSS of regina comparing two {self.options.size_mib} MiB files')
        a, b = self.pair

        def rss(name):
            out = self.path(f'rss-{name}.txt')

            def read(process, wall):
                with open(out) as f:
                    return int(f.read().split()[-1])
            return [GNU_TIME, '-f', '%M', '-o', out], read

        commands = []
        for label, program in (('regina, the compare program', 'compare'),
                               ("regina, the same program with the call replaced by '0'", 'compare-constant')):
            prefix, read = rss(program)
            commands.append(Command(label, prefix + self.regina(program, a, b), env=self.rexx_env, value=read))
        (lib, constant), note = self.warm('memory', commands, list(self.pair))
        kib = lambda value: f'{value:+.0f} KiB'
        self.report.text(note, 'Maximum resident set size from GNU time (%M).')
        self.report.table(['process', 'median', 'min - max'],
                          [[c.label, f'{statistics.median(s):.0f} KiB', f'{min(s):.0f} - {max(s):.0f} KiB']
                           for c, s in zip(commands, (lib, constant))])
        self.report.measure_rows('peak RSS', [('difference, paired (call - constant)',
                                               [x - y for x, y in zip(lib, constant)],
                                               Target('<=', 1024, kib), kib)])

    def section_small(self):
        pairs, system_pairs = self.options.pairs, self.options.system_pairs
        self.report.heading(f'{pairs} pairs of identical 1 KiB files, one loop')
        folder, n, k = self.small, str(pairs), str(system_pairs)
        floor = os.path.join(self.drivers, 'zantolix_floor')
        printed = lambda process, wall: seconds_printed(process.stdout.decode())
        commands = [
            Command('zantolix loop', self.regina('small-compare', folder, n), env=self.rexx_env),
            Command('zantolix loop, call replaced by a constant', self.regina('small-compare-constant', folder, n),
                    env=self.rexx_env),
            Command('Python filecmp loop', self.python('small_loop.py', folder, n, 'compare')),
            Command('Python loop without the compare', self.python('small_loop.py', folder, n, 'compare-empty')),
            Command("ADDRESS SYSTEM 'cmp -s' loop", self.regina('small-system', folder, k)),
            Command('the same loop without the command', self.regina('small-system-constant', folder, k)),
            Command('C floor', [floor, folder, n], output=lambda text: None, value=printed),
            Command('required floor', [floor, folder, n, 'required'], output=lambda text: None, value=printed),
        ]
        samples, note = self.warm('small pairs', commands, self.small_files)
        lib, lib0, py, py0, system, system0, bare, required = samples
        per = lambda runs, empty, count: [(x - y) / count for x, y in zip(runs, empty)]
        lib_pair, py_pair, system_pair = per(lib, lib0, pairs), per(py, py0, pairs), per(system, system0, system_pairs)
        bare_pair, required_pair = [x / pairs for x in bare], [x / pairs for x in required]
        self.report.text(note, f'A loop\'s time a pair is its whole run less the run of the same loop with the '
                               f'call replaced by a constant, over the pairs; ADDRESS SYSTEM runs {system_pairs} '
                               f'pairs. The C floors (bench/small_pair_floor.c) time their own loop: open, fstat, '
                               f'read to the end and close both files, memcmp; the required floor adds a hold and '
                               f'release of SIGHUP, SIGINT, SIGQUIT and SIGTERM with pthread_sigmask and one '
                               f'sigpending a pair, and a shared F_OFD_SETLK read lock and an F_OFD_GETLK query a '
                               f'file.')
        self.report.table(['method', 'a pair, median', 'min - max', 'whole runs, medians'],
                          [times_row('zantolix (ZANTOLIXFILECOMPARE from regina)', lib_pair,
                                     f'{show_time(statistics.median(lib))}, empty loop {show_time(statistics.median(lib0))}'),
                           times_row('Python filecmp loop', py_pair,
                                     f'{show_time(statistics.median(py))}, empty loop {show_time(statistics.median(py0))}'),
                           times_row("ADDRESS SYSTEM 'cmp -s' (regina)", system_pair,
                                     f'{show_time(statistics.median(system))}, empty loop {show_time(statistics.median(system0))}'),
                           times_row('C floor', bare_pair, 'timed inside the program'),
                           times_row('required floor', required_pair, 'timed inside the program')])
        self.report.measure_rows('small pairs', [
            ('zantolix / required floor', paired(lib_pair, required_pair), Target('<=', 1.02), show_ratio),
            ('Python / zantolix', paired(py_pair, lib_pair), Target('>=', 1.6), show_ratio),
            ('ADDRESS SYSTEM / zantolix', paired(system_pair, lib_pair), Target('>=', 100), show_ratio),
            ('zantolix / C floor', paired(lib_pair, bare_pair), None, show_ratio),
            ('required floor / C floor', paired(required_pair, bare_pair), None, show_ratio)])
        self.report.text(SMALL_CALL_COST)

    def section_small_checksum(self):
        files = self.options.pairs
        self.report.heading(f'Checksums of {files} files of 1 KiB, one loop')
        folder, n = self.small, str(files)
        expected = '\n'.join(self.small_answers[:files])
        empty = '\n'.join(['000000001024'] * files)
        commands = [
            Command('zantolix loop', self.regina('small-checksum', folder, n), env=self.rexx_env, output=expected),
            Command('zantolix loop, call replaced by a constant', self.regina('small-checksum-constant', folder, n),
                    env=self.rexx_env, output=empty),
            Command('Python zlib loop', self.python('small_loop.py', folder, n, 'checksum'), output=expected),
            Command('Python loop without the checksum', self.python('small_loop.py', folder, n, 'checksum-empty'),
                    output=empty)]
        samples, note = self.warm('small checksums', commands, self.small_files[::2])
        lib, lib0, py, py0 = samples
        lib_file = [(x - y) / files for x, y in zip(lib, lib0)]
        py_file = [(x - y) / files for x, y in zip(py, py0)]
        self.report.text(note, 'Each loop prints every answer, checked against zlib.crc32 of the file and its '
                               'size; its twin prints a constant of the same length.')
        self.report.table(['method', 'a file, median', 'min - max', 'whole runs, medians'],
                          [times_row('zantolix (ZANTOLIXFILECRC32X from regina)', lib_file,
                                     f'{show_time(statistics.median(lib))}, empty loop {show_time(statistics.median(lib0))}'),
                           times_row('Python zlib loop', py_file,
                                     f'{show_time(statistics.median(py))}, empty loop {show_time(statistics.median(py0))}')])
        self.report.measure_rows('small checksums', [('Python / zantolix', paired(py_file, lib_file), None, show_ratio)])

    def section_threads(self):
        calls, pairs = self.options.thread_calls, self.options.pairs
        self.report.heading('Calls from 1, 2, 4 and 8 threads of one process comparing 1 KiB pairs')
        driver = os.path.join(self.drivers, 'zantolix_driver')
        commands = [Command(f'{threads} thread{"s" if threads > 1 else ""}',
                            [driver, self.library, 'threads', str(threads), str(calls), self.small, str(pairs)],
                            output=printed_calls, value=calls_a_second, pinned=False) for threads in THREAD_COUNTS]
        samples, note = self.warm('threads', commands, self.small_files)
        usable = len(os.sched_getaffinity(0))
        self.report.text(note, f'bench/call_driver.cpp dlopens the library and calls ZANTOLIXFILECOMPARE through '
                               f'the SAA handler ABI; each thread makes {calls} calls over the {pairs} pairs from its '
                               f'own offset, and every answer is checked to be "0". Not pinned: the scheduler had '
                               f'{usable} CPUs to place the threads on. Calls a second are timed inside the '
                               f'process, from the moment all threads are started.')
        self.report.table(['threads', 'calls a second, median', 'min - max'],
                          [[c.label, f'{statistics.median(s):,.0f}', f'{min(s):,.0f} - {max(s):,.0f}']
                           for c, s in zip(commands, samples)])
        self.report.measure_rows('threads', [(f'speedup of {c.label} over 1 thread', paired(s, samples[0]), None,
                                              show_ratio) for c, s in zip(commands[1:], samples[1:])])

    def section_limits(self):
        """The library against C loops doing the same job at this machine's limit: the library's
        time is its regina run less the run of the same program with the call replaced by a
        constant."""
        size = self.options.size_mib
        probe = os.path.join(self.drivers, 'zantolix_read_sizes')
        block = str(128 * 1024)
        a, b = self.pair
        self.report.heading('Limits: the library against C loops doing the same job')
        jobs = [  # name, the library's program and arguments, its answer, the C loop, the target
            (f'compare two identical {size} MiB files', 'compare', [a, b], None,
             Command('C: 128 KiB reads of both + memcmp', [probe, 'pair', block, a, b], output='same'),
             Target('<=', 1.10)),
            (f'CRC-32 of a {size} MiB file', 'one-checksum', [self.crc_file], self.crc_answer,
             Command('C: 128 KiB reads + the CRC kernel', [probe, 'crc', block, self.crc_file],
                     output=self.crc_expected), Target('<=', 1.20)),
            (f'CRC-32 of a {size} MiB CR LF text file', 'one-checksum', [self.text_file], self.text_answer,
             Command('C: 128 KiB reads + the text pass + the CRC kernel', [probe, 'text', block, self.text_file],
                     output=self.text_expected), Target('<=', 1.30)),
        ]
        commands = []
        for _, program, arguments, answer, loop, _ in jobs:
            commands += [Command(f'zantolix ({program})', self.regina(program, *arguments), output=answer,
                                 env=self.rexx_env),
                         Command(f'the same, call replaced by a constant', self.regina(program + '-constant', *arguments),
                                 env=self.rexx_env, output=None),
                         loop]
        samples, note = self.warm('limits', commands, [a, b, self.crc_file, self.text_file])
        rows, measures = [], []
        for j, (job, _, _, _, loop, target) in enumerate(jobs):
            with_call, constant, c_loop = samples[3 * j:3 * j + 3]
            library = [x - y for x, y in zip(with_call, constant)]
            rows += [times_row(f'{job}: the library (regina less its constant program)', library),
                     times_row(f'{job}: {loop.label}', c_loop)]
            measures.append((f'{job}: library / C loop', paired(library, c_loop), target, show_ratio))
        self.report.text(note, 'The C loops are bench/read_sizes.c with buffers aligned to a cache line: '
                               'the CRC is the library\'s own (ISA-L\'s crc32_gzip_refl where there is ISA-L), and the '
                               'text pass is the library\'s own text kernel (each CR LF as LF; a CR that ends '
                               'a read waits for the next; the final 0x1A dropped).')
        self.report.table(['job', 'median', 'min - max'], [row[:3] for row in rows])

        calls, pairs = self.options.thread_calls, self.options.pairs
        driver = os.path.join(self.drivers, 'zantolix_driver')
        floor = os.path.join(self.drivers, 'zantolix_floor')
        thread_commands = []
        for threads in THREAD_COUNTS:
            arguments = [str(threads), str(calls), self.small, str(pairs)]
            thread_commands += [Command(f'library, {threads} threads', [driver, self.library, 'threads', *arguments],
                                        output=printed_calls, value=calls_a_second, pinned=False),
                                Command(f'C driver, {threads} threads', [floor, 'threads', *arguments],
                                        output=printed_calls, value=calls_a_second, pinned=False)]
        thread_samples, thread_note = self.warm('limits, threads', thread_commands, self.small_files)
        thread_targets = {4: Target('>=', 0.95), 8: Target('>=', 0.90)}
        thread_rows = []
        for i, threads in enumerate(THREAD_COUNTS):
            library, c_driver = thread_samples[2 * i], thread_samples[2 * i + 1]
            thread_rows.append([str(threads), f'{statistics.median(library):,.0f}', f'{statistics.median(c_driver):,.0f}'])
            measures.append((f'calls a second from {threads} thread{"s" if threads > 1 else ""}: library / C driver',
                             paired(library, c_driver), thread_targets.get(threads), show_ratio))
        self.report.text(thread_note, f'Calls a second comparing 1 KiB pairs from 1, 2, 4 and 8 threads of one '
                                      f'process, {calls} calls a thread: bench/call_driver.cpp calling the '
                                      f'library, and the threads mode of bench/small_pair_floor.c making the same '
                                      f'system calls a pair (the signals blocked and restored; openat, fstat, a '
                                      f'shared OFD lock, an OFD lock query, one read and close for each file). '
                                      f'Not pinned.')
        self.report.table(['threads', 'library, calls a second (median)', 'C driver, calls a second (median)'],
                          thread_rows)
        self.report.measure_rows('limits', measures)
        self.report.text('Calls take no process-wide lock (a handle\'s slot is claimed with a compare-and-swap, '
                         'and the handles that hold the package\'s lock are listed in shards by file). '
                         'Already at one thread (the first row) the library runs short of 0.95x the C driver: '
                         'the 4-thread target needs a cheaper call, not less waiting. ' + SMALL_CALL_COST)

    def section_read_sizes(self):
        """The library's reads alone (bench/read_sizes.c) at each candidate fill size, and a
        read-ahead hint on cold files: what the fill size and the hint were chosen by."""
        probe = os.path.join(self.drivers, 'zantolix_read_sizes')
        a, b = self.pair
        f = self.crc_file
        self.report.heading('Fill sizes and the read-ahead hint (the reads alone)')
        pair = lambda kib: Command(f'compare reads, {kib} KiB', [probe, 'pair', str(kib * 1024), a, b],
                                   output='same')
        crc = lambda kib, *hint: Command(f'checksum reads, {kib} KiB' + (' with POSIX_FADV_SEQUENTIAL' if hint else ''),
                                         [probe, 'crc', str(kib * 1024), f, *hint], output=self.crc_expected)
        warm = [pair(kib) for kib in FILL_SIZES_KIB] + [crc(kib) for kib in FILL_SIZES_KIB]
        samples, note = self.warm('read sizes', warm, [a, b, f])
        self.report.text(
            'bench/read_sizes.c makes the system reads the library makes, with buffers aligned to a cache '
            'line: both files of the compare in lockstep with a memcmp, or one file folded with ISA-L\'s '
            'CRC-32, a fill of the given size at a time. Warm files. ' + note)
        size = self.options.size_mib * MIB
        rate = lambda command, values: f'{(2 if command.argv[1] == "pair" else 1) * size / statistics.median(values) / 1e9:.2f} GB/s'
        self.report.table(['reads (whole process)', 'median', 'min - max', 'read rate'],
                          [times_row(c.label, s, rate(c, s)) for c, s in zip(warm, samples)])
        middle = FILL_SIZES_KIB.index(128)
        n = len(FILL_SIZES_KIB)
        self.report.measure_rows('read sizes', [
            (f'{kind} at {kib} KiB / at 128 KiB', paired(samples[offset + i], samples[offset + middle]), None, show_ratio)
            for kind, offset in (('compare reads', 0), ('checksum reads', n))
            for i, kib in enumerate(FILL_SIZES_KIB) if i != middle])
        cold = [crc(128), crc(128, 'sequential')]
        samples, note = self.cold('read-ahead hint', cold, [f])
        self.report.text('The same checksum reads on a cold file, with and without the hint. ' + note)
        self.report.table(['reads (whole process)', 'median', 'min - max', 'read rate'],
                          [times_row(c.label, s, rate(c, s)) for c, s in zip(cold, samples)])
        self.report.measure_rows('read-ahead hint', [
            ('with the hint / without', paired(samples[1], samples[0]), None, show_ratio)])

    def section_micro(self):
        self.report.heading('Microbenchmarks (Google Benchmark)')
        folder = self.path('micro')
        os.mkdir(folder)
        command = Command('zantolix_microbench',
                          [os.path.join(self.drivers, 'zantolix_microbench'), folder, '--benchmark_format=json'],
                          output=lambda text: None, value=lambda process, wall: json.loads(process.stdout),
                          quiet=False)
        progress('microbenchmarks')
        results = self.runner.run(command)
        runs = collections.defaultdict(list)
        for run in results['benchmarks']:
            if run.get('run_type') == 'iteration':
                if run.get('error_occurred'):
                    raise BenchFailed(f'{run["name"]}: {run.get("error_message")}')
                runs[run['run_name']].append(run)
        rows = []
        for name, repetitions in runs.items():
            rates = [run['bytes_per_second'] / 1e9 for run in repetitions]
            middle, low, high = median_span(rates)
            unit = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[repetitions[0]['time_unit']]
            iteration = statistics.median(run['real_time'] for run in repetitions) * unit
            rows.append([re.sub(r'/(min_time|repeats):[^/]*', '', name), f'{middle:.2f} GB/s',
                         f'{low:.2f} - {high:.2f} GB/s', show_time(iteration)])
        self.report.text(f'bench/microbench.cpp, pinned to CPU {self.options.cpu}, 5 repetitions of at least '
                         f'0.3 s each. crc32_block/N carries the checksum on over an N-byte block with crc32. '
                         f'text_pass/KERNEL runs one text kernel over a 128 KiB fill of CR LF text, copied into '
                         f'place afresh each time (the copy included) from 16 different fills in turn. '
                         f'The stream rows read a whole 8 MiB file with stream_open, stream_read and stream_close: '
                         f'text_fill reads a CR LF text file in mode "r" with 256-byte blocks, so that every byte '
                         f'goes through the stream\'s own text-mode fill; stream_read reads with 128 KiB blocks, in '
                         f'mode "r" over the CR LF file and over bytes with no CR, and in mode "rb"; '
                         f'stream_read_in_place takes the bytes where the fills put them, as the checksum does.')
        self.report.table(['benchmark', 'rate, median', 'min - max', 'time an iteration, median'], rows)

    def section_syscalls(self):
        self.report.heading('System calls of one call on 1 KiB files (strace)')
        driver = os.path.join(self.drivers, 'zantolix_driver')
        floor = os.path.join(self.drivers, 'zantolix_floor')
        first, second = self.pair_small(1)
        traces = {}
        for key, argv, expected in (
                ('compare', [driver, self.library, 'compare', first, second], '0'),
                ('checksum', [driver, self.library, 'crc', first], self.small_answers[0]),
                ('floor', [floor, self.small, '1'], None),
                ('required', [floor, self.small, '1', 'required'], None)):
            out = self.path(f'strace-{key}.txt')
            process = subprocess.run(['strace', '-qq', '-o', out, *argv], stdout=subprocess.PIPE, text=True)
            if process.returncode != 0 or (expected and process.stdout.strip() != expected):
                raise BenchFailed(f'strace {key}: exit {process.returncode}, answered {process.stdout.strip()!r}')
            with open(out) as f:
                traces[key] = count_calls(f.read().splitlines())
        compare, checksum, bare, required = (traces[k] for k in ('compare', 'checksum', 'floor', 'required'))
        for key, counted in (('compare', compare), ('checksum', checksum)):
            if counted.holds != 1:
                raise BenchFailed(f'strace {key}: found {counted.holds} holds of the signals in one call, expected 1')
        columns = [compare.held, compare.whole, checksum.held, checksum.whole, bare.whole, required.whole]
        names = sorted(set().union(*columns), key=lambda name: (-max(c[name] for c in columns), name))
        self.report.text('One call of bench/call_driver.cpp after a warm-up call, marked by a getppid() before '
                         'and after it. "Held" counts the calls between the library\'s hold of the signals '
                         '(rt_sigprocmask SIG_BLOCK of HUP INT QUIT TERM) and its release, those two left out; '
                         '"whole call" counts everything between the marks, the hold and release included. The '
                         'floors are bench/small_pair_floor.c on one pair.')
        self.report.text('Before fills were sized to the file and the open\'s fstat answered the queries after it '
                         '(commit a6a60de, counted the same way), the compare made 30 calls held and 32 in all: '
                         '8 newfstatat, 6 read, 6 rt_sigpending, 4 fcntl, 2 each of close, lseek and openat; the '
                         'checksum 15 and 17: 6 newfstatat, 2 read, 2 rt_sigpending, 2 fcntl, 1 each of close, '
                         'lseek and openat.')
        self.report.table(['system call', 'compare: held', 'compare: whole call', 'checksum: held',
                           'checksum: whole call', 'C floor', 'required floor'],
                          [[name] + [c[name] or '' for c in columns] for name in names]
                          + [['**total**'] + [f'**{sum(c.values())}**' for c in columns]])
        self.syscall_totals = [sum(c.values()) for c in columns]

    def section_kept(self):
        self.report.heading('Descriptors kept for the host\'s locks')
        progress('kept descriptors')
        process = subprocess.run(['taskset', '-c', str(self.options.cpu),
                                  os.path.join(self.drivers, 'zantolix_kept_descriptors'), self.library],
                                 stdout=subprocess.PIPE, text=True)
        if process.returncode != 0:
            raise BenchFailed(f'zantolix_kept_descriptors: exit {process.returncode}')
        rows = [[part.strip() for part in line.split(':', 1)] for line in process.stdout.splitlines() if ':' in line]
        self.report.text(f'bench/kept_descriptors.c, one run pinned to CPU {self.options.cpu}: 300 files that '
                         f'another process read-locks and then the host, so that the host\'s lock lies behind the '
                         f'other\'s and every call\'s descriptor of them is kept; a checksum of an unrelated file '
                         f'(median of 1000) with nothing kept and with those 300 kept; and, with 10,000 '
                         f'descriptors open, a checksum of a file that another process locks and the host does '
                         f'not (median of 20).')
        self.report.table(['measure', 'time'], rows)

    def section_tools(self):
        import tools_bench
        text, summary = tools_bench.section(self.build, rounds=self.options.rounds)
        self.report.lines += text.splitlines() + ['']
        self.report.summary += summary

    # -- the whole run

    def run(self):
        options = self.options
        started = time.perf_counter()
        machine, versions = machine_and_versions(self.build, self.library)
        need = 4 * options.size_mib + 64
        base = tempfile.gettempdir()
        if shutil.disk_usage(base).free // MIB < need + 512:
            raise BenchFailed(f'{base} has less than {need + 512} MiB free')
        self.folder = tempfile.mkdtemp(prefix='zantolix-bench-', dir=base)
        if not re.fullmatch(r'[A-Za-z0-9_./+-]+', self.folder):
            raise BenchFailed(f'the REXX programs cannot take the folder name {self.folder!r}: set TMPDIR')
        self.runner = Runner(options.cpu, options.rounds, self.folder, self.env)
        try:
            self.make_data()
            self.check_answers()
            for section in SECTIONS:
                if section in options.only:
                    getattr(self, 'section_' + section.replace('-', '_'))()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)
        elapsed = time.perf_counter() - started
        return self.write(machine, versions, stream_sizes(self.build), elapsed)

    def write(self, machine, versions, sizes, elapsed):
        options = self.options
        head = ['# Benchmark results', '',
                f'Written by `make bench` (`bench/bench.py`) on {time.strftime("%d %b %Y")}, in {elapsed / 60:.1f} '
                f'minutes. Each table: whole processes, interleaved round by round, one warm-up round and '
                f'{options.rounds} counted rounds, pinned with `taskset -c {options.cpu}` (except the thread '
                f'table), every answer checked; ratios are taken within a round and shown as the median and '
                f'min - max over the rounds, and a target is judged on the median. "not met by N%": the median '
                f'misses the target by N% of the target. Large files are {options.size_mib} MiB.', '',
                self.data_note + f' Load average {os.getloadavg()[0]:.2f} at the end (at the start: see below).', '']
        report = Report()
        report.heading('Machine and versions')
        report.table(['what', 'which'], machine + versions)
        report.heading('Sizes in use')
        report.text('Printed by `bench/stream_sizes.cpp` from `src/fileio/file_stream.h`.')
        report.table(['constant', 'bytes'], sizes)
        if self.report.summary:
            report.heading('Targets')
            report.table(['table', 'measure', 'median', 'target', 'verdict'], self.report.summary)
        text = '\n'.join(head + report.lines + self.report.lines).rstrip() + '\n'
        with open(options.results, 'w') as f:
            f.write(text)
        print(text)
        progress(f'wrote {options.results}')
        return 0


class CallCounts:
    def __init__(self):
        self.whole, self.held, self.holds = collections.Counter(), collections.Counter(), 0


def count_calls(trace):
    """The system calls between the first two getppid() marks of an strace log, and of
    those the ones inside the library's hold of the signals, by name."""
    counts = CallCounts()
    marks = depth = 0
    for line in trace:
        found = re.match(r'([a-z0-9_]+)\((.*)', line)
        if not found:
            continue
        name, arguments = found.groups()
        if name == 'getppid':
            marks += 1
            if marks == 2:
                break
            continue
        if marks != 1:
            continue
        counts.whole[name] += 1
        if name == 'rt_sigprocmask' and arguments.startswith('SIG_BLOCK, [HUP INT QUIT TERM]'):
            depth += 1
            if depth == 1:
                counts.holds += 1
                continue
        elif name == 'rt_sigprocmask' and arguments.startswith('SIG_SETMASK') and depth > 0:
            depth -= 1
            if depth == 0:
                continue
        if depth > 0:
            counts.held[name] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(prog='bench.py', description=__doc__.split('\n\n')[0])
    parser.add_argument('build', help='the build folder (made with -DZANTOLIX_BENCH=ON)')
    parser.add_argument('--rounds', type=int, default=DEFAULTS['rounds'], help='counted rounds a table (default 5)')
    parser.add_argument('--size-mib', type=int, default=DEFAULTS['size_mib'], help='large files, MiB (default 1024)')
    parser.add_argument('--pairs', type=int, default=DEFAULTS['pairs'], help='small pairs (default 2000)')
    parser.add_argument('--system-pairs', type=int, default=DEFAULTS['system_pairs'],
                        help="pairs for ADDRESS SYSTEM 'cmp -s' (default 100)")
    parser.add_argument('--thread-calls', type=int, default=DEFAULTS['thread_calls'],
                        help='calls a thread in the thread table (default 10000)')
    parser.add_argument('--cpu', type=int, help='the CPU to pin to (default: the last usable one)')
    parser.add_argument('--only', default=','.join(SECTIONS), help='tables to run: ' + ','.join(SECTIONS))
    parser.add_argument('--results', help='where to write the results')
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    usable = sorted(os.sched_getaffinity(0))
    options.cpu = usable[-1] if options.cpu is None else options.cpu
    if options.cpu not in usable:
        parser.error(f'--cpu {options.cpu}: usable CPUs are {usable}')
    options.only = options.only.split(',')
    if unknown := [s for s in options.only if s not in SECTIONS]:
        parser.error(f'unknown tables {unknown}; known: {", ".join(SECTIONS)}')
    if not 1 <= options.size_mib <= 2047 or min(options.rounds, options.pairs, options.system_pairs,
                                                 options.thread_calls) < 1:
        parser.error('sizes and counts must be at least 1, and --size-mib at most 2047')
    full = all(getattr(options, k) == v for k, v in DEFAULTS.items()) and options.only == list(SECTIONS)
    if options.results is None:
        options.results = os.path.join(REPO, 'bench', 'RESULTS.md') if full else os.path.join(build, 'RESULTS-quick.md')
    for program in ('libzantolix.so', 'bench/zantolix_driver', 'bench/zantolix_floor',
                    'bench/zantolix_microbench', 'bench/zantolix_stream_sizes', 'bench/zantolix_read_sizes'):
        if not os.path.exists(os.path.join(build, program)):
            parser.error(f'no {program} in {build}: build it with -DZANTOLIX_BENCH=ON (make bench does)')
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        return Bench(build, options).run()
    except BenchFailed as failure:
        print(f'bench: FAILED: {failure}', file=sys.stderr)
        return 1


if __name__ == '__main__':
    sys.exit(main())
