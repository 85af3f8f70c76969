#!/usr/bin/env python3
"""The tools against the commands users run instead, on a tree shaped like /usr/share.

python3 bench/tools_bench.py BUILD [--cpus 0-14] [--rounds 3] [--files 60000] [--hosts-only]
prints the section for RESULTS.md; bench.py calls section() for its "tools" table.
A last table puts each tool under Regina and under ooRexx side by side
(OOREXX, or ../shared/hosts/oorexx/bin/rexx; left out, saying so, without
it); --hosts-only prints that table alone.

The trees (made once under BUILD/tools-bench, then reused): a generated one
of FILES files over nested folders, sizes from empty to 4 MiB (log-normal,
median about 2 KiB), about 2.5% of them in groups of copies, a tenth CR LF
text; a copy of this machine's /usr/share; and two layouts of tiny files
(30 folders of 1,000, 200 folders of 1,000); for how the time a file grows
under each host, a generated tree of 5,000 files and the copy's doc folder.
A copy of each with edits (changed, removed and added files) is the second
tree of compare_trees.
Every command runs ROUNDS times, interleaved, pinned to CPUS (by default all
the bench may use, which the tools' default -j counts), on a warm
page cache; the tables show the median wall time, the peak RSS (GNU time),
and each target's ratio round by round.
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
# ooRexx, the second host: OOREXX names its rexx, else the build beside the
# project's folder; without either the hosts' table is left out, and says so.
OOREXX = os.environ.get('OOREXX') or os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared',
                                                  'hosts', 'oorexx', 'bin', 'rexx'))
# Each tool under ooRexx at most this many times its time under Regina.
HOSTS_TARGET = 1.5
GNU_TIME = '/usr/bin/time'
TREE_VERSION = '5'
# The targets: the tool's time at most this many times the anchor's, as it
# runs by default and with -j 1.
TARGETS = [('find_duplicates', 'jdupes -r', 1.0, 2.0), ('manifest create', 'rhash --crc32 -r', 0.5, 1.2),
           ('manifest verify', 'sha256sum -c', 0.4, 1.0), ('compare_trees', 'diff -rq', 1.0, 2.0)]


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
    while len(folders) < max(files // 24, 50):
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


def make_layout(root, folders, per_folder):
    """FOLDERS folders of PER_FOLDER tiny files each, dNNN/fNNNN.txt, every
    file but a few a copy of one other: the layout whose names Regina's
    stems once keyed in time that grew with the square of their number."""
    files = folders * per_folder
    for d in range(folders):
        folder = os.path.join(root, f'd{d:03d}')
        os.makedirs(folder)
        for f in range(per_folder):
            with open(os.path.join(folder, f'f{f:04d}.txt'), 'w') as out:
                out.write(f'{(d * per_folder + f) % (files // 2 + 7)}\n')


# The trees of many small files, (name, folders, files a folder), and their
# target: each tool within this many times its anchor, with either -j.
LAYOUTS = [('folders-30x1000', 30, 1000), ('tiny-200k', 200, 1000)]
LAYOUT_TARGET = 2.0


# The small trees of the hosts' growth table, each (name, the large tree it
# is measured against, files to generate, or None for that tree's doc folder).
SMALL_TREES = [('generated-5000', 'generated', 5000), ('usr-share-doc', 'usr-share', None)]
# Time a file on the large tree at most this many times that on the small.
GROWTH_TARGET = 1.3


def prepare_small(work):
    """The small trees of SMALL_TREES, each with its edited copy, made once:
    a generated tree of 5,000 files, shaped as the large one, and /usr/share's
    doc folder from the copy of /usr/share."""
    for name, large, files in SMALL_TREES:
        folder = os.path.join(work, name)
        stamp = os.path.join(folder, 'stamp')
        if os.path.exists(stamp):
            continue
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        progress(f'making {folder}')
        if files:
            make_tree(os.path.join(folder, 'tree'), files)
        else:
            subprocess.run(['cp', '-a', os.path.join(work, large, 'tree', 'doc'), os.path.join(folder, 'tree')],
                           check=True)
        edited_copy(os.path.join(folder, 'tree'), os.path.join(folder, 'edited'))
        with open(stamp, 'w') as f:
            f.write(f'{TREE_VERSION}\n')


def edited_copy(source, target, seed=7):
    """A copy of the tree with about 1% of the files changed, 0.5% removed and
    0.5% added."""
    subprocess.run(['cp', '-a', source, target], check=True)
    rng = random.Random(seed)
    # Regular files only: a copied symbolic link may point out of the copy.
    names = sorted(name for name in (os.path.join(d, f) for d, _, fs in os.walk(target) for f in fs)
                   if not os.path.islink(name) and os.path.isfile(name))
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
    """The generated tree and its edited copy, made once; and a copy of this
    machine's /usr/share with its own edited copy, made once."""
    work = os.path.join(build, 'tools-bench')
    stamp = os.path.join(work, 'stamp')
    want = f'{TREE_VERSION} {files}\n'
    if not (os.path.exists(stamp) and open(stamp).read() == want):
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        progress(f'writing a tree of {files} files in {work}')
        make_tree(os.path.join(work, 'generated', 'tree'), files)
        edited_copy(os.path.join(work, 'generated', 'tree'), os.path.join(work, 'generated', 'edited'))
        progress(f'copying /usr/share into {work}/usr-share')
        os.makedirs(os.path.join(work, 'usr-share'))
        subprocess.run(['cp', '-a', '/usr/share', os.path.join(work, 'usr-share', 'tree')], check=True)
        subprocess.run(['chmod', '-R', 'u+rX', os.path.join(work, 'usr-share', 'tree')], check=True)
        edited_copy(os.path.join(work, 'usr-share', 'tree'), os.path.join(work, 'usr-share', 'edited'))
        for name, folders, per_folder in LAYOUTS:
            progress(f'writing {folders} folders of {per_folder} files in {work}/{name}')
            make_layout(os.path.join(work, name, 'tree'), folders, per_folder)
            edited_copy(os.path.join(work, name, 'tree'), os.path.join(work, name, 'edited'))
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
    round, interleaved; answers {label: ([seconds each round], peak MiB, output)}."""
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
    return {label: (times[label], peaks[label] / 1024, outputs[label]) for label in times}


def one_name_a_file(groups, cwd):
    """Groups of names with each file's names (hard links) as its first name
    alone, as the tool lists them: jdupes lists whichever names it met."""
    first = {}
    for group in groups:
        for name in group:
            status = os.lstat(os.path.join(cwd, name))
            key = (status.st_dev, status.st_ino)
            first[key] = min(first.get(key, name), name)
    normal = set()
    for group in groups:
        names = sorted({first[(lambda s: (s.st_dev, s.st_ino))(os.lstat(os.path.join(cwd, n)))] for n in group})
        if len(names) > 1:
            normal.add(tuple(names))
    return sorted(normal)


def groups_of_jdupes(text):
    return [block.splitlines() for block in text.decode(errors='surrogateescape').split('\n\n') if block.strip()]


def groups_of_tool(text):
    groups = []
    for block in text.decode(errors='surrogateescape').split('\n\n'):
        lines = block.splitlines()
        if lines and lines[0].endswith('bytes:'):
            groups.append([line[3:] for line in lines[1:]])
    return groups


def judged(summary, measure, ratio, target):
    """The verdict on RATIO against TARGET, 'met' or by how much it is not,
    added to SUMMARY's rows (the Targets table) as MEASURE."""
    verdict = 'met' if ratio <= target else f'not met by {(ratio / target - 1) * 100:.0f}%'
    summary.append(['tools', measure, f'{ratio:.2f}x', f'<= {target}x', verdict])
    return verdict


