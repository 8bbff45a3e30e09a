# Counts note attacks in a wave file (WAVE_FORMAT_EXTENSIBLE included): a 5 ms
# block whose peak is more than RATIO (default 1.5) times the loudest of the 50 ms before it.
# Usage: attacks.py FILE.wav [RATIO]
import array
import struct
import sys

f = open(sys.argv[1], 'rb').read()
i = 12
while i < len(f):
    cid, ln = f[i:i + 4], struct.unpack('<I', f[i + 4:i + 8])[0]
    if cid == b'fmt ':
        tag, ch, rate = struct.unpack('<HHI', f[i + 8:i + 16])
        width = struct.unpack('<H', f[i + 22:i + 24])[0] // 8
        if tag == 0xFFFE:
            tag = struct.unpack('<H', f[i + 32:i + 34])[0]
    if cid == b'data':
        raw = f[i + 8:i + 8 + ln] if ln < 0xFFFFFFF0 else f[i + 8:]
        break
    i += 8 + ln + (ln & 1)
raw = raw[:len(raw) // (width * ch) * width * ch]
if width == 2:
    a = array.array('h', raw); scale = 32768
elif width == 4 and tag == 3:
    a = array.array('f', raw); scale = 1.0
else:
    a = array.array('b', raw); scale = 128
RATIO = float(sys.argv[2]) if len(sys.argv) > 2 else 1.5
blk = rate * 5 // 1000
peaks = []
for i in range(0, len(a) - blk * ch, blk * ch):
    seg = a[i:i + blk * ch]
    peaks.append(max(abs(x) for x in seg) / scale)
on = []
for i in range(10, len(peaks)):
    prev = max(peaks[i - 10:i])
    if peaks[i] > 0.05 and peaks[i] > RATIO * prev + 0.01:
        if not on or i * 5 - on[-1] > 60:
            on.append(i * 5)
gaps = [on[i] - on[i - 1] for i in range(1, len(on))]
print("attacks:", len(on), "gaps ms:", gaps)
