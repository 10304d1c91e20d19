#!/usr/bin/env python3
"""Times tarnprobe against the media tools a user would pick, on the benchmark files.

  build/bench/bench/make_bench_files /tmp/tarn-bench --batch 2000
  bench/compare.py --probe build/default/tools/tarnprobe --files /tmp/tarn-bench \
      [--reference DIR] [--pairs 21] [--jobs N] [--cold]

Each comparison runs the two commands alternately, the order swapped on every pair, and
reports the median of the pairs' ratios (peer time / tarnprobe time), so drifting load hits
both sides alike. Peak RSS is the median of three runs under GNU time. --cold evicts the file from
the page cache before every run (drop_caches when the machine allows it, else
POSIX_FADV_DONTNEED on the file alone). The batch runs every peer once per file through
xargs -P and tarnprobe once with -j, on the files under FILES/batch.

The read section counts the read and lseek system calls and the bytes read from the file by
one `tarnprobe --key 9`. With --reference DIR (a tarnprobe and its library built from a reader
that reads each field with its own call) it also reports the byte ranges that reader touched:
the bytes the parse needs.

The batch json figure: `tarnprobe -f json -r -j 1` over --demo-copies copies of the demo
(FILES/demo-batch, made from FILES/demo.tarn when missing), in files per second; with
--probe-before PROBE, the same alternately with that build and the ratio of the two rates.
The start-up figure: `tarnprobe --key duration` on the demo paired with AtomicParsley, and the
same key through the library alone (bench/startup_floor, --floor) paired with it, each with the
loader's relocations, the page faults and callgrind's instructions of the whole process.
The Python figure (--module DIR, the folder holding a build's tarnmetadata package): probe()
per file and 4 threads against one (bench/python_probe.py); with --module-before DIR,
alternately with that build, and the ratios.

Peers: scripts/install-deps ffmpeg mediainfo libimage-exiftool-perl atomicparsley strace time
"""
import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import read_ranges  # noqa: E402

PEERS = {
    'ffprobe': lambda f: ['ffprobe', '-v', 'error', '-show_format', '-show_streams', '-of', 'json', f],
    'mediainfo': lambda f: ['mediainfo', '--Output=JSON', f],
    'exiftool': lambda f: ['exiftool', '-j', f],
    'AtomicParsley': lambda f: ['AtomicParsley', f, '-t'],
}


def evict(path, state):
    if state.get('drop_caches', True):
        try:
            subprocess.run(['sync'], check=False)
            with open('/proc/sys/vm/drop_caches', 'w') as control:
                control.write('3\n')
            state['drop_caches'] = True
            state['how'] = 'drop_caches'
            return
        except OSError:
            state['drop_caches'] = False
    fd = os.open(path, os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
    state['how'] = 'POSIX_FADV_DONTNEED on the file (drop_caches is not writable here)'


def peak_rss_kib(command, env=None, runs=3):
    """Median peak RSS of a command, from GNU time: the maxrss that wait4 reports for a child
    of this script would include the pages of the forked interpreter."""
    values = []
    with tempfile.NamedTemporaryFile(mode='r') as out:
        for _ in range(runs):
            subprocess.run(['/usr/bin/time', '-f', '%M', '-o', out.name] + command,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env, check=False)
            out.seek(0)
            values.append(int(out.read().split()[-1]))
    return statistics.median(values)


def run(command, env=None, stdin=None):
    """Wall seconds of one command, output discarded."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=stdin if stdin is not None else subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, _ = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, process.returncode


def pairs(ours, peer, count, before=None, env=None):
    ratios, our_times = [], []
    for i in range(count):
        order = [('ours', ours), ('peer', peer)] if i % 2 == 0 else [('peer', peer), ('ours', ours)]
        times = {}
        for side, command in order:
            if before:
                before()
            elapsed, _ = run(command, env=env if side == 'ours' else None)
            times[side] = elapsed
        ratios.append(times['peer'] / times['ours'])
        our_times.append(times['ours'])
    return {
        'ratio': statistics.median(ratios),
        'ratio_min': min(ratios),
        'ratio_max': max(ratios),
        'ours_ms': statistics.median(our_times) * 1000,
        'ours_rss_kib': peak_rss_kib(ours, env),
        'peer_rss_kib': peak_rss_kib(peer),
    }


def batch_pairs(ours, peer_command, files, jobs, count, env=None):
    listing = '\0'.join(files).encode()
    ratios = []
    rates = {'ours': [], 'peer': []}
    for i in range(count):
        sides = ['ours', 'peer'] if i % 2 == 0 else ['peer', 'ours']
        times = {}
        for side in sides:
            if side == 'ours':
                elapsed, _ = run(ours, env=env)
            else:
                with tempfile.TemporaryFile() as names:
                    names.write(listing)
                    names.seek(0)
                    command = ['xargs', '-0', '-P', str(jobs), '-I', '{}'] + peer_command
                    elapsed, _ = run(command, stdin=names)
            times[side] = elapsed
            rates[side].append(len(files) / elapsed)
        ratios.append(times['peer'] / times['ours'])
    return {
        'ratio': statistics.median(ratios),
        'ours_files_per_s': statistics.median(rates['ours']),
        'peer_files_per_s': statistics.median(rates['peer']),
    }


def demo_batch(files, demo, copies):
    """A folder of `copies` copies of the demo, made once."""
    folder = os.path.join(files, 'demo-batch')
    if len(os.listdir(folder) if os.path.isdir(folder) else []) != copies:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with open(demo, 'rb') as source:
            data = source.read()
        for i in range(copies):
            with open(os.path.join(folder, 'demo-%05d.tarn' % i), 'wb') as copy:
                copy.write(data)
    return folder


def batch_json(probe, before, folder, copies, count):
    """Files per second of `-f json -r -j 1` over the folder; with `before`, alternating with
    it, and the median of the pairs' ratios of rates (above 1: `probe` is faster)."""
    sides = [('after', probe)] + ([('before', before)] if before else [])
    rates = {side: [] for side, _ in sides}
    ratios = []
    for i in range(count):
        times = {}
        for side, command in (sides if i % 2 == 0 else sides[::-1]):
            times[side], _ = run([command, '-f', 'json', '-r', '-j', '1', folder])
            rates[side].append(copies / times[side])
        if before:
            ratios.append(times['before'] / times['after'])
    result = {'files_per_s': statistics.median(rates['after'])}
    if before:
        result['before_files_per_s'] = statistics.median(rates['before'])
        result['ratio'] = statistics.median(ratios)
    return result


def python_probe(module, before, demo, count):
    """bench/python_probe.py with the module of each build, the builds alternating."""
    sides = [('after', module)] + ([('before', before)] if before else [])
    runs = {side: [] for side, _ in sides}
    for i in range(count):
        for side, folder in (sides if i % 2 == 0 else sides[::-1]):
            env = dict(os.environ, PYTHONPATH=folder)
            out = subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'python_probe.py'), demo],
                                 env=env, capture_output=True, check=True, text=True).stdout
            runs[side].append(json.loads(out))
    result = {}
    for side, _ in sides:
        prefix = '' if side == 'after' else 'before_'
        result[prefix + 'per_file_us'] = statistics.median(r['per_file_us'] for r in runs[side])
        result[prefix + 'threads_speedup'] = statistics.median(r['speedup'] for r in runs[side])
    if before:
        result['time_ratio'] = statistics.median(
            b['per_file_us'] / a['per_file_us'] for a, b in zip(runs['after'], runs['before']))
    return result


