// A packed-archive writer in Python (python3-lzo's LZO1X-1), so that the
// archive reader is checked against a packer that is not ours.
#pragma once

// archive(path, entries, header, gap, from_end): entries are (name, stored
// bytes); header bytes come first and gap bytes between the data and the
// directory. sized(name, total) gives data whose stored form is total bytes.
inline const char kArchiveWriter[] = R"(
import lzo, random, struct
def stored(data):
    return struct.pack('<I', len(data)) + lzo.compress(data, 1, False)
def sized(total):
    base = random.Random(7).randbytes(total)
    for n in range(total, 0, -1):
        if len(stored(base[:n])) == total:
            return base[:n]
def archive(path, entries, header=b'JUNK', gap=0, from_end=False):
    body, offsets = header, []
    for name, data in entries:
        offsets.append(len(body))
        body += data
    body += b'\0' * gap
    directory_at = len(body)
    total = directory_at + sum(9 + len(n) for n, _ in entries) + 1 + 7
    base = total if from_end else 0
    directory = b''
    for (name, data), offset in zip(entries, offsets):
        directory += bytes([len(name)]) + name + struct.pack('<ii', offset - base, len(data))
    body += directory + b'\0' + b'sbX' + struct.pack('<i', directory_at - base)
    assert len(body) == total
    open(path, 'wb').write(body)
)";
