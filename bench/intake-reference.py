#!/usr/bin/python3
"""The yardstick for the module intake: Python's zipfile and hashlib stream one member of an
archive to a file and hash it, with the same zlib and OpenSSL the library uses.

Usage: intake-reference.py <archive> <member> <output file> [chunk bytes]
Prints: <seconds of work> <peak resident KiB before> <peak resident KiB after> <sha256 hex>
"""
import hashlib
import resource
import sys
import time
import zipfile


def main():
    archive, member, output = sys.argv[1:4]
    chunk = int(sys.argv[4]) if len(sys.argv) > 4 else 256 * 1024
    baseline = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    digest = hashlib.sha256()
    with zipfile.ZipFile(archive) as zipped, zipped.open(member) as source, open(output, "wb") as target:
        while True:
            block = source.read(chunk)
            if not block:
                break
            digest.update(block)
            target.write(block)
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{seconds:.6f} {baseline} {peak} {digest.hexdigest()}")


if __name__ == "__main__":
    main()
