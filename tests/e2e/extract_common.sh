# Shared set-up of the extraction end-to-end tests (sourced, not run alone):
# the builder, the headless runner and a stub whose header they fill in.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
require_tools "$KSFX" "$SFXRUN"

# extract IMAGE FOLDER [sfxrun options]: one run into FOLDER; prints the transcript.
extract() {
  local image=$1 folder=$2; shift 2
  "$SFXRUN" "$image" --extract-to "$folder" "$@"
}