def traced_reads(probe, path, env=None):
    with tempfile.NamedTemporaryFile(suffix='.strace') as log:
        subprocess.run(['strace', '-f', '-e', 'trace=openat,dup,close,read,pread64,lseek',
                        '-o', log.name, probe, '--key', '9', path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
        return read_ranges.analyse(log.name, path)


def start_up_counts(command, env=None):
    """What a run costs that the machine's load does not move: the loader's symbol and relative
    relocations (LD_DEBUG=statistics), the minor page faults (GNU time, median of three), and,
    when valgrind is installed, the instructions of the whole process (callgrind, loader
    included, no children)."""
    run_env = dict(env if env is not None else os.environ)
    run_env['LD_DEBUG'] = 'statistics'
    loader = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=run_env, text=True, check=False).stderr
    counts = {}
    for name, label in (('symbol_relocations', 'final number of relocations'),
                        ('relative_relocations', 'number of relative relocations')):
        found = re.findall(label + r': (\d+)', loader)
        if found:
            counts[name] = int(found[-1])
    faults = []
    with tempfile.NamedTemporaryFile(mode='r') as out:
        for _ in range(3):
            subprocess.run(['/usr/bin/time', '-f', '%R', '-o', out.name] + command,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env, check=False)
            out.seek(0)
            faults.append(int(out.read().split()[-1]))
    counts['minor_faults'] = statistics.median(faults)
    if shutil.which('valgrind'):
        grind = subprocess.run(['valgrind', '--tool=callgrind', '--trace-children=no',
                                '--callgrind-out-file=/dev/null'] + command,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=env, text=True, check=False).stderr
        found = re.search(r'Collected : (\d+)', grind)
        if found:
            counts['instructions'] = int(found.group(1))
    return counts


def start_up(probe, floor, demo, count, env=None):
    """`tarnprobe --key duration` on the demo paired with AtomicParsley, and the same key through
    the library alone (bench/startup_floor) paired with it: the floor under the tool."""
    peer = PEERS['AtomicParsley'](demo)
    ours = [probe, '--key', 'duration', demo]
    result = pairs(ours, peer, count, None, env)
    result['ours_counts'] = start_up_counts(ours, env)
    result['peer_counts'] = start_up_counts(peer)
    if floor:
        bare = [floor, demo, '9']
        result['floor'] = pairs(bare, peer, count, None, env)
        result['floor']['counts'] = start_up_counts(bare, env)
    return result


def library_env(directory):
    env = dict(os.environ)
    env['LD_LIBRARY_PATH'] = directory + (':' + env['LD_LIBRARY_PATH'] if env.get('LD_LIBRARY_PATH') else '')
    return env


def machine():
    load = os.getloadavg()
    return {
        'host': platform.node(),
        'kernel': platform.release(),
        'cores': os.cpu_count(),
        'load_1_5_15': [round(x, 2) for x in load],
        'python': platform.python_version(),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--probe', required=True)
    parser.add_argument('--files', required=True, help='the folder make_bench_files wrote')
    parser.add_argument('--lib', help='run --probe with LD_LIBRARY_PATH=LIB (an older build)')
    parser.add_argument('--reference', help='folder with a field-per-call tarnprobe and its library')
    parser.add_argument('--pairs', type=int, default=21)
    parser.add_argument('--batch-pairs', type=int, default=3)
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--cold', action='store_true')
    parser.add_argument('--peers', default=','.join(PEERS))
    parser.add_argument('--skip-batch', action='store_true')
    parser.add_argument('--sections', default='peers,batch-json,startup,python',
                        help='comma-separated: peers (single, reads, batch), batch-json, '
                        'startup, python')
    parser.add_argument('--demo', help='the demo (default FILES/demo.tarn)')
    parser.add_argument('--demo-copies', type=int, default=20000)
    parser.add_argument('--floor', help='bench/startup_floor for the start-up floor (default: '
                        'the one beside --probe in a bench build)')
    parser.add_argument('--probe-before', help='an older tarnprobe for the batch json ratio')
    parser.add_argument('--module', help='the folder holding tarnmetadata for the Python figure')
    parser.add_argument('--module-before', help='the same of an older build')
    parser.add_argument('--python-rounds', type=int, default=5)
    args = parser.parse_args()
    sections = set(args.sections.split(','))
    demo = args.demo or os.path.join(args.files, 'demo.tarn')

    env = library_env(args.lib) if args.lib else None
    peers = [p for p in args.peers.split(',') if p]
    for peer in peers if 'peers' in sections else ():
        if shutil.which(PEERS[peer]('x')[0]) is None:
            sys.exit('compare.py: %s is missing (scripts/install-deps ffmpeg mediainfo '
                     'libimage-exiftool-perl atomicparsley strace)' % peer)
    report = {'machine_before': machine(), 'single': {}, 'batch': {}, 'reads': {}}
    if 'batch-json' in sections:
        folder = demo_batch(args.files, demo, args.demo_copies)
        report['batch_json'] = batch_json(args.probe, args.probe_before, folder,
                                          args.demo_copies, args.batch_pairs)
        print('batch json', json.dumps(report['batch_json']), file=sys.stderr)
    if 'startup' in sections and shutil.which('AtomicParsley'):
        floor = args.floor or os.path.join(os.path.dirname(os.path.abspath(args.probe)), '..',
                                           'bench', 'startup_floor')
        report['startup'] = start_up(args.probe, floor if os.path.exists(floor) else None, demo,
                                     args.pairs, env)
        print('startup AtomicParsley', json.dumps(report['startup']), file=sys.stderr)
    if 'python' in sections and args.module:
        report['python'] = python_probe(args.module, args.module_before, demo,
                                        args.python_rounds)
        print('python', json.dumps(report['python']), file=sys.stderr)
    for name in ('large', 'small') if 'peers' in sections else ():
        path = os.path.join(args.files, name + '.tarn')
        modes = [('warm', None)]
        if args.cold:
            state = {}
            modes.append(('cold', lambda p=path, s=state: evict(p, s)))
        for mode, before in modes:
            for ours_name, ours in (('key9', [args.probe, '--key', '9', path]),
                                    ('json', [args.probe, '-f', 'json', path])):
                for peer in peers:
                    key = '%s/%s/%s/%s' % (name, mode, ours_name, peer)
                    report['single'][key] = pairs(ours, PEERS[peer](path), args.pairs, before, env)
                    print(key, json.dumps(report['single'][key]), file=sys.stderr)
            if mode == 'cold':
                report['cold_eviction'] = state.get('how')
        report['reads'][name] = traced_reads(args.probe, path, env)
        if args.reference:
            report['reads'][name + '/needed'] = traced_reads(
                os.path.join(args.reference, 'tarnprobe'), path, library_env(args.reference))
        for entry in [name, name + '/needed']:
            if entry in report['reads']:
                report['reads'][entry].pop('ranges', None)

    batch_dir = os.path.join(args.files, 'batch')
    if 'peers' in sections and not args.skip_batch and os.path.isdir(batch_dir):
        files = sorted(os.path.join(batch_dir, f) for f in os.listdir(batch_dir))
        ours = [args.probe, '--key', '9', '-j', str(args.jobs)] + files
        for peer in peers:
            report['batch'][peer] = batch_pairs(ours, PEERS[peer]('{}'), files, args.jobs,
                                                args.batch_pairs, env)
            print('batch', peer, json.dumps(report['batch'][peer]), file=sys.stderr)
        report['batch_files'] = len(files)
        report['batch_jobs'] = args.jobs
    report['machine_after'] = machine()
    print(json.dumps(report, indent=1))


if __name__ == '__main__':
    main()
