# checks.sh - the checks of the shell tests, sourced by them: each failed
# check prints a line and counts; checks_done ends the test by the count.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect_eq <what> <actual> <expected>
expect_eq() {
    [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
# expect_in <what> <text> <part>
expect_in() {
    grep -qF -- "$3" <<<"$2" || fail "$1: no '$3' in:"$'\n'"$2"
}
# checks_done <message when all passed>: exits 1 after a failed check.
checks_done() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$1"
}
