#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: apt-get runs
# only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache lld pkg-config clang-format
  # the test command's compiler, with its sanitizers' runtime
  clang libclang-rt-dev
  libgtest-dev libgmock-dev
  # libraries the product links
  zlib1g-dev libssl-dev libxml2-dev libsqlite3-dev qt6-base-dev qt6-translations-l10n libcups2-dev
  # the PKCS#11 interface header, and OpenSSL's PKCS#11 engine for token keys
  libp11-kit-dev libengine-pkcs11-openssl
  # runtime data
  tzdata fonts-liberation2
  # oracles used by the tests
  python3 libxml2-utils openssl python3-stdnum zip xmlsec1 python3-lxml
  # glibc's iconv program, an oracle of the mail charsets
  libc-bin
  # loopback peers of the socket and HTTP tests (started by the tests themselves)
  curl socat dante-server tinyproxy
  # a software token for the tests of token keys
  softhsm2
  # SMTP server of the mail tests
  python3-aiosmtpd
  # oracles of the script interpreter's tests (Pascal compiler, JavaScript)
  fp-compiler fp-units-rtl nodejs
  # fpc's MaskUtils, the oracle of edit-mask formatting
  fp-units-fcl
  # a private print server for the printing tests (without the cups
  # metapackage's filters and drivers), and the oracles of printed PDFs
  cups-daemon cups-client poppler-utils
  # oracles of the script graphics: CSS colour names, image pixels
  python3-webcolors python3-pil
  # oracle of the report canvas: the glyph advances of the font files
  python3-fonttools
  # winuser.h, the oracle of the virtual-key codes
  mingw-w64-common
  # peers of the benchmarks
  rapidjson-dev libsimdjson-dev lua5.4 libxmlsec1-dev python3-reportlab
  # lua5.4's headers, for the wall clock the benchmarks load into lua
  liblua5.4-dev
)

# One query for all of them, since this runs before every build and run.
# dpkg-query lists the packages it knows, each as name and architecture, so
# that a name given with or without its architecture is found; one it has
# never heard of it leaves out, with a complaint on stderr and a failing
# exit, and that one is missing like any other.
declare -A installed=()
while read -r name arch want flag state; do
  if [[ "$want $flag $state" == "install ok installed" ]]; then
    installed[$name]=1
    installed[$name:$arch]=1
  fi
done < <(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