def ratios(figures, ours, anchor):
    """The tool's time over the anchor's, round by round: (median, min, max)."""
    each = [mine / theirs for mine, theirs in zip(figures[ours][0], figures[anchor][0])]
    return statistics.median(each), min(each), max(each)


def sharing_a_size(root):
    """Every name below ROOT with its size, and the files find_duplicates
    reads: those not empty whose size another file has."""
    names = [(os.path.join(d, f), os.lstat(os.path.join(d, f)).st_size) for d, _, fs in os.walk(root) for f in fs]
    sizes = collections.Counter(size for path, size in names if not os.path.islink(path))
    return names, [path for path, size in names if size and sizes[size] > 1 and not os.path.islink(path)]


DEFAULT = '(default -j)'


def tree_table(name, work, cpus, rounds, env, tool):
    """Measures the tools as they run by default and with -j 1, and their
    anchors, on the tree in WORK/NAME; answers (figures, facts)."""
    many = DEFAULT
    tool_many = lambda label, *args: (f'{label} {many}', tool(*args))
    cwd = os.path.join(work, name)
    with open(os.path.join(cwd, 'tree.sha256'), 'wb') as f:
        f.write(subprocess.run('find tree -type f -print0 | sort -z | xargs -0 sha256sum', shell=True,
                               cwd=cwd, stdout=subprocess.PIPE, check=True).stdout)
    subprocess.run(tool('manifest.rexx', 'create', 'tree', 'tree.manifest'), cwd=cwd, env=env, check=True)
    # Where find_duplicates' time goes: the listing alone, and the checksum
    # calls alone on the files that share a size, each in a bare REXX loop.
    names, shared = sharing_a_size(os.path.join(cwd, 'tree'))
    with open(os.path.join(cwd, 'shared-sizes.txt'), 'w', errors='surrogateescape') as f:
        f.writelines(path + '\n' for path in shared if '\n' not in path)
    regular = [path for path, _ in names if not os.path.islink(path) and os.path.isfile(path)]
    with open(os.path.join(cwd, 'all-files.txt'), 'w', errors='surrogateescape') as f:
        f.writelines(path + '\n' for path in regular if '\n' not in path)
    with open(os.path.join(cwd, 'listing.rexx'), 'w') as f:
        # As the tools list a tree under Regina: one find, sorted by name,
        # through a file read line by line.
        f.write("address system 'cd tree && export LC_ALL=C && find . -mindepth 1 "
                "\\( -type l -printf \"l 0 %P\\0\" \\) -o \\( -type f -printf \"- %s %P\\0\" \\) -o "
                "-printf \"%y %s %P\\0\" | sort -z -t \" \" -k 3 | "
                "sed -z \"s/%/%25/g; s/\\r/%0D/g; s/\\n/%0A/g\" | tr \"\\0\" \"\\n\" >../listing.txt'\n"
                "do n = 1\n   line = linein('listing.txt')\n"
                "   if line == '' then if lines('listing.txt') = 0 then leave\n"
                "   found.n = line\nend\nsay n - 1\n")
    with open(os.path.join(cwd, 'checksums.rexx'), 'w') as f:
        f.write("call RxFuncAdd 'ZANTOLIXFILECRC32X', 'zantolix', 'ZANTOLIXFILECRC32X'\n"
                "parse arg names\n"
                "do while lines(names) > 0\n"
                "   answer = ZANTOLIXFILECRC32X(linein(names))\nend\n")
    progress(f'{name}: find_duplicates against jdupes')
    figures = measure([
        (*tool_many('find_duplicates', 'find_duplicates.rexx', 'tree'), (0, 1)),
        ('find_duplicates -j 1', tool('find_duplicates.rexx', '-j', '1', 'tree'), (0, 1)),
        ('jdupes -r', ['jdupes', '-r', '-q', 'tree'], (0,)),
        ('listing alone (find, sort)', [REGINA, './listing.rexx'], (0,)),
        (f'checksums alone ({len(shared)} files)', [REGINA, './checksums.rexx', 'shared-sizes.txt'], (0,)),
        (f'checksums alone (all {len(regular)} files)', [REGINA, './checksums.rexx', 'all-files.txt'], (0,)),
    ], rounds, cpus, cwd, env)
    ours = one_name_a_file(groups_of_tool(figures['find_duplicates -j 1'][2]), cwd)
    theirs = one_name_a_file(groups_of_jdupes(figures['jdupes -r'][2]), cwd)
    if ours != theirs or figures['find_duplicates -j 1'][2] != figures[f'find_duplicates {many}'][2]:
        raise Failed(f'{name}: find_duplicates found {len(ours)} groups, jdupes {len(theirs)}')
    progress(f'{name}: manifest against rhash, sha256sum -c')
    figures.update(measure([
        (f'manifest create {many}', tool('manifest.rexx', 'create', 'tree', 'made.manifest'), (0, 2)),
        ('manifest create -j 1', tool('manifest.rexx', '-j', '1', 'create', 'tree', 'made1.manifest'), (0, 2)),
        ('rhash --crc32 -r', ['rhash', '--crc32', '-r', 'tree', '-o', 'made.crc'], (0, 1)),
        (f'manifest verify {many}', tool('manifest.rexx', 'verify', 'tree', 'tree.manifest'), (0, 1, 2)),
        ('manifest verify -j 1', tool('manifest.rexx', '-j', '1', 'verify', 'tree', 'tree.manifest'), (0, 1, 2)),
        ('sha256sum -c', ['sha256sum', '--quiet', '-c', 'tree.sha256'], (0, 1)),
    ], rounds, cpus, cwd, env))
    progress(f'{name}: compare_trees against diff -rq')
    figures.update(measure([
        (*tool_many('compare_trees', 'compare_trees.rexx', 'tree', 'edited'), (1,)),
        ('compare_trees -j 1', tool('compare_trees.rexx', '-j', '1', 'tree', 'edited'), (1,)),
        ('diff -rq', ['diff', '-rq', '--no-dereference', 'tree', 'edited'], (1,)),
    ], rounds, cpus, cwd, env))
    if not figures[f'compare_trees {many}'][2] == figures['compare_trees -j 1'][2] == figures['diff -rq'][2]:
        raise Failed(f'{name}: compare_trees and diff -rq --no-dereference disagree')
    facts = dict(files=len(names), mib=sum(size for _, size in names) / 2**20, groups=len(ours), shared=len(shared),
                 regular=len(regular), compared=sum(len(group) - 1 for group in ours))
    return figures, facts


