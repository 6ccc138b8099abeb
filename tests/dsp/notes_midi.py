# notes_midi.py STEP OUT.mid OUT.txt: a General MIDI file of single notes of eight instruments,
# each over its playing range (every STEP semitones, 110-2100 Hz), one second on and half a
# second off, and the list of its notes (onset in seconds, MIDI note, instrument) for
# instrument_notes.
import struct, sys
# instrument: (GM program, lowest note, highest note)
instruments = {
    'piano': (0, 45, 96), 'organ': (19, 45, 96), 'violin': (40, 55, 96), 'trumpet': (56, 52, 84),
    'saxophone': (65, 49, 81), 'oboe': (68, 58, 91), 'clarinet': (71, 50, 94), 'flute': (73, 60, 96),
}
step = int(sys.argv[1])
out_mid, out_list = sys.argv[2], sys.argv[3]
tpq = 480; tempo = 500000  # 120 bpm: 1 beat = 0.5 s, tick = 0.5/480 s
def vlq(n):
    b = [n & 0x7f]; n >>= 7
    while n: b.append(0x80 | (n & 0x7f)); n >>= 7
    return bytes(reversed(b))
events = []  # (tick, bytes)
t = 0; on = 960; gap = 480  # 1.0 s note, 0.5 s gap
rows = []
ch = 0
for name, (prog, lo, hi) in instruments.items():
    events.append((t, bytes([0xC0 | ch, prog])))
    for n in range(lo, hi + 1, step):
        events.append((t, bytes([0x90 | ch, n, 100])))
        events.append((t + on, bytes([0x80 | ch, n, 0])))
        rows.append((t * tempo / tpq / 1e6, n, name))
        t += on + gap
    t += 960
    ch = (ch + 1) % 9
track = b''
last = 0
for tick, data in sorted(events, key=lambda e: e[0]):
    track += vlq(tick - last) + data; last = tick
track += vlq(0) + b'\xff\x2f\x00'
with open(out_mid, 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, tpq))
    f.write(b'MTrk' + struct.pack('>I', len(track)) + track)
with open(out_list, 'w') as f:
    for onset, n, name in rows:
        f.write('%.6f %d %s\n' % (onset, n, name))
