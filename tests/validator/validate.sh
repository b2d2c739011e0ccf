#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on the bundle and judges its report.
#
#   tests/validator/validate.sh <validator> <bundle> [validator options, e.g. -e]
#
# Passes when the one failing check is the one the design asks for: the single
# factory program has an empty name (the processor's one program is unnamed), so
# "Scan Programs" fails with "has no name" and nothing else. Any other failing
# check, a crash or a missing result line fails, and the validator's lines for
# every failing check are shown. The result line is printed either way.
set -uo pipefail

if (($# < 2)); then
    echo "usage: tests/validator/validate.sh <validator> <bundle> [validator options]"
    exit 2
fi
validator=$1 bundle=$2
shift 2

if [[ -z $validator || ! -x $validator ]]; then
    echo "no VST3 validator at '$validator': scripts/setup.sh builds it (scripts/fetch-vst3-validator.sh)"
    exit 1
fi

report=$("$validator" "$@" "$bundle" 2>&1)
status=$?
result=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' <<< "$report" | tail -n 1)

if [[ -z $result ]]; then
    echo "the validator gave no result line (exit status $status); its last lines:"
    tail -n 40 <<< "$report"
    exit 1
fi
echo "validator ${*:-(plain)}: $result"
grep -E '^Warning' <<< "$report" | sed 's/^/  /'

# Every failing check: a line "check<TAB>name", then "line<TAB>text" for each of its lines.
failing=$(awk '
    /^\[Succeeded\]$/        { name = ""; n = 0; next }
    /^\[XXXXXXX Failed\]$/   { print "check\t" name; for (i = 1; i <= n; ++i) print "line\t" lines[i]; name = ""; n = 0; next }
    /^\[.*\]$/               { name = substr ($0, 2, length ($0) - 2); n = 0; next }
    name != ""               { lines[++n] = $0 }
' <<< "$report")

expected_check='Scan Programs'
# Other checks, and anything the expected check says beyond the unnamed program.
unexpected=$(awk -F '\t' -v expected="$expected_check" '
    $1 == "check" { name = $2; if (name != expected) print; next }
    name == expected && $2 ~ /^ERROR:/ && $2 !~ /Program 000: has no name/ { print }
' <<< "$failing")
checks_failed=$(grep -c $'^check\t' <<< "$failing")
expected_failed=$(grep -c -x $'check\t'"$expected_check" <<< "$failing")

if [[ -n $unexpected || $checks_failed -ne 1 || $expected_failed -ne 1 || $result != *" 1 tests failed" ]]; then
    if ((checks_failed == 0)); then
        echo "no failing check: the design's single program has an empty name, which \"$expected_check\" should report"
    else
        echo "expected exactly one failing check, \"$expected_check\" for the unnamed program; the validator's failing checks:"
        sed -E $'s/^check\t(.*)/  [failed] \\1/; s/^line\t/      /' <<< "$failing"
    fi
    exit 1
fi
echo "the only failing check is \"$expected_check\": the single program has no name, as designed"
exit 0
