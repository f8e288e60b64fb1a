// The handheld's input device files as the PC provides them.
//
// On the handheld the buttons are read from "/dev/GPIO" (one 32-bit button
// word per read) and the F200's touch panel from "/dev/touchscreen/wm97xx"
// (one 16-byte event per read). Here opening either path gives a real
// descriptor (of /dev/null, so its number is the system's own and close()
// works on it) whose reads come from the host input of host_input.h.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Stands in for open(handheldPath, flags) on the two device files; -1 with
// errno ENOENT for any other path and for the touch panel of an F100.
int OpenDeviceFile(const char* handheldPath, int flags);

// Stands in for read(): the button word (4 bytes, little-endian as the
// handheld stores it) or one touch event, cut to size; -1 with errno EBADF
// for a descriptor that OpenDeviceFile did not give.
ssize_t ReadDeviceFile(int fd, void* buffer, size_t size);

// Stands in for close().
int CloseDeviceFile(int fd);
