#!/usr/bin/env bash
# Configure-time checks of the release settings, over a table of cases, each
# a fresh configure of the source tree with a test identity made here by
# openssl (a self-signed code-signing certificate that is its own root):
#   linux    the certificate's name against TG_PUBLISHER (its first common
#            name, else its organization), and settings given only in the
#            environment
#   windows  the settings that a time-stamp service (TG_TIMESTAMP_URL) and a
#            signing command (TG_SIGN_COMMAND) make unnecessary
#   release_settings_test.sh SOURCE_DIR WORK_DIR linux|windows [CMAKE_OPTION]...
set -euo pipefail
source_dir=$1
work=$2
tree=$3
shift 3
tree_options=("$@")
rm -rf "$work"
mkdir -p "$work"

source "$(dirname "$0")/../../scripts/lib/failures.sh"
cases=0

# certificate NAME SUBJECT: $work/NAME.pem and $work/NAME-key.pem.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "$2" -keyout "$work/$1-key.pem" \
    -out "$work/$1.pem" 2>/dev/null
}

# check EXPECTED [VAR=VALUE...] -- [CMAKE_OPTION...]: EXPECTED "configures" or
# a text that the refusal must contain.
check() {
  local expected=$1 environment=()
  shift
  while [ "$1" != "--" ]; do
    environment+=("$1")
    shift
  done
  shift
  cases=$((cases + 1))
  local build=$work/case-$cases status=0
  env "${environment[@]}" cmake -S "$source_dir" -B "$build" -G Ninja "${tree_options[@]}" "$@" \
    >"$build.log" 2>&1 || status=$?
  if [ "$expected" = configures ]; then
    [ $status -eq 0 ] || { fail "case $cases does not configure:"; tail -20 "$build.log" >&2; }
  elif [ $status -eq 0 ] || ! tr -s ' \n' ' ' <"$build.log" | grep -qF "$expected"; then
    fail "case $cases: no refusal saying \"$expected\":"
    tail -20 "$build.log" >&2
  fi
  rm -rf "$build"
}

certificate studio "/O=Quarry Lane Games/CN=Quarry Lane Games Ltd"
certificate organization "/C=NL/O=Quarry Lane Games Ltd"
identity() {  # identity NAME: the five files of an identity of key files
  echo "-DTG_SIGNING_KEY=$work/$1-key.pem" "-DTG_SIGNING_CERT=$work/$1.pem" \
    "-DTG_TIMESTAMP_KEY=$work/$1-key.pem" "-DTG_TIMESTAMP_CERT=$work/$1.pem" \
    "-DTG_TRUSTED_ROOTS=$work/$1.pem"
}

if [ "$tree" = linux ]; then
  # shellcheck disable=SC2046  # identity gives one option per word
  {
    check 'names "Quarry Lane Games Ltd", which does not begin with TG_PUBLISHER ("Brightfold, Inc.")' \
      -- $(identity studio)
    check configures -- $(identity studio) "-DTG_PUBLISHER=Quarry Lane Games"
    check 'which does not begin with TG_PUBLISHER ("Quarry lane Games")' \
      -- $(identity studio) "-DTG_PUBLISHER=Quarry lane Games"
    check configures -- $(identity organization) "-DTG_PUBLISHER=Quarry Lane Games Ltd"
    check 'TG_SIGNING_KEY is set in the environment' "TG_SIGNING_KEY=$work/studio-key.pem" --
    check 'TG_SITE_URL is set in the environment' "TG_SITE_URL=https://quarrylane.example/" --
    check configures "TG_GAME_TITLE=Tidewater" -- "-DTG_GAME_TITLE=Tidewater"
  }
else
  key=("-DTG_SIGNING_KEY=$work/studio-key.pem")
  named=("-DTG_SIGNING_CERT=$work/studio.pem" "-DTG_TRUSTED_ROOTS=$work/studio.pem"
         "-DTG_PUBLISHER=Quarry Lane Games")
  stamps=("-DTG_TIMESTAMP_KEY=$work/studio-key.pem" "-DTG_TIMESTAMP_CERT=$work/studio.pem")
  check configures -- "${named[@]}" "${key[@]}" -DTG_TIMESTAMP_URL=http://timestamp.example/
  check 'A signing identity needs all of' -- "${named[@]}" "${key[@]}"
  check configures -- "${named[@]}" "${stamps[@]}" "-DTG_SIGN_COMMAND=$work/sign;--token"
  check 'A signing identity needs all of' -- "${named[@]}" "${stamps[@]}"
  check 'TG_SIGN_COMMAND is set in the environment' "TG_SIGN_COMMAND=$work/sign" -- \
    "${named[@]}" "${key[@]}" "${stamps[@]}"
fi

[ $failures -eq 0 ] || exit 1
echo "$cases configure cases of the release settings"