def hosts_table(name, work, cpus, rounds, env, tools, calls=True):
    """Each tool with -j 1 under Regina and under ooRexx on the trees in
    WORK/NAME, interleaved, and with CALLS the library's call path apart;
    answers the figures. Both hosts must answer alike, byte for byte
    (manifest create: the files it wrote)."""
    cwd = os.path.join(work, name)
    if not os.path.exists(os.path.join(cwd, 'tree.manifest')):
        subprocess.run([REGINA, '-a', os.path.join(tools, 'manifest.rexx'), 'create', 'tree', 'tree.manifest'],
                       cwd=cwd, env=env, check=True)
    hosts = (('Regina', [REGINA, '-a']), ('ooRexx', [OOREXX]))
    runs = [('manifest create', ['manifest.rexx', '-j', '1', 'create', 'tree'], (0, 2)),
            ('manifest verify', ['manifest.rexx', '-j', '1', 'verify', 'tree', 'tree.manifest'], (0, 1, 2)),
            ('find_duplicates', ['find_duplicates.rexx', '-j', '1', 'tree'], (0, 1)),
            ('compare_trees', ['compare_trees.rexx', '-j', '1', 'tree', 'edited'], (1,))]
    commands = []
    for label, (script, *args), ok in runs:
        for host, interpreter in hosts:
            extra = [f'hosts-{host}.manifest'] if label == 'manifest create' else []
            commands.append((f'{label} ({host})', interpreter + [os.path.join(tools, script)] + args + extra, ok))
    # The library's call path apart: a bare loop over every regular file's
    # name with one ZANTOLIXFILECRC32X call each, and the same loop without
    # the call; under ooRexx the function is a routine of the program's
    # package, as the tools make it.
    loop = ("parse arg names mode\ncalls = mode \\== 'none'\ndo while lines(names) > 0\n   name = linein(names)\n"
            "   if calls then answer = ZANTOLIXFILECRC32X(name)\nend\n")
    with open(os.path.join(cwd, 'calls-Regina.rexx'), 'w') as f:
        f.write("call RxFuncAdd 'ZANTOLIXFILECRC32X', 'zantolix', 'ZANTOLIXFILECRC32X'\n" + loop)
    with open(os.path.join(cwd, 'calls-ooRexx.rexx'), 'w') as f:
        f.write("source = '::routine ZANTOLIXFILECRC32X public external \"REGISTERED zantolix ZANTOLIXFILECRC32X\"'\n"
                "interpret '.context~package~addPackage(.package~new(\"calls\", source))'\n" + loop)
    regular = 0
    if calls:
        with open(os.path.join(cwd, 'all-files.txt')) as f:
            regular = sum(1 for _ in f)
    for host, interpreter in hosts if calls else ():
        program = [interpreter[0], f'./calls-{host}.rexx', 'all-files.txt']
        commands.append((f'calls ({host})', program, (0,)))
        commands.append((f'loop without calls ({host})', program + ['none'], (0,)))
    progress(f'{name}: the tools under Regina and under ooRexx')
    figures = measure(commands, rounds, cpus, cwd, env)
    for label, _, _ in runs:
        if figures[f'{label} (Regina)'][2] != figures[f'{label} (ooRexx)'][2]:
            raise Failed(f'{name}: {label} answered otherwise under ooRexx than under Regina')
    with open(os.path.join(cwd, 'hosts-Regina.manifest'), 'rb') as one, \
            open(os.path.join(cwd, 'hosts-ooRexx.manifest'), 'rb') as other:
        if one.read() != other.read():
            raise Failed(f'{name}: manifest create wrote another manifest under ooRexx than under Regina')
    return [label for label, _, _ in runs], figures, regular


