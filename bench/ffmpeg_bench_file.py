#!/usr/bin/python3
"""Writes a two-hour movie muxed by ffmpeg and gives it Tarn metadata.

  bench/ffmpeg_bench_file.py DONOR.tarn OUT.tarn [--seconds N]

ffmpeg (Debian's) encodes N seconds (default 7200) of a 32 x 32 picture at 25 frames a second
and stereo AAC at 48 kHz, moov after mdat as ffmpeg writes it: a real muxer's moov with full
sample tables (180,000 video and 337,501 audio samples for two hours). The movie USMT of
DONOR (the last child of its moov, such as the demo's), its PROF and its MTSD are then added:
the USMT at the end of ffmpeg's moov and the two uuid atoms after it, so that no chunk offset
moves.
"""
import os
import struct
import subprocess
import sys
import tempfile

USMT = bytes.fromhex('55534d5421d24fcebb88695cfac9c740')


def atoms(data, start, end):
    while start + 8 <= end:
        size, kind = struct.unpack('>I4s', data[start:start + 8])
        if size < 8:
            raise ValueError('atom of size %d at %d' % (size, start))
        yield start, size, kind
        start += size


def only(found, what):
    if len(found) != 1:
        raise ValueError('expected one %s, found %d' % (what, len(found)))
    return found[0]


def donor_parts(donor):
    top = list(atoms(donor, 0, len(donor)))
    moov = only([a for a in top if a[2] == b'moov'], 'moov in the donor')
    uuids = [a for a in top if a[2] == b'uuid']
    children = list(atoms(donor, moov[0] + 8, moov[0] + moov[1]))
    usmt = only([c for c in children if c[2] == b'uuid' and donor[c[0] + 8:c[0] + 24] == USMT],
                'movie USMT in the donor')
    return donor[usmt[0]:usmt[0] + usmt[1]], b''.join(donor[o:o + s] for o, s, _ in uuids)


def main():
    args = sys.argv[1:]
    seconds = 7200
    if '--seconds' in args:
        at = args.index('--seconds')
        seconds = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    donor_path, out_path = args
    with tempfile.TemporaryDirectory() as work:
        movie = os.path.join(work, 'movie.mp4')
        subprocess.run(['ffmpeg', '-v', 'error', '-y',
                        '-f', 'lavfi', '-i', 'color=c=gray:s=32x32:r=25',
                        '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo', '-t', str(seconds),
                        '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '250',
                        '-c:a', 'aac', '-b:a', '32k', movie], check=True)
        data = bytearray(open(movie, 'rb').read())
    usmt, uuids = donor_parts(open(donor_path, 'rb').read())
    moov = only([a for a in atoms(data, 0, len(data)) if a[2] == b'moov'], 'moov')
    if moov[0] + moov[1] != len(data):
        raise ValueError('the moov is not the last atom')
    data[moov[0]:moov[0] + 4] = struct.pack('>I', moov[1] + len(usmt))
    with open(out_path, 'wb') as out:
        out.write(bytes(data) + usmt + uuids)
    return 0


if __name__ == '__main__':
    sys.exit(main())
