#!/usr/bin/env bash
# release_files_test.sh - the release as IT receives it (tools/release/release.sh
# on this build): every program and DLL of the ZIP, and the installer, carries
# a version resource naming itself and the version, and an Authenticode
# signature that osslsigncode verifies against the build's test CA;
# SHA256SUMS matches the files; the SBOM is CycloneDX JSON that lists each
# released binary with its hash, the libraries they are built with and the
# maker's libraries as required external components.
#
#   release_files_test.sh <source dir> <build dir> <scratch dir> <version> [<other architecture's build>]
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$3
version=$4
package_with=${5:-}
source "$source_dir/tests/cli/checks.sh"

if [ -n "$package_with" ] && [ ! -f "$package_with/bin/recogn.dll" ]; then
    echo "release_files skipped: the other architecture's build, $package_with, is not built"
    exit 0
fi
rm -rf "$scratch"
mkdir -p "$scratch/unzipped"
bash "$source_dir/tools/release/release.sh" "$build_dir" "$scratch/release" >"$scratch/release.log" 2>&1 ||
    { cat "$scratch/release.log"; fail "release.sh failed"; checks_done ""; }
release=$scratch/release
name=recogn-$version
ca=$(sed -n 's/^RECOGN_TEST_SIGNING_DIR:[A-Z]*=//p' "$build_dir/CMakeCache.txt")/test-ca.pem

expect_eq "release files" "$(cd "$release" && ls | LC_ALL=C sort | tr '\n' ' ')" \
    "SHA256SUMS $name-setup.exe $name-windows.zip $name.cdx.json "
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
expect_eq "SHA256SUMS lines" "$(wc -l <"$release/SHA256SUMS")" 3

(cd "$scratch/unzipped" && cmake -E tar xf "$release/$name-windows.zip")
top=$scratch/unzipped/$name-windows

# verify_pe <file> <name it gives itself>
verify_pe() {
    local out
    out=$(osslsigncode verify -CAfile "$ca" -in "$1" 2>&1) || fail "$2: signature not verified: $out"
    grep -q "Signature verification: ok" <<<"$out" || fail "$2: no good signature: $out"
    # The version resource: FileVersion and OriginalFilename, each followed by its value.
    local texts
    texts=$(strings -a -el "$1")
    expect_eq "$2: FileVersion" "$(awk '/^FileVersion$/ { getline; print; exit }' <<<"$texts")" "$version"
    expect_eq "$2: OriginalFilename" "$(awk '/^OriginalFilename$/ { getline; print; exit }' <<<"$texts")" \
        "$(basename "$2")"
}
count=0
while IFS= read -r file; do
    verify_pe "$file" "${file#"$top"/}"
    count=$((count + 1))
done < <(find "$top" -name '*.dll' -o -name '*.exe' | LC_ALL=C sort)
[ "$count" -ge 10 ] || fail "the ZIP holds $count programs and DLLs, expected both architectures' (10 or more)"
verify_pe "$release/$name-setup.exe" "$name-setup.exe"

# The SBOM: every released binary with the hash of the file in the ZIP; the
# build's libraries with versions; the maker's libraries required.
python3 - "$release/$name.cdx.json" "$top" "$version" <<'PY' || fail "SBOM check failed"
import hashlib, json, os, sys
bom_path, top, version = sys.argv[1:]
bom = json.load(open(bom_path, encoding="utf-8"))
errors = []
def check(ok, what):
    if not ok:
        errors.append(what)
check(bom.get("bomFormat") == "CycloneDX" and bom.get("specVersion") == "1.5", "not CycloneDX 1.5")
check(bom["metadata"]["component"]["version"] == version, "metadata version")
by_ref = {c["bom-ref"]: c for c in bom["components"]}
check(len(by_ref) == len(bom["components"]), "bom-refs not unique")
for arch in ("x86", "x64"):
    for root, _, files in os.walk(os.path.join(top, arch)):
        for f in files:
            if not f.endswith((".dll", ".exe")):
                continue
            rel = os.path.relpath(os.path.join(root, f), top).replace(os.sep, "/")
            c = by_ref.get(rel)
            if c is None:
                errors.append("no component for " + rel)
                continue
            digest = hashlib.sha256(open(os.path.join(root, f), "rb").read()).hexdigest()
            check(c["hashes"] == [{"alg": "SHA-256", "content": digest}], rel + ": hash")
            check(c["version"] == version, rel + ": version")
for ref in ("mingw-w64-runtime", "libstdc++", "boost", "nlohmann-json", "stb"):
    c = by_ref.get(ref)
    check(c is not None and c.get("version") and c.get("purl"), ref + ": missing, or without version and purl")
for ref in ("maker:trendcote.dll", "maker:WltRS.dll"):
    check(by_ref.get(ref, {}).get("scope") == "required", ref + ": not a required component")
deps = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
for d in deps.values():
    for ref in d:
        check(ref in by_ref, "dependency on an unknown component " + ref)
for arch in ("x86", "x64"):
    check({"maker:trendcote.dll", "maker:WltRS.dll", "host:qx.dll", "libstdc++"} <= set(deps.get(arch + "/bin/recogn.dll", [])),
          arch + "/bin/recogn.dll: dependencies")
    check("boost" in deps.get(arch + "/bin/idcard.exe", []), arch + "/bin/idcard.exe: built with Boost")
if errors:
    print("\n".join(errors))
    sys.exit(1)
PY
checks_done "release_files: $count binaries and the installer signed with version resources; SHA256SUMS and SBOM right"