def hosts_lines(tables, rounds, summary):
    """The section on the two hosts, from hosts_table's figures."""
    lines = ['## The tools under Regina and under ooRexx', '',
             f'`bench/tools_bench.py`: each tool with `-j 1` under `regina -a` and under ooRexx ({OOREXX}) on the '
             f'same trees as above, {rounds} interleaved rounds after a warm-up one; the ratio is ooRexx\'s time '
             f'over Regina\'s within a round, median and min - max; both hosts answered alike, byte for byte.', '']
    for name, (labels, figures, files, regular) in tables.items():
        lines += [f'### {name}: {files} files', '',
                  '| tool | Regina | ooRexx | ooRexx / Regina | min - max | peak RSS, Regina / ooRexx | verdict |',
                  '|---|---|---|---|---|---|---|']
        for label in labels:
            median, low, high = ratios(figures, f'{label} (ooRexx)', f'{label} (Regina)')
            regina, oorexx = figures[f'{label} (Regina)'], figures[f'{label} (ooRexx)']
            verdict = judged(summary, f'{name}: {label} -j 1, ooRexx / Regina', median, HOSTS_TARGET)
            lines.append(f'| `{label}` | {statistics.median(regina[0]):.2f} s | {statistics.median(oorexx[0]):.2f} s '
                         f'| {median:.2f}x | {low:.2f}x - {high:.2f}x | {regina[1]:.0f} / {oorexx[1]:.0f} MiB '
                         f'| {verdict} |')
        call = {host: (statistics.median(figures[f'calls ({host})'][0])
                       - statistics.median(figures[f'loop without calls ({host})'][0])) / regular * 1e6
                for host in ('Regina', 'ooRexx')}
        lines += ['', f'The library\'s call path apart: one ZANTOLIXFILECRC32X call for each regular file in a bare '
                  f'loop, less the same loop without it, costs {call["Regina"]:.1f} us a call under Regina and '
                  f'{call["ooRexx"]:.1f} us under ooRexx, {call["ooRexx"] / call["Regina"]:.2f}x.', '']
    return lines


