#!/usr/bin/env python3
"""Makes Windows Installer packages reproducible: the same inputs give the
same bytes. wixl gives every package a random package code and the current
time; this derives the codes from what goes into the package and sets the
summary's times to a fixed one.

  msi_fixed.py code KIND TEXT FILE...
      prints a GUID (upper case, in braces) derived from KIND, TEXT and the
      bytes of the files, for a product code (KIND "product") or a package
      code (KIND "package")
  msi_fixed.py stamp MSI PACKAGE-CODE UNIX-TIME
      writes the package code and the creation and last-save times into the
      package's summary information stream
"""
import hashlib
import struct
import sys
import uuid

# Fixed, so that the same inputs always give the same codes.
NAMESPACE = uuid.UUID("6b1f3c2e-58a4-4d0f-9d8e-0c7a5e2b9f41")

# Summary information properties (the Windows Installer's use of the
# property set's PIDs) and their types.
PID_REVNUMBER = 9  # the package code
PID_CREATE_DTM = 12
PID_LASTSAVE_DTM = 13
VT_LPSTR = 30
VT_FILETIME = 64
SUMMARY = "\x05SummaryInformation"

# 100 ns units between 1601-01-01 and 1970-01-01.
EPOCH_TICKS = 116444736000000000


def code(kind, text, files):
    digest = hashlib.sha256()
    for part in (kind, text):
        digest.update(part.encode("utf-8") + b"\0")
    for name in files:
        with open(name, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return "{%s}" % str(uuid.uuid5(NAMESPACE, digest.hexdigest())).upper()


def properties(stream):
    """(pid, type, offset of the value) of the first property set."""
    (first,) = struct.unpack_from("<I", stream, 28 + 16)
    size, count = struct.unpack_from("<II", stream, first)
    if first + size > len(stream):
        raise ValueError("summary section runs past its stream")
    for i in range(count):
        pid, offset = struct.unpack_from("<II", stream, first + 8 + 8 * i)
        (kind,) = struct.unpack_from("<I", stream, first + offset)
        yield pid, kind, first + offset + 4


def stamp(msi, package_code, unix_time):
    import olefile  # Debian's python3-olefile

    ticks = EPOCH_TICKS + int(unix_time) * 10000000
    ole = olefile.OleFileIO(msi, write_mode=True)
    try:
        stream = bytearray(ole.openstream(SUMMARY).read())
        found = set()
        for pid, kind, at in properties(stream):
            if pid == PID_REVNUMBER and kind == VT_LPSTR:
                (length,) = struct.unpack_from("<I", stream, at)
                text = package_code.encode("ascii") + b"\0"
                if len(text) != length:
                    raise ValueError("the package code has another length than wixl's")
                stream[at + 4 : at + 4 + length] = text
                found.add(pid)
            elif pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
                struct.pack_into("<Q", stream, at, ticks)
                found.add(pid)
        if found != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
            raise ValueError("summary lacks the package code or a time")
        ole.write_stream(SUMMARY, bytes(stream))
    finally:
        ole.close()


def main(argv):
    if len(argv) >= 3 and argv[0] == "code":
        print(code(argv[1], argv[2], argv[3:]))
        return 0
    if len(argv) == 4 and argv[0] == "stamp":
        stamp(argv[1], argv[2], argv[3])
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (OSError, ValueError, struct.error) as error:
        print("msi_fixed.py: %s" % error, file=sys.stderr)
        sys.exit(1)
