# Packed mesh files written with struct, for the tests and the fuzzing
# corpus: mesh(frames, palette, tex) with frames as (offset, scale, corners
# of five bytes each) gives the file's bytes.
import struct


def mesh(frames, palette, tex, version=1.02, magic=0x00C6B317):
    b = struct.pack('<Id3I', magic, version, len(frames), len(palette), len(tex))
    b += b''.join(struct.pack('<I', p) for p in palette)
    b += b''.join(struct.pack('<2f', u, v) for u, v in tex)
    for offset, scale, corners in frames:
        b += struct.pack('<I3f3f', len(corners), *offset, *scale)
        b += b''.join(struct.pack('5B', *c) for c in corners)
    return b


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)
