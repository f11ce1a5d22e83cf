#!/usr/bin/env python3
"""sbom.py - the release's software bill of materials, CycloneDX 1.5 JSON.

Lists the programs and DLLs of the release (each architecture's, with its
version and SHA-256), the libraries they are built with (the MinGW-w64
runtime, GCC's libstdc++ and libgcc, Boost, nlohmann-json, stb: versions from
their headers and Debian's packages on the build machine), and the reader
maker's trendcote.dll and WltRS.dll, which the release does not hold but
recogn.dll requires beside it, and the host's qx.dll, which it imports.

    sbom.py --root <unpacked release folder> --version 1.0.0 --epoch <seconds> --out <file>

The same inputs give the same bytes: no clock, no random serial number (it
is made from the version and the files' hashes).
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import uuid

# What each released binary is, by its path below an architecture's folder.
BINARIES = {
    "bin/recogn.dll": ("library", "required", "the identity card reader library"),
    "bin/idcard.exe": ("application", "required", "command-line host and local service (idcard serve)"),
    "bin/idcard-tray.exe": ("application", "required", "desk program (tray) that runs the service"),
    "reference-qx/qx.dll": ("library", "optional", "reference host library (log and images), for trying; a host brings its own"),
    "simulator/trendcote.dll": ("library", "optional", "simulated card reader, for trying without a reader; never shipped to a desk with a reader"),
    "simulator/WltRS.dll": ("library", "optional", "simulated photo decoder, for trying without a reader"),
}
# What each of our binaries is built with (static linking), by bom-ref.
BUILT_WITH = {
    "bin/recogn.dll": ["mingw-w64-runtime", "libstdc++", "nlohmann-json", "stb"],
    "bin/idcard.exe": ["mingw-w64-runtime", "libstdc++", "nlohmann-json", "stb", "boost"],
    "bin/idcard-tray.exe": ["mingw-w64-runtime", "libstdc++", "nlohmann-json"],
    "reference-qx/qx.dll": ["mingw-w64-runtime", "libstdc++"],
    "simulator/trendcote.dll": ["mingw-w64-runtime", "libstdc++"],
    "simulator/WltRS.dll": ["mingw-w64-runtime", "libstdc++"],
}
REQUIRES = {
    "bin/recogn.dll": ["maker:trendcote.dll", "maker:WltRS.dll", "host:qx.dll"],
}


def deb_version(package):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True, check=False)
    except FileNotFoundError:
        return ""
    return out.stdout.strip() if out.returncode == 0 else ""


def header_define(path, name):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            m = re.search(r"#\s*define\s+" + re.escape(name) + r"\s+(\S+)", f.read())
            return m.group(1) if m else ""
    except OSError:
        return ""


def purl(package, version):
    return "pkg:deb/debian/%s@%s" % (package, version) if version else "pkg:deb/debian/%s" % package


def build_libraries(include_root):
    gcc_deb = deb_version("gcc-mingw-w64-i686-posix-runtime") or deb_version("gcc-mingw-w64-base")
    gcc = re.match(r"(\d+(\.\d+)*)", gcc_deb).group(1) if gcc_deb else ""
    mingw_deb = deb_version("mingw-w64-common")
    mingw = re.match(r"(\d+(\.\d+)*)", mingw_deb).group(1) if mingw_deb else ""
    boost_number = header_define(os.path.join(include_root, "boost/version.hpp"), "BOOST_VERSION")
    boost = ""
    if boost_number.isdigit():
        n = int(boost_number)
        boost = "%d.%d.%d" % (n // 100000, n // 100 % 1000, n % 100)
    # 3.11 keeps its version in detail/abi_macros.hpp, earlier ones in json.hpp.
    json_headers = [os.path.join(include_root, "nlohmann", h) for h in ("detail/abi_macros.hpp", "json.hpp")]
    json_parts = [next((v for v in (header_define(h, "NLOHMANN_JSON_VERSION_" + p) for h in json_headers) if v), "")
                  for p in ("MAJOR", "MINOR", "PATCH")]
    json_version = ".".join(json_parts) if all(json_parts) else ""
    stb_deb = deb_version("libstb-dev")
    libs = [
        ("mingw-w64-runtime", "MinGW-w64 runtime (CRT, winpthreads)", mingw, "mingw-w64-common", mingw_deb,
         "ZPL-2.1 AND MIT AND BSD-3-Clause"),
        ("libstdc++", "GCC's C++ standard library and libgcc, linked statically", gcc,
         "gcc-mingw-w64-i686-posix-runtime", gcc_deb, "GPL-3.0-or-later WITH GCC-exception-3.1"),
        ("boost", "Boost (Asio, Beast), header-only", boost, "libboost-dev", deb_version("libboost-dev"), "BSL-1.0"),
        ("nlohmann-json", "JSON for Modern C++, header-only", json_version, "nlohmann-json3-dev",
         deb_version("nlohmann-json3-dev"), "MIT"),
        ("stb", "stb_image_write, header-only", stb_deb, "libstb-dev", stb_deb, "MIT OR Unlicense"),
    ]
    components = []
    for ref, description, version, package, package_version, licence in libs:
        component = {
            "type": "library",
            "bom-ref": ref,
            "name": ref,
            "description": description,
            "scope": "required",
            "licenses": [{"expression": licence}],
            "purl": purl(package, package_version),
        }
        if version:
            component["version"] = version
        components.append(component)
    return components


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the unpacked release: x86/, x64/, ...")
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--include-root", default="/usr/include", help="where the header-only libraries are")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    components = []
    dependencies = []
    hashes = []
    for arch in ("x86", "x64"):
        for relative, (kind, scope, description) in BINARIES.items():
            path = os.path.join(args.root, arch, relative)
            if not os.path.isfile(path):
                continue
            ref = "%s/%s" % (arch, relative)
            digest = sha256(path)
            hashes.append(ref + digest)
            components.append({
                "type": kind,
                "bom-ref": ref,
                "name": os.path.basename(relative),
                "version": args.version,
                "description": "%s (%s, %s)" % (description, arch, "32-bit" if arch == "x86" else "64-bit"),
                "scope": scope,
                "hashes": [{"alg": "SHA-256", "content": digest}],
                "properties": [{"name": "recogn:path", "value": ref}],
            })
            depends = list(BUILT_WITH.get(relative, []))
            depends += REQUIRES.get(relative, [])
            dependencies.append({"ref": ref, "dependsOn": depends})
    if not components:
        sys.exit("sbom.py: no release binaries under %s" % args.root)

    components += build_libraries(args.include_root)
    components += [
        {
            "type": "library",
            "bom-ref": "maker:trendcote.dll",
            "name": "trendcote.dll",
            "description": "the card reader maker's reader library, of recogn.dll's bitness, beside it: not in this release",
            "scope": "required",
        },
        {
            "type": "library",
            "bom-ref": "maker:WltRS.dll",
            "name": "WltRS.dll",
            "description": "the card reader maker's photo decoder, of recogn.dll's bitness, beside it: not in this release",
            "scope": "required",
        },
        {
            "type": "library",
            "bom-ref": "host:qx.dll",
            "name": "qx.dll",
            "description": "the host application's log and image library that recogn.dll imports "
                           "(the release's reference-qx/qx.dll stands in for trying)",
            "scope": "required",
        },
    ]
    timestamp = datetime.datetime.fromtimestamp(args.epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "recogn/%s/%s" % (args.version, "".join(sorted(hashes))))
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": "urn:uuid:%s" % serial,
        "version": 1,
        "metadata": {
            "timestamp": timestamp,
            "component": {
                "type": "application",
                "bom-ref": "recogn",
                "name": "recogn",
                "version": args.version,
                "description": "identity card reader library, command-line host and local service for Windows",
            },
        },
        "components": components,
        "dependencies": [{"ref": "recogn", "dependsOn": [c["bom-ref"] for c in components if "/" in c["bom-ref"]]}]
                        + dependencies,
    }
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(bom, f, indent=2, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
