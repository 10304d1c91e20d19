#!/usr/bin/env python3
"""Markdown tables from compare.py reports: bench/report.py BEFORE.json AFTER.json

Ratios are peer time / tarnprobe time (above 1: tarnprobe is faster), medians of pairs."""
import json
import sys

PEERS = ['ffprobe', 'mediainfo', 'exiftool', 'AtomicParsley']


def single_table(before, after):
    rows = ['| file | cache | tarnprobe | ' + ' | '.join(PEERS) + ' |',
            '|---|---|---|' + '---|' * len(PEERS)]
    for name in ('large', 'small'):
        for mode in ('warm', 'cold'):
            for ours in ('key9', 'json'):
                cells = []
                for peer in PEERS:
                    key = '%s/%s/%s/%s' % (name, mode, ours, peer)
                    if key not in after['single']:
                        break
                    b = before['single'].get(key, {}).get('ratio')
                    a = after['single'][key]['ratio']
                    cells.append('%s → **%.1f**' % ('%.1f' % b if b else '–', a))
                if cells:
                    label = '--key 9' if ours == 'key9' else '-f json'
                    rows.append('| %s | %s | `%s` | %s |' % (name, mode, label, ' | '.join(cells)))
    return '\n'.join(rows)


def time_table(before, after):
    rows = ['| file | cache | tarnprobe | before ms | after ms |', '|---|---|---|---|---|']
    for name in ('large', 'small'):
        for mode in ('warm', 'cold'):
            for ours in ('key9', 'json'):
                key = '%s/%s/%s/ffprobe' % (name, mode, ours)
                if key in after['single']:
                    b = before['single'].get(key, {}).get('ours_ms', float('nan'))
                    rows.append('| %s | %s | `%s` | %.1f | %.1f |' % (
                        name, mode, '--key 9' if ours == 'key9' else '-f json', b,
                        after['single'][key]['ours_ms']))
    return '\n'.join(rows)


def memory_table(after):
    rows = ['| file | `tarnprobe --key 9` | ' + ' | '.join(PEERS) + ' |',
            '|---|---|' + '---|' * len(PEERS)]
    for name in ('large', 'small'):
        ours = after['single']['%s/warm/key9/ffprobe' % name]['ours_rss_kib']
        peers = [after['single']['%s/warm/key9/%s' % (name, p)]['peer_rss_kib'] for p in PEERS]
        rows.append('| %s | %.1f MB | %s |' % (name, ours / 1024,
                                              ' | '.join('%.1f MB' % (p / 1024) for p in peers)))
    return '\n'.join(rows)


def reads_table(before, after):
    rows = ['| file | | read calls | lseek calls | bytes read | distinct ranges |',
            '|---|---|---|---|---|---|']
    for name in ('large', 'small'):
        needed = after['reads'].get(name + '/needed')
        if needed:
            rows.append('| %s | needed (one call per field) | – | – | %d | %d |' % (
                name, needed['bytes_in_ranges'], needed['distinct_ranges']))
        for label, report in (('before', before), ('after', after)):
            r = report['reads'][name]
            rows.append('| %s | %s | %d | %d | %d | %d |' % (
                name, label, r['read_calls'], r['lseek_calls'], r['bytes_read'],
                r['distinct_ranges']))
    return '\n'.join(rows)


def batch_table(before, after):
    rows = ['| peer (xargs -P %d, one process per file) | peer files/s | tarnprobe files/s | '
            'ratio before | ratio after |' % after.get('batch_jobs', 0), '|---|---|---|---|---|']
    for peer in PEERS:
        a = after['batch'].get(peer)
        if not a:
            continue
        b = before['batch'].get(peer, {})
        rows.append('| %s | %.0f | %.0f | %.1f | **%.1f** |' % (
            peer, a['peer_files_per_s'], a['ours_files_per_s'], b.get('ratio', float('nan')),
            a['ratio']))
    return '\n'.join(rows)


def main():
    before = json.load(open(sys.argv[1]))
    after = json.load(open(sys.argv[2]))
    for title, table in (('Whole process, median of pairs (before → after)', single_table(before, after)),
                         ('tarnprobe, median wall time', time_table(before, after)),
                         ('Reads of the data source per `tarnprobe --key 9`', reads_table(before, after)),
                         ('Batch of %d typical files' % after.get('batch_files', 0), batch_table(before, after)),
                         ('Peak RSS, median of three', memory_table(after))):
        print('### ' + title + '\n\n' + table + '\n')
    for label, report in (('before', before), ('after', after)):
        print('Load (1, 5, 15 min) %s: %s at the start, %s at the end; cold cache by %s.' % (
            label, report['machine_before']['load_1_5_15'], report['machine_after']['load_1_5_15'],
            report.get('cold_eviction')))


if __name__ == '__main__':
    main()
