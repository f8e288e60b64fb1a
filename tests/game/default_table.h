// The default high-score table in Python: rows as struct fields, and write()
// to lay them out as the file does.
#pragma once

inline const char* const kDefaultTable = R"(
import struct
rows = [(6, b'Verak.....', 7500), (5, b'Tibo......', 6350), (5, b'Orvea.....', 6125),
        (5, b'Demp......', 6005), (5, b'Nirp......', 6000), (5, b'Galdrin...', 5825),
        (5, b'Vastoni...', 5700), (5, b'Ostrapi...', 5550), (4, b'Fesk......', 5425),
        (4, b'Quadren...', 5125)]
def write(name, rows):
    open(name, 'wb').write(b''.join(struct.pack('<H10sH', *r) for r in rows))
)";
