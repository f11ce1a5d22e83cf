#!/usr/bin/env python3
"""make_zip.py - a ZIP whose bytes depend on the files' names, contents and
modes alone: entries sorted by name (bytes), every entry's time the given
one (UTC), no extra fields (no access or change times, no owner), modes
rw-r--r-- or rwxr-xr-x.

    make_zip.py <output.zip> <folder> <epoch>

Every file below <folder> is stored under <folder>'s name.
"""
import os
import stat
import sys
import time
import zipfile


def main():
    output, folder, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    folder = os.path.normpath(folder)
    parent = os.path.dirname(folder)
    # ZIP times have two-second steps and no year before 1980.
    date_time = time.gmtime(max(epoch, 315532800))[:6]
    names = []
    for root, _, files in os.walk(folder):
        for name in files:
            names.append(os.path.relpath(os.path.join(root, name), parent).replace(os.sep, "/"))
    names.sort(key=lambda n: n.encode("utf-8"))
    with zipfile.ZipFile(output, "w") as archive:
        for name in names:
            path = os.path.join(parent, name)
            info = zipfile.ZipInfo(name, date_time=date_time)
            info.create_system = 3  # Unix, so that the mode below counts
            executable = os.stat(path).st_mode & stat.S_IXUSR
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
