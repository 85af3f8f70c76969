#!/usr/bin/env python3
"""The tools against the commands users run instead, on a tree shaped like /usr/share.

python3 bench/tools_bench.py BUILD [--cpus 0-3] [--rounds 3] [--files 60000]
prints the section for RESULTS.md; bench.py calls section() for its "tools" table.

The tree (made once under BUILD/tools-bench, then reused): FILES files over
nested folders, sizes from empty to 4 MiB (log-normal, median about 2 KiB),
about 2.5% of them in groups of copies, a tenth CR LF text. A copy of it with
edits (changed, removed and added files) is the second tree of compare_trees.
Every command runs ROUNDS times, interleaved, pinned to CPUS, on a warm page
cache; the table shows the median wall time and the peak RSS (GNU time).
"""

import argparse
import collections
import hashlib
import os
import random
import re
import shutil
import statistics
import subprocess
import sys

REGINA = '/usr/bin/regina'
GNU_TIME = '/usr/bin/time'
TREE_VERSION = '3'
# The targets: the tool's time at most this many times the anchor's.
TARGETS = [('find_duplicates', 'jdupes -r', 1.5), ('manifest create', 'rhash --crc32 -r', 1.5),
           ('manifest verify', 'sha256sum -c', 2.0), ('compare_trees', 'diff -rq', 3.0)]


def progress(message):
    print(f'tools bench: {message}', file=sys.stderr, flush=True)


class Failed(Exception):
    """A command failed or answered wrongly: no figures."""


SYLLABLES = ('lib', 'gnu', 'x', 'doc', 'py', 'perl', 'gtk', 'icon', 'font', 'local', 'man', 'share', 'core',
             'util', 'net', 'data', 'conf', 'test', 'sys', 'dev', 'png', 'svg', 'html', 'mo', 'gz')