def growth_lines(work, hosts, small, summary):
    """The table of how the tools' time a file grows from the small trees to
    the large ones, under each host."""
    rows, shares = [], []
    for name, large, _ in SMALL_TREES:
        if large not in hosts or name not in small:
            continue
        labels, big, big_files, _ = hosts[large]
        _, little, little_files, _ = small[name]
        # find_duplicates reads the files that share a size with another.
        read = {tree: len(sharing_a_size(os.path.join(work, tree, 'tree'))[1]) for tree in (name, large)}
        shares.append(f'{name} {read[name] / little_files:.0%}, {large} {read[large] / big_files:.0%}')
        for label in labels:
            counts = (little_files, big_files)
            if label == 'find_duplicates':
                counts = (read[name], read[large])
            for host in ('Regina', 'ooRexx'):
                key = f'{label} ({host})'
                t_small, t_large = statistics.median(little[key][0]), statistics.median(big[key][0])
                growth = (t_large / counts[1]) / (t_small / counts[0])
                # The Targets table takes ooRexx's rows, whose growth the bar is about.
                verdict = judged(summary if host == 'ooRexx' else [], f'{large} / {name}: {label} -j 1 under {host}, '
                                 'time a file', growth, GROWTH_TARGET)
                rows.append(f'| {name} / {large} | `{label}` | {host} | {t_small:.2f} s, '
                            f'{t_small / counts[0] * 1e6:.0f} us | {t_large:.2f} s, '
                            f'{t_large / counts[1] * 1e6:.0f} us | {growth:.2f}x | {verdict} |')
    return ['### From 5,000 files to 60,000', '',
            'Each tool\'s time a file on a small tree and on the large one it comes from, in the same run: the '
            'generated tree of 5,000 files (made as the large one, its folders in proportion) against the 60,000 '
            'above, and the doc folder of the /usr/share copy against the whole copy. The growth is the time a file '
            f'on the large tree over that on the small, at most {GROWTH_TARGET}x. find_duplicates reads only the '
            'files that share a size with another, a larger part of a larger tree (' + '; '.join(shares) + '): '
            'its time is taken a file read.', '',
            '| tree | tool | host | small: time, a file | large: time, a file | growth | verdict |',
            '|---|---|---|---|---|---|---|'] + rows + ['']


