# Shared set-up of the builder's end-to-end tests (sourced, not run alone).
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
require_tools "$KSFX"

# inspect_field IMAGE PATH.TO.FIELD: one value of `inspect --json`, also
# for images that inspect finds damaged (exit status 2).
inspect_field() {
  { "$KSFX" inspect --json "$1" || true; } | "$PY" -c '
import json, sys
value = json.load(sys.stdin)
for key in sys.argv[1].split("."):
    value = value[int(key)] if isinstance(value, list) else value[key]
print(value)' "$2"
}