def make_tree(root, files, seed=20261225):
    """Writes the tree; answers the number of files that copy another. Names
    are made of the syllables of /usr/share's names, since what a name holds
    decides how fast an interpreter keys a variable by it."""
    rng = random.Random(seed)
    word = lambda: ''.join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
    folders = ['']
    while len(folders) < 2500:
        parent = rng.choice(folders[-400:] if rng.random() < 0.6 else folders)
        if parent.count('/') < 5:
            folders.append(os.path.join(parent, word() + rng.choice(['', '', f'-{rng.randint(1, 20)}'])))
    for folder in folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    line = b'the quick brown fox jumps over the lazy dog %08d'
    written, taken = [], set()
    copies = 0
    for i in range(files):
        folder = rng.choice(folders)
        while True:
            base = word() + rng.choice(['-', '_', '.', '', ' ']) + word() + rng.choice(
                ['.gz', '.html', '.png', '.py', '', '.mo', '.txt'])
            name = os.path.join(root, folder, base)
            if name not in taken and base not in folders:
                break
        taken.add(name)
        if written and rng.random() < 0.0125:
            shutil.copyfile(rng.choice(written), name)
            copies += 1
            continue
        size = 0 if rng.random() < 0.02 else min(int(rng.lognormvariate(7.6, 2.0)), 4 << 20)
        if rng.random() < 0.1:
            body = b''.join(line % (i * 1000 + n) + b'\r\n' for n in range(size // 48 + 1))[:size]
        else:
            body = rng.randbytes(size)
        with open(name, 'wb') as out:
            out.write(body)
        written.append(name)
    return copies


def edited_copy(source, target, seed=7):
    """A copy of the tree with about 1% of the files changed, 0.5% removed and
    0.5% added."""
    subprocess.run(['cp', '-a', source, target], check=True)
    rng = random.Random(seed)
    names = sorted(os.path.join(d, f) for d, _, fs in os.walk(target) for f in fs)
    for name in rng.sample(names, len(names) // 100):
        with open(name, 'r+b') as f:
            data = f.read(1)
            f.seek(0)
            f.write(bytes([(data[0] ^ 1) if data else 65]))
    for name in rng.sample(names, len(names) // 200):
        if os.path.exists(name):
            os.remove(name)
    for n in range(len(names) // 200):
        with open(os.path.join(os.path.dirname(rng.choice(names)), f'added{n}'), 'wb') as f:
            f.write(rng.randbytes(rng.randint(0, 5000)))


def prepare(build, files):
    work = os.path.join(build, 'tools-bench')
    stamp = os.path.join(work, 'stamp')
    want = f'{TREE_VERSION} {files}\n'
    if os.path.exists(stamp) and open(stamp).read() == want:
        return work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    progress(f'writing a tree of {files} files in {work}')
    make_tree(os.path.join(work, 'share'), files)
    edited_copy(os.path.join(work, 'share'), os.path.join(work, 'edited'))
    with open(stamp, 'w') as f:
        f.write(want)
    return work


def run(argv, cpus, cwd, env, ok=(0,)):
    """Runs ARGV pinned; answers (seconds, peak KiB, stdout)."""
    timing = os.path.join(cwd, 'time.txt')
    command = ['taskset', '-c', cpus, GNU_TIME, '-f', 'TIME %e %M', '-o', timing] + argv
    process = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if process.returncode not in ok:
        raise Failed(f'{" ".join(argv)}: exit {process.returncode}\n{process.stderr.decode()[-2000:]}')
    with open(timing) as f:
        seconds, kib = re.search(r'TIME (\S+) (\d+)', f.read()).groups()
    return float(seconds), int(kib), process.stdout


def measure(commands, rounds, cpus, cwd, env):
    """Each command (label, argv, exit codes) ROUNDS times after one warm-up
    round, interleaved; answers {label: (median seconds, peak MiB, output)}."""
    times = {label: [] for label, _, _ in commands}
    peaks = {label: 0 for label, _, _ in commands}
    outputs = {}
    for r in range(rounds + 1):
        for label, argv, ok in commands:
            seconds, kib, out = run(argv, cpus, cwd, env, ok)
            outputs[label] = out
            if r > 0:
                times[label].append(seconds)
                peaks[label] = max(peaks[label], kib)
    return {label: (statistics.median(times[label]), peaks[label] / 1024, outputs[label]) for label in times}


def groups_of_jdupes(text):
    return sorted(sorted(block.splitlines()) for block in text.decode(errors='surrogateescape').split('\n\n')
                  if block.strip())


def groups_of_tool(text):
    groups = []
    for block in text.decode(errors='surrogateescape').split('\n\n'):
        lines = block.splitlines()
        if lines and lines[0].endswith('bytes:'):
            groups.append(sorted(line[3:] for line in lines[1:]))
    return sorted(groups)


def section(build, cpus='0-3', rounds=3, files=60000):
    """Runs the tools' table; answers the RESULTS.md section as text."""
    build = os.path.abspath(build)
    tools = os.path.join(build, 'examples')
    work = prepare(build, files)
    env = dict(os.environ, LD_LIBRARY_PATH=build, LC_ALL='C')
    tool = lambda name, *args: [REGINA, '-a', os.path.join(tools, name)] + list(args)

    with open(os.path.join(work, 'share.sha256'), 'wb') as f:
        f.write(subprocess.run('find share -type f -print0 | sort -z | xargs -0 sha256sum', shell=True,
                               cwd=work, stdout=subprocess.PIPE, check=True).stdout)
    subprocess.run(tool('manifest.rexx', 'create', 'share', 'share.manifest'), cwd=work, env=env, check=True)
    subprocess.run(['cat'] + [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(work, 'share')) for f in fs[:1]],
                   stdout=subprocess.DEVNULL)

    # Where find_duplicates' time goes: the listing alone, and the checksum
    # calls alone on the files that share a size, each in a bare REXX loop.
    sizes = collections.Counter()
    names = []
    for d, _, fs in os.walk(os.path.join(work, 'share')):
        for f in fs:
            names.append((os.path.join(d, f), os.path.getsize(os.path.join(d, f))))
            sizes[names[-1][1]] += 1
    with open(os.path.join(work, 'shared-sizes.txt'), 'w', errors='surrogateescape') as f:
        f.writelines(name + '\n' for name, size in names if size and sizes[size] > 1)
    shared = sum(1 for name, size in names if size and sizes[size] > 1)
    with open(os.path.join(work, 'listing.rexx'), 'w') as f:
        f.write("call RxFuncAdd 'SysFileTree', 'regutil', 'SysFileTree'\n"
                "call SysFileTree 'share/*', 'found.', 'BSL'\nsay found.0\n")
    with open(os.path.join(work, 'checksums.rexx'), 'w') as f:
        f.write("call RxFuncAdd 'ZANTOLIXFILECRC32X', 'zantolix', 'ZANTOLIXFILECRC32X'\n"
                "do while lines('shared-sizes.txt') > 0\n"
                "   answer = ZANTOLIXFILECRC32X(linein('shared-sizes.txt'))\nend\n")

    progress('find_duplicates against jdupes, fdupes, rdfind')
    dups = measure([
        ('find_duplicates', tool('find_duplicates.rexx', 'share'), (1,)),
        ('listing alone (SysFileTree)', [REGINA, './listing.rexx'], (0,)),
        (f'checksums alone ({shared} files)', [REGINA, './checksums.rexx'], (0,)),
        ('jdupes -r', ['jdupes', '-r', '-q', 'share'], (0,)),
        ('fdupes -rn', ['fdupes', '-r', '-n', '-q', 'share'], (0,)),
        ('rdfind -dryrun true', ['rdfind', '-dryrun', 'true', '-outputname', '/dev/null', 'share'], (0,)),
    ], rounds, cpus, work, env)
    ours, theirs = groups_of_tool(dups['find_duplicates'][2]), groups_of_jdupes(dups['jdupes -r'][2])
    if ours != theirs:
        raise Failed(f'find_duplicates found {len(ours)} groups, jdupes {len(theirs)}')
    progress('manifest against rhash, sha256sum -c')
    sums = measure([
        ('manifest create', tool('manifest.rexx', 'create', 'share', 'made.manifest'), (0,)),
        ('rhash --crc32 -r', ['rhash', '--crc32', '-r', 'share', '-o', 'made.crc'], (0,)),
        ('manifest verify', tool('manifest.rexx', 'verify', 'share', 'share.manifest'), (0,)),
        ('sha256sum -c', ['sha256sum', '--quiet', '-c', 'share.sha256'], (0,)),
    ], rounds, cpus, work, env)
    progress('compare_trees against diff -rq')
    trees = measure([
        ('compare_trees', tool('compare_trees.rexx', 'share', 'edited'), (1,)),
        ('diff -rq', ['diff', '-rq', '--no-dereference', 'share', 'edited'], (1,)),
    ], rounds, cpus, work, env)
    if trees['compare_trees'][2] != trees['diff -rq'][2]:
        raise Failed('compare_trees and diff -rq --no-dereference disagree')

    figures = {**dups, **sums, **trees}
    total = sum(size for _, size in names)
    count = len(names)
    lines = ['## The tools against the commands they replace', '',
             f'`bench/tools_bench.py`: a generated tree shaped like /usr/share ({count} files, {total / 2**20:.0f} MiB, '
             f'nested folders, sizes from empty to 4 MiB, {len(ours)} groups of copies, a tenth of the files CR LF '
             f'text), and a copy of it with 1% of the files changed, 0.5% removed and 0.5% added. Warm page cache, '
             f'pinned to CPUs {cpus}, median of {rounds} interleaved runs; peak RSS from GNU time. The tools run under '
             f'`regina -a`. find_duplicates found the same groups as jdupes; compare_trees printed what '
             f'`diff -rq --no-dereference` printed, byte for byte.', '',
             '| command | wall time | peak RSS |', '|---|---|---|']
    for label, (seconds, mib, _) in figures.items():
        lines.append(f'| `{label}` | {seconds:.2f} s | {mib:.0f} MiB |')
    summary = []
    lines += ['', '| target | ratio | verdict |', '|---|---|---|']
    for ours_label, anchor, limit in TARGETS:
        ratio = figures[ours_label][0] / figures[anchor][0]
        verdict = 'met' if ratio <= limit else f'not met by {(ratio / limit - 1) * 100:.0f}%'
        lines.append(f'| `{ours_label}` <= {limit}x `{anchor}` | {ratio:.2f}x | {verdict} |')
        summary.append(['tools', f'{ours_label} / {anchor}', f'{ratio:.2f}x', f'<= {limit}x', verdict])
    listing = figures['listing alone (SysFileTree)'][0]
    checksums = figures[f'checksums alone ({shared} files)'][0]
    whole = figures['find_duplicates'][0]
    lines += ['', f'Where find_duplicates\' {whole:.2f} s go: listing the tree with regutil\'s SysFileTree takes '
              f'{listing:.2f} s in a bare REXX program, and one ZANTOLIXFILECRC32X call for each of the {shared} '
              f'files that share a size with another takes {checksums:.2f} s in a bare loop; the rest '
              f'({max(whole - listing - checksums, 0):.2f} s) is the REXX bookkeeping of sizes, groups and names. '
              'jdupes lists with one system call a folder and hashes in C; the tool cannot list or call for '
              f'less than these two floors, which alone come to {(listing + checksums) / figures["jdupes -r"][0]:.2f}x '
              'jdupes: its target waits on a cheaper call of the library for a small file.']
    return '\n'.join(lines) + '\n', summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', help='the build folder, with libzantolix.so and examples/')
    parser.add_argument('--cpus', default='0-3', help='CPUs to pin to (taskset -c; default 0-3)')
    parser.add_argument('--rounds', type=int, default=3, help='counted rounds (default 3)')
    parser.add_argument('--files', type=int, default=60000, help='files in the tree (default 60000)')
    options = parser.parse_args()
    try:
        print(section(options.build, options.cpus, options.rounds, options.files)[0])
    except Failed as failure:
        print(f'tools bench: FAILED: {failure}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