def rxapi_daemons():
    """The process numbers of the rxapi daemons running now."""
    found = subprocess.run(['pgrep', '-x', 'rxapi'], stdout=subprocess.PIPE, text=True).stdout
    return set(found.split())


def section(build, cpus=None, rounds=3, files=60000, hosts_only=False):
    """Runs the tools' tables; answers the RESULTS.md section as text."""
    build = os.path.abspath(build)
    cpus = cpus or f'0-{len(os.sched_getaffinity(0)) - 1}'
    tools = os.path.join(build, 'examples')
    work = prepare(build, files)
    env = dict(os.environ, LD_LIBRARY_PATH=build, LC_ALL='C')
    tool = lambda name, *args: [REGINA, '-a', os.path.join(tools, name)] + list(args)
    pinned = subprocess.run(['taskset', '-c', cpus, 'nproc'], stdout=subprocess.PIPE, text=True).stdout.strip()
    trees = ['generated', 'usr-share'] + [name for name, _, _ in LAYOUTS]
    tables = {} if hosts_only else {name: tree_table(name, work, cpus, rounds, env, tool) for name in trees}
    hosts, small = {}, {}
    if os.access(OOREXX, os.X_OK):
        # ooRexx starts its rxapi daemon for the first program: one that
        # was not running before is ended afterwards.
        before = rxapi_daemons()
        try:
            def on_both(name, calls=True):
                labels, figures, regular = hosts_table(name, work, cpus, rounds, env, tools, calls)
                files_in = sum(len(names) for _, _, names in os.walk(os.path.join(work, name, 'tree')))
                return labels, figures, files_in, regular
            # The two hosts side by side on the trees of the targets above,
            # then on the small trees of the growth table.
            hosts = {name: on_both(name) for name in trees[:2]}
            prepare_small(work)
            small = {name: on_both(name, calls=False) for name, _, _ in SMALL_TREES}
        finally:
            for pid in rxapi_daemons() - before:
                subprocess.run(['kill', pid])

    lines = [] if hosts_only else ['## The tools against the commands they replace', '',
             f'`bench/tools_bench.py`: each tool as it runs by default (a worker for '
             f'every 4,000 files or 64 MiB, at most one for each CPU it may run on, {pinned} here (CPUs {cpus})) '
             f'and with `-j 1`, against the command users run instead, which '
             f'runs on one CPU. Two trees: '
             f'a generated one shaped like /usr/share (sizes from empty to 4 MiB, about 2.5% of the files in groups '
             f'of copies, a tenth of them CR LF text), and a copy of this machine\'s /usr/share; for '
             f'compare_trees, a copy of each with 1% of the files changed, 0.5% removed and 0.5% added. Then two '
             f'layouts of tiny files, each a copy of one other: 30 folders of 1,000 files and 200 folders of '
             f'1,000, with the target of {LAYOUT_TARGET}x the anchor for every tool and either -j. Warm page '
             f'cache, {rounds} interleaved rounds after a warm-up one; a ratio is taken within a round and shown as '
             f'the median and min - max; peak RSS from GNU time. The tools run under `regina -a`. On each tree '
             f'find_duplicates found the groups jdupes found (each file\'s hard links counted as its first name), and '
             f'compare_trees printed what `diff -rq --no-dereference` printed, byte for byte, with either `-j`.', '']
    summary = []
    for name, (figures, facts) in tables.items():
        lines += [f'### {name}: {facts["files"]} files, {facts["mib"]:.0f} MiB, {facts["groups"]} groups of copies',
                  '', '| command | wall time, median | peak RSS |', '|---|---|---|']
        for label, (seconds, mib, _) in figures.items():
            lines.append(f'| `{label}` | {statistics.median(seconds):.2f} s | {mib:.0f} MiB |')
        lines += ['', '| target | ratio, median | min - max | verdict |', '|---|---|---|---|']
        for ours_label, anchor, limit, limit_one in TARGETS:
            if name in (layout for layout, _, _ in LAYOUTS):
                limit = limit_one = LAYOUT_TARGET
            for label, target in ((f'{ours_label} {DEFAULT}', limit), (ours_label + ' -j 1', limit_one)):
                median, low, high = ratios(figures, label, anchor)
                verdict = judged(summary, f'{name}: {label} / {anchor}', median, target)
                lines.append(f'| `{label}` <= {target}x `{anchor}` | {median:.2f}x | {low:.2f}x - {high:.2f}x '
                             f'| {verdict} |')
        listing = statistics.median(figures['listing alone (find, sort)'][0])
        checksums = statistics.median(figures[f'checksums alone ({facts["shared"]} files)'][0])
        whole = statistics.median(figures['find_duplicates -j 1'][0])
        jdupes = statistics.median(figures['jdupes -r'][0])
        every_file = statistics.median(figures[f'checksums alone (all {facts["regular"]} files)'][0])
        anchor = lambda label: statistics.median(figures[label][0])
        floor = lambda label, seconds: f'{seconds:.2f} s, {seconds / anchor(label):.2f}x `{label}`'
        # Each file of a group is compared byte for byte with its first,
        # a call that costs about what a checksum does.
        compares = facts['compared'] * checksums / facts['shared']
        lines += ['', f'Where find_duplicates\' {whole:.2f} s (-j 1) go: listing the tree with find and sort, '
                  'read line by line, '
                  f'takes {listing:.2f} s in a bare REXX program, and one ZANTOLIXFILECRC32X call for each of the '
                  f'{facts["shared"]} files that share a size with another takes {checksums:.2f} s in a bare loop; '
                  f'the rest ({max(whole - listing - checksums, 0):.2f} s) is the REXX bookkeeping of sizes, groups '
                  f'and names, which workers share: runs of sizes, and the files of a large size by their checksums '
                  '(awk reads the listing and writes their runs, so that the tool\'s own process walks no list of '
                  'the files). These two floors alone come to '
                  f'{(listing + checksums) / jdupes:.2f}x jdupes, which lists with one system call a folder and '
                  'hashes in C. The workers of the other tools each take a run of consecutive names, read its files '
                  'and write its lines, so that what is left to the tool\'s own process is the listing and the walk '
                  'that hands the names out (compare_trees: of both trees, sorted in diff\'s order).', '',
                  f'The floors of -j 1, the listing and the library calls alone in bare REXX loops (one '
                  f'ZANTOLIXFILECRC32X call for each of the {facts["regular"]} regular files takes '
                  f'{every_file:.2f} s; a compare of two files costs about as much as a checksum of one): '
                  f'find_duplicates {floor("jdupes -r", listing + checksums)}, and with the compare of each of the '
                  f'{facts["compared"]} copies with the first of its group, about '
                  f'{floor("jdupes -r", listing + checksums + compares)}; manifest create '
                  f'{floor("rhash --crc32 -r", listing + every_file)}; manifest verify, which reads the manifest '
                  f'too, {floor("sha256sum -c", listing + every_file)}; compare_trees, which lists two trees, '
                  f'{floor("diff -rq", 2 * listing + every_file)}. A target below its floor cannot be met with '
                  '-j 1 by any REXX work on top.']
        lines.append('')
    if hosts:
        lines += hosts_lines(hosts, rounds, summary) + growth_lines(work, hosts, small, summary)
    else:
        lines += ['## The tools under Regina and under ooRexx', '',
                  f'Skipped: no ooRexx rexx at {OOREXX} (set OOREXX to one).', '']
    return '\n'.join(lines) + '\n', summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', help='the build folder, with libzantolix.so and examples/')
    parser.add_argument('--cpus', help='CPUs to pin to (taskset -c; default all the bench may use)')
    parser.add_argument('--rounds', type=int, default=3, help='counted rounds (default 3)')
    parser.add_argument('--files', type=int, default=60000, help='files in the tree (default 60000)')
    parser.add_argument('--hosts-only', action='store_true', help='only the table of the tools under both hosts')
    options = parser.parse_args()
    try:
        print(section(options.build, options.cpus, options.rounds, options.files, options.hosts_only)[0])
    except Failed as failure:
        print(f'tools bench: FAILED: {failure}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
